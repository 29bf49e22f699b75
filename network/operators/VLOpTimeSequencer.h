#pragma once

#include "network/operators/VLOpSequencerKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpTimeSequencer: 16 little-endian int16 stage values. */
struct VLTimeSequencerAttributes
{
    std::int16_t stages[kSequencerStages] = {};
};

/** Steps through up to 16 stages, each of its own duration, and marks the start of every stage
    with a pulse of 32 samples of 1.0.

    Inputs: 0 "Rate Scalar", 1 "Stage Start Offset", 2 "Stage End Offset", each read from the
    first sample of the block times its bound control value (when one is bound; the input scale
    is not applied). Outputs: 0 "Output Pulse", 1 "Stage Counter" (the current stage in every
    frame).

    A stage value x (stored as the int16 v, x = v / 32767) stands for x² seconds: the stage
    lasts trunc(x² × sample rate / rate + 64) samples, the rate being |input 0| held to
    [0.01, 50] (1.0 while input 0 is unconnected; 0 and NaN count as 0.01). At the end of a
    stage the next one is chosen in the window from s = trunc(start × 15) rem 16 to
    e = trunc(end × 15.999) rem 16 (start 0 and end 1.0 while their inputs are unconnected):
    counting up from s to e and back to s when s < e, down from s to e and back to s when
    s > e, staying when they are equal. An input counts as connected when the execution
    descriptor gives it a buffer (buffer id 0 included); without a descriptor every input is
    unconnected.

    In the first kSettlingBlocks blocks after activation or reset the rate may only then reach
    its value (a route from a later source reads the previous block, zeros right after a load;
    a bound control ramps up from 0), so a rate that differs from the one the running stage was
    measured with measures it again: the stage keeps the samples it has run and ends when the
    new length says (at once when that is already past).

    Settings: the 32-byte attribute block of 16 int16 stage values, stored byte for byte as the
    "attr" payload; applying it folds each value by the remainder of 32767 (sign kept). The
    value-list parameter "Stage Intervals" shows and sets the values as v / 32767; a set value
    x is stored as trunc(x × 32767) kept to 16 bits.

    Threads: process on the audio thread (allocation-free, lock-free); setters, loading and
    activation on the thread that edits or loads the patch, never concurrently with process.
    Notes do not reach this kind: isFinished is always true. */
class VLOpTimeSequencer
    : public VLOpSequencerKind<VLOpTimeSequencer, kOpTypeTimeSequencer, VLTimeSequencerAttributes>
{
public:
    /** Samples of the pulse that marks the start of a stage. */
    static constexpr std::int32_t kPulseSamples = 32;
    /** Samples every stage lasts beyond its own length. */
    static constexpr double kStageExtraSamples = 64.0;

    using TimeSequencerAttributes = VLTimeSequencerAttributes;

    /** 1 parameter: "Stage Intervals", a value list the kind answers itself. */
    static const VLOperatorTable kTable;

    /** All stage values 0 (every stage lasts 64 samples), three inputs, two outputs, stage 0;
        with a chunk: base loading, then the stored block when the "attr" payload holds all 32
        bytes (otherwise every value stays 0). */
    explicit VLOpTimeSequencer(VLRenderEngineAttributes* owner,
                               VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Stores the flag (base), then stage 0 with nothing left of it, so the next block begins
        a new stage with a pulse at once; the rate settles anew. */
    void setActive(bool active) override;
    /** As setActive, without touching the flag. */
    void reset() override;
    /** Copies a 32-byte record when given, folds the values and recomputes the stage lengths
        from the engine's sample rate. */
    void applyAttributes(const void* record) override;
    /** While the operator is inactive, or handed fewer than three inputs or two outputs,
        every output it was given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    // Running state, for tests and displays.
    std::int32_t getStage() const { return stage; }
    std::int32_t getStageSamplesLeft() const { return stageLeft; }
    std::int32_t getPulseSamplesLeft() const { return pulseLeft; }
    /** Length part of stage i in samples (x² × rate), before the rate and the extra 64. */
    double getStageLength(std::int32_t i) const { return lengths[i & (kStageCount - 1)]; }

private:
    void beginNextStage(double startOffset, double endOffset, double rate);
    /** Samples the current stage lasts at `rate`, at least one. */
    std::int32_t stageSamplesAt(double rate) const;
    /** Measures the running stage again at `rate`, keeping the samples it has run. */
    void remeasureStage(double rate);

    double lengths[kStageCount] = {};
    std::int32_t stage = 0;
    std::int32_t stageLeft = 0;
    std::int32_t pulseLeft = 0;
    /** Whole length of the running stage and the rate it was measured with (0: no stage). */
    std::int32_t stageSamples = 0;
    double stageRate = 0.0;
    std::int32_t settlingBlocks = 0;
};

} // namespace velmora
