#include "foundation/VLDataBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <tuple>
#include <vector>

using namespace velmora;

namespace
{

using Bytes = std::vector<std::uint8_t>;

Bytes sequence(std::uint8_t first, std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

/** The block's bytes after consolidation, as the receiver of a block reads them. */
Bytes contents(VLDataBlock& block)
{
    const std::int32_t total = block.getTotalSize();
    const std::uint8_t* data = block.setSize(total);
    return total > 0 ? Bytes(data, data + total) : Bytes();
}

/** What a ring read sees, without consolidating. */
Bytes ringRead(const VLDataBlock& block, std::int32_t index, std::int32_t count,
               std::int32_t elementSize)
{
    Bytes out(static_cast<std::size_t>(count * elementSize), 0xEE);
    block.read(out.data(), index, count, elementSize);
    return out;
}

} // namespace

TEST(VLDataBlock, EmptyBlock)
{
    VLDataBlock block;
    EXPECT_EQ(block.getTotalSize(), 0);
    EXPECT_EQ(block.getCapacity(), 0);
    EXPECT_EQ(block.setSize(0), nullptr);
    EXPECT_EQ(block.truncate(5), 0);
    const std::uint8_t source[4] = {1, 2, 3, 4};
    block.write(source, 0, 4, 1);
    EXPECT_EQ(ringRead(block, 0, 4, 1), Bytes(4, 0xEE));
    EXPECT_EQ(block.pointerAt(0, 1), nullptr);
    EXPECT_EQ(block.zeroFill(), 0);
    EXPECT_STREQ(block.getClassName(), "VLDataBlock");
    EXPECT_EQ(block.getTypeId(), 0xC00003);
}

TEST(VLDataBlock, AppendsBeyondTheCapacityWaitUntilConsolidation)
{
    VLDataBlock block(8);
    const Bytes first = sequence(1, 5);
    const Bytes second = sequence(6, 5);
    block.append(first.data(), 5);  // straight into the buffer
    block.append(second.data(), 5); // does not fit: pending
    EXPECT_EQ(block.getTotalSize(), 10);
    EXPECT_EQ(block.getCapacity(), 8);
    // A ring read sees only the consolidated bytes.
    EXPECT_EQ(ringRead(block, 0, 6, 1), Bytes({1, 2, 3, 4, 5, 1}));

    const std::uint8_t* data = block.setSize(0);
    EXPECT_EQ(block.getCapacity(), 10);
    EXPECT_EQ(Bytes(data, data + 10), sequence(1, 10));
}

TEST(VLDataBlock, LaterAppendsQueueBehindAPendingPiece)
{
    VLDataBlock block(8);
    const Bytes a = sequence(1, 5);
    Bytes borrowed = sequence(6, 4);
    const std::uint8_t last = 10;
    block.append(a.data(), 5);
    block.appendReference(borrowed.data(), 4); // 3 bytes free: borrowed piece
    block.append(&last, 1);                    // would fit, but queues to keep the order
    block.appendZeros(2);
    // The borrowed bytes are read at consolidation, not at the append.
    borrowed[0] = 60;
    EXPECT_EQ(contents(block), Bytes({1, 2, 3, 4, 5, 60, 7, 8, 9, 10, 0, 0}));
    EXPECT_EQ(block.getCapacity(), 12);

    // Once consolidated, a fitting reference append is copied at once.
    block.clear(false);
    Bytes source = sequence(20, 3);
    block.appendReference(source.data(), 3);
    source[0] = 99;
    EXPECT_EQ(contents(block), Bytes({20, 21, 22}));
}

TEST(VLDataBlock, ClearWithoutFreeingKeepsTheBuffer)
{
    VLDataBlock block(sequence(1, 6).data(), 6);
    block.clear(false);
    EXPECT_EQ(block.getTotalSize(), 0);
    EXPECT_EQ(block.getCapacity(), 6);
    const Bytes next = sequence(40, 6);
    block.append(next.data(), 6);
    // Copied straight into the kept buffer: visible to a read, which never consolidates.
    EXPECT_EQ(ringRead(block, 0, 6, 1), next);
    EXPECT_EQ(block.getCapacity(), 6);

    block.clear(true);
    EXPECT_EQ(block.getCapacity(), 0);
    EXPECT_EQ(block.getTotalSize(), 0);
}

TEST(VLDataBlock, RingWriteAndReadWrap)
{
    VLDataBlock block(8);
    block.zeroFill();
    const Bytes source = sequence(0, 12);
    // Six 2-byte elements at index 3 start at offset 6 and wrap twice.
    block.write(source.data(), 3, 6, 2);
    EXPECT_EQ(ringRead(block, 0, 8, 1), Bytes({10, 11, 4, 5, 6, 7, 8, 9}));

    struct Case
    {
        std::int32_t index;
        std::int32_t count;
        std::int32_t elementSize;
        Bytes expected;
    };
    const Case cases[] = {
        {6, 5, 1, {8, 9, 10, 11, 4}},
        {1, 2, 4, {6, 7, 8, 9, 10, 11, 4, 5}},
        {9, 3, 1, {11, 4, 5}}, // the start offset itself wraps
        {0, 10, 2, {10, 11, 4, 5, 6, 7, 8, 9, 10, 11, 4, 5, 6, 7, 8, 9, 10, 11, 4, 5}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ringRead(block, c.index, c.count, c.elementSize), c.expected) << c.index;
    }
    // Nothing moves for empty or negative requests.
    for (const auto& [index, count, elementSize] :
         {std::tuple{0, 0, 1}, std::tuple{-1, 2, 1}, std::tuple{0, -2, 1}, std::tuple{0, 2, 0},
          std::tuple{0, 2, -1}})
    {
        Bytes out(4, 0xEE);
        block.read(out.data(), index, count, elementSize);
        EXPECT_EQ(out, Bytes(4, 0xEE));
    }
    block.write(nullptr, 0, 4, 1);
    block.write(source.data(), -1, 4, 1);
    EXPECT_EQ(ringRead(block, 0, 8, 1), Bytes({10, 11, 4, 5, 6, 7, 8, 9}));
}

TEST(VLDataBlock, SizeAndPointerQueries)
{
    VLDataBlock block(sequence(1, 10).data(), 10);
    EXPECT_EQ(block.setSize(11), nullptr);
    EXPECT_EQ(block.setSize(-1), nullptr);
    EXPECT_EQ(block.getTotalSize(), 10);
    EXPECT_NE(block.setSize(4), nullptr);
    EXPECT_EQ(block.getTotalSize(), 4);
    EXPECT_EQ(block.truncate(10), 4); // not below the capacity: unchanged
    EXPECT_EQ(block.truncate(9), 9);
    EXPECT_EQ(block.truncate(-1), 9);

    block.setSize(10);
    struct Case
    {
        std::int32_t index;
        std::int32_t elementSize;
        std::int32_t count;
        std::int32_t offset; // -1: no pointer
    };
    const Case cases[] = {
        {0, 4, 2, 0},   {1, 4, 1, 4},  {2, 4, 0, -1},
        {3, 4, -0, -1}, {9, 1, 1, 9},  {10, 1, 0, -1},
        {-1, 1, 0, -1}, {0, 0, 0, -1}, {0x7FFFFFFF, 0x7FFFFFFF, -1, -1},
    };
    for (const Case& c : cases)
    {
        std::int32_t count = 12345;
        const std::uint8_t* p = block.pointerAt(c.index, c.elementSize, &count);
        EXPECT_EQ(p == nullptr ? -1 : static_cast<std::int32_t>(p - block.pointerAt(0, 1)),
                  c.offset)
            << c.index << " x " << c.elementSize;
        if (c.count >= 0)
        {
            EXPECT_EQ(count, c.count) << c.index << " x " << c.elementSize;
        }
        else
        {
            EXPECT_LT(count, 0);
        }
    }
    // Without a count the address is given anywhere inside the buffer.
    block.truncate(2);
    EXPECT_EQ(block.pointerAt(5, 1) - block.pointerAt(0, 1), 5);
    EXPECT_EQ(block.pointerAt(10, 1), nullptr);
}

TEST(VLDataBlock, CopiesAndAssignment)
{
    VLDataBlock source(16);
    const Bytes head = sequence(1, 4);
    const Bytes tail = sequence(5, 20);
    Bytes borrowed = sequence(30, 2);
    source.append(head.data(), 4);
    source.append(tail.data(), 20);             // owned piece
    source.appendReference(borrowed.data(), 2); // borrowed piece
    source.setActive(true);

    // A copy holds only the consolidated bytes.
    std::unique_ptr<VLDataBlock> clone(source.clone());
    EXPECT_EQ(clone->getTotalSize(), 4);
    EXPECT_EQ(clone->getCapacity(), 4);
    EXPECT_EQ(contents(*clone), head);
    EXPECT_NE(clone->getId(), source.getId());
    EXPECT_FALSE(clone->isActive());

    // Assignment carries the buffer and the pending pieces, owned ones copied.
    VLDataBlock assigned(sequence(90, 3).data(), 3);
    const std::int64_t assignedId = assigned.getId();
    assigned = source;
    EXPECT_EQ(assigned.getId(), assignedId);
    EXPECT_EQ(assigned.getCapacity(), 16);
    EXPECT_EQ(assigned.getTotalSize(), 26);
    borrowed[1] = 77; // both blocks still borrow these bytes
    Bytes expected = head;
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.push_back(30);
    expected.push_back(77);
    EXPECT_EQ(contents(source), expected);
    EXPECT_EQ(contents(assigned), expected);
    EXPECT_NE(source.pointerAt(0, 1), assigned.pointerAt(0, 1));

    VLDataBlock& alias = assigned;
    assigned = alias;
    EXPECT_EQ(contents(assigned), expected);
}
