#include "dsp/VLCircularBuffer.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using velmora::VLCircularBuffer;

namespace
{
// Writes count bytes of value through the writer side and commits them.
void put(VLCircularBuffer& ring, std::int32_t count, std::uint8_t value)
{
    std::int32_t granted = count;
    std::uint8_t* p = ring.getWritePointer(granted);
    ASSERT_EQ(granted, count);
    std::memset(p, value, static_cast<std::size_t>(granted));
    ring.commitWrite(granted);
}

void take(VLCircularBuffer& ring, std::int32_t count)
{
    std::int32_t granted = count;
    ring.getReadPointer(granted);
    ASSERT_EQ(granted, count);
    ring.commitRead(granted);
}

VLCircularBuffer* allocated(std::int32_t length, bool mirror)
{
    auto* ring = new VLCircularBuffer(length, mirror);
    ring->allocate(true);
    return ring;
}
} // namespace

TEST(VLCircularBuffer, PlainSpanStopsAtTheEnd)
{
    std::unique_ptr<VLCircularBuffer> ring(allocated(64, false));
    EXPECT_STREQ(ring->getClassName(), "VLCircularBuffer");
    put(*ring, 48, 1);
    take(*ring, 48);
    ASSERT_EQ(ring->getWritePosition(), 48);
    std::int32_t count = 32;
    ring->getWritePointer(count);
    EXPECT_EQ(count, 16);
    ring->commitWrite(16);
    EXPECT_EQ(ring->getWritePosition(), 0);
    count = 100;
    ring->getWritePointer(count);
    EXPECT_EQ(count, 64 - 16); // L - F
    // The reader's span stops at the end as well.
    count = 100;
    ring->getReadPointer(count);
    EXPECT_EQ(count, 16);
}

TEST(VLCircularBuffer, MirrorWritesWrapContiguously)
{
    std::unique_ptr<VLCircularBuffer> ring(allocated(64, true));
    put(*ring, 48, 0);
    take(*ring, 48);
    std::int32_t count = 32;
    std::uint8_t* p = ring->getWritePointer(count);
    ASSERT_EQ(count, 32);
    for (std::uint8_t k = 0; k < 32; ++k)
        p[k] = static_cast<std::uint8_t>(100 + k);
    ring->commitWrite(32); // bytes 64..79 copied to 0..15
    EXPECT_EQ(ring->getWritePosition(), 16);
    std::int32_t readable = 32;
    const std::uint8_t* q = ring->getReadPointer(readable);
    ASSERT_EQ(readable, 32);
    for (std::uint8_t k = 0; k < 32; ++k)
        EXPECT_EQ(q[k], 100 + k);
    // The wrapped part lives at the start of the storage too: a plain read of it after the
    // reader has passed the end sees the same bytes.
    ring->commitRead(16);
    readable = 16;
    q = ring->getReadPointer(readable);
    ASSERT_EQ(readable, 16);
    EXPECT_EQ(q[0], 116);
}

TEST(VLCircularBuffer, MirrorReadsCopyTheWrappedBytesFirst)
{
    std::unique_ptr<VLCircularBuffer> ring(allocated(64, true));
    put(*ring, 48, 0);
    take(*ring, 48);
    put(*ring, 16, 7); // bytes 48..63
    put(*ring, 16, 9); // bytes 0..15
    std::int32_t count = 32;
    const std::uint8_t* q = ring->getReadPointer(count);
    ASSERT_EQ(count, 32);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(q[k], k < 16 ? 7 : 9) << k;
}

TEST(VLCircularBuffer, PrefillPrimesWithSilence)
{
    std::unique_ptr<VLCircularBuffer> ring(allocated(64, false));
    put(*ring, 20, 5);
    ring->prefill(16);
    EXPECT_EQ(ring->getFillCount(), 16);
    EXPECT_EQ(ring->getFreeCount(), 48);
    EXPECT_EQ(ring->getReadPosition(), 0);
    EXPECT_EQ(ring->getWritePosition(), 16);
    std::int32_t count = 64;
    const std::uint8_t* q = ring->getReadPointer(count);
    ASSERT_EQ(count, 16);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(q[k], 0);
    ring->prefill(1000); // limited to the length
    EXPECT_EQ(ring->getFillCount(), 64);
    EXPECT_EQ(ring->getWritePosition(), 0);
}

