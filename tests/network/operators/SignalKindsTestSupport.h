#pragma once

// Helpers for the tests of the biquad, delay, vocal colour and router kinds: a harness that
// calls an operator's process directly with blocks the test fills, control values to bind,
// and "op  " chunks written by hand. In a namespace of their own, so that they never meet
// the helpers of other kinds' tests.

#include "foundation/VLException.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLVector.h"
#include "network/VLControlValue.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlValueBank.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace velmora::test::signalkinds
{

constexpr std::int32_t kBlock = kInternalBlockFrames;
using Block = std::array<double, kBlock>;
constexpr std::int32_t kIn = VLNetNode::kInputPort;
constexpr std::int32_t kOut = VLNetNode::kOutputPort;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

/** Calls process on one operator with blocks the test fills: as many input and output blocks
    as the operator has ports, and a descriptor that marks the chosen inputs as connected
    (buffer id 0 or more) and the others as unconnected (-1). */
class DirectHarness
{
public:
    explicit DirectHarness(VLOperator& op)
        : target(op), inputs(static_cast<std::size_t>(op.getPortCount(VLNetNode::kInputPort))),
          outputs(static_cast<std::size_t>(op.getPortCount(VLNetNode::kOutputPort)))
    {
        for (Block& b : inputs)
            b.fill(0.0);
        for (Block& b : outputs)
            b.fill(-7.0); // anything the operator leaves unwritten shows
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(inputs.size()); ++i)
            descriptor.setInputBufferId(i, -1);
        for (Block& b : inputs)
            inputPointers.push_back(b.data());
        for (Block& b : outputs)
            outputPointers.push_back(b.data());
    }

    /** Marks input i as connected (the descriptor gives it a buffer) or not. */
    void setConnected(std::int32_t i, bool connected)
    {
        descriptor.setInputBufferId(i, connected ? 10 + i : -1);
    }

    /** Fills input i with a constant. */
    void fill(std::int32_t i, double value) { inputs[static_cast<std::size_t>(i)].fill(value); }
    Block& input(std::int32_t i) { return inputs[static_cast<std::size_t>(i)]; }
    const Block& output(std::int32_t k) const { return outputs[static_cast<std::size_t>(k)]; }

    /** One block of `frames` frames. Allocates nothing. */
    void run(std::int32_t frames = kBlock)
    {
        target.process(static_cast<std::int32_t>(inputPointers.size()), inputPointers.data(),
                       static_cast<std::int32_t>(outputPointers.size()), outputPointers.data(),
                       frames, &descriptor);
    }

private:
    VLOperator& target;
    std::vector<Block> inputs;
    std::vector<Block> outputs;
    std::vector<const double*> inputPointers;
    std::vector<double*> outputPointers;
    VLOpExecDesc descriptor;
};

/** An "op  " chunk holding "clas" with the type id, "attr" with the bytes (none when
    `withAttr` is false), a "guid" and, when `version` is given, a "ver " record. */
inline VLSmartPtr<VLRiffPacker> operatorChunk(std::int32_t typeId,
                                              const std::vector<std::uint8_t>& attr,
                                              const VLVersionRecord* version = nullptr,
                                              bool withAttr = true, std::int64_t id = 4242)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    chunk->addChild(leafChunk(kChunkIdOperatorClass, int32Bytes(typeId)));
    if (withAttr)
        chunk->addChild(leafChunk(kChunkIdAttributes, attr));
    std::uint8_t guid[8];
    storeInt64LE(guid, id);
    chunk->addChild(leafChunk(kChunkIdObjectId, guid, 8));
    if (version != nullptr)
        chunk->addChild(version->toRiff());
    return chunk;
}

} // namespace velmora::test::signalkinds
