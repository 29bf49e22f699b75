/*
 * Mixes its inputs with a ramped gain for each, then turns the sum down when its root mean square
 * over the block is too high. The mixing step is a lambda handed to renderCombined, and outputGain
 * carries the level correction from one block to the next.
 */
#include "network/operators/VLOpSum.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLPcmAnalyzer.h"

#include <algorithm>

namespace velmora
{

namespace
{
/** The mix is kept at or below this root mean square. */
constexpr double kMaxLevel = 32768.0;
} // namespace

const VLOperatorTable VLOpSum::kTable = VLOperatorTable().withNoChoiceCount(0);

VLOpSum::VLOpSum(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk, "Mixer Input Signal #", "Mixed Output Signal")
{
}

void VLOpSum::reset()
{
    VLOpInputCombiner::reset();
    outputGain = 1.0;
}

void VLOpSum::setActive(bool active)
{
    bindRecords();
    VLOperator::setActive(active);
}

void VLOpSum::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    // Runs after the base call so that the records are bound against the new values.
    bindRecords();
}

void VLOpSum::process(std::int32_t inputCount, const double* const* inputs,
                      std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                      VLOpExecDesc* descriptor)
{
    auto mixInputs =
        [this](std::int32_t count, const double* const* in, double* out, std::int32_t n)
    {
        double start = 0.0;
        double end = 0.0;
        // Starts at 1 and adds to out, which must therefore already hold the share of input 0.
        for (std::int32_t i = 1; i < count; ++i)
        {
            // Called for a null input as well; only the adding is skipped.
            records[i].rampGain(getInputScale(i), start, end);
            if (in[i] != nullptr)
                vecAddScaledRamp(n, out, in[i], start, end);
        }
        const double level = VLPcmAnalyzer::rms(out, n);
        // A silent block would divide by zero, so it leaves outputGain as it was.
        if (level > 0.0)
        {
            // A level of 65536 gives a gain of 0.5; a level of 16384 gives 2, held to 1, so quiet
            // mixes are not raised.
            double gain = kMaxLevel / level;
            if (gain >= 1.0)
                gain = 1.0;
            // Ramps from the previous block's gain to avoid a jump; the new gain is reached at the
            // end of the block.
            vecApplyGainRamp(n, out, outputGain, gain);
            outputGain = gain;
        }
    };
    renderCombined(inputCount, inputs, outputCount, outputs, frames, descriptor, mixInputs);
}

} // namespace velmora