TEST(VLCircularBuffer, RequestsAndCommitsAreTrimmed)
{
    for (bool mirror : {false, true})
    {
        std::unique_ptr<VLCircularBuffer> ring(allocated(32, mirror));
        std::int32_t count = 100;
        ring->getReadPointer(count);
        EXPECT_EQ(count, 0);
        count = 100;
        ring->getWritePointer(count);
        EXPECT_EQ(count, 32);
        count = -4;
        ring->getWritePointer(count);
        EXPECT_EQ(count, 0);
        ring->commitWrite(50); // more than was free
        EXPECT_EQ(ring->getFillCount(), 32);
        EXPECT_EQ(ring->getWritePosition(), 0);
        ring->commitRead(-3);
        EXPECT_EQ(ring->getFillCount(), 32);
        ring->commitRead(40); // more than was filled
        EXPECT_EQ(ring->getFillCount(), 0);
        EXPECT_EQ(ring->getReadPosition(), 0);
        ring->clear();
        EXPECT_EQ(ring->getFreeCount(), 32);
    }
}

TEST(VLCircularBuffer, StorageCoversLengthsThatAreNotMultiplesOf8)
{
    // Every byte of the length (twice it when mirrored) is usable storage.
    for (std::int32_t length : {20, 13, 1, 7})
    {
        for (bool mirror : {false, true})
        {
            std::unique_ptr<VLCircularBuffer> ring(allocated(length, mirror));
            for (int round = 0; round < 3; ++round)
            {
                std::int32_t count = length;
                std::uint8_t* p = ring->getWritePointer(count);
                std::memset(p, 0xAB, static_cast<std::size_t>(count));
                ring->commitWrite(count);
                count = length;
                const std::uint8_t* q = ring->getReadPointer(count);
                for (std::int32_t k = 0; k < count; ++k)
                    ASSERT_EQ(q[k], 0xAB);
                ring->commitRead(count);
                put(*ring, 1, 0);
                take(*ring, 1); // move the positions off zero
            }
        }
    }
}

TEST(VLCircularBuffer, WithoutStorageNothingIsHandedOut)
{
    for (std::int32_t length : {0, -8, 64})
    {
        VLCircularBuffer ring(length, true);
        std::int32_t count = 16;
        EXPECT_EQ(ring.getWritePointer(count), nullptr);
        EXPECT_EQ(count, 0);
        count = 16;
        EXPECT_EQ(ring.getReadPointer(count), nullptr);
        EXPECT_EQ(count, 0);
        ring.prefill(8);
        ring.zeroBuffer();
        ring.commitWrite(8);
        ring.commitRead(8);
        EXPECT_GE(ring.getLength(), 0);
        ring.allocate(true);
        ring.allocate(false);
        EXPECT_FALSE(ring.hasStorage());
        EXPECT_EQ(ring.getFillCount(), 0);
    }
}

TEST(VLCircularBuffer, StreamKeepsOrderAcrossWrapsWithoutAllocating)
{
    for (bool mirror : {false, true})
    {
        std::unique_ptr<VLCircularBuffer> ring(allocated(8 * 37, mirror));
        ring->prefill(8 * 5);
        take(*ring, 8 * 5);
        std::uint32_t written = 0, read = 0;
        const std::int32_t chunks[] = {8, 24, 256, 40, 16, 8 * 37, 72};
        velmora::test::AllocationCounter counter;
        for (int round = 0; round < 200; ++round)
        {
            std::int32_t count = chunks[round % 7];
            std::uint8_t* p = ring->getWritePointer(count);
            for (std::int32_t k = 0; k < count; ++k)
                p[k] = static_cast<std::uint8_t>(written++ * 7u);
            ring->commitWrite(count);
            count = chunks[(round + 3) % 7];
            const std::uint8_t* q = ring->getReadPointer(count);
            for (std::int32_t k = 0; k < count; ++k)
                ASSERT_EQ(q[k], static_cast<std::uint8_t>(read++ * 7u)) << round;
            ring->commitRead(count);
        }
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_GT(read, 10000u);
    }
}
