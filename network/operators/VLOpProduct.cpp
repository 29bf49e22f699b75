/*
 * Multiplies a block's inputs into one output, applying to each factor its input scale and bound
 * control value. process leaves the common rendering to renderCombined and hands it a lambda that
 * multiplies in the further inputs, using the records that setActive and setControlValues bind.
 */
#include "network/operators/VLOpProduct.h"

#include "dsp/VLBlockMath.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>

namespace velmora
{

const VLOperatorTable VLOpProduct::kTable =
    VLOperatorTable().withNoChoiceCount(0).withNoIntValue(0, VLIRange(-1, -1));

VLOpProduct::VLOpProduct(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk, "Product Input Signal #", "Product Output Signal")
{
}

void VLOpProduct::setActive(bool active)
{
    unbindRecords();
    if (active)
        bindRecords();
    VLOperator::setActive(active);
}

void VLOpProduct::setControlValues(VLVector<VLControlValue*>* values)
{
    // The base has to store the new vector first, since the records are bound from it.
    VLOperator::setControlValues(values);
    if (isActive())
        bindRecords();
}

void VLOpProduct::process(std::int32_t inputCount, const double* const* inputs,
                          std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                          VLOpExecDesc* descriptor)
{
    auto multiplyInputs =
        [this, descriptor](std::int32_t count, const double* const* in, double* out, std::int32_t n)
    {
        double start = 0.0;
        double end = 0.0;
        // Starts at 1 because the loop only multiplies onto what out already holds; input 0 is not
        // read here.
        for (std::int32_t i = 1; i < count; ++i)
        {
            // An unrouted input leaves the product as it is, rather than zeroing it.
            if (descriptor != nullptr && !isInputConnected(descriptor, i))
                continue;
            records[i].rampGain(getInputScale(i), start, end);
            if (in[i] != nullptr)
                vecMultiplyScaledRamp(n, out, in[i], start, end);
            else
                std::fill(out, out + n, 0.0);
        }
    };
    renderCombined(inputCount, inputs, outputCount, outputs, frames, descriptor, multiplyInputs);
}

} // namespace velmora
