/*
 * Holds what a voice needs to run one operator: the operator, a port count per side, and for each
 * port and parity a block pointer with an optional fill record. Binding a port and setting a count
 * are separate steps, and the inline lookups in the header search the arrays filled here. unbind
 * puts everything back to the constructed state.
 */
#include "network/VLOpExecDesc.h"

namespace velmora
{

namespace
{

// A count of -3 becomes 0 and 20 becomes 16.
std::int32_t clampPortCount(std::int32_t count)
{
    if (count < 0)
        return 0;
    return count > VLOpExecDesc::kMaxPorts ? VLOpExecDesc::kMaxPorts : count;
}

} // namespace

VLOpExecDesc::VLOpExecDesc() = default;

// The binding belongs to the voice that owns the list; a clone is bound again by its own voice.
VLOpExecDesc::VLOpExecDesc(const VLOpExecDesc& other) : VLNodeExecDesc(other) {}

VLOpExecDesc::~VLOpExecDesc() = default;

VLObject* VLOpExecDesc::clone() const
{
    return new VLOpExecDesc(*this);
}

void VLOpExecDesc::setInputCount(std::int32_t count)
{
    inputCount = clampPortCount(count);
}

void VLOpExecDesc::setOutputCount(std::int32_t count)
{
    outputCount = clampPortCount(count);
}

bool VLOpExecDesc::bindInput(std::int32_t input, double* parity0, double* parity1,
                             const VLBlockFill* fill0, const VLBlockFill* fill1)
{
    // The test uses the capacity, not inputCount, so ports can be bound before their count is set.
    if (input < 0 || input >= kMaxPorts)
        return false;
    inputBlocks[0][input] = parity0;
    inputBlocks[1][input] = parity1;
    // Null records are stored too, so binding a port again without records drops the earlier ones.
    inputFills[0][input] = fill0;
    inputFills[1][input] = fill1;
    return true;
}

bool VLOpExecDesc::bindOutput(std::int32_t output, double* parity0, double* parity1,
                              VLBlockFill* fill0, VLBlockFill* fill1)
{
    if (output < 0 || output >= kMaxPorts)
        return false;
    outputBlocks[0][output] = parity0;
    outputBlocks[1][output] = parity1;
    outputFills[0][output] = fill0;
    outputFills[1][output] = fill1;
    return true;
}

void VLOpExecDesc::unbind()
{
    op = nullptr;
    inputCount = 0;
    outputCount = 0;
    // Clears every slot whatever the counts were, because a port above the count may have been
    // bound.
    for (int parity = 0; parity < 2; ++parity)
    {
        for (int port = 0; port < kMaxPorts; ++port)
        {
            inputBlocks[parity][port] = nullptr;
            outputBlocks[parity][port] = nullptr;
            inputFills[parity][port] = nullptr;
            outputFills[parity][port] = nullptr;
        }
    }
}

} // namespace velmora
