#include "dsp/VLResampleLooper.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();

// Exactly `length` samples holding their own index, so an output inside the buffer shows the
// read position, and a read past either end is caught by the sanitizers.
std::unique_ptr<double[]> ramp(std::int32_t length)
{
    std::unique_ptr<double[]> buffer(new double[static_cast<std::size_t>(length)]);
    for (std::int32_t i = 0; i < length; ++i)
        buffer[i] = i;
    return buffer;
}

std::vector<double> play(VLResampleLooper& looper, std::size_t n, double speed)
{
    std::vector<double> out(n, -99.0);
    looper.render(out.data(), static_cast<std::int32_t>(n), speed);
    return out;
}

struct LoopCase
{
    std::string name;
    std::int32_t length;
    std::int64_t loopStart;
    std::int64_t loopLength;
    std::int32_t preRoll; // samples played forwards at speed 1 first
    double speed;
    std::vector<double> expected;
};

class VLResampleLooperPlay : public ::testing::TestWithParam<LoopCase>
{
};

TEST_P(VLResampleLooperPlay, Positions)
{
    const LoopCase& c = GetParam();
    const auto buffer = ramp(c.length);
    VLResampleLooper looper;
    looper.setBuffer(buffer.get(), c.length);
    looper.setLoop(VLIRange(c.loopStart, c.loopStart + c.loopLength));
    play(looper, static_cast<std::size_t>(c.preRoll), 1.0);
    EXPECT_EQ(play(looper, c.expected.size(), c.speed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, VLResampleLooperPlay,
    ::testing::Values(
        LoopCase{"Forward", 8, 2, 4, 0, 1.0, {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2}},
        LoopCase{"Backward", 8, 2, 4, 5, -1.0, {5, 4, 3, 6, 5, 4, 3, 6}},
        LoopCase{"BackwardFractional", 8, 2, 4, 5, -1.5, {5, 3.5, 6, 4.5, 3.0, 5.5}},
        // Past the end of the buffer (inside a longer loop) play starts again at 0.
        LoopCase{"LoopPastTheBuffer", 8, 0, 20, 0, 3.0, {0, 3, 6, 0, 3, 6, 0}},
        // The sample after the last counts as 0: 3.5 gives half of 3.
        LoopCase{"ForwardOverTheEnd", 4, 0, 4, 0, 0.5, {0, 0.5, 1, 1.5, 2, 2.5, 3, 1.5, 0, 0.5}},
        // The sample before the first counts as 0, as does position 4 (the loop end).
        LoopCase{
            "BackwardOverTheStart", 4, 0, 4, 0, -0.5, {0, 1.5, 3, 2.5, 2, 1.5, 1, 0.5, 0, 1.5}}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

TEST(VLResampleLooper, SilenceWithoutBufferOrSpeed)
{
    VLResampleLooper looper;
    EXPECT_EQ(play(looper, 3, 1.0), std::vector<double>(3, 0.0));
    const auto buffer = ramp(8);
    looper.setBuffer(buffer.get(), 8);
    EXPECT_EQ(looper.getLoop().getMinimum(), 0);
    EXPECT_EQ(looper.getLoop().getWidth(), 8);
    play(looper, 3, 1.0);
    EXPECT_EQ(play(looper, 3, 0.0), std::vector<double>(3, 0.0));
    EXPECT_EQ(looper.getPosition(), 3.0);

    // A negative length is an empty loop and an empty buffer.
    looper.setBuffer(buffer.get(), -5);
    EXPECT_EQ(looper.getLoop().getWidth(), 0);
    EXPECT_EQ(play(looper, 3, 1.0), std::vector<double>(3, 0.0));
}

TEST(VLResampleLooper, BufferChangesKeepThePosition)
{
    const auto longer = ramp(8);
    const auto shorter = ramp(4);
    VLResampleLooper looper;
    looper.setBuffer(longer.get(), 8);
    play(looper, 6, 1.0);
    looper.setBuffer(shorter.get(), 4);
    EXPECT_EQ(looper.getPosition(), 6.0);
    // Position 6 is past the shorter buffer: the next forward sample restarts at 0.
    EXPECT_EQ(play(looper, 3, 1.0), (std::vector<double>{0, 1, 2}));
    looper.reset();
    EXPECT_EQ(looper.getPosition(), 0.0);
}

TEST(VLResampleLooper, HostileSpeedsAndPositions)
{
    const auto buffer = ramp(8);
    VLResampleLooper looper;
    looper.setBuffer(buffer.get(), 8);

    // A speed that is not a number plays on at the last speed.
    play(looper, 2, 1.5);
    EXPECT_EQ(play(looper, 2, std::nan("")), (std::vector<double>{3, 4.5}));

    // Infinite speeds do not leave the looper stuck at an unusable position.
    for (const double speed : {kInf, -kInf, 1e300, -1e300})
    {
        for (const double v : play(looper, 4, speed))
            EXPECT_TRUE(std::isfinite(v)) << speed;
        for (const double v : play(looper, 4, 1.0))
            EXPECT_TRUE(std::isfinite(v)) << speed;
    }
    looper.reset();
    EXPECT_EQ(play(looper, 2, kInf), (std::vector<double>{0, 0}));
    EXPECT_EQ(play(looper, 3, 1.0), (std::vector<double>{0, 1, 2}));

    // A loop far outside the buffer only reads zeros.
    looper.setLoop(VLIRange(-1000000, -999000));
    looper.reset();
    for (const double v : play(looper, 16, -7.25))
        EXPECT_EQ(v, 0.0);
    looper.setLoop(VLIRange(INT64_MAX - 4, INT64_MAX));
    for (const double v : play(looper, 16, 3.0))
        EXPECT_TRUE(std::isfinite(v));
}

TEST(VLResampleLooper, CloneAndClassName)
{
    const auto buffer = ramp(8);
    VLResampleLooper looper;
    looper.setActive(true);
    looper.setBuffer(buffer.get(), 8);
    looper.setLoop(VLIRange(1, 5));
    play(looper, 3, 1.25);
    const std::unique_ptr<VLResampleLooper> c = test::cloneAs(looper);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getClassName(), "VLResampleLooper");
    EXPECT_FALSE(c->isActive());
    EXPECT_EQ(c->getPosition(), looper.getPosition());
    EXPECT_EQ(c->getLoop().getMinimum(), 1);
    EXPECT_EQ(c->getLoop().getWidth(), 4);
    EXPECT_EQ(play(*c, 4, 1.0), play(looper, 4, 1.0));
}

TEST(VLResampleLooper, RenderAllocatesNothing)
{
    std::vector<double> buffer(44100, 0.5);
    VLResampleLooper looper;
    looper.setBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    std::vector<double> out(256);
    test::AllocationCounter counter;
    for (int block = 0; block < 32; ++block)
    {
        looper.setLoop(VLIRange(block * 10, block * 10 + 3000));
        looper.render(out.data(), 256, block % 2 == 0 ? 1.37 : -0.61);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
} // namespace velmora
