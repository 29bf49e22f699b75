/*
 * Runs a network of operators block by block for tests and lets them read the result at each node
 * or output channel. Operators are added and connected first; build() then turns the graph into an
 * execution list and binds its descriptors to sample memory held by the fixture. Each
 * renderBlock() processes that list in order and flips the parity, which selects one of the two
 * blocks kept per buffer id. Until a build() has succeeded there is no list, and rendering does
 * nothing.
 */
#include "tests/support/NetworkRenderFixture.h"

#include "network/VLOpExecDesc.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>

namespace velmora::test
{

namespace
{

/** Doubles per buffer id: two blocks, the second right after the first. */
constexpr std::int32_t kPairSize = 2 * NetworkRenderFixture::kFrames;

// Bounds a channel count before it becomes a vector size and a loop limit for the channel pointer
// arrays: -1 gives 0 instead of wrapping to a huge unsigned size.
std::int32_t channelCount(std::int32_t count)
{
    return std::clamp(count, 0, kMaxOperatorPorts);
}

} // namespace

VLSmartPtr<VLNetworkInfo> NetworkRenderFixture::FixtureNetwork::createNetworkInfo()
{
    return VLSmartPtr<VLNetworkInfo>(new VLPolyPatchInfo());
}

NetworkRenderFixture::NetworkRenderFixture(VLRenderEngineAttributes& engineAttributes)
    : attributes(engineAttributes)
{
}

NetworkRenderFixture::~NetworkRenderFixture() = default;

std::int32_t NetworkRenderFixture::addOperator(VLOperator* op)
{
    if (op == nullptr)
        return -1;
    network.addNode(0, op);
    // The new node's index, which connect() and build() take; it relies on the node having been
    // appended last.
    return network.getNodeCount(0) - 1;
}

VLNetRoute* NetworkRenderFixture::connect(std::int32_t sourceNode, std::int32_t sourceOutput,
                                          std::int32_t destinationNode,
                                          std::int32_t destinationInput)
{
    return network.connect(0, sourceNode, sourceOutput, destinationNode, destinationInput, false);
}

// The two blocks of an id lie side by side, so id 3 with parity 1 starts at (3 * 2 + 1) * kFrames
// = 7 * kFrames. The caller checks the id.
double* NetworkRenderFixture::bufferBlock(std::int32_t bufferId, std::int32_t blockParity)
{
    return buffers.data() + static_cast<std::size_t>(bufferId) * kPairSize +
           static_cast<std::size_t>(blockParity) * kFrames;
}

bool NetworkRenderFixture::build(std::int32_t startNode)
{
    // Fails before anything is replaced, so an earlier list and its bindings stay usable.
    if (network.getNode(0, startNode) == nullptr)
        return false;
    list = network.buildExecutionList(0, startNode);
    if (list.isNull())
        return false;

    const std::int32_t bufferCount = std::max(list->getOutputCount(), 0);
    // Sizing comes before binding, because the descriptors keep raw pointers into this storage and
    // a reallocation would leave them dangling. The zeros also make a feedback input silent in the
    // first block.
    buffers.assign(static_cast<std::size_t>(bufferCount) * kPairSize, 0.0);
    inputChannels.assign(static_cast<std::size_t>(channelCount(attributes.getInputChannelCount())),
                         std::vector<double>(kFrames, 0.0));
    outputChannels.assign(
        static_cast<std::size_t>(channelCount(attributes.getOutputChannelCount())),
        std::vector<double>(kFrames, 0.0));
    for (std::size_t c = 0; c < inputChannels.size(); ++c)
        inputChannelBlocks[c] = inputChannels[c].data();
    for (std::size_t c = 0; c < outputChannels.size(); ++c)
        outputChannelBlocks[c] = outputChannels[c].data();
    parity = 0;

    double* zeros = attributes.getZeroBlock();
    for (std::int32_t n = 0; n < list->getDescriptorCount(); ++n)
    {
        auto* descriptor = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(n));
        if (descriptor == nullptr)
            continue;
        descriptor->unbind();
        auto* op = dynamic_cast<VLOperator*>(network.getNode(0, descriptor->getNodeIndex()));
        descriptor->setOperator(op);
        descriptor->setInputCount(descriptor->getSourceCount());
        descriptor->setOutputCount(descriptor->getOutputBufferCount());
        for (std::int32_t k = 0; k < descriptor->getOutputCount(); ++k)
        {
            const std::int32_t id = descriptor->getOutputBufferId(k);
            if (id >= 0 && id < bufferCount)
                descriptor->bindOutput(k, bufferBlock(id, 0), bufferBlock(id, 1));
        }
        for (std::int32_t i = 0; i < descriptor->getInputCount(); ++i)
        {
            const std::int32_t id = descriptor->getInputBufferId(i);
            // An input without a source or with an id out of range reads the zero block at both
            // parities.
            if (descriptor->getSourceNode(i) < 0 || id < 0 || id >= bufferCount)
                descriptor->bindInput(i, zeros, zeros);
            else if (descriptor->getVisitedFlag(i) == 1)
                descriptor->bindInput(i, bufferBlock(id, 1), bufferBlock(id, 0));
            else
                descriptor->bindInput(i, bufferBlock(id, 0), bufferBlock(id, 1));
        }
        if (op != nullptr)
        {
            op->setControlValues(controlValues);
            op->setActive(true);
        }
    }
    return true;
}

