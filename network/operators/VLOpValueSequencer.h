#pragma once

#include "network/operators/VLOpSequencerKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpValueSequencer: 8 reserved bytes, then 16 little-endian int16
    stage values. */
struct VLValueSequencerAttributes
{
    std::uint8_t reserved[8] = {};
    std::int16_t stages[kSequencerStages] = {};
};

/** Holds up to 16 stage values and steps to the next stage on each rising edge of its
    trigger, sample by sample; its output glides towards the current stage's value.

    Inputs: 0 "Step Trigger", 1 "Quantization Factor", 2 "Smoothing Factor", 3 "Start Stage
    Offset", 4 "End Stage Offset", all read per frame; inputs 1 to 4 are multiplied by their
    bound control values (1.0 when none is bound; input scales are not applied). Outputs:
    0 "Output Value", 1 "Stage Counter".

    A trigger reaching 0.5 latches and steps once; it must fall below 0.5 before the next
    step. The step moves within the window from s = trunc(start × 16) rem 16 to
    e = trunc(end × 15.999) rem 16 (remainders keep the sign): up from s to e and back to s
    when s < e, down and back to s when s > e, staying when they are equal. The new target is
    the stage's stored value v quantized down to a multiple of Q = trunc(q × 32767), q the
    quantization input × 0.25 held to [0, 0.25] (no quantization for Q = 0), over 32767. Each
    frame the output moves (1 - sqrt(w)) of the way to the target, w the smoothing input held
    to [0.01, 0.999999] (single precision; 0 and NaN count as 0.01).

    Negative offsets can take the stage below 0; the counter shows that stage, and its value is
    read from stage & 15, so it always comes from the 16 stored values.

    Settings: the 40-byte attribute block (8 reserved bytes, kept as they arrive, then 16 int16
    stage values), stored byte for byte as the "attr" payload; applying it folds each value by
    the remainder of 32767 (sign kept). The value-list parameter "Stage Values" shows and sets
    the values as v / 32767; a set value x is stored as trunc(x × 32767) kept to 16 bits.

    Threads: process on the audio thread (allocation-free, lock-free); setters, loading and
    activation on the thread that edits or loads the patch, never concurrently with process.
    Notes do not reach this kind: isFinished is always true. */
class VLOpValueSequencer : public VLOpSequencerKind<VLOpValueSequencer, kOpTypeValueSequencer,
                                                    VLValueSequencerAttributes>
{
public:
    using ValueSequencerAttributes = VLValueSequencerAttributes;

    /** 1 parameter: "Stage Values", a value list the kind answers itself. */
    static const VLOperatorTable kTable;

    /** All values 0, five inputs, two outputs, latch clear, stage 0, target and output 0; with a
        chunk: base loading, then the stored block when the "attr" payload holds all 40 bytes
        (otherwise every value stays 0). */
    explicit VLOpValueSequencer(VLRenderEngineAttributes* owner,
                                VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Stores the flag (base) and goes back to stage 0; latch, target and output stay. */
    void setActive(bool active) override;
    /** Back to stage 0; latch, target and output stay. */
    void reset() override;

    /** While the operator is inactive, or handed fewer than five inputs or two outputs,
        every output it was given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    // Running state, for tests and displays.
    std::int32_t getStage() const { return stage; }
    bool isLatched() const { return latched; }
    double getTarget() const { return target; }
    double getOutputValue() const { return output; }

private:
    bool latched = false;
    std::int32_t stage = 0;
    double target = 0.0;
    double output = 0.0;
};

} // namespace velmora
