#include "network/operators/VLOpPassThrough.h"

#include "dsp/VLBlockMath.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorBlocks.h"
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
        record.control = boundControl(*this, 0);
    VLOperator::setActive(active);
}

void VLOpPassThrough::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    if (isActive())
        record.control = boundControl(*this, 0);
}

VLSmartPtr<VLString> VLOpPassThrough::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {"Input Signal"}, {"Output Signal"});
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
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive())
    {
        zeroOutputs(outputCount, outputs, n);
    }
    else if (out != nullptr)
    {
        double start = 0.0;
        double end = 0.0;
        record.rampGain(getInputScale(0), start, end);
        if (hasBlocks(inputCount, inputs, 1))
            vecScaleRamp(n, out, inputs[0], start, end);
        else
            std::fill(out, out + n, 0.0);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
