#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpInputCombiner.h"

#include <cstdint>

namespace velmora
{

/** Multiplies its K inputs (1 to 16) into one output: the product operator, type id
    0xB70007, class name "VLOpProduct", short name "Product".

    Each input is scaled by its per-input scale and, when bound to a control value, by that
    value, ramped across the block from the previous block's value (see VLOpControlRecord).
    Input 0 always takes part (unrouted, it reads zeros and so makes the product 0); an input
    from 1 on that has no route (its buffer id in the execution descriptor is -1) is skipped
    altogether and leaves the product unchanged. Without a descriptor every input takes part.

    Inputs "Product Input Signal #0 " ... and the output "Product Output Signal"; no
    parameters (integer range {-1, 0}, real range {0, 0}); every setter answers 17. The
    attribute block, ports and bindings are those of VLOpInputCombiner.

    Bindings exist only while active: activation drops them all and, when switching on,
    resolves them; setControlValues resolves them again while active.

    process on an inactive operator writes zeros. Threads: see VLOpInputCombiner. */
class VLOpProduct : public VLOperatorKind<VLOpProduct, kOpTypeProduct, void, VLOpInputCombiner>
{
public:
    /** No parameters; no choices (0), integer range {-1, 0}. */
    static const VLOperatorTable kTable;

    /** K = 1, every record unbound; with a chunk: object id, per-input settings and K from an "op
     * " chunk. */
    explicit VLOpProduct(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Unbinds every record, binds them again when switching on; then the base activation. */
    void setActive(bool active) override;
    /** Stores the vector and, while active, binds the records again. */
    void setControlValues(VLVector<VLControlValue*>* values) override;

    /** Multiplies the inputs into output 0. Audio thread; no allocation, no lock. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;
};

} // namespace velmora
