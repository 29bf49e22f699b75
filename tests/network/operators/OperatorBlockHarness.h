#pragma once

#include "engine/VLControlValue.h"
#include "engine/VLRenderEngineAttributes.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "tests/support/ControlValueBank.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace velmora::test
{

/** Calls an operator's process directly with blocks the test fills, as the voice does, and
    keeps what it wrote. Inputs start at zero; outputs are filled with a marker before every
    call, so a frame the operator forgot to write shows. */
class OperatorBlockHarness
{
public:
    static constexpr std::int32_t kFrames = 256;
    static constexpr double kUnwritten = -12345.0;

    explicit OperatorBlockHarness(VLOperator& target)
        : op(target), inputs(static_cast<std::size_t>(target.getPortCount(1)),
                             std::vector<double>(kFrames, 0.0)),
          outputs(static_cast<std::size_t>(target.getPortCount(2)),
                  std::vector<double>(kFrames, kUnwritten))
    {
    }

    std::vector<double>& input(std::int32_t i) { return inputs[static_cast<std::size_t>(i)]; }
    const std::vector<double>& output(std::int32_t k) const
    {
        return outputs[static_cast<std::size_t>(k)];
    }
    void fillInput(std::int32_t i, double value) { input(i).assign(kFrames, value); }

    /** One call of process with `frames` frames; returns output k's first `frames` samples. */
    void run(std::int32_t frames = kFrames, VLOpExecDesc* descriptor = nullptr)
    {
        std::vector<const double*> in;
        std::vector<double*> out;
        for (auto& block : inputs)
            in.push_back(block.data());
        for (auto& block : outputs)
        {
            block.assign(kFrames, kUnwritten);
            out.push_back(block.data());
        }
        op.process(static_cast<std::int32_t>(in.size()), in.data(),
                   static_cast<std::int32_t>(out.size()), out.data(), frames, descriptor);
    }

    /** Runs `blocks` blocks and returns output k of all of them, one after another. */
    std::vector<double> runBlocks(std::int32_t blocks, std::int32_t k,
                                  VLOpExecDesc* descriptor = nullptr)
    {
        std::vector<double> all;
        for (std::int32_t b = 0; b < blocks; ++b)
        {
            run(kFrames, descriptor);
            all.insert(all.end(), output(k).begin(), output(k).end());
        }
        return all;
    }

private:
    VLOperator& op;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> outputs;
};

/** The serialised bytes of a chunk tree. */
inline std::vector<std::uint8_t> serialise(const VLSmartPtr<VLRiffPacker>& chunk)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chunk->chunkSize()));
    chunk->writeChunk(bytes.data(), false);
    return bytes;
}

/** The chunk tree parsed back from serialised bytes. */
inline VLSmartPtr<VLRiffPacker> parse(const std::vector<std::uint8_t>& bytes)
{
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), false));
}

/** An "op  " chunk as the system writes it, with the given "attr" payload and, unless it is
    null, the given version record (none at all when `withVersion` is false). */
inline VLSmartPtr<VLRiffPacker> operatorChunk(std::int32_t typeId,
                                              const std::vector<std::uint8_t>& attr,
                                              bool withVersion = true,
                                              VLVersionRecord version = VLVersionRecord())
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    std::uint8_t word[4];
    storeInt32LE(word, typeId);
    chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdOperatorClass, word, 4)));
    chunk->addChild(VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(kChunkIdAttributes, attr.data(), static_cast<std::int32_t>(attr.size()))));
    if (withVersion)
        chunk->addChild(version.toRiff());
    return parse(serialise(chunk));
}

/** The bytes of a plain record, for "attr" payloads. */
template <class Record> std::vector<std::uint8_t> recordBytes(const Record& record)
{
    std::vector<std::uint8_t> bytes(sizeof(Record));
    std::memcpy(bytes.data(), &record, sizeof(Record));
    return bytes;
}

/** The "attr" payload an operator writes. */
inline std::vector<std::uint8_t> attrOf(VLOperator& op)
{
    VLSmartPtr<VLRiffPacker> attr = op.packOperator()->findChild(kChunkIdAttributes);
    const std::uint8_t* p = attr->getPayload();
    return std::vector<std::uint8_t>(p, p + attr->getPayloadLength());
}

/** The operator the registry of `attributes` makes from the operator's own chunk written
    and read back as bytes (owned by the caller). */
inline std::unique_ptr<VLOperator> reload(VLRenderEngineAttributes& attributes, VLOperator& op)
{
    return std::unique_ptr<VLOperator>(
        attributes.createOperator(parse(serialise(op.packOperator()))));
}

} // namespace velmora::test
