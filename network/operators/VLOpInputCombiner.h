#pragma once

#include "dsp/VLBlockMath.h"
#include "network/VLOperator.h"
#include "network/VLOperatorBlocks.h"
#include "network/operators/VLOpControlRecord.h"

#include <algorithm>
#include <cstdint>

namespace velmora
{

/** What the sum and the product kinds share: K inputs (1 to 16) and one output, no
    parameters, a 4-byte attribute block holding K, and one control record per input.

    Attribute block (the "attr" payload, 4 bytes, little-endian): int32 K. A stored K is folded
    into 1..16 by wrap-around (0 gives 15, 17 gives 2, -14 gives 16); a payload shorter than 4
    bytes is taken as no block (K stays 1), a longer one gives its first 4 bytes.

    Ports: input i is named by the kind's label followed by i in decimal and one blank ("Mixer
    Input Signal #0 "); the output has the kind's output name. Every input may carry a patch
    parameter (getInputFlag is true).

    setPortCount (1, n) takes 1 <= n < 16 when n differs from the input count (new inputs get
    scale 1.0 and no binding); every other count and direction is refused. canAddPorts (1) is
    true while the count is below 16.

    Bindings: record i follows the control value bound to input i (its control map, through
    controlValueAt); the kinds resolve them at activation and again when handed control
    values. A record past the input count, or of an unbound input, stays unbound.

    Threads: process and reset on the audio thread (no allocation, no lock); construction,
    applyAttributes, setPortCount, activation and setControlValues on the thread that loads or
    edits the layer, serialised with rendering by the voice. */
class VLOpInputCombiner : public VLOperator
{
public:
    /** The attribute block. */
    struct Attributes
    {
        std::int32_t inputCount = 1;
    };

    /** Most inputs, and the number of control records. */
    static constexpr std::int32_t kMaxInputs = 16;

    void* getAttributeBlock() override;
    /** 4. */
    std::int32_t getAttributeBlockSize() const override;

    /** The names above; an empty pointer for an input index at or past the count, an output
        index other than 0 or another direction. */
    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override;
    bool setPortCount(std::int32_t direction, std::int32_t count) override;
    bool canAddPorts(std::int32_t direction) override;

    /** Takes K from the record when one is given, folds it into 1..16 and, when K changed,
        makes it the input count. */
    void applyAttributes(const void* record) override;
    /** Every record's current and previous values := 0. */
    void reset() override;

    /** True for every index, not only those a table's flag mask can hold. */
    bool getInputFlag(std::int32_t input) override;

    /** Record i (0..15); null outside. */
    const VLOpControlRecord* getControlRecord(std::int32_t input) const;

protected:
    /** Without a chunk: K = 1, one input, one output, every record unbound. With one: the base
        loader (object id, per-input scales and bindings), then K from the chunk's "attr"
        payload; the loaded per-input entries below K stay. The labels are fixed texts of the
        kind. */
    VLOpInputCombiner(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk,
                      const char* inputLabel, const char* outputName);
    /** The base copy, K and the records' values. */
    VLOpInputCombiner(const VLOpInputCombiner& other);

    /** Record i := the control value bound to input i, for every record (none past the input
        count or where unbound). */
    void bindRecords();
    /** Every record loses its control value (its values stay). */
    void unbindRecords();

    /** A kind's process: while inactive, zeros in every output; while active, output 0 :=
        input 0 times its ramped gain (record 0 moves on to this block; zeros when the call
        hands over no input 0), then `combine(count, inputs, out, n)` folds inputs
        1 .. count - 1 into it, count being the input count limited to 0..16 (0 without an
        input array; `inputs` is non-null when count > 0, a block in it may be null); then the
        base process. A template, so that the kind's part is inlined rather than called per
        block. Audio thread; no allocation, no lock. */
    template <class Combine>
    void renderCombined(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        VLOpExecDesc* descriptor, Combine combine)
    {
        const std::int32_t n = clampBlockFrames(frames);
        double* out = outputOrNull(outputCount, outputs, 0);
        if (!isActive())
        {
            zeroOutputs(outputCount, outputs, n);
        }
        else if (out != nullptr)
        {
            const std::int32_t count =
                inputs != nullptr ? std::clamp(inputCount, 0, kMaxInputs) : 0;
            records[0].scaleInto(getInputScale(0), count > 0 ? inputs[0] : nullptr, out, n);
            combine(count, inputs, out, n);
        }
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
    }

    VLOpControlRecord records[kMaxInputs];
    Attributes attributes;

private:
    const char* inputLabel;
    const char* outputName;
};

static_assert(sizeof(VLOpInputCombiner::Attributes) == 4, "sum and product store 4 bytes");

} // namespace velmora
