/*
 * Routes one signal to one of sixteen outputs and cross-fades when the choice changes.
 * applyAttributes turns the stored record into working values, two steps and a transition length,
 * which process then reads; the constructor and setRealValue both go through it, so the steps in
 * use follow the stored codes. An active block clears the outputs, picks a target if no fade is
 * running, then is spent on what is left of the fade and a plain copy. The fade state is kept
 * between blocks, so one transition can span many.
 */
#include "network/operators/VLOpRouter.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace velmora
{

namespace
{
constexpr std::int32_t kShortestChange = 10;
constexpr std::int32_t kLongestChange = 10000;
constexpr double kCodeScale = 2147483647.0;
// Below this code a stored value is a small count rather than a fourth power.
constexpr std::int32_t kFirstPowerCode = 21;
// Single-precision constants.
constexpr double kMillisecond = static_cast<double>(0.001f);
constexpr double kStepMinimum = static_cast<double>(0.01f);
constexpr double kStepWidth = static_cast<double>(0.99f);
constexpr double kShortestInterval = static_cast<double>(0.01f);

/** The low two bits of trunc(|address| × gain / step). */
std::int32_t addressBits(double address, double gain, double step)
{
    // The quotient wraps every four steps: address 0.8 at gain 1 and step 0.5 gives 1.6, so 1,
    // while 2.5 gives 5, so again 1. Only the address is made positive; a negative gain gives a
    // negative whole number, and the unsigned cast takes its two's complement bits, so -1 selects
    // 3.
    const std::int64_t whole = saturateToInt64(std::fabs(address) * gain / step);
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(whole) & 3u);
}

// The order fixes the parameter numbers: getRealValue and setRealValue rely on the stride being 1
// and the offset being 2.
const VLParameterEntry kParameters[] = {
    intParameter("Max Change Time", "Maximum Re-route transition time in milliseconds.",
                 intRange(kShortestChange, kLongestChange - kShortestChange),
                 offsetof(VLRouterAttributes, changeTime)),
    // The steps are stored as codes: the kind answers them.
    realParameter("Modulo Step Stride",
                  "Step threshold at which routing moves between sets of four output ports.",
                  realRange(kStepMinimum, kStepWidth)),
    realParameter("Modulo Step Offset",
                  "Step threshold at which routing adds offset of output ports.",
                  realRange(kStepMinimum, kStepWidth)),
};

const char* const kInputNames[] = {"Input Signal", "Route Address X", "Route Address Y",
                                   "Interval Scalar"};
} // namespace

// No output names are given here because getPortName builds them from the index.
const VLOperatorTable VLOpRouter::kTable = VLOperatorTable()
                                               .withParameters(kParameters)
                                               .withInputs(kInputNames)
                                               .withInputFlags(0x6)
                                               .withNoChoiceCount(0)
                                               .withNoIntValue(-1, intRange(-1, 0));

VLOpRouter::VLOpRouter(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // A null record keeps the attributes the base has loaded and only derives the steps and the
    // transition length from them.
    applyAttributes(nullptr);
    setOperatorPortCount(kOutputPort, kOutputs);
}

void VLOpRouter::reset() {}

VLSmartPtr<VLString> VLOpRouter::getPortName(std::int32_t direction, std::int32_t index) const
{
    if (direction == kOutputPort)
    {
        char text[64];
        // Uses the same split as the target in process: index 6 is set 1, position 2, so "Routed
        // Output #1 - 2".
        std::snprintf(text, sizeof text, "Routed Output #%d - %d", saturateToInt32(index * 0.25),
                      index % 4);
        return makePortName(text);
    }
    return VLOperator::getPortName(direction, index);
}

double VLOpRouter::stepForCode(std::int32_t code)
{
    // Code 21 gives about 0.00994, slightly under the 0.01 it was stored from, because storing
    // truncates.
    if (code >= kFirstPowerCode)
        return std::pow(code / kCodeScale, 0.25);
    // Code 1 gives 0.5 and code 20 gives 1/21. Raising lower codes to 1 keeps the result above
    // zero, which addressBits needs as it divides by the step.
    return 1.0 / (std::max(code, 1) + 1);
}

