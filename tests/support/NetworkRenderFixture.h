#pragma once

#include "engine/VLPolyPatchInfo.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLVector.h"
#include "network/VLNetwork.h"
#include "network/VLOperator.h"

#include <cstdint>
#include <vector>

namespace velmora
{
class VLControlValue;
}

namespace velmora::test
{

/** Renders one layer network of operators block by block the way a voice does, for tests of
    operators and small networks.

    Usage: add operators (the fixture's network owns them), connect them, build from the start
    node (usually the Output operator), fill the input channels, render, read the output
    channels or any operator's last output block.

    build makes the execution list as a voice does (a VLPolyPatchInfo, so every descriptor is
    a VLOpExecDesc), gives every buffer id two blocks of 256 doubles, and binds each descriptor:
    its operator, its counts (the lengths of its source and output-buffer-id lists), output k
    to the pair of its buffer id, a connected input to the pair of its source's buffer (swapped
    when the input's feedback flag is set, so it reads the previous block), and an unconnected
    input, or one whose buffer id is negative, to the attributes' shared zero block for both
    parities. It then gives each listed operator the control values and activates it.

    renderBlock zeros the output channels, then calls every listed operator's process in list
    order with 256 frames and the blocks of the current parity; the Input kind (0xB7000C) gets
    the fixture's input channels instead of its input blocks (the attributes' input channel
    count), the Output kind (0xB70006) the fixture's output channels instead of its output
    blocks (the attributes' output channel count). Then the parity flips.

    Not thread-safe; one test thread. */
class NetworkRenderFixture
{
public:
    /** The channel counts are the attributes' at build time (at most 16 each). */
    explicit NetworkRenderFixture(VLRenderEngineAttributes& attributes);
    ~NetworkRenderFixture();

    NetworkRenderFixture(const NetworkRenderFixture&) = delete;
    NetworkRenderFixture& operator=(const NetworkRenderFixture&) = delete;

    /** The one-part network holding the operators. */
    VLNetwork& getNetwork() { return network; }

    /** Adds the operator (the network owns it from now on); returns its node index, or -1 for
        a null operator. */
    std::int32_t addOperator(VLOperator* op);

    /** Connects (no wrap); null when the network refuses the route. */
    VLNetRoute* connect(std::int32_t sourceNode, std::int32_t sourceOutput,
                        std::int32_t destinationNode, std::int32_t destinationInput);

    /** Control values handed to every listed operator by build; not owned. */
    void setControlValues(VLVector<VLControlValue*>* values) { controlValues = values; }

    /** Builds the execution list from the start node, allocates and binds the blocks and
        activates the listed operators; the parity starts at 0. False when the start node does
        not exist. Call again after editing the graph. */
    bool build(std::int32_t startNode);

    /** Renders one internal block of 256 frames. */
    void renderBlock();
    /** Renders `count` blocks. */
    void render(std::int32_t count);

    /** Input channel c (256 doubles, for the Input kind to read); null outside the channels. */
    double* getInputChannel(std::int32_t channel);
    /** Output channel c as the Output kind left it in the last block; null outside. */
    const double* getOutputChannel(std::int32_t channel) const;

    /** The block that output `output` of node `node` wrote in the last rendered block; null
        when the node is not listed or has no such output. */
    const double* getOutputBlock(std::int32_t node, std::int32_t output) const;

    /** The execution list of the last build (null before). */
    VLPolyPatchInfo* getExecutionList() const;

    /** Parity of the next block to render (0 or 1). */
    std::int32_t getParity() const { return parity; }

    /** Frames of every rendered block. */
    static constexpr std::int32_t kFrames = kInternalBlockFrames;

private:
    class FixtureNetwork : public VLNetwork
    {
    public:
        FixtureNetwork() : VLNetwork(1) {}
        VLSmartPtr<VLNetworkInfo> createNetworkInfo() override;
    };

    double* bufferBlock(std::int32_t bufferId, std::int32_t blockParity);

    VLRenderEngineAttributes& attributes;
    FixtureNetwork network;
    VLSmartPtr<VLNetworkInfo> list;
    VLVector<VLControlValue*>* controlValues = nullptr;
    std::vector<double> buffers;
    std::vector<std::vector<double>> inputChannels;
    std::vector<std::vector<double>> outputChannels;
    double* inputChannelBlocks[kMaxOperatorPorts] = {};
    double* outputChannelBlocks[kMaxOperatorPorts] = {};
    std::int32_t parity = 0;
};

} // namespace velmora::test
