#include "network/operators/VLOpPassThrough.h"

#include "dsp/VLBlockMath.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>

namespace velmora
{

namespace
{
const char* const kInputs[] = {"Input Signal"};
const char* const kOutputs[] = {"Output Signal"};
} // namespace

const VLOperatorTable VLOpPassThrough::kTable =
    VLOperatorTable().withPorts(kInputs, kOutputs).withNoChoiceCount(0);

VLOpPassThrough::VLOpPassThrough(const VLOpPassThrough& other)
    : VLOperatorKind(other), record(other.record)
{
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
        record.scaleInto(getInputScale(0), hasBlocks(inputCount, inputs, 1) ? inputs[0] : nullptr,
                         out, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
