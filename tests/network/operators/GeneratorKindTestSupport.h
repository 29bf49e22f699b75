#pragma once

// Helpers for the tests of the source kinds: crafted operator chunks, save-and-load through the
// registry, the parameter table as data, and one block rendered by a direct process call.

#include "engine/VLControlValue.h"
#include "engine/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "foundation/VLRiffPacker.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test
{

/** Engine attributes with every registered kind, for loading chunks through the registry. */
class RegisteredAttributes : public VLRenderEngineAttributes
{
public:
    RegisteredAttributes() { registerOperatorKinds(*this); }
};

inline std::vector<std::uint8_t> serialiseChunk(const VLSmartPtr<VLRiffPacker>& chunk)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(chunk->chunkSize()));
    EXPECT_TRUE(chunk->writeChunk(out.data(), false));
    return out;
}

inline VLSmartPtr<VLRiffPacker> parseChunk(const std::vector<std::uint8_t>& bytes)
{
    VLSmartPtr<VLRiffPacker> chunk(
        new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), false));
    EXPECT_TRUE(chunk->isValid());
    return chunk;
}

/** Little-endian bytes of an attribute block built field by field. */
class AttrBytes
{
public:
    AttrBytes& i32(std::int32_t v)
    {
        std::uint8_t b[4];
        storeInt32LE(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    AttrBytes& f64(double v)
    {
        std::uint8_t b[8];
        storeDoubleLE(b, v);
        bytes.insert(bytes.end(), b, b + 8);
        return *this;
    }
    AttrBytes& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

/** An "op  " chunk as an older or foreign writer may have left it: "clas", "attr" (when
    given), "ver " (when given) and no "guid" or "inpt". */
inline VLSmartPtr<VLRiffPacker> craftChunk(std::int32_t typeId,
                                           const std::optional<std::vector<std::uint8_t>>& attr,
                                           const std::optional<VLVersionRecord>& version)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdOperator));
    std::uint8_t id[4];
    storeInt32LE(id, typeId);
    chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdOperatorClass, id, 4)));
    if (attr)
        chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(
            kChunkIdAttributes, attr->data(), static_cast<std::int32_t>(attr->size()))));
    if (version)
        chunk->addChild(version->toRiff());
    return chunk;
}

/** A crafted chunk written out and read back as bytes, then created through the registry. */
template <class Op>
std::unique_ptr<Op> loadCrafted(VLRenderEngineAttributes& attributes, std::int32_t typeId,
                                const std::optional<std::vector<std::uint8_t>>& attr,
                                const std::optional<VLVersionRecord>& version = std::nullopt)
{
    VLOperator* made =
        attributes.createOperator(parseChunk(serialiseChunk(craftChunk(typeId, attr, version))));
    auto* typed = dynamic_cast<Op*>(made);
    EXPECT_NE(typed, nullptr);
    if (typed == nullptr)
        delete made;
    return std::unique_ptr<Op>(typed);
}

/** Packs the operator, writes the chunk out as bytes and loads it again through the registry. */
template <class Op> std::unique_ptr<Op> saveAndLoad(VLRenderEngineAttributes& attributes, Op& op)
{
    VLOperator* made = attributes.createOperator(parseChunk(serialiseChunk(op.packOperator())));
    auto* typed = dynamic_cast<Op*>(made);
    EXPECT_NE(typed, nullptr);
    if (typed == nullptr)
        delete made;
    return std::unique_ptr<Op>(typed);
}

/** The attribute block's bytes. */
inline std::vector<std::uint8_t> attributeBytes(VLOperator& op)
{
    const auto* begin = static_cast<const std::uint8_t*>(op.getAttributeBlock());
    return std::vector<std::uint8_t>(begin, begin + op.getAttributeBlockSize());
}

/** One parameter as the user interface reads it. Ranges: {minimum, width}. */
struct ParameterRow
{
    const char* name;
    const char* description;
    VLParameterType type;
    double realMinimum = 0.0;
    double realWidth = 0.0;
    std::int64_t intMinimum = 0;
    std::int64_t intWidth = 0;
    std::vector<std::string> choices = {};
};

/** Checks the count, every row (name, description, type, ranges, choice names and values
    k + 1), and that the indices -1 and count are no parameters. */
inline void expectParameterTable(VLOperator& op, const std::vector<ParameterRow>& rows)
{
    ASSERT_EQ(op.getParameterCount(), static_cast<std::int32_t>(rows.size()));
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(rows.size()); ++p)
    {
        const ParameterRow& row = rows[static_cast<std::size_t>(p)];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(op.getParameterName(p), row.name);
        EXPECT_STREQ(op.getParameterDescription(p), row.description);
        EXPECT_EQ(op.getParameterType(p), row.type);
        if (row.type == VLParameterType::real)
        {
            EXPECT_EQ(op.getRealRange(p).getMinimum(), row.realMinimum);
            EXPECT_EQ(op.getRealRange(p).getWidth(), row.realWidth);
        }
        if (row.type == VLParameterType::integer)
        {
            EXPECT_EQ(op.getIntRange(p).getMinimum(), row.intMinimum);
            EXPECT_EQ(op.getIntRange(p).getWidth(), row.intWidth);
        }
        if (row.type == VLParameterType::choice)
        {
            const std::int32_t count = static_cast<std::int32_t>(row.choices.size());
            ASSERT_EQ(op.getChoiceCount(p), count);
            for (std::int32_t k = 0; k < count; ++k)
            {
                EXPECT_STREQ(op.getChoiceName(p, k),
                             row.choices[static_cast<std::size_t>(k)].c_str());
                EXPECT_EQ(op.getChoiceValue(p, k), k + 1);
            }
            EXPECT_EQ(op.getChoiceName(p, count), nullptr);
            EXPECT_EQ(op.getChoiceName(p, -1), nullptr);
        }
    }
    for (std::int32_t p : {-1, static_cast<std::int32_t>(rows.size())})
    {
        EXPECT_EQ(op.getParameterName(p), nullptr);
        EXPECT_EQ(op.getParameterDescription(p), nullptr);
        EXPECT_EQ(op.getParameterType(p), VLParameterType::none);
    }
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
