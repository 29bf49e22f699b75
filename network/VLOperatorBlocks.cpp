/*
 * Out-of-line helpers for operators: clearing output blocks, finding the sample rate, folding real
 * parameters into range and naming ports. They share no mutable state and need no order of calls;
 * fixedPortName builds its result through makePortName.
 */
#include "network/VLOperatorBlocks.h"

#include "dsp/VLBlockMath.h"

#include <cstring>

namespace velmora
{

const double kSilentBlock[kInternalBlockFrames] = {};

void zeroBlocks(std::int32_t count, double* const* blocks, std::int32_t frames)
{
    for (std::int32_t k = 0; k < count; ++k)
    {
        // Only null blocks are skipped here: the array itself must be valid and frames must not be
        // negative, which zeroOutputs checks before calling.
        if (blocks[k] != nullptr)
            std::fill(blocks[k], blocks[k] + frames, 0.0);
    }
}

double ownerSampleRate(const VLOperator& op)
{
    const VLRenderEngineAttributes* owner = op.getOwner();
    return owner != nullptr ? owner->getSampleRate() : 44100.0;
}

void wrapRealFields(void* block, const VLOperatorTable& table)
{
    auto* bytes = static_cast<std::uint8_t*>(block);
    for (std::int32_t p = 0; p < table.parameterCount; ++p)
    {
        const VLParameterEntry& entry = table.parameters[p];
        if (entry.type != VLParameterType::real || !entry.holdsField())
            continue;
        double value = 0.0;
        // The field is reached by byte offset in an untyped block, so memcpy moves the double
        // without relying on alignment or aliasing.
        std::memcpy(&value, bytes + entry.offset, sizeof value);
        value = wrapIntoRange(value, entry.realRange.getMinimum(), entry.realRange.getMaximum());
        std::memcpy(bytes + entry.offset, &value, sizeof value);
    }
}

VLSmartPtr<VLString> makePortName(const char* text)
{
    return VLSmartPtr<VLString>(new VLString(text));
}

VLSmartPtr<VLString> fixedPortName(std::int32_t direction, std::int32_t index,
                                   std::initializer_list<const char*> inputNames,
                                   std::initializer_list<const char*> outputNames)
{
    const std::initializer_list<const char*>* names = nullptr;
    if (direction == VLNetNode::kInputPort)
        names = &inputNames;
    else if (direction == VLNetNode::kOutputPort)
        names = &outputNames;
    // An unknown direction leaves names null, so that test must come before names->size().
    if (names == nullptr || index < 0 || static_cast<std::size_t>(index) >= names->size())
        return VLSmartPtr<VLString>();
    return makePortName(names->begin()[index]);
}

} // namespace velmora