void VLOpRouter::applyAttributes(const void* record)
{
    adoptRecord(record);
    strideStep = stepForCode(attributes.strideCode);
    offsetStep = stepForCode(attributes.offsetCode);
    // Must come before the transition length, which is computed from the folded time.
    attributes.changeTime = wrapIntoRange(attributes.changeTime, kShortestChange, kLongestChange);
    // 100 ms at 48000 Hz gives 4800 samples.
    transitionLength =
        saturateToInt32(attributes.changeTime * ownerSampleRate(*this) * kMillisecond);
    remaining = std::min(remaining, transitionLength);
}

void VLOpRouter::process(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                         VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    // Clearing everything first means the code below writes only the one or two outputs in use,
    // and the old output is already silent after its fade ends inside a block.
    zeroOutputs(outputCount, outputs, n);
    if (isActive())
    {
        const double* signal = inputOrZeros(inputCount, inputs, 0);
        // A fade that ends in the middle of a block does not look at the addresses again until the
        // next block.
        if (remaining == 0)
        {
            const double gX = getInputScale(1) * boundFactor(*this, 1);
            const double gY = getInputScale(2) * boundFactor(*this, 2);
            const std::int32_t set =
                addressBits(inputOrZeros(inputCount, inputs, 1)[0], gX, strideStep);
            const std::int32_t within =
                addressBits(inputOrZeros(inputCount, inputs, 2)[0], gY, offsetStep);
            // Both parts are 0 to 3, so the target stays within 0 to 15: set 2 and position 3 give
            // output 11.
            const std::int32_t target = set * 4 + within;
            if (target != currentOutput)
            {
                previousOutput = currentOutput;
                currentOutput = target;
                double interval =
                    boundFactor(*this, 3) * std::fabs(inputOrZeros(inputCount, inputs, 3)[0]);
                // The negated comparison also catches NaN, which would pass a plain "less than"
                // test unchanged.
                if (!(interval >= kShortestInterval))
                    interval = kShortestInterval;
                else if (interval > 1.0)
                    interval = 1.0;
                // With a length of 4800 the shortest interval gives 47 samples, not 48, as the
                // single-precision 0.01 lies just below 0.01.
                remaining = saturateToInt32(transitionLength * interval);
                fade = 1.0;
                // A transition of no samples switches at once (the whole block goes to the
                // new output below).
                fadeStep = remaining > 0 ? 1.0 / remaining : 0.0;
            }
        }

        // With 100 samples left and a block of 512, 100 are faded and the copy at the end handles
        // the other 412.
        const std::int32_t k = std::min(n, remaining);
        if (k > 0)
        {
            const double end = fade - k * fadeStep;
            // A missing output skips only the write; the fade and the samples left advance all the
            // same.
            if (double* out = outputOrNull(outputCount, outputs, previousOutput))
                vecScaleRamp(k, out, signal, fade, end);
            // The two gains add up to 1 at every point of the ramp.
            if (double* out = outputOrNull(outputCount, outputs, currentOutput))
                vecScaleRamp(k, out, signal, 1.0 - fade, 1.0 - end);
            fade = end;
            remaining -= k;
        }
        if (double* out = outputOrNull(outputCount, outputs, currentOutput))
            vecCopy(n - k, out + k, signal + k);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

double VLOpRouter::getRealValue(std::int32_t parameter)
{
    switch (parameter)
    {
    case 1:
        return strideStep;
    case 2:
        return offsetStep;
    default:
        return VLOperator::getRealValue(parameter);
    }
}

std::int32_t VLOpRouter::setRealValue(std::int32_t parameter, double value)
{
    if (parameter != 1 && parameter != 2)
        return VLOperator::setRealValue(parameter, value);
    if (!inHalfOpenRange(getRealRange(parameter), value))
        return kResultBadParameter;
    // A step of 0.5 is stored as 134217727.
    const std::int32_t code = saturateToInt32(std::pow(value, 4.0) * kCodeScale);
    if (parameter == 1)
        attributes.strideCode = code;
    else
        attributes.offsetCode = code;
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
