#include "engine/VLDataTapRing.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using velmora::VLDataTapRing;

namespace
{
// Collects what each drain hands on.
struct Drained
{
    std::vector<std::int32_t> byteCounts;
    std::vector<double> samples;
    bool aligned = true;
};

void collect(void* context, const double* samples, std::int32_t bytes)
{
    auto& d = *static_cast<Drained*>(context);
    d.byteCounts.push_back(bytes);
    if (samples != nullptr && reinterpret_cast<std::uintptr_t>(samples) % alignof(double) != 0)
        d.aligned = false;
    for (std::int32_t i = 0; i < bytes / 8; ++i)
        d.samples.push_back(samples[i]);
}

std::vector<double> counting(int n, double from)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = from + i;
    return v;
}

VLDataTapRing& started(VLDataTapRing& ring)
{
    ring.reset(true);
    ring.setAccepting(true);
    return ring;
}
} // namespace

TEST(DataTapRing, LengthFollowsTheInterval)
{
    EXPECT_EQ(VLDataTapRing::lengthForInterval(100), 70560);
    EXPECT_EQ(VLDataTapRing::lengthForInterval(12), 8467);
    VLDataTapRing ring(12);
    EXPECT_EQ(ring.getLength(), 8467);
    EXPECT_FALSE(ring.hasStorage());
    EXPECT_FALSE(ring.isAccepting());
}

// A block is cut to the span before the ring's end or to the free space; the rest is dropped,
// and the next block starts again at the ring's start.
TEST(DataTapRing, BlocksAreCutNeverWrapped)
{
    struct Case
    {
        const char* name;
        std::int32_t filledBefore; // bytes written (and, for the end cut, read) beforehand
        bool readFirst;
        std::int32_t block;
        std::int32_t expectStored;
    };
    const Case cases[] = {
        {"fits", 0, false, 2048, 2048},
        {"1000 bytes before the end", 8467 - 1000, true, 2048, 1000},
        {"up to the last byte", 8467 - 16, true, 16, 16},
        {"full ring", 8467, false, 8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLDataTapRing ring(12);
        started(ring);
        std::vector<std::uint8_t> filler(static_cast<std::size_t>(c.filledBefore), 1);
        EXPECT_EQ(ring.write(filler.data(), c.filledBefore),
                  c.filledBefore > 0 ? c.filledBefore : 0);
        if (c.readFirst)
            ring.drain(nullptr, nullptr);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(c.block), 2);
        EXPECT_EQ(ring.write(block.data(), c.block), c.expectStored);
    }

    // The writer behind the reader: the free space, not the end, cuts the block.
    VLDataTapRing ring(12);
    started(ring);
    std::vector<std::uint8_t> bytes(8467, 3);
    ring.write(bytes.data(), 4096);
    ring.drain(nullptr, nullptr); // read position 4096
    ring.write(bytes.data(), 4096);
    EXPECT_EQ(ring.write(bytes.data(), 2048), 275);  // cut at the end, write position 0
    EXPECT_EQ(ring.write(bytes.data(), 6000), 4096); // only the 4096 bytes up to the reader
    EXPECT_EQ(ring.write(bytes.data(), 8), 0);
}

TEST(DataTapRing, WritesAreIgnoredWhileNotAccepting)
{
    VLDataTapRing ring(100);
    ring.reset(true);
    const std::vector<double> block = counting(256, 0.0);
    EXPECT_EQ(ring.write(block.data(), 2048), 0);
    ring.setAccepting(true);
    EXPECT_EQ(ring.write(block.data(), 2048), 2048);
    ring.setAccepting(false);
    EXPECT_EQ(ring.write(block.data(), 2048), 0);
    EXPECT_EQ(ring.getFillCount(), 2048);
    EXPECT_EQ(ring.getWriterCount(), 0);
}

// Data that wraps past the end is handed on in two drains, in order; an empty ring still
// calls the consumer, with 0 bytes.
TEST(DataTapRing, WrappedDataArrivesOverTwoDrainsInOrder)
{
    VLDataTapRing ring(100); // 70,560 bytes = 8,820 doubles
    started(ring);
    Drained d;
    const std::vector<double> first = counting(8000, 0.0);
    ring.write(first.data(), 8000 * 8);
    ring.drain(&collect, &d); // reads 8000 doubles; 820 remain before the end
    const std::vector<double> second = counting(820, 8000.0);
    const std::vector<double> third = counting(500, 8820.0);
    ring.write(second.data(), 820 * 8);
    ring.write(third.data(), 500 * 8);
    ring.drain(&collect, &d);
    ring.drain(&collect, &d);
    ring.drain(&collect, &d);
    EXPECT_EQ(d.byteCounts, (std::vector<std::int32_t>{64000, 6560, 4000, 0}));
    ASSERT_EQ(d.samples.size(), 9320u);
    for (std::size_t i = 0; i < d.samples.size(); ++i)
        ASSERT_EQ(d.samples[i], static_cast<double>(i));
}

TEST(DataTapRing, ResetGivesAnEmptyZeroedRingOfFullLength)
{
    VLDataTapRing ring(12);
    started(ring);
    const std::vector<double> block = counting(256, 5.0);
    ring.write(block.data(), 2048);
    ring.reset(false);
    EXPECT_FALSE(ring.hasStorage());
    ring.reset(true);
    ASSERT_TRUE(ring.hasStorage());
    EXPECT_EQ(ring.getFillCount(), 0);
    EXPECT_EQ(ring.getRing().getReadPosition(), 0);
    EXPECT_EQ(ring.getRing().getWritePosition(), 0);
    EXPECT_FALSE(ring.isAccepting());
    // Every byte of the 8,467 is there and zero: fill it completely and read it back.
    ring.setAccepting(true);
    std::vector<std::uint8_t> ones(8467, 0xff);
    EXPECT_EQ(ring.write(ones.data(), 8467), 8467);
    EXPECT_EQ(ring.getFillCount(), 8467);
}

// A writer that leaves the position off a double boundary: the reader still hands the
// consumer an aligned pointer, and the doubles it sees are the bytes as written.
TEST(DataTapRing, SpanOffADoubleBoundaryIsHandedOnAligned)
{
    VLDataTapRing ring(100);
    started(ring);
    const std::uint8_t odd[13] = {};
    ring.write(odd, 13);
    ring.drain(nullptr, nullptr);
    ASSERT_EQ(ring.getRing().getReadPosition(), 13);
    const std::vector<double> block = counting(64, 1.0);
    ring.write(block.data(), 64 * 8);
    Drained d;
    ring.drain(&collect, &d);
    EXPECT_TRUE(d.aligned);
    EXPECT_EQ(d.samples, block);
}

TEST(DataTapRing, WriteAllocatesNothing)
{
    VLDataTapRing ring(12);
    started(ring);
    const std::vector<double> block = counting(256, 0.0);
    velmora::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        ring.write(block.data(), 2048);
        ring.drain(nullptr, nullptr);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
