/*
 * Holds the run order of one network part and turns "which node feeds this input" into "which
 * buffer this input reads". While a list is built, descriptors go in at the front and ids come
 * from a running counter. resolveBuffers then matches each input with its source's output id, so
 * it has to run after the sources and output ids have been filled in. Copies duplicate the
 * descriptors, so each list deletes only its own.
 */
#include "network/VLNetworkInfo.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora
{

VLNetworkInfo::VLNetworkInfo()
{
    descriptors.autoExtend = true;
}

VLNetworkInfo::VLNetworkInfo(const VLNetworkInfo& other)
    : VLObject(other), signature(other.signature), totalOutputCount(other.totalOutputCount)
{
    descriptors.reserve(other.descriptors.size());
    // Appends one entry per source entry, null ones included, so positions in the copy match those
    // in the source. A clone that is not a VLNodeExecDesc is deleted and leaves a null entry.
    for (const VLNodeExecDesc* descriptor : other.descriptors)
    {
        VLObject* copy = descriptor != nullptr ? descriptor->clone() : nullptr;
        auto* copied = dynamic_cast<VLNodeExecDesc*>(copy);
        if (copied == nullptr)
            delete copy;
        descriptors.append(copied);
    }
}

VLNetworkInfo::~VLNetworkInfo()
{
    for (VLNodeExecDesc* descriptor : descriptors)
        delete descriptor;
}

VLObject* VLNetworkInfo::clone() const
{
    return new VLNetworkInfo(*this);
}

const char* VLNetworkInfo::getClassName() const
{
    return "VLNetworkInfo";
}

VLNodeExecDesc* VLNetworkInfo::addNodeDescriptor()
{
    auto* descriptor = new VLNodeExecDesc();
    insertDescriptorAtFront(descriptor);
    return descriptor;
}

std::int32_t VLNetworkInfo::getSignature() const
{
    return signature;
}

void VLNetworkInfo::setSignature(std::int32_t value)
{
    signature = value;
}

std::int32_t VLNetworkInfo::getDescriptorCount() const
{
    return descriptors.size();
}

VLNodeExecDesc* VLNetworkInfo::getDescriptor(std::int32_t index) const
{
    return descriptors.itemOr(index, nullptr);
}

bool VLNetworkInfo::hasDescriptorForNode(std::int32_t node) const
{
    return findDescriptorForNode(node) != nullptr;
}

void VLNetworkInfo::addOutputCount(std::int32_t n)
{
    // Added as unsigned because signed overflow is undefined in C++: 2147483647 plus 1 becomes
    // -2147483648.
    totalOutputCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(totalOutputCount) +
                                                 static_cast<std::uint32_t>(n));
}

std::int32_t VLNetworkInfo::nextBufferId()
{
    const std::int32_t id = nextId;
    nextId = static_cast<std::int32_t>(static_cast<std::uint32_t>(nextId) + 1u);
    return id;
}

std::int32_t VLNetworkInfo::getOutputCount() const
{
    return totalOutputCount;
}

VLNodeExecDesc* VLNetworkInfo::findDescriptorForNode(std::int32_t node) const
{
    for (VLNodeExecDesc* descriptor : descriptors)
    {
        if (descriptor != nullptr && descriptor->getNodeIndex() == node)
            return descriptor;
    }
    return nullptr;
}

// Needs its own pass because a source's output ids may be stored only after the input that reads
// them was examined. Example: node 2 has output ids 0 and 1, node 5 has 2 and 3, and input 0 of
// node 2 comes from output 1 of node 5, so that input gets 3.
void VLNetworkInfo::resolveBuffers()
{
    // The first descriptor of each node, sorted by node index once for the look-ups.
    std::vector<std::pair<std::int32_t, const VLNodeExecDesc*>> byNode;
    byNode.reserve(static_cast<std::size_t>(descriptors.size()));
    for (const VLNodeExecDesc* descriptor : descriptors)
    {
        if (descriptor != nullptr)
            byNode.emplace_back(descriptor->getNodeIndex(), descriptor);
    }
    // The stable sort keeps descriptors of the same node in list order, so the search below finds
    // the one findDescriptorForNode would return.
    std::stable_sort(byNode.begin(), byNode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (VLNodeExecDesc* descriptor : descriptors)
    {
        if (descriptor == nullptr)
            continue;
        const std::int32_t inputs = descriptor->getSourceCount();
        for (std::int32_t i = 0; i < inputs; ++i)
        {
            const std::int32_t sourceNode = descriptor->getSourceNode(i);
            const std::int32_t sourceOutput = descriptor->getSourceOutput(i);
            std::int32_t bufferId = -1;
            if (sourceNode >= 0 && sourceOutput >= 0)
            {
                const auto found = std::lower_bound(byNode.begin(), byNode.end(), sourceNode,
                                                    [](const auto& entry, std::int32_t node)
                                                    { return entry.first < node; });
                // lower_bound gives the first entry not below sourceNode, which may belong to
                // another node: with nodes 2 and 5 listed, a search for 4 lands on 5 and the input
                // keeps -1.
                if (found != byNode.end() && found->first == sourceNode)
                    bufferId = found->second->getOutputBufferId(sourceOutput);
            }
            descriptor->setInputBufferId(i, bufferId);
        }
    }
}

void VLNetworkInfo::insertDescriptorAtFront(VLNodeExecDesc* descriptor)
{
    descriptors.prepend(descriptor);
}

} // namespace velmora
