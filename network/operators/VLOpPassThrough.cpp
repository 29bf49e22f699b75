/*
 * Renders a block in two steps: takeGain decides whether there is anything to render and advances
 * the control record, then applyGain writes output 0 under that gain. The record is the shared
 * state: activation and setControlValues bind it, and takeGain consumes it, so call takeGain once
 * per block.
 */
#include "network/operators/VLOpPassThrough.h"

#include "dsp/VLBlockMath.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>

namespace velmora
{

namespace
{
const char* const kInputs[] = {"Input Signal"};
const char* const kOutputs[] = {"Output Signal"};
} // namespace

const VLOperatorTable VLOpPassThrough::kTable =
    VLOperatorTable().withPorts(kInputs, kOutputs).withNoChoiceCount(0);

VLOpPassThrough::VLOpPassThrough(const VLOpPassThrough& other)
    : VLOperatorKind(other), record(other.record)
{
}

void VLOpPassThrough::reset()
{
    record.clearValues();
}

void VLOpPassThrough::setActive(bool active)
{
    if (active)
        record.control = boundControl(*this, 0);
    VLOperator::setActive(active);
}

void VLOpPassThrough::setControlValues(VLVector<VLControlValue*>* values)
{
    // The vector is stored first, so the binding below is resolved against the new values.
    VLOperator::setControlValues(values);
    if (isActive())
        record.control = boundControl(*this, 0);
}

bool VLOpPassThrough::getInputFlag(std::int32_t)
{
    return true;
}

bool VLOpPassThrough::takeGain(std::int32_t outputCount, double* const* outputs,
                               std::int32_t frames, VLGainRamp& gain)
{
    if (!isActive())
    {
        zeroOutputs(outputCount, outputs, frames);
        return false;
    }
    // Leaving here keeps the record unmoved, so the next rendered block ramps from the last
    // rendered value.
    if (outputOrNull(outputCount, outputs, 0) == nullptr)
        return false;
    // With scale 0.5 and a bound value moving from 0.2 to 0.6, the gain goes from 0.1 towards 0.3.
    gain = record.rampGain(getInputScale(0));
    return true;
}

void VLOpPassThrough::applyGain(std::int32_t inputCount, const double* const* inputs,
                                double* const* outputs, std::int32_t frames,
                                const VLGainRamp& gain)
{
    // Unchecked: call this only after takeGain has answered true for the same outputs.
    double* out = outputs[0];
    if (hasBlocks(inputCount, inputs, 1))
        vecScaleRamp(frames, out, inputs[0], gain.start, gain.end);
    else
        std::fill(out, out + frames, 0.0);
}

void VLOpPassThrough::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    VLGainRamp gain;
    if (takeGain(outputCount, outputs, n, gain))
        applyGain(inputCount, inputs, outputs, n, gain);
    // Runs even when takeGain answered false, and after the output is written, because the base
    // serves the taps.
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
