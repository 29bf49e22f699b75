/*
 * Steps through stored values on trigger edges and smooths the result frame by frame. A rising
 * edge in process picks the next stage and sets target from its value; the glide towards target
 * then runs in each frame, whether or not a step took place. The latch, stage, target and output
 * live in the object, so an edge or a glide may span blocks.
 */
#include "network/operators/VLOpValueSequencer.h"

#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/operators/VLOpSequencerStages.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

constexpr double kTriggerLevel = 0.5;
constexpr double kMostQuantization = 0.25;
// Smoothing factors are held to the single-precision [0.01, 0.999999].
constexpr double kLeastSmoothing = static_cast<double>(0.01f);
constexpr double kMostSmoothing = static_cast<double>(0.999999f);

const VLParameterEntry kParameters[] = {
    listParameter("Stage Values", "Sequencer stage values", VLParameterType::valueList),
};

const char* const kInputs[] = {"Step Trigger", "Quantization Factor", "Smoothing Factor",
                               "Start Stage Offset", "End Stage Offset"};
const char* const kOutputs[] = {"Output Value", "Stage Counter"};

} // namespace

const VLOperatorTable VLOpValueSequencer::kTable = VLOperatorTable(kParameters, kInputs, kOutputs);

VLOpValueSequencer::VLOpValueSequencer(VLRenderEngineAttributes* owner,
                                       VLSmartPtr<VLRiffPacker> chunk)
    : VLOpSequencerKind(owner, chunk)
{
    applyAttributes(nullptr);
}

void VLOpValueSequencer::setActive(bool active)
{
    // The latch is kept, so a trigger still high when the operator comes back does not step again,
    // and the output glides on from its old level.
    VLOperator::setActive(active);
    stage = 0;
}

void VLOpValueSequencer::reset()
{
    stage = 0;
}

void VLOpValueSequencer::process(std::int32_t inputCount, const double* const* inputs,
                                 std::int32_t outputCount, double* const* outputs,
                                 std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!readyToRender(*this, inputCount, inputs, 5, outputCount, outputs, 2, n))
    {
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    // Entry 0 is never applied: the trigger is compared with its threshold as it arrives, without
    // a control value.
    double gains[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    for (std::int32_t i = 1; i < 5; ++i)
        gains[i] = boundFactor(*this, i);

    const double* trigger = inputs[0];
    for (std::int32_t f = 0; f < n; ++f)
    {
        if (latched && trigger[f] < kTriggerLevel)
        {
            latched = false;
        }
        else if (!latched && trigger[f] >= kTriggerLevel)
        {
            latched = true;
            // The two scales differ: a start of 1.0 gives 16 rem 16 = 0, an end of 1.0 gives 15,
            // so a full-range end reaches the last stage.
            const std::int32_t s = saturateToInt32(gains[3] * inputs[3][f] * 16.0) % 16;
            const std::int32_t e = saturateToInt32(gains[4] * inputs[4][f] * kStageEndScale) % 16;
            stage = nextStage(stage, s, e);

            double q = gains[1] * inputs[1][f] * 0.25;
            if (!(q >= 0.0))
                q = 0.0;
            else if (q > kMostQuantization)
                q = kMostQuantization;
            const std::int32_t quantum = saturateToInt32(q * kStageValueScale);
            // Stages below 0 (negative offsets) read one of the 16 stored values.
            const std::int32_t v = attributes.stages[stage & (kStageCount - 1)];
            // Input 1.0 gives q = 0.25 and quantum 8191, so v = 20000 drops by its remainder 3618
            // to 16382. The remainder keeps the sign, so -20000 becomes -16382, towards zero.
            // Quantum 0 must skip the division.
            target = quantum != 0 ? (v - v % quantum) / kStageValueScale : v / kStageValueScale;
        }

        double w = gains[2] * inputs[2][f];
        if (!(w >= kLeastSmoothing))
            w = kLeastSmoothing;
        else if (w > kMostSmoothing)
            w = kMostSmoothing;
        // w = 0.25 moves the output half of the remaining way in each frame. The upper bound on w
        // keeps the step above 0, so the glide cannot stall completely at large inputs.
        output += (1.0 - std::sqrt(w)) * (target - output);

        outputs[0][f] = output;
        outputs[1][f] = static_cast<double>(stage);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
