#include "network/operators/VLOpPassThrough.h"

#include "dsp/VLBlockMath.h"
#include "engine/VLRenderEngineAttributes.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypePassThrough);
} // namespace

VLOpPassThrough::VLOpPassThrough(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, 1);
}

VLOpPassThrough::VLOpPassThrough(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    chunk.release();
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, 1);
}

VLOpPassThrough::VLOpPassThrough(const VLOpPassThrough& other)
    : VLOperator(other), record(other.record)
{
}

VLObject* VLOpPassThrough::clone() const
{
    return new VLOpPassThrough(*this);
}

const char* VLOpPassThrough::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpPassThrough::getTypeId() const
{
    return kOpTypePassThrough;
}

void VLOpPassThrough::reset()
{
    record.clearValues();
}

void VLOpPassThrough::setActive(bool active)
{
    if (active)
        record.control = controlValueAt(getInputControlMap(0));
    VLOperator::setActive(active);
}

void VLOpPassThrough::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    if (isActive())
        record.control = controlValueAt(getInputControlMap(0));
}

VLSmartPtr<VLString> VLOpPassThrough::getPortName(std::int32_t direction, std::int32_t index) const
{
    if (index != 0)
        return VLSmartPtr<VLString>();
    if (direction == kInputPort)
        return VLSmartPtr<VLString>(new VLString("Input Signal"));
    if (direction == kOutputPort)
        return VLSmartPtr<VLString>(new VLString("Output Signal"));
    return VLSmartPtr<VLString>();
}

const char* VLOpPassThrough::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpPassThrough::getDescription() const
{
    return kKind.description;
}

std::int32_t VLOpPassThrough::getChoiceCount(std::int32_t)
{
    return 0;
}

bool VLOpPassThrough::getInputFlag(std::int32_t)
{
    return true;
}

void VLOpPassThrough::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = std::clamp(frames, 0, kInternalBlockFrames);
    if (outputs != nullptr)
    {
        double* out = outputCount > 0 ? outputs[0] : nullptr;
        const double* in = inputCount > 0 && inputs != nullptr ? inputs[0] : nullptr;
        if (!isActive())
        {
            for (std::int32_t k = 0; k < outputCount; ++k)
            {
                if (outputs[k] != nullptr)
                    std::fill(outputs[k], outputs[k] + n, 0.0);
            }
        }
        else if (out != nullptr)
        {
            double start = 0.0;
            double end = 0.0;
            record.rampGain(getInputScale(0), start, end);
            if (in != nullptr)
                vecScaleRamp(n, out, in, start, end);
            else
                std::fill(out, out + n, 0.0);
        }
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
