/*
 * Mixes two signals with a weight that a third signal sets anew for each frame. Only the mode is
 * stored, and applyAttributes keeps it within the two known values, so process can treat whatever
 * is not kBalancedAtHalf as balanced at zero.
 */
#include "network/operators/VLOpGate.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora
{

namespace
{

// The attribute struct precedes the class in the header and spells its default as a plain 1; this
// ties that number to the named mode.
static_assert(VLGateAttributes().mode == VLOpGate::kBalancedAtZero);

const VLParameterChoice kModes[] = {
    {"Balanced at zero", VLOpGate::kBalancedAtZero},
    {"Balanced at Half", VLOpGate::kBalancedAtHalf},
};

const VLParameterEntry kParameters[] = {
    choiceParameter("Center Mix Pos", "Input position where mix is balanced", kModes,
                    offsetof(VLGateAttributes, mode)),
};

const char* const kInputs[] = {"Signal A", "Signal B", "A/B Mix Balance"};
const char* const kOutputs[] = {"Gate-mixed Signal"};

} // namespace

const VLOperatorTable VLOpGate::kTable = VLOperatorTable(kParameters, kInputs, kOutputs, 0x4)
                                             .withNoChoiceCount(0)
                                             .withNoIntValue(-1, VLIRange());

VLOpGate::VLOpGate(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // Passes its own attributes because a null record would return early and leave a loaded mode
    // unfolded.
    applyAttributes(&attributes);
}

void VLOpGate::applyAttributes(const void* record)
{
    if (!adoptRecord(record))
        return;
    attributes.mode = wrapIntoRange(attributes.mode, kBalancedAtZero, kBalancedAtHalf);
}

void VLOpGate::process(std::int32_t inputCount, const double* const* inputs,
                       std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                       VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!readyToRender(*this, inputCount, inputs, 3, outputCount, outputs, 1, n))
    {
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double g = getInputScale(2) * boundFactor(*this, 2);

    const double* a = inputs[0];
    const double* b = inputs[1];
    const double* balance = inputs[2];
    double* out = outputs[0];
    const bool atHalf = attributes.mode == kBalancedAtHalf;
    for (std::int32_t f = 0; f < n; ++f)
    {
        const double y = g * balance[f];
        // Whole numbers drop out and the sign stays: y = 1.25 gives 0.25, so m is 0.625 in mode 1
        // and 0.25 in mode 2. At exactly y = 1 the fraction is 0, so mode 1 mixes evenly there
        // instead of giving all A.
        const double fraction = y - std::trunc(y);
        const double m = atHalf ? std::fabs(fraction) : (fraction + 1.0) * 0.5;
        out[f] = m * a[f] + (1.0 - m) * b[f];
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
