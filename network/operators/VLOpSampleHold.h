#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpSampleHold: one little-endian int32. */
struct VLSampleHoldAttributes
{
    std::int32_t dampingType = 0;
};

/** Captures its signal input at each rising edge of its trigger and glides its output towards
    the captured value.

    Inputs: 0 "Capture Signal", 1 "Hold Trigger". Output: 0 "Hold Value". Per frame: a trigger
    reaching 0.5 latches and captures input 0 at that frame (a trigger held at or above 0.5
    captures once; it must fall below 0.5 first); then the output moves 0.1 (single precision)
    of the remaining way to the held value. A captured value that is not finite is held as 0,
    so one bad sample cannot leave the output NaN for good. No control values or input scales
    are used.

    Settings: the 4-byte attribute block holds the damping type, an int32 that selects nothing
    and is written back as it was read. The operator offers no parameters; it still names
    parameter 0 ("Damping Type", a choice without choices), and every setter answers 17.

    Threads: process on the audio thread (allocation-free, lock-free); loading and activation on
    the thread that edits or loads the patch, never concurrently with process. Notes do not
    reach this kind: isFinished is always true. */
class VLOpSampleHold
    : public VLOperatorKind<VLOpSampleHold, kOpTypeSampleHold, VLSampleHoldAttributes>
{
public:
    using SampleHoldAttributes = VLSampleHoldAttributes;

    /** Names parameter 0, "Damping Type", a choice without choices, which the kind does not
        offer (getParameterCount answers 0); no choices (0). */
    static const VLOperatorTable kTable;

    /** Two inputs, one output, latch clear, held and output values 0; with a chunk, base
        loading and the damping type when the "attr" payload holds all 4 bytes, otherwise
        damping type 0. */
    using VLOperatorKind::VLOperatorKind;

    /** Stores the flag (base); latch clear, held and output values 0. */
    void setActive(bool active) override;
    /** Latch clear, held and output values 0. */
    void reset() override;
    /** While the operator is inactive, or handed fewer than two inputs or one output, every
        output it was given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** 0: the parameter the table names is not offered. */
    std::int32_t getParameterCount() override;

    // Running state, for tests.
    bool isLatched() const { return latched; }
    double getHeldValue() const { return held; }
    double getOutputValue() const { return output; }

private:
    bool latched = false;
    double held = 0.0;
    double output = 0.0;
};

} // namespace velmora
