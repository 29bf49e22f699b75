/*
 * Fills the execution list with VLOpExecDesc entries, each new one put at the front, and keeps
 * other indices away from the two-element value array.
 */
#include "engine/VLPolyPatchInfo.h"

namespace velmora
{

VLNodeExecDesc* VLPolyPatchInfo::addNodeDescriptor()
{
    auto* descriptor = new VLOpExecDesc();
    insertDescriptorAtFront(descriptor);
    return descriptor;
}

std::int32_t VLPolyPatchInfo::getValue(std::int32_t index) const
{
    return index == 0 || index == 1 ? values[index] : 0;
}

void VLPolyPatchInfo::setValue(std::int32_t index, std::int32_t value)
{
    if (index == 0 || index == 1)
        values[index] = value;
}

} // namespace velmora
