#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpConstantPcm: the value as a double. */
struct VLConstantPcmAttributes
{
    double value = 1.0;
};

/** Outputs one unvarying value in every frame: no inputs, one output ("Output Value"), one
    real parameter, the value, 0 <= x < 32768 (a stored value is folded into [0, 32768]).

    Attribute block (8 bytes, the "attr" payload): the value as a little-endian double,
    default 1.0. A stored block shorter than 8 bytes is taken as no block (the value stays
    1.0); a longer one gives its first 8 bytes.

    Threads: process on the audio thread (a plain fill or none, no allocation); parameter
    setters on the editing thread, serialised with rendering by the voice. */
class VLOpConstantPcm
    : public VLOperatorKind<VLOpConstantPcm, kOpTypeConstantPcm, VLConstantPcmAttributes>
{
public:
    using Attributes = VLConstantPcmAttributes;

    /** 1 parameter: 0 "value", real, {0, 32768}, reference value 0.0; {-1, 0} as the integer
        range of every index; one output, "Output Value". */
    static const VLOperatorTable kTable;

    /** One output, no inputs (also when a stored port list names some). */
    explicit VLOpConstantPcm(VLRenderEngineAttributes* owner,
                             VLSmartPtr<VLRiffPacker> chunk = nullptr);
    VLOpConstantPcm(const VLOpConstantPcm& other) = default;

    /** Copies 8 bytes from the record when one is given, then folds the value into
        [0, 32768] (wrap-around: -1 gives 32767, 32769 gives 1; 32768 stays). */
    void applyAttributes(const void* record) override;
    /** Writes the value into every frame of output 0 (zeros while inactive; further outputs
        a call hands over are zeroed while inactive). A block whose fill record the
        descriptor holds (see VLOpExecDesc) and which still holds that value over the frames
        is left as it is, and the record is kept up to date. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    double getValue() const { return attributes.value; }
};

} // namespace velmora
