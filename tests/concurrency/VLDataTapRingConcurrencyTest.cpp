#include "engine/VLDataTapRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using velmora::VLDataTapRing;

namespace
{
// What the reader saw: samples are the writer's running sequence numbers, so they must arrive
// in increasing order (blocks may be cut or dropped, never reordered or torn).
struct Seen
{
    double last = -1.0;
    long long samples = 0;
    bool outOfOrder = false;
};

void checkOrder(void* context, const double* samples, std::int32_t bytes)
{
    auto& seen = *static_cast<Seen*>(context);
    for (std::int32_t i = 0; i < bytes / 8; ++i)
    {
        if (!(samples[i] > seen.last))
            seen.outOfOrder = true;
        seen.last = samples[i];
        ++seen.samples;
    }
}

// The audio thread's side: 256-frame blocks of sequence numbers, as fast as it can.
std::thread startWriter(VLDataTapRing& ring, std::atomic<bool>& stop)
{
    return std::thread(
        [&ring, &stop]
        {
            std::vector<double> block(256);
            double next = 0.0;
            while (!stop.load())
            {
                for (double& s : block)
                    s = next++;
                ring.write(block.data(), static_cast<std::int32_t>(block.size() * 8));
            }
        });
}
} // namespace

// The timer drains while a writer thread feeds: every sample that arrives is in order, and
// the reader gets a steady stream.
TEST(DataTapRingConcurrency, TimerDrainsWhileWriterFeeds)
{
    VLDataTapRing ring(100);
    ring.reset(true);
    ring.setAccepting(true);
    std::atomic<bool> stop{false};
    std::thread writer = startWriter(ring, stop);

    // Drain until plenty has arrived (the writer may start late on a busy machine).
    Seen seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int tick = 0;
         tick < 4000 || (seen.samples < 100000 && std::chrono::steady_clock::now() < deadline);
         ++tick)
    {
        ring.drain(&checkOrder, &seen);
        if (tick % 64 == 0)
            std::this_thread::yield();
    }
    stop = true;
    writer.join();
    EXPECT_FALSE(seen.outOfOrder);
    EXPECT_GT(seen.samples, 0);
}

// The message thread stops, releases, re-allocates and restarts the ring (a display being
// taken away and shown again) while the writer keeps feeding: the guard keeps the writer out
// of the storage while it changes, on the 12 ms ring whose length is not a whole number of
// doubles.
TEST(DataTapRingConcurrency, ResetWhileWriterFeeds)
{
    VLDataTapRing ring(12);
    ASSERT_EQ(ring.getLength(), 8467);
    std::atomic<bool> stop{false};
    std::thread writer = startWriter(ring, stop);

    // Forty rounds, and more until something has arrived (the writer may start late on a busy
    // machine).
    long long total = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 40 || (total == 0 && std::chrono::steady_clock::now() < deadline);
         ++round)
    {
        ring.reset(true);
        ring.setAccepting(true);
        for (int tick = 0; tick < 50; ++tick)
        {
            Seen seen;
            ring.drain(&checkOrder, &seen);
            total += seen.samples;
            EXPECT_FALSE(seen.outOfOrder);
            std::this_thread::yield();
        }
        ring.reset(false);
        EXPECT_FALSE(ring.hasStorage());
    }
    stop = true;
    writer.join();
    EXPECT_GT(total, 0);
}
