/*
 * Shapes one signal with an envelope that a second signal triggers. Settings take effect in
 * applyAttributes, which folds the fields and swaps in a newly built pulse, so pulse and
 * attributes agree. The constructor calls it too, which is why the other methods can use the pulse
 * pointer without a null test. While rendering, process retriggers and runs that pulse, then ends
 * in the base class's process whether or not it could render.
 */
#include "network/operators/VLOpExponential.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLPcmAnalyzer.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cstddef>

namespace velmora
{

namespace
{

using Fields = VLExponentialAttributes;

// The ranges matter beyond display: applyAttributes passes this table to wrapRealFields, so
// changing a range also changes how stored values are folded.
const VLParameterEntry kParameters[] = {
    realParameter("Attack Velocity", "Attack Velocity, power value of attack curve",
                  VLFRange(-10.0, 10.0), offsetof(Fields, attackVelocity)),
    realParameter("Decay Velocity", "Decay Velocity, power value of decay curve",
                  VLFRange(-10.0, 10.0), offsetof(Fields, decayVelocity)),
    realParameter("Full On", "Full On exponential value at end of attack", VLFRange(-1.0, 1.0),
                  offsetof(Fields, fullOn)),
    realParameter("Full Off", "Full Off exponential value at end of decay", VLFRange(-1.0, 1.0),
                  offsetof(Fields, fullOff)),
    realParameter("Attack Duration", "Attack Duration, time for full-on value to be reached",
                  VLFRange(static_cast<double>(0.01f), 5.0), offsetof(Fields, attackDuration)),
    realParameter("Release Duration",
                  "Decay Duration, time for full-off value to be reached after attack",
                  VLFRange(static_cast<double>(0.01f), 5.0), offsetof(Fields, decayDuration)),
    realParameter("Threshold",
                  "Trigger Threshold, instantaneous trigger input value to start exponential "
                  "envelope",
                  VLFRange(0.25, static_cast<double>(0.999f)), offsetof(Fields, threshold)),
};

const char* const kInputs[] = {"Input Modulated Signal", "Input Trigger Signal"};
const char* const kOutputs[] = {"Output Modulated Signal", "Output Exponential Envelope"};

} // namespace

const VLOperatorTable VLOpExponential::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs).withNoChoiceCount(0);

VLOpExponential::VLOpExponential(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    applyAttributes(nullptr);
}

VLOpExponential::VLOpExponential(const VLOpExponential& other)
    : VLOperatorKind(other), pulse(std::make_unique<VLExponentialPulse>(*other.pulse))
{
}

VLOpExponential::~VLOpExponential() = default;

void VLOpExponential::setActive(bool active)
{
    VLOperator::setActive(active);
    pulse->setActive(active);
}

void VLOpExponential::reset()
{
    pulse->reset();
}

void VLOpExponential::applyAttributes(const void* record)
{
    adoptRecord(record);
    wrapRealFields(&attributes, kTable);

    // The pulse receives sample counts, not the rate, so the rate is read again on each
    // application. Without an owner it is 44100, and the default decay of 1.5 s becomes 66150
    // samples.
    const double rate = ownerSampleRate(*this);
    auto made = std::make_unique<VLExponentialPulse>(
        attributes.attackVelocity, attributes.decayVelocity, attributes.fullOn, attributes.fullOff,
        saturateToInt32(rate * attributes.attackDuration),
        saturateToInt32(rate * attributes.decayDuration), attributes.fullOff);
    made->reset();
    made->setActive(isActive());
    // The swap comes last, so the old pulse stays in place if building the new one throws.
    pulse = std::move(made);
}

void VLOpExponential::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!readyToRender(*this, inputCount, inputs, 2, outputCount, outputs, 2, n))
    {
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double trigger =
        VLPcmAnalyzer::peakLevel(inputs[1], n) * getInputScale(1) * boundFactor(*this, 1);
    // The test runs before the pulse renders, so a peak anywhere in the block restarts the attack
    // at the block's first sample.
    if (trigger >= attributes.threshold)
        pulse->retrigger();
    pulse->process(outputs[1], n);
    // Output 1 doubles as the envelope buffer, so the pulse must have filled it before this
    // product is taken.
    vecMultiply(n, outputs[0], outputs[1], inputs[0]);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
