/*
 * Runs a signal through a delay line whose length comes from the maximum delay and whose position
 * comes from a fraction read once per block. Loading, parameter changes and activation all end in
 * sizeLine, which sets the capacity and then restores lastRatio. process moves the delay only when
 * the fraction changes, then scales the delayed signal.
 */
#include "network/operators/VLOpDelay.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLDelayLine.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLControlValue.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora
{

namespace
{
// The scalar's range: the single-precision 0.001 and the width that takes it up to the
// single-precision 0.99 (0.99f - 0.001f in double, not the single-precision 0.989).
constexpr double kScalarMinimum = static_cast<double>(0.001f);
constexpr double kScalarWidth = 0.9890000094892457;

double clampRatio(double ratio)
{
    // NaN needs its own test: it fails both comparisons and would otherwise be returned as it is.
    if (std::isnan(ratio) || ratio < 0.0)
        return 0.0;
    return ratio > 1.0 ? 1.0 : ratio;
}

// In samples: 5 seconds at 48000 Hz give 240000.
std::int32_t allocationFor(double sampleRate)
{
    return saturateToInt32(VLOpDelay::kLongestDelay * sampleRate);
}

const VLParameterEntry kParameters[] = {
    realParameter("Post Delay Scalar",
                  "After delay signal scaled by this amount.  Should be an attenuation value.",
                  realRange(kScalarMinimum, kScalarWidth),
                  offsetof(VLDelayAttributes, postDelayScalar)),
    realParameter("Max Delay (sec)", "Maximum time duration of delay, in seconds.",
                  realRange(0.0, VLOpDelay::kLongestDelay),
                  offsetof(VLDelayAttributes, maximumDelay))
        .withHint(0.0),
};

const char* const kInputs[] = {"Input Signal", "Duration Ratio"};
const char* const kOutputs[] = {"Output Signal"};
} // namespace

// The mask 0x2 has bit 1 set, which lets input 1 be bound.
const VLOperatorTable VLOpDelay::kTable = VLOperatorTable(kParameters, kInputs, kOutputs, 0x2)
                                              .withNoChoiceCount(0)
                                              .withNoIntValue(0, intRange(-1, 0));

// The line is built after the base, whose owner supplies the rate, and before applyAttributes,
// which reads its allocated length.
VLOpDelay::VLOpDelay(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk), line(new VLDelayLine(allocationFor(ownerSampleRate(*this))))
{
    applyAttributes(nullptr);
}

VLOpDelay::VLOpDelay(const VLOpDelay& other)
    : VLOperatorKind(other), line(new VLDelayLine(*other.line)), lastRatio(other.lastRatio),
      capacity(other.capacity)
{
}

VLOpDelay::~VLOpDelay() = default;

void VLOpDelay::sizeLine(bool clear)
{
    line->setCapacity(clear, capacity);
    // The line keeps its positions across a new length; start it over so that the delay in
    // samples follows the fraction the inputs ask for.
    line->reset();
    // The line is given a fraction, not a sample count, so this follows the new capacity.
    line->setDelay(lastRatio);
}

void VLOpDelay::reset()
{
    line->reset();
    line->setDelay(lastRatio);
}

void VLOpDelay::setActive(bool active)
{
    VLOperator::setActive(active);
    // The flag doubles as the clear flag: activation asks for cleared memory, deactivation does
    // not.
    sizeLine(active);
}

void VLOpDelay::applyAttributes(const void* record)
{
    adoptRecord(record);
    wrapRealFields(&attributes, kTable);

    // Rounds up to whole samples: at 44100 Hz, 0.25 s is exactly 11025 and stays, while 0.125 s is
    // 5512.5, which truncates to 5512, differs, and becomes 5513.
    const double samples = ownerSampleRate(*this) * attributes.maximumDelay;
    std::int32_t length = saturateToInt32(samples);
    if (static_cast<double>(length) != samples)
        length = saturateToInt32(samples + 1.0);
    // The engine rate may have risen since the line was allocated.
    capacity = std::min(length, line->getAllocatedLength());
    sizeLine(isActive());
}

void VLOpDelay::process(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = activeOutputOrZeros(*this, outputCount, outputs, n);
    if (out != nullptr)
    {
        double ratio = clampRatio(inputOrZeros(inputCount, inputs, 1)[0]);
        // The product is clamped again because a control can push it out of range: 0.5 times 3
        // gives 1.5, which becomes 1.
        if (const VLControlValue* control = boundControl(*this, 1))
            ratio = clampRatio(ratio * control->getCurrentValue());
        // Clamping has removed NaN, which would compare unequal in every block and restart the
        // crossfade each time.
        if (ratio != lastRatio)
            line->setDelay(ratio);
        lastRatio = ratio;
        line->process(n, inputOrZeros(inputCount, inputs, 0), out);
        // Scaled in place after the line, so the scalar affects the output but not what the line
        // stores.
        vecScale(n, out, out, attributes.postDelayScalar);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
