/*
 * Samples one input whenever the trigger rises and smooths the output towards the sampled value.
 * The latch, the held value and the output carry over from block to block, so process depends on
 * reset, which setActive also calls, to start from a known state. The table describes a parameter
 * for its name alone, as getParameterCount hides it.
 */
#include "network/operators/VLOpSampleHold.h"

#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

constexpr double kTriggerLevel = 0.5;
// Part of the remaining distance covered per frame: 0.1 in single precision.
constexpr double kGlide = static_cast<double>(0.1f);

// A choice without choices, held in the block but selecting nothing.
const VLParameterEntry kParameters[] = {
    parameterSpec("Damping Type", "Damping Filter Type for Value Transitions",
                  VLParameterType::choice, kKindHeldValue),
};

const char* const kInputs[] = {"Capture Signal", "Hold Trigger"};
const char* const kOutputs[] = {"Hold Value"};

} // namespace

const VLOperatorTable VLOpSampleHold::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs).withNoChoiceCount(0);

void VLOpSampleHold::setActive(bool active)
{
    VLOperator::setActive(active);
    reset();
}

void VLOpSampleHold::reset()
{
    // With the latch clear, a trigger that is already high on the next frame counts as a new edge.
    latched = false;
    held = 0.0;
    output = 0.0;
}

void VLOpSampleHold::process(std::int32_t inputCount, const double* const* inputs,
                             std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                             VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    // Past this check both inputs and the output can be used without further tests.
    if (!readyToRender(*this, inputCount, inputs, 2, outputCount, outputs, 1, n))
    {
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double* capture = inputs[0];
    const double* trigger = inputs[1];
    double* out = outputs[0];
    for (std::int32_t f = 0; f < n; ++f)
    {
        // A NaN trigger fails both comparisons and leaves the latch as it is. Triggers of 0.6,
        // 0.7, 0.4 and 0.5 capture on the first and last frames.
        if (latched && trigger[f] < kTriggerLevel)
        {
            latched = false;
        }
        else if (!latched && trigger[f] >= kTriggerLevel)
        {
            latched = true;
            held = std::isfinite(capture[f]) ? capture[f] : 0.0;
        }
        // From 0 towards a held 1 the output runs 0.1, 0.19, 0.271. The glide counts frames, so it
        // takes less time at a higher sample rate.
        output += (held - output) * kGlide;
        // Captures at opposite ends of the double range overflow the distance.
        if (!std::isfinite(output))
            output = held;
        out[f] = output;
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpSampleHold::getParameterCount()
{
    return 0;
}

} // namespace velmora