void NetworkRenderFixture::renderBlock()
{
    if (list.isNull())
        return;
    // Without this, a channel that no operator writes would still show the previous block.
    for (auto& channel : outputChannels)
        std::fill(channel.begin(), channel.end(), 0.0);
    for (std::int32_t n = 0; n < list->getDescriptorCount(); ++n)
    {
        auto* descriptor = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(n));
        VLOperator* op = descriptor != nullptr ? descriptor->getOperator() : nullptr;
        if (op == nullptr)
            continue;
        const std::int32_t kind = op->getTypeId();
        const bool isInput = kind == kOpTypeInput;
        const bool isOutput = kind == kOpTypeOutput;
        // Input and output operators get the fixture's channels in place of their descriptor's
        // blocks on that side.
        op->process(isInput ? static_cast<std::int32_t>(inputChannels.size())
                            : descriptor->getInputCount(),
                    isInput ? inputChannelBlocks : descriptor->getInputBlocks(parity),
                    isOutput ? static_cast<std::int32_t>(outputChannels.size())
                             : descriptor->getOutputCount(),
                    isOutput ? outputChannelBlocks : descriptor->getOutputBlocks(parity), kFrames,
                    descriptor);
    }
    parity ^= 1;
}

void NetworkRenderFixture::render(std::int32_t count)
{
    for (std::int32_t k = 0; k < count; ++k)
        renderBlock();
}

double* NetworkRenderFixture::getInputChannel(std::int32_t channel)
{
    if (channel < 0 || channel >= static_cast<std::int32_t>(inputChannels.size()))
        return nullptr;
    return inputChannels[static_cast<std::size_t>(channel)].data();
}

const double* NetworkRenderFixture::getOutputChannel(std::int32_t channel) const
{
    if (channel < 0 || channel >= static_cast<std::int32_t>(outputChannels.size()))
        return nullptr;
    return outputChannels[static_cast<std::size_t>(channel)].data();
}

const double* NetworkRenderFixture::getOutputBlock(std::int32_t node, std::int32_t output) const
{
    if (list.isNull())
        return nullptr;
    const VLNodeExecDesc* descriptor = list->findDescriptorForNode(node);
    if (descriptor == nullptr || output < 0 || output >= descriptor->getOutputBufferCount())
        return nullptr;
    const std::int32_t id = descriptor->getOutputBufferId(output);
    if (id < 0 || static_cast<std::size_t>(id) * kPairSize >= buffers.size())
        return nullptr;
    // The parity has already flipped after rendering, so the block just written is the opposite
    // one; before the first render this gives zeros.
    return buffers.data() + static_cast<std::size_t>(id) * kPairSize +
           static_cast<std::size_t>(parity ^ 1) * kFrames;
}

VLPolyPatchInfo* NetworkRenderFixture::getExecutionList() const
{
    // Null before a successful build.
    return dynamic_cast<VLPolyPatchInfo*>(list.get());
}

} // namespace velmora::test
