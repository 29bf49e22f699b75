/*
 * Sends a known byte sequence through one ring from a writer thread to a reader thread, for
 * several lengths with and without the mirror. Each side asks for a chunk, works with the count
 * the ring leaves in its variable, and commits that same count. A count of 0 means no progress, so
 * the thread yields and tries again.
 */
#include "dsp/VLCircularBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using velmora::VLCircularBuffer;

namespace
{
// The writer streams a counting byte sequence in chunks of varying size; the reader checks
// that every byte arrives once and in order.
void streamThrough(VLCircularBuffer& ring, std::uint32_t total)
{
    std::atomic<bool> failed{false};
    std::thread writer(
        [&]
        {
            std::uint32_t sent = 0;
            std::uint32_t chunk = 1;
            while (sent < total)
            {
                std::int32_t count =
                    static_cast<std::int32_t>(std::min<std::uint32_t>(chunk, total - sent));
                std::uint8_t* p = ring.getWritePointer(count);
                // The byte depends on its position in the stream, not in the ring: position 9
                // gives 279, stored as 23. As 31 is odd, the pattern repeats only every 256 bytes,
                // so a short slip shows.
                for (std::int32_t k = 0; k < count; ++k)
                    p[k] = static_cast<std::uint8_t>((sent + static_cast<std::uint32_t>(k)) * 31u);
                ring.commitWrite(count);
                sent += static_cast<std::uint32_t>(count);
                // Runs 1, 9, 17 and so on, staying within 8 to 104 after the first, so requests
                // can exceed the smallest ring. The reader's sizes follow another cycle, which
                // keeps shifting the wrap points.
                chunk = chunk % 97 + 8;
                if (count == 0)
                    std::this_thread::yield();
            }
        });
    std::thread reader(
        [&]
        {
            std::uint32_t received = 0;
            std::uint32_t chunk = 5;
            while (received < total && !failed)
            {
                std::int32_t count = static_cast<std::int32_t>(chunk);
                const std::uint8_t* q = ring.getReadPointer(count);
                for (std::int32_t k = 0; k < count; ++k)
                    if (q[k] !=
                        static_cast<std::uint8_t>((received + static_cast<std::uint32_t>(k)) * 31u))
                        failed = true;
                ring.commitRead(count);
                received += static_cast<std::uint32_t>(count);
                chunk = chunk % 61 + 3;
                if (count == 0)
                    std::this_thread::yield();
            }
        });
    writer.join();
    reader.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(ring.getFillCount(), 0);
}
} // namespace

TEST(VLCircularBufferConcurrency, OneWriterOneReaderKeepOrder)
{
    for (bool mirror : {false, true})
    {
        for (std::int32_t length : {64, 1000, 4096})
        {
            VLCircularBuffer ring(length, mirror);
            ring.allocate(true);
            streamThrough(ring, 400000);
        }
    }
}
