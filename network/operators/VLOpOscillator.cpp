/*
 * Renders a periodic wave by passing the frequency input and the block's gain ramp to one
 * VLOscillator. process is built from startTone and finishTone: the first either completes the
 * block or describes it as a steady tone, which must be walked over all its frames and handed back
 * before the next block. Applying attributes replaces the oscillator, while activation keeps it
 * and prepares it again.
 */
#include "network/operators/VLOpOscillator.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLOscillator.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"

#include <cstddef>

namespace velmora
{

namespace
{
// Pi rounded to single precision, which lies slightly above the double-precision value.
constexpr double kPhaseWidth = 3.1415927410125732;

// Waveforms 5..11 come only from stored blocks and have no choice of their own: they show as
// the first choice.
const VLParameterChoice kWaveforms[] = {
    {"Sine", 1},
    {"Square", 2},
    {"Triangle", 3},
    {"Sawtooth", 4},
};

const VLParameterEntry kParameters[] = {
    choiceParameter("Function Type", "The oscillating waveform.", kWaveforms,
                    offsetof(VLOscillatorAttributes, waveform)),
    realParameter("Phase", "The phase of oscillation in radians.", VLFRange(0.0, kPhaseWidth),
                  offsetof(VLOscillatorAttributes, phase)),
};

const char* const kInputs[] = {"Frequency Signal"};
const char* const kOutputs[] = {"Output Signal"};
} // namespace

const VLOperatorTable VLOpOscillator::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs, 0x1).withNoChoiceCount(0);

VLOpOscillator::VLOpOscillator(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOpRampedKind(owner, chunk)
{
    // Builds the first oscillator. The other methods dereference the pointer without a check, so
    // this call cannot be dropped.
    applyAttributes(nullptr);
}

VLOpOscillator::VLOpOscillator(const VLOpOscillator& other)
    : VLOpRampedKind(other), oscillator(new VLOscillator(*other.oscillator))
{
}

VLOpOscillator::~VLOpOscillator() = default;

void VLOpOscillator::setActive(bool active)
{
    VLOperator::setActive(active);
    // Called for both states: unlike a generator made on activation, the oscillator lives on while
    // the operator is inactive.
    oscillator->prepare(active, ownerSampleRate(*this));
    // The offset set while inactive found no table length yet; start the cycle at it now.
    if (active)
        oscillator->reset();
    bindControl();
}

void VLOpOscillator::reset()
{
    oscillator->reset();
    ramp.clearValues();
}

void VLOpOscillator::applyAttributes(const void* record)
{
    adoptRecord(record);
    attributes.reserved = 0;
    attributes.waveform = wrapIntoRange(attributes.waveform, 1, 11);
    attributes.phase = wrapIntoRange(attributes.phase, 0.0, 1.0);

    // Even a change of phase alone replaces the oscillator, so a sounding tone starts its cycle
    // again at the offset. The folds come first because the constructor takes the waveform number.
    oscillator.reset(new VLOscillator(attributes.waveform));
    // Prepared first, so that the offset (which resets the phase) sees the table length.
    oscillator->prepare(isActive(), ownerSampleRate(*this));
    oscillator->setPhaseOffset(attributes.phase);
}

void VLOpOscillator::upgradeAttributes(const void* oldRecord)
{
    // Without a record the current settings and the running oscillator stay as they are.
    if (oldRecord == nullptr)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(oldRecord);
    Attributes upgraded;
    upgraded.waveform = loadInt32LE(bytes);
    upgraded.phase = loadDoubleLE(bytes + 8);
    applyAttributes(&upgraded);
}

bool VLOpOscillator::startTone(std::int32_t inputCount, const double* const* inputs,
                               std::int32_t outputCount, double* const* outputs,
                               std::int32_t frames, VLOpExecDesc* descriptor, VLSteadyTone& tone)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = activeOutputOrZeros(*this, outputCount, outputs, n);
    // False tells the caller that nothing is left to render, here because there is no output to
    // write.
    if (out == nullptr)
        return false;
    const VLGainRamp gain = ramp.rampGain(getInputScale(0));
    const double* frequency = inputOrZeros(inputCount, inputs, 0);
    const bool steady = VLOpExecDesc::holdsOneValue(descriptor, inputCount, inputs, 0, n);
    return oscillator->processOrStartTone(out, frequency, n, gain.start, gain.end, steady, tone);
}

void VLOpOscillator::finishTone(const VLSteadyTone& tone)
{
    oscillator->finishSteadyTone(tone);
}

void VLOpOscillator::process(std::int32_t inputCount, const double* const* inputs,
                             std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                             VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    VLSteadyTone tone;
    // The tone is filled in only when the answer is true; otherwise the output is already
    // complete.
    if (startTone(inputCount, inputs, outputCount, outputs, n, descriptor, tone))
    {
        tone.walk(n);
        finishTone(tone);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
