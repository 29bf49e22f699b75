#include "network/operators/VLOpConstantPcm.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{
constexpr double kMinimum = 0.0;
constexpr double kWidth = 32768.0;
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeConstantPcm);
} // namespace

VLOpConstantPcm::VLOpConstantPcm(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpConstantPcm::VLOpConstantPcm(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    readAttributeBlock(chunk.get(), attributes);
    setOperatorPortCount(kInputPort, 0);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpConstantPcm::VLOpConstantPcm(const VLOpConstantPcm& other)
    : VLOperator(other), attributes(other.attributes)
{
}

VLObject* VLOpConstantPcm::clone() const
{
    return new VLOpConstantPcm(*this);
}

const char* VLOpConstantPcm::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpConstantPcm::getTypeId() const
{
    return kOpTypeConstantPcm;
}

void* VLOpConstantPcm::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpConstantPcm::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpConstantPcm::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {}, {"Output Value"});
}

const char* VLOpConstantPcm::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpConstantPcm::getDescription() const
{
    return kKind.description;
}

void VLOpConstantPcm::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.value = wrapIntoRange(attributes.value, kMinimum, kMinimum + kWidth);
}

void VLOpConstantPcm::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive())
        zeroOutputs(outputCount, outputs, n);
    else if (out != nullptr)
        vecFill(n, out, attributes.value);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpConstantPcm::getParameterCount()
{
    return 1;
}

const char* VLOpConstantPcm::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "value" : nullptr;
}

const char* VLOpConstantPcm::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Constant value" : nullptr;
}

VLParameterType VLOpConstantPcm::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::real : VLParameterType::none;
}

VLIRange VLOpConstantPcm::getIntRange(std::int32_t)
{
    return VLIRange(-1, -1);
}

VLFRange VLOpConstantPcm::getRealRange(std::int32_t parameter)
{
    return parameter == 0 ? VLFRange(kMinimum, kMinimum + kWidth) : VLFRange();
}

bool VLOpConstantPcm::hasParameterHint(std::int32_t parameter)
{
    return parameter == 0;
}

double VLOpConstantPcm::getParameterHint(std::int32_t parameter)
{
    return parameter == 0 ? 0.0 : -1.0;
}

double VLOpConstantPcm::getRealValue(std::int32_t parameter)
{
    return parameter == 0 ? attributes.value : 0.0;
}

std::int32_t VLOpConstantPcm::setRealValue(std::int32_t parameter, double value)
{
    if (parameter != 0 || !inHalfOpenRange(getRealRange(0), value))
        return kResultBadParameter;
    attributes.value = value;
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
