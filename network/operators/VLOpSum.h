#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpInputCombiner.h"

#include <cstdint>

namespace velmora
{

/** Mixes its K inputs (1 to 16) into one output and keeps the mix within a fixed level: the
    sum operator, type id 0xB70009, class name "VLOpSum", short name "Sum".

    Each input is scaled by its per-input scale and, when bound to a control value, by that
    value, ramped across the block from the previous block's value (see VLOpControlRecord).
    After mixing, a block whose root mean square r exceeds 32768 is brought down by the
    correction 32768 / r (1.0 at or below that level), ramped from the previous block's
    correction; a silent block keeps the correction as it was.

    Inputs "Mixer Input Signal #0 " ... and the output "Mixed Output Signal"; no parameters
    (integer and real ranges {0, 0}); every setter answers 17. The attribute block, ports and
    bindings are those of VLOpInputCombiner.

    Bindings are resolved at activation (on or off) and again by setControlValues.

    process on an inactive operator writes zeros. Threads: see VLOpInputCombiner. */
class VLOpSum : public VLOperatorKind<VLOpSum, kOpTypeSum, void, VLOpInputCombiner>
{
public:
    /** No parameters; no choices (0). */
    static const VLOperatorTable kTable;

    /** K = 1, output gain 1.0, every record unbound; with a chunk: object id, per-input settings
     * and K from an "op  " chunk. */
    explicit VLOpSum(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Records lose their values, the output gain becomes 1.0. */
    void reset() override;
    /** Binds every record, whether on or off; then the base activation. */
    void setActive(bool active) override;
    /** Stores the vector and binds the records again. */
    void setControlValues(VLVector<VLControlValue*>* values) override;

    /** Mixes inputs 0 .. inputCount - 1 into output 0 and applies the level correction. Audio
        thread; no allocation, no lock. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** The level correction applied to the last block (1.0 after construction and reset). */
    double getOutputGain() const { return outputGain; }

private:
    double outputGain = 1.0;
};

} // namespace velmora
