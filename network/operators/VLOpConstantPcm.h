#pragma once

#include "network/VLOperator.h"

#include <cstdint>

namespace velmora
{

/** Outputs one unvarying value in every frame: no inputs, one output ("Output Value"), one
    real parameter, the value, 0 <= x < 32768 (a stored value is folded into [0, 32768]).

    Attribute block (8 bytes, the "attr" payload): the value as a little-endian double,
    default 1.0. A stored block shorter than 8 bytes is taken as no block (the value stays
    1.0); a longer one gives its first 8 bytes.

    Threads: process on the audio thread (a plain fill, no allocation); parameter setters on
    the editing thread, serialised with rendering by the voice. */
class VLOpConstantPcm : public VLOperator
{
public:
    struct Attributes
    {
        double value = 1.0;
    };

    explicit VLOpConstantPcm(VLRenderEngineAttributes* owner);
    VLOpConstantPcm(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    VLOpConstantPcm(const VLOpConstantPcm& other);

    VLObject* clone() const override;
    /** "VLOpConstantPcm". */
    const char* getClassName() const override;
    /** 0xB70002. */
    std::int32_t getTypeId() const override;
    void* getAttributeBlock() override;
    /** 8. */
    std::int32_t getAttributeBlockSize() const override;

    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override;
    const char* getShortName() const override;
    const char* getDescription() const override;

    /** Copies 8 bytes from the record when one is given, then folds the value into
        [0, 32768] (wrap-around: -1 gives 32767, 32769 gives 1; 32768 stays). */
    void applyAttributes(const void* record) override;
    /** Writes the value into every frame of output 0 (zeros while inactive). */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** 1: parameter 0 "value", real, {0, 32768}, reference value 0.0. */
    std::int32_t getParameterCount() override;
    const char* getParameterName(std::int32_t parameter) override;
    const char* getParameterDescription(std::int32_t parameter) override;
    VLParameterType getParameterType(std::int32_t parameter) override;
    /** {-1, 0} for every index. */
    VLIRange getIntRange(std::int32_t parameter) override;
    VLFRange getRealRange(std::int32_t parameter) override;
    bool hasParameterHint(std::int32_t parameter) override;
    double getParameterHint(std::int32_t parameter) override;
    double getRealValue(std::int32_t parameter) override;
    /** 1 for parameter 0 and 0 <= x < 32768; otherwise 17 and nothing changes. */
    std::int32_t setRealValue(std::int32_t parameter, double value) override;

    double getValue() const { return attributes.value; }

private:
    Attributes attributes;
};

static_assert(sizeof(VLOpConstantPcm::Attributes) == 8, "the constant stores 8 bytes");

} // namespace velmora
