#include "dsp/VLExponentialPulse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using velmora::VLExponentialPulse;

// The audio thread renders and retriggers while another thread reads the published level:
// every value read must be one the pulse can publish (within its start, peak and end).
TEST(VLExponentialPulseConcurrency, PublishedLevelIsReadSafelyWhileRendering)
{
    VLExponentialPulse pulse(2.0, 0.5, 0.9, 0.1, 100, 300, 0.1);
    const std::int32_t low = static_cast<std::int32_t>(0.1 * 2147483647.0);
    const std::int32_t high = static_cast<std::int32_t>(0.9 * 2147483647.0);
    std::atomic<bool> done{false};
    std::atomic<int> outOfRange{0};
    std::atomic<long> reads{0};

    std::thread reader(
        [&]
        {
            while (!done.load(std::memory_order_acquire))
            {
                const std::int32_t level = pulse.getPublishedLevel();
                if (level < low || level > high)
                    ++outOfRange;
                ++reads;
            }
        });

    // Rendering goes on until the reader has overlapped it for a while: on a loaded machine
    // the reader may start only after the first blocks.
    std::vector<double> block(64);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int b = 0;
         b < 20000 || (reads.load() < 1000 && std::chrono::steady_clock::now() < deadline); ++b)
    {
        if (b % 9 == 0)
            pulse.retrigger();
        pulse.process(block.data(), 64);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_GT(reads.load(), 0);
}
