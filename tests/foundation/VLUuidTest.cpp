/*
 * Checks identity values and their form as chunks. New values must be distinct and carry the
 * version and variant bits, and a value written with toRiff() must come back through fromRiff().
 * Input that is too short or missing must leave the reader's value as it was.
 */
#include "foundation/VLUuid.h"
#include "foundation/VLRiffPacker.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace velmora
{
namespace
{

// Builds the nesting that toRiff() produces: an outer chunk without payload around one leaf of the
// same id, with a payload of any length.
VLSmartPtr<VLRiffPacker> uuidChunk(const std::vector<std::uint8_t>& payload)
{
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(makeChunkId("uuid")));
    chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(
        makeChunkId("uuid"), payload.data(), static_cast<std::int32_t>(payload.size()))));
    return chunk;
}

TEST(VLUuid, NewIdentitiesAreDistinctVersion4Values)
{
    std::set<std::array<std::uint8_t, 16>> seen;
    for (int i = 0; i < 64; ++i)
    {
        const VLUuid id;
        EXPECT_EQ(id.bytes()[6] >> 4, 4);      // version 4
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80); // RFC 4122 variant
        // insert() reports false for a value already in the set, so a repeat fails here.
        EXPECT_TRUE(seen.insert(id.bytes()).second);
    }
}

TEST(VLUuid, EqualsCopyAndNil)
{
    VLUuid a;
    VLUuid copy(a);
    EXPECT_TRUE(copy.equals(a));
    EXPECT_FALSE(VLUuid().equals(a));
    a.makeNil();
    for (std::uint8_t b : a.bytes())
        EXPECT_EQ(b, 0);
    VLUuid b;
    b.makeNil();
    EXPECT_TRUE(a.equals(b));
}

TEST(VLUuid, ChunkHoldsOneLeafWithTheSixteenBytesAndRoundTrips)
{
    const VLUuid id;
    const VLSmartPtr<VLRiffPacker> chunk = id.toRiff();
    EXPECT_EQ(chunk->getChunkId(), makeChunkId("uuid"));
    EXPECT_EQ(chunk->getPayloadLength(), 0);
    ASSERT_EQ(chunk->childCount(), 1);
    const VLSmartPtr<VLRiffPacker> leaf = chunk->childAt(0);
    EXPECT_EQ(leaf->getChunkId(), makeChunkId("uuid"));
    ASSERT_EQ(leaf->getPayloadLength(), 16);
    EXPECT_TRUE(std::equal(id.bytes().begin(), id.bytes().end(), leaf->getPayload()));

    // writeChunk() gets only a pointer and no length, so the buffer must have the full chunk size
    // beforehand.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk->chunkSize()), 0);
    ASSERT_TRUE(chunk->writeChunk(buffer.data(), false));
    VLUuid reader;
    reader.fromRiff(VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(buffer.data(), static_cast<std::int64_t>(buffer.size()), false)));
    EXPECT_TRUE(reader.equals(id));
}

TEST(VLUuid, FromRiffTakesFirstSixteenBytesOrLeavesTheValue)
{
    // The bytes are 1 to 20, so byte i must read i + 1 and the last four must be ignored.
    std::vector<std::uint8_t> long_(20);
    for (std::size_t i = 0; i < long_.size(); ++i)
        long_[i] = static_cast<std::uint8_t>(i + 1);
    VLUuid id;
    id.fromRiff(uuidChunk(long_));
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(id.bytes()[i], i + 1);

    const VLUuid before = id;
    // One byte short, then no leaf at all, then a null chunk: nothing is copied, not even the 15
    // bytes that are there.
    id.fromRiff(uuidChunk(std::vector<std::uint8_t>(15, 0xEE)));
    id.fromRiff(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("uuid"))));
    id.fromRiff(VLSmartPtr<VLRiffPacker>());
    EXPECT_TRUE(id.equals(before));
}

} // namespace
} // namespace velmora
