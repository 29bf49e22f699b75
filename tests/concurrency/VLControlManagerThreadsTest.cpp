#include "engine/VLControlManager.h"

#include "tests/support/ControlHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora
{
namespace
{

// Writers on other threads store while the audio thread runs blocks: no store may be lost
// from the count, so once the writers stop one more block applies the last values and the
// pending total is back at 0.
TEST(VLControlManagerThreads, StoresFromOtherThreadsAllReachTheAudioThread)
{
    test::ControlHarness harness;
    const std::uint16_t first = harness.acquire(16);
    std::atomic<bool> done{false};
    auto writer = [&](std::uint16_t offset)
    {
        for (int i = 0; i < 20000; ++i)
            harness.controls.setControlValue(static_cast<std::uint16_t>(first + offset + (i % 8)),
                                             (i % 100) / 100.0);
        for (int k = 0; k < 8; ++k)
            harness.controls.setControlValue(static_cast<std::uint16_t>(first + offset + k), 0.5);
    };
    std::thread a(writer, 0), b(writer, 8);
    std::thread audio(
        [&]
        {
            while (!done.load())
                harness.runAudioBlock();
        });
    a.join();
    b.join();
    done.store(true);
    audio.join();
    harness.runAudioBlock();
    EXPECT_EQ(harness.controls.getPendingTotal(), 0);
    for (std::uint16_t i = 0; i < 16; ++i)
        EXPECT_EQ(harness.controls.getControlValue(static_cast<std::uint16_t>(first + i)),
                  0.49999999976716936);
}

} // namespace
} // namespace velmora
