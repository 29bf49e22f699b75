#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpAdsrEnvelope: five little-endian doubles. */
struct VLAdsrAttributes
{
    /** Seconds, [0.001, 2.0]. */
    double attack = static_cast<double>(0.02f);
    /** Seconds, [0.001, 2.0]. */
    double decay = static_cast<double>(0.1f);
    /** Seconds, [0.001, 15.0]. */
    double release = 0.5;
    /** Level of the sustain as a ratio of the attack's rise, [0.01, 0.999]. */
    double sustain = 0.5;
    /** Trigger level that starts the envelope; not folded. */
    double threshold = static_cast<double>(0.6f);
};

/** A signal-triggered envelope with linear attack, decay, sustain and release segments.

    Inputs: 0 "Input Signal", 1 "Trigger Signal". Outputs: 0 "Output Scaled" (input 0 times
    the envelope), 1 "Output Envelope".

    Only the first sample of each trigger block is looked at, times the control value bound to
    input 1 (1.0 when none is bound; the input scale is not applied): above the trigger
    threshold an idle or releasing envelope starts its attack, which climbs from wherever the
    level is, so a retrigger during the release overshoots 1.0 by the level it started from;
    below 0.01 (single precision) a running envelope starts its release, which falls linearly
    from its current level to 0 in the release time. Attack rises by 1.0 over the attack time;
    decay falls to the sustain ratio over the decay time.

    Segment lengths are trunc(time × sample rate) samples, at least 1. A time shortened while
    its segment runs ends that segment at the next block (never earlier than the samples
    already written). Settings changed during a release leave it falling from its current
    level to 0 at its (possibly new) end, never below 0.

    Settings: the 40-byte attribute block (AdsrAttributes), stored byte for byte as the "attr"
    payload. Times and sustain ratio that arrive in a block are folded into their ranges with
    wrapIntoRange; the trigger threshold is used as stored. The setters refuse values outside
    the half-open ranges with 17.

    Threads: process on the audio thread (allocation-free, lock-free); setters, loading and
    activation on the thread that edits or loads the patch, never concurrently with process.
    Notes do not reach this kind: isFinished is always true. */
class VLOpAdsrEnvelope
    : public VLOperatorKind<VLOpAdsrEnvelope, kOpTypeAdsrEnvelope, VLAdsrAttributes>
{
public:
    using AdsrAttributes = VLAdsrAttributes;

    /** 5 real parameters: "Attack", "Decay", "Release", "Sustain Ratio", "Trigger Trheshold";
        no choices (0). */
    static const VLOperatorTable kTable;

    /** Segment states. */
    enum Segment : std::int32_t
    {
        kIdle = 0,
        kAttack = 1,
        kDecay = 2,
        kSustain = 3,
        kRelease = 4,
    };

    /** Default settings, two inputs and two outputs, idle; with a chunk: base loading, then the
        stored block when the "attr" payload holds all 40 bytes (otherwise the defaults stay). */
    explicit VLOpAdsrEnvelope(VLRenderEngineAttributes* owner,
                              VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Stores the flag (base), then idle at level 0. */
    void setActive(bool active) override;
    /** Idle at level 0. */
    void reset() override;

    /** Copies a 40-byte record when given, folds the times and the sustain ratio, and
        recomputes the segment lengths and steps from the engine's sample rate. */
    void applyAttributes(const void* record) override;
    /** Renders the envelope into output 1 and input 0 times it into output 0. While the
        operator is inactive, or handed fewer than two outputs or inputs, every output it was
        given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    // Running state, for tests and displays.
    Segment getSegment() const { return segment; }
    std::int32_t getPosition() const { return position; }
    double getLevel() const { return level; }
    std::int32_t getAttackLength() const { return attackLength; }
    std::int32_t getDecayLength() const { return decayLength; }
    std::int32_t getReleaseLength() const { return releaseLength; }

private:
    std::int32_t attackLength = 1;
    std::int32_t decayLength = 1;
    std::int32_t releaseLength = 1;
    double attackIncrement = 1.0;
    double decayDecrement = 0.0;
    double releaseDecrement = 1.0;
    double level = 0.0;
    Segment segment = kIdle;
    std::int32_t position = 0;
};

} // namespace velmora
