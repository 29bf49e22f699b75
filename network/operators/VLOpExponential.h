#pragma once

#include "dsp/VLExponentialPulse.h"
#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** The attribute block of VLOpExponential: seven little-endian doubles. */
struct VLExponentialAttributes
{
    /** Power of the attack curve, [-10, 10]. */
    double attackVelocity = 0.5;
    /** Power of the decay curve, [-10, 10]. */
    double decayVelocity = 0.5;
    /** Level at the end of the attack, [-1, 1]. */
    double fullOn = 1.0;
    /** Level at the end of the decay and at rest, [-1, 1]. */
    double fullOff = 0.0;
    /** Seconds, [0.01, 5.0]. */
    double attackDuration = static_cast<double>(0.05f);
    /** Seconds, [0.01, 5.0]. */
    double decayDuration = 1.5;
    /** Trigger peak that restarts the envelope, [0.25, 0.999]. */
    double threshold = static_cast<double>(0.9f);
};

/** A triggered envelope with power-curve attack and decay segments, built on one
    VLExponentialPulse.

    Inputs: 0 "Input Modulated Signal", 1 "Input Trigger Signal". Outputs: 0 "Output Modulated
    Signal" (input 0 times the envelope), 1 "Output Exponential Envelope".

    Each block, the peak absolute value of the trigger block times input 1's scale and its
    bound control value (when one is bound) is compared with the threshold; when it reaches
    the threshold the pulse restarts its attack from the level it last output (so a trigger
    held high restarts the attack every block). The attack moves from there to "full on" along
    (k / attack samples) ^ attack velocity, the decay from "full on" to "full off" along
    1 - ((k - attack samples) / decay samples) ^ (1 / decay velocity); afterwards the envelope
    holds "full off", which is also where it rests before the first trigger. Every sample stays
    within the span of its segment, so negative velocities (which would run the curves off
    towards 1e33) hold the segment's end instead.

    Settings: the 56-byte attribute block (ExponentialAttributes), stored byte for byte as the
    "attr" payload; values that arrive in a block are folded into their ranges with
    wrapIntoRange, the setters refuse values outside the half-open ranges with 17. Every
    application of the block builds a new pulse at rest (durations trunc(rate × seconds)).

    Threads: process on the audio thread (allocation-free, lock-free); setters, loading and
    activation (which replace or reset the pulse) on the thread that edits or loads the patch,
    never concurrently with process. Notes do not reach this kind: isFinished is always
    true. */
class VLOpExponential
    : public VLOperatorKind<VLOpExponential, kOpTypeExponential, VLExponentialAttributes>
{
public:
    using ExponentialAttributes = VLExponentialAttributes;

    /** 7 real parameters: "Attack Velocity", "Decay Velocity", "Full On", "Full Off",
        "Attack Duration", "Release Duration" (the decay), "Threshold"; no choices (0). */
    static const VLOperatorTable kTable;

    /** Default settings, two inputs and two outputs, the pulse at rest; with a chunk: base
        loading, then the stored block when the "attr" payload holds all 56 bytes (otherwise the
        defaults stay). */
    explicit VLOpExponential(VLRenderEngineAttributes* owner,
                             VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the settings; the copy gets its own pulse in the same state. */
    VLOpExponential(const VLOpExponential& other);
    ~VLOpExponential() override;

    /** Stores the flag (base) and passes it to the pulse, which comes to rest. */
    void setActive(bool active) override;
    /** The pulse comes to rest at "full off". */
    void reset() override;

    /** Copies a 56-byte record when given, folds every field and builds a new pulse at rest.
        Allocates: not for the audio thread. */
    void applyAttributes(const void* record) override;
    /** While the operator is inactive, or handed fewer than two inputs or outputs, every
        output it was given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** The pulse, for tests and displays (its published level may be read from any thread). */
    const VLExponentialPulse& getPulse() const { return *pulse; }

private:
    std::unique_ptr<VLExponentialPulse> pulse;
};

} // namespace velmora
