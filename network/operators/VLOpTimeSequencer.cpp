/*
 * Plays stored stage values as timed stages, each opened by a pulse, with the stage number on a
 * second output. applyAttributes turns the values into lengths in samples; process reads rate and
 * offsets once per block, then fills runs of frames up to the end of the pulse, the stage or the
 * block, and beginNextStage sets the counters for the stage that follows. stageLeft and pulseLeft
 * carry the position from block to block.
 */
#include "network/operators/VLOpTimeSequencer.h"

#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpSequencerStages.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

// Rates are held to [0.01 (single precision), 50].
constexpr double kSlowestRate = static_cast<double>(0.01f);
constexpr double kFastestRate = 50.0;

const VLParameterEntry kParameters[] = {
    listParameter("Stage Intervals", "Sequence Intervals", VLParameterType::valueList),
};

const char* const kInputs[] = {"Rate Scalar", "Stage Start Offset", "Stage End Offset"};
const char* const kOutputs[] = {"Output Pulse", "Stage Counter"};

} // namespace

const VLOperatorTable VLOpTimeSequencer::kTable = VLOperatorTable(kParameters, kInputs, kOutputs);

VLOpTimeSequencer::VLOpTimeSequencer(VLRenderEngineAttributes* owner,
                                     VLSmartPtr<VLRiffPacker> chunk)
    : VLOpSequencerKind(owner, chunk)
{
    // The base constructor cannot reach this class's override, so the lengths are worked out here;
    // without this call they would stay 0 until the next applyAttributes.
    applyAttributes(nullptr);
}

void VLOpTimeSequencer::setActive(bool active)
{
    VLOperator::setActive(active);
    reset();
}

void VLOpTimeSequencer::reset()
{
    stage = 0;
    stageLeft = 0;
    pulseLeft = 0;
    stageSamples = 0;
    stageRate = 0.0;
    settlingBlocks = kSettlingBlocks;
}

void VLOpTimeSequencer::applyAttributes(const void* record)
{
    VLOpSequencerKind::applyAttributes(record);
    const double rate = ownerSampleRate(*this);
    // With x = 0.5 at 48000 Hz the length is 0.25 × 48000 = 12000 samples; a negative value gives
    // the same length as its positive twin.
    for (std::int32_t i = 0; i < kStageCount; ++i)
        lengths[i] = values[i] * values[i] * rate;
}

void VLOpTimeSequencer::beginNextStage(double startOffset, double endOffset, double rate)
{
    pulseLeft = kPulseSamples;
    const std::int32_t s = saturateToInt32(startOffset * 15.0) % 16;
    const std::int32_t e = saturateToInt32(endOffset * kStageEndScale) % 16;
    stage = nextStage(stage, s, e);
    stageSamples = stageSamplesAt(rate);
    stageRate = rate;
    stageLeft = stageSamples;
}

std::int32_t VLOpTimeSequencer::stageSamplesAt(double rate) const
{
    // At least one sample, so a block always comes to its end.
    return std::max(saturateToInt32(lengths[stage & (kStageCount - 1)] / rate + kStageExtraSamples),
                    1);
}

void VLOpTimeSequencer::remeasureStage(double rate)
{
    // A length part of 1000 at rate 1 makes 1064 samples. With 800 of them run, rate 0.5 gives
    // 2064 and leaves 1264, while rate 2 gives 564 and leaves 0.
    const std::int32_t run = stageSamples - stageLeft;
    stageSamples = stageSamplesAt(rate);
    stageRate = rate;
    // A stage already past its new length ends at the start of this block.
    stageLeft = std::max(stageSamples - run, 0);
}

void VLOpTimeSequencer::process(std::int32_t inputCount, const double* const* inputs,
                                std::int32_t outputCount, double* const* outputs,
                                std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!readyToRender(*this, inputCount, inputs, 3, outputCount, outputs, 2, n))
    {
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    double controlled[3] = {1.0, 0.0, 1.0};
    for (std::int32_t i = 0; i < 3 && n > 0; ++i)
    {
        if (isInputConnected(descriptor, i))
            controlled[i] = std::fabs(inputs[i][0]) * boundFactor(*this, i);
    }
    double rate = controlled[0];
    if (!(rate >= kSlowestRate))
        rate = kSlowestRate;
    else if (rate > kFastestRate)
        rate = kFastestRate;
    // stageSamples is 0 until a first stage has begun, so before that there is nothing to measure
    // again. Once settling is over, a new rate counts from the next stage on.
    if (settlingBlocks > 0)
    {
        --settlingBlocks;
        if (stageSamples > 0 && rate != stageRate)
            remeasureStage(rate);
    }

    double* pulse = outputs[0];
    double* counter = outputs[1];
    // Shortcut for a block that lies wholly in the quiet part of a stage. A stage with exactly n
    // samples left takes the loop instead, which begins the next stage at the block's end.
    if (pulseLeft <= 0 && stageLeft > n)
    {
        std::fill(pulse, pulse + n, 0.0);
        std::fill(counter, counter + n, static_cast<double>(stage));
        stageLeft -= n;
    }
    else
    {
        std::int32_t f = 0;
        while (f < n)
        {
            std::int32_t k = std::max(std::min(pulseLeft, n - f), 0);
            std::fill(pulse + f, pulse + f + k, 1.0);
            std::fill(counter + f, counter + f + k, static_cast<double>(stage));
            pulseLeft -= k;
            stageLeft -= k;
            f += k;

            k = std::max(std::min(stageLeft, n - f), 0);
            std::fill(pulse + f, pulse + f + k, 0.0);
            std::fill(counter + f, counter + f + k, static_cast<double>(stage));
            stageLeft -= k;
            f += k;

            // This also runs when f has reached n, and the new pulse then opens the next block.
            // After a reset both counts are 0, so both fills are empty and a stage begins at frame
            // 0.
            if (stageLeft <= 0)
                beginNextStage(controlled[1], controlled[2], rate);
        }
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
