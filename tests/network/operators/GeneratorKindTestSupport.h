#pragma once

// Helpers for the tests of the source kinds: crafted operator chunks, save-and-load through the
// registry, the parameter table as data, and one block rendered by a direct process call.

#include "foundation/VLException.h"
#include "foundation/VLRiffPacker.h"
#include "network/VLControlValue.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "tests/support/ChunkBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test
{

/** The chunk tree read back from bytes; the test fails when they do not parse. */
inline VLSmartPtr<VLRiffPacker> parseChunk(const std::vector<std::uint8_t>& bytes)
{
    VLSmartPtr<VLRiffPacker> chunk = parse(bytes);
    EXPECT_TRUE(chunk->isValid());
    return chunk;
}

/** An "op  " chunk as an older or foreign writer may have left it: "clas", "attr" (when
    given), "ver " (when given) and no "guid" or "inpt". */
inline VLSmartPtr<VLRiffPacker> craftChunk(std::int32_t typeId,
                                           const std::optional<std::vector<std::uint8_t>>& attr,
                                           const std::optional<VLVersionRecord>& version)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    chunk->addChild(leafChunk(kChunkIdOperatorClass, int32Bytes(typeId)));
    if (attr)
        chunk->addChild(leafChunk(kChunkIdAttributes, *attr));
    if (version)
        chunk->addChild(version->toRiff());
    return chunk;
}

/** The operator as the kind Op (owned by the caller); the test fails, and the operator is
    deleted, when it is none or of another kind. */
template <class Op> std::unique_ptr<Op> asKind(VLOperator* made)
{
    auto* typed = dynamic_cast<Op*>(made);
    EXPECT_NE(typed, nullptr);
    if (typed == nullptr)
        delete made;
    return std::unique_ptr<Op>(typed);
}

/** A crafted chunk written out and read back as bytes, then created through the registry. */
template <class Op>
std::unique_ptr<Op> loadCrafted(VLRenderEngineAttributes& attributes, std::int32_t typeId,
                                const std::optional<std::vector<std::uint8_t>>& attr,
                                const std::optional<VLVersionRecord>& version = std::nullopt)
{
    return asKind<Op>(
        attributes.createOperator(parseChunk(serialise(craftChunk(typeId, attr, version)))));
}

/** Packs the operator, writes the chunk out as bytes and loads it again through the registry. */
template <class Op> std::unique_ptr<Op> saveAndLoad(VLRenderEngineAttributes& attributes, Op& op)
{
    return asKind<Op>(attributes.createOperator(parseChunk(serialise(op.packOperator()))));
}

/** The attribute block's bytes. */
inline std::vector<std::uint8_t> attributeBytes(VLOperator& op)
{
    const auto* begin = static_cast<const std::uint8_t*>(op.getAttributeBlock());
    return std::vector<std::uint8_t>(begin, begin + op.getAttributeBlockSize());
}

/** Calls process once with blocks of `frames` doubles: input i holds inputs[i] (a block
    shorter than frames is padded with its last value, an empty one with zeros); returns the
    output blocks. */
inline std::vector<std::vector<double>>
processBlock(VLOperator& op, const std::vector<std::vector<double>>& inputs, std::int32_t outputs,
             std::int32_t frames = 256, VLOpExecDesc* descriptor = nullptr)
{
    std::vector<std::vector<double>> in;
    for (const std::vector<double>& given : inputs)
    {
        std::vector<double> block(static_cast<std::size_t>(frames), 0.0);
        for (std::size_t f = 0; f < block.size(); ++f)
            block[f] = given.empty() ? 0.0 : given[std::min(f, given.size() - 1)];
        in.push_back(block);
    }
    std::vector<const double*> inPointers;
    for (const std::vector<double>& block : in)
        inPointers.push_back(block.data());
    std::vector<std::vector<double>> out(
        static_cast<std::size_t>(outputs),
        std::vector<double>(static_cast<std::size_t>(frames), -7.0));
    std::vector<double*> outPointers;
    for (std::vector<double>& block : out)
        outPointers.push_back(block.data());
    op.process(static_cast<std::int32_t>(inPointers.size()), inPointers.data(), outputs,
               outPointers.data(), frames, descriptor);
    return out;
}

} // namespace velmora::test
