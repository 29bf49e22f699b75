#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpRouter: change time in ms, stride and offset step codes. */
struct VLRouterAttributes
{
    std::int32_t changeTime = 100;
    std::int32_t strideCode = 1;
    std::int32_t offsetCode = 1;
};

/** Sends one signal (input 0 "Input Signal") to one of sixteen outputs, "Routed Output #s - k"
    for output 4 × s + k; every output that is not being fed carries silence.

    The target is chosen from two address inputs, read at their first sample: the set
    s = the low two bits of trunc(|input 1| × gX / stride step) and the output within the set
    k = the same of |input 2| × gY / offset step, where gX and gY are the input scale of inputs
    1 and 2 times the current value of the control value bound to each (the scale alone when
    none). A new target cross-fades the signal linearly from the old output to the new one over
    trunc(transition length × I) samples, I being the current value of the control value bound
    to input 3 "Interval Scalar" (1 when none) times |first sample of input 3|, clamped to
    [0.01, 1] (0 and NaN give 0.01). While a transition runs the addresses are not read; a
    transition that truncates to 0 samples switches at once.

    Attribute block (12 bytes, the "attr" payload, little-endian int32s): the maximum change
    time in ms (default 100, folded into 10..10000), the stride step code and the offset step
    code (default 1 each). The transition length is trunc(change time × rate × 0.001) samples
    with the single-precision 0.001.

    Step codes: a code from 21 on stands for the step (code / 2147483647)^(1/4), as the
    parameters store a step x in [0.01, 1) (code trunc(x^4 × 2147483647), 21 for 0.01); a code
    from 1 to 20, as stored blocks hold them, stands for 1 / (code + 1), so the default code 1
    routes by half units; codes below 1 count as 1. The parameters report the step in use.

    Parameters: 0 "Max Change Time" (integer, {10, 9990}), 1 "Modulo Step Stride" and 2 "Modulo
    Step Offset" (real, {0.01, 0.99} in single precision); values outside the half-open ranges
    are refused with 17.

    The routing state (current and previous output, fade, samples left) survives reset and
    activation; a new change time shortens a running transition when it is now shorter.

    Threads: process on the audio thread (no allocation, no lock); setters on the editing
    thread, serialised with rendering by the voice. An inactive operator writes zeros. */
class VLOpRouter : public VLOperatorKind<VLOpRouter, kOpTypeRouter, VLRouterAttributes>
{
public:
    using Attributes = VLRouterAttributes;

    /** 0 "Max Change Time" (integer), 1 "Modulo Step Stride", 2 "Modulo Step Offset" (real,
        stored as codes: the kind answers their values); the integer value -1 and range
        {-1, 0} and 0 choices outside parameter 0; the four inputs, of which 1 and 2 may be
        bound. The output names are numbered: the kind answers them. */
    static const VLOperatorTable kTable;

    static constexpr std::int32_t kOutputs = 16;

    /** With a chunk: base loading, then the first 12 bytes of "attr" when it holds at least
        12. */
    explicit VLOpRouter(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Does nothing: the routing state carries on. */
    void reset() override;

    /** Outputs "Routed Output #s - k"; the base answers the inputs. */
    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override;

    /** Copies 12 bytes when a record is given, derives both steps, folds the change time and
        recomputes the transition length. */
    void applyAttributes(const void* record) override;
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** The step in use for parameters 1 and 2; the base answers the others. */
    double getRealValue(std::int32_t parameter) override;
    /** Parameters 1 and 2 take 0.01 <= x < 1 (single-precision bounds) as the code
        trunc(x^4 × 2147483647): 1; otherwise 17. The base answers the others. */
    std::int32_t setRealValue(std::int32_t parameter, double value) override;

    /** The step a stored code stands for (see the class comment). */
    static double stepForCode(std::int32_t code);

    std::int32_t getTransitionLength() const { return transitionLength; }
    /** Samples left in the running transition (0 when none runs). */
    std::int32_t getRemaining() const { return remaining; }
    std::int32_t getCurrentOutput() const { return currentOutput; }
    std::int32_t getPreviousOutput() const { return previousOutput; }

private:
    std::int32_t transitionLength = 0;
    std::int32_t remaining = 0;
    double fadeStep = 0.0;
    double fade = 1.0;
    std::int32_t currentOutput = 0;
    std::int32_t previousOutput = 0;
    double strideStep = 0.5;
    double offsetStep = 0.5;
};

} // namespace velmora
