#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** One listed node of an execution list (VLNetworkInfo): which node runs, where each input
    comes from, which block buffer each input reads and each output writes, and which inputs
    read their source's previous block.

    Per input i (as many inputs as the node had when the list was built):
    - source node and source output: the node index and output port feeding input i, both -1
      when input i is unconnected;
    - input buffer id: the buffer id that input i reads, -1 when unconnected;
    - visited flag (the feedback flag): 1 when input i's source had already been reached by the
      walk when input i was examined, so that the input reads what its source wrote in the
      previous internal block; 0 otherwise (and for unconnected inputs).
    Per output k: the buffer id written by output k.

    A connected input always has a buffer id of 0 or more; an input whose buffer id is below 0
    reads silence. Getters answer -1 (ids, sources) or 0 (flags) for indices outside the
    stored items.

    Built by the network's execution-order walk; read by the voice when it binds blocks and by
    the operators while they render (audio thread, read only).

    Threads: not synchronised; written while a list is built, read-only afterwards. */
class VLNodeExecDesc : public VLObject
{
public:
    /** Node index 0, every vector empty. */
    VLNodeExecDesc();

    /** A new object id; copies the node index and all five vectors. */
    VLNodeExecDesc(const VLNodeExecDesc& other);

    ~VLNodeExecDesc() override;

    /** A copy made by the copy constructor. */
    VLObject* clone() const override;

    /** "VLNodeExecDesc". */
    const char* getClassName() const override;

    std::int32_t getNodeIndex() const { return nodeIndex; }
    void setNodeIndex(std::int32_t index) { nodeIndex = index; }

    /** Number of inputs described (the length of the source-node vector). */
    std::int32_t getSourceCount() const { return sourceNodes.size(); }

    /** Number of outputs described (the length of the output-buffer-id vector). */
    std::int32_t getOutputBufferCount() const { return outputBufferIds.size(); }

    /** Node index feeding input i; -1 when unconnected or out of range. */
    std::int32_t getSourceNode(std::int32_t input) const;

    /** Output port of that node; -1 when unconnected or out of range. */
    std::int32_t getSourceOutput(std::int32_t input) const;

    /** Buffer id read by input i; -1 when unconnected or out of range. */
    std::int32_t getInputBufferId(std::int32_t input) const;

    /** 1 when input i reads its source's previous block, else 0. */
    std::uint8_t getVisitedFlag(std::int32_t input) const;

    /** Buffer id written by output k; -1 out of range. */
    std::int32_t getOutputBufferId(std::int32_t output) const;

    // Written by the network while it builds a list. Negative indices store nothing.

    /** Source node and source output of input i (-1, -1 for unconnected). */
    void setSource(std::int32_t input, std::int32_t node, std::int32_t output);

    void setInputBufferId(std::int32_t input, std::int32_t bufferId);
    void setVisitedFlag(std::int32_t input, std::uint8_t flag);

    /** Appends the buffer id of the next output. */
    void appendOutputBufferId(std::int32_t bufferId);

    /** Makes room for that many inputs and outputs at once (sizes do not change). */
    void reservePorts(std::int32_t inputs, std::int32_t outputs);

private:
    std::int32_t nodeIndex = 0;
    VLVector<std::int32_t> sourceNodes;
    VLVector<std::int32_t> sourceOutputs;
    VLVector<std::int32_t> inputBufferIds;
    VLVector<std::uint8_t> visitedFlags;
    VLVector<std::int32_t> outputBufferIds;
};

} // namespace velmora
