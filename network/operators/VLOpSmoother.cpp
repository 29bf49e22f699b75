/*
 * Smooths input 0 with an amount read from input 1 once per block. Activation creates the smoother
 * that holds the running state, and its presence is what process and reset test before working.
 * The centring, folded into range whenever a record is applied, decides how coefficientFor reads
 * the control value.
 */
#include "network/operators/VLOpSmoother.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLSignalSmoother.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora
{

namespace
{

// The attribute struct spells its default as a plain number because it is declared before the
// class; this stops the build if the two drift apart.
static_assert(VLSmootherAttributes().centring == VLOpSmoother::kCenterAtHalf);

const VLParameterChoice kCentrings[] = {
    {"Center at zero", VLOpSmoother::kCenterAtZero},
    {"Center at Half", VLOpSmoother::kCenterAtHalf},
};

const VLParameterEntry kParameters[] = {
    choiceParameter("Center Smooth Pos", "Center smoothing position", kCentrings,
                    offsetof(VLSmootherAttributes, centring)),
};

const char* const kInputs[] = {"Input Signal", "Smoothing Factor"};
const char* const kOutputs[] = {"Smoother Signal"};

} // namespace

const VLOperatorTable VLOpSmoother::kTable = VLOperatorTable(kParameters, kInputs, kOutputs, 0x2)
                                                 .withNoChoiceCount(0)
                                                 .withNoIntValue(-1, VLIRange());

VLOpSmoother::VLOpSmoother(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // Passes the block itself because applyAttributes returns early on null, and the loaded
    // centring would then stay unfolded.
    applyAttributes(&attributes);
}

VLOpSmoother::VLOpSmoother(const VLOpSmoother& other) : VLOperatorKind(other) {}

VLOpSmoother::~VLOpSmoother() = default;

void VLOpSmoother::reset()
{
    if (smoother)
        smoother->reset();
}

void VLOpSmoother::setActive(bool active)
{
    VLOperator::setActive(active);
    // The old smoother goes first in either case, so activating twice also starts from fresh
    // state.
    smoother.reset();
    if (active)
        smoother = std::make_unique<VLSignalSmoother>();
}

void VLOpSmoother::applyAttributes(const void* record)
{
    if (!adoptRecord(record))
        return;
    attributes.centring = wrapIntoRange(attributes.centring, kCenterAtZero, kCenterAtHalf);
}

// With "Center at zero" a control of 0 gives s = 0.5 and a coefficient of 0.5^5 = 0.03125; with
// "Center at Half" the same control gives s = 0 and a coefficient of 1.
double VLOpSmoother::coefficientFor(double control, std::int32_t centring)
{
    double s = control;
    if (centring == kCenterAtZero)
        s = (s + 1.0) * 0.5;
    // Written so that NaN fails the comparison and counts as 0.
    s = s > 0.0 ? std::min(s, kMaxAmount) : 0.0;
    // The cap on s keeps the base above zero. Uncapped, s = 1 would give a coefficient of 0 and s
    // = 3 would give -32.
    return std::pow(1.0 - s, 5.0);
}

void VLOpSmoother::process(std::int32_t inputCount, const double* const* inputs,
                           std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                           VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    // Both inputs and at least one frame are required because the first sample of input 1 is read
    // below.
    if (out != nullptr && n > 0 && smoother && hasBlocks(inputCount, inputs, 2))
    {
        const double control = getInputScale(1) * inputs[1][0] * boundFactor(*this, 1);
        smoother->setCoefficient(coefficientFor(control, attributes.centring));
        smoother->process(out, inputs[0], n);
        zeroOutputs(outputCount, outputs, n, 1);
    }
    else
    {
        zeroOutputs(outputCount, outputs, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
