/*
 * Stores the wiring of one listed node as parallel vectors: four indexed by input and one by
 * output. The network's walk fills in sources, flags and output ids, and
 * VLNetworkInfo::resolveBuffers later reads the sources to write the input buffer ids. Getters
 * fall back to -1 or 0, so a reader can ask for a port that was never stored.
 */
#include "network/VLNodeExecDesc.h"

namespace velmora
{

VLNodeExecDesc::VLNodeExecDesc()
{
    inputBufferIds.autoExtend = true;
    inputBufferIds.defaultValue = -1;
    visitedFlags.autoExtend = true;
    visitedFlags.defaultValue = 0;
    outputBufferIds.autoExtend = true;
    outputBufferIds.defaultValue = -1;
}

VLNodeExecDesc::VLNodeExecDesc(const VLNodeExecDesc& other)
    : VLObject(other), nodeIndex(other.nodeIndex), sourceNodes(other.sourceNodes),
      sourceOutputs(other.sourceOutputs), inputBufferIds(other.inputBufferIds),
      visitedFlags(other.visitedFlags), outputBufferIds(other.outputBufferIds)
{
    // This constructor does not run the default constructor's body, so the extend flags are set
    // here as well.
    inputBufferIds.autoExtend = true;
    visitedFlags.autoExtend = true;
    outputBufferIds.autoExtend = true;
}

VLNodeExecDesc::~VLNodeExecDesc() = default;

VLObject* VLNodeExecDesc::clone() const
{
    return new VLNodeExecDesc(*this);
}

const char* VLNodeExecDesc::getClassName() const
{
    return "VLNodeExecDesc";
}

std::int32_t VLNodeExecDesc::getSourceNode(std::int32_t input) const
{
    return sourceNodes.itemOr(input, -1);
}

std::int32_t VLNodeExecDesc::getSourceOutput(std::int32_t input) const
{
    return sourceOutputs.itemOr(input, -1);
}

std::int32_t VLNodeExecDesc::getInputBufferId(std::int32_t input) const
{
    return inputBufferIds.itemOr(input, -1);
}

std::uint8_t VLNodeExecDesc::getVisitedFlag(std::int32_t input) const
{
    return visitedFlags.itemOr(input, 0);
}

std::int32_t VLNodeExecDesc::getOutputBufferId(std::int32_t output) const
{
    return outputBufferIds.itemOr(output, -1);
}

// Both vectors are written at the same index to stay in step; getSourceCount looks at sourceNodes
// alone.
void VLNodeExecDesc::setSource(std::int32_t input, std::int32_t node, std::int32_t output)
{
    sourceNodes.setItem(input, node);
    sourceOutputs.setItem(input, output);
}

void VLNodeExecDesc::setInputBufferId(std::int32_t input, std::int32_t bufferId)
{
    inputBufferIds.setItem(input, bufferId);
}

void VLNodeExecDesc::setVisitedFlag(std::int32_t input, std::uint8_t flag)
{
    visitedFlags.setItem(input, flag);
}

// The position in the vector is the output number, so ids must arrive in port order: appending 4
// and then 5 gives output 0 the id 4 and output 1 the id 5.
void VLNodeExecDesc::appendOutputBufferId(std::int32_t bufferId)
{
    outputBufferIds.append(bufferId);
}

void VLNodeExecDesc::reservePorts(std::int32_t inputs, std::int32_t outputs)
{
    sourceNodes.reserve(inputs);
    sourceOutputs.reserve(inputs);
    inputBufferIds.reserve(inputs);
    visitedFlags.reserve(inputs);
    outputBufferIds.reserve(outputs);
}

} // namespace velmora
