/*
 * Keeps a node's input and output counts together with two tables indexed by input, one of gains
 * and one of control indices. setPortCount resizes both tables along with the input count, and the
 * setters then fill single entries. Port names and the flag query have only plain default answers
 * here.
 */
#include "network/VLNetNode.h"

namespace velmora
{

VLNetNode::VLNetNode()
{
    inputScale.autoExtend = true;
    inputScale.defaultValue = 1.0;
    inputControlMap.autoExtend = true;
    inputControlMap.defaultValue = -1;
}

// Built on the default constructor: a copy starts inactive with a new id, and the vectors'
// growth rules are set again (a vector's own copy does not carry them).
VLNetNode::VLNetNode(const VLNetNode& other)
    : VLObject(), outputCount(other.outputCount), inputCount(other.inputCount),
      inputScale(other.inputScale), inputControlMap(other.inputControlMap)
{
    // The mark is not in the initialiser list above, so a copy does not take it over. A field
    // added to the class has to be listed there too, or copies get its default.
    inputScale.autoExtend = true;
    inputScale.defaultValue = 1.0;
    inputControlMap.autoExtend = true;
    inputControlMap.defaultValue = -1;
}

VLNetNode::~VLNetNode() = default;

VLObject* VLNetNode::clone() const
{
    return new VLNetNode(*this);
}

const char* VLNetNode::getClassName() const
{
    return "VLNetNode";
}

void VLNetNode::setMark(std::int32_t value)
{
    mark = value;
}

VLSmartPtr<VLString> VLNetNode::getPortName(std::int32_t, std::int32_t) const
{
    return VLSmartPtr<VLString>();
}

bool VLNetNode::setPortCount(std::int32_t direction, std::int32_t count)
{
    // An unknown direction is accepted and ignored, whatever the count. For a known one, a count
    // outside 0 to kMaxPortCount is refused before anything changes.
    if (direction != kInputPort && direction != kOutputPort)
        return true;
    if (count < 0 || count > kMaxPortCount)
        return false;
    if (direction == kInputPort)
    {
        inputCount = count;
        inputScale.setSize(count);
        inputControlMap.setSize(count);
    }
    else
    {
        outputCount = count;
    }
    return true;
}

std::int32_t VLNetNode::getPortCount(std::int32_t direction) const
{
    if (direction == kInputPort)
        return inputCount;
    if (direction == kOutputPort)
        return outputCount;
    return 0;
}

void VLNetNode::setInputScale(std::int32_t input, double gain)
{
    // Writes the table only: inputCount stays as setPortCount left it, whatever index is given.
    inputScale.setItem(input, gain);
}

void VLNetNode::setInputControlMap(std::int32_t input, std::int32_t controlIndex)
{
    inputControlMap.setItem(input, controlIndex);
}

bool VLNetNode::queryFlag() const
{
    return false;
}

} // namespace velmora
