/*
 * Fills output 0 with the stored value, or with zeros while inactive, and skips the fill when the
 * block's record shows that it already holds the same bits over the frames. Both states share that
 * one path, so a change of activity alters the wanted bits and leads to a new fill.
 */
#include "network/operators/VLOpConstantPcm.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace velmora
{

namespace
{
constexpr double kMinimum = 0.0;
constexpr double kWidth = 32768.0;

const VLParameterEntry kParameters[] = {
    realParameter("value", "Constant value", VLFRange(kMinimum, kMinimum + kWidth),
                  offsetof(VLConstantPcmAttributes, value))
        .withHint(0.0),
};

const char* const kOutputs[] = {"Output Value"};
} // namespace

// The range constructor takes two ends, so (-1, -1) has width 0.
const VLOperatorTable VLOpConstantPcm::kTable = VLOperatorTable()
                                                    .withParameters(kParameters)
                                                    .withOutputs(kOutputs)
                                                    .withNoIntValue(0, VLIRange(-1, -1));

VLOpConstantPcm::VLOpConstantPcm(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // A stored port list may name inputs; the constant has none.
    setOperatorPortCount(kInputPort, 0);
    // With no record this only folds the value that base loading left in the block.
    applyAttributes(nullptr);
}

void VLOpConstantPcm::applyAttributes(const void* record)
{
    adoptRecord(record);
    wrapRealFields(&attributes, kTable);
}

void VLOpConstantPcm::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    const bool active = isActive();
    // Starts at output 1, because output 0 gets its zeros below, where its fill record is kept in
    // step.
    if (!active)
        zeroOutputs(outputCount, outputs, n, 1);
    if (out != nullptr)
    {
        // A block the voice binds to this output alone still holds what it was last filled
        // with, until the voice clears or rebinds it (which forgets the record).
        const double value = active ? attributes.value : 0.0;
        // Comparing bit patterns keeps 0.0 and -0.0 apart and lets a NaN match itself.
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        VLBlockFill* fill = VLOpExecDesc::outputFill(descriptor, outputs, 0);
        // Without a record nothing is known about the block, so it is filled every time.
        if (fill == nullptr || !fill->holds(bits, n))
        {
            vecFill(n, out, value);
            if (fill != nullptr)
                *fill = {bits, n};
        }
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
