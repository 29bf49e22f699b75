/*
 * Exercises a peak follower whose level jumps to a louder input at once and otherwise falls by a
 * fixed step per sample. The step is the release divided by the sample rate, and prepare and
 * setRelease both write it, so their order matters.
 */
#include "dsp/VLEnvFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::VLEnvFollower;

namespace
{
// Release per sample 0.01: 1.0 per second at 100 Hz.
VLEnvFollower follower()
{
    VLEnvFollower f;
    f.prepare(true, 100.0);
    // Must come after prepare, which divides whatever step is stored; setting the release last
    // gives exactly 1.0 / 100.
    f.setRelease(1.0);
    return f;
}
} // namespace

TEST(VLEnvFollower, InstantAttackLinearRelease)
{
    VLEnvFollower f = follower();
    EXPECT_EQ(f.getReleasePerSample(), 0.01);
    std::vector<double> in{-0.5, 0.0, 0.0, 0.3, 0.49}, out(5);
    f.process(out.data(), in.data(), 5);
    // 0.5, 0.49, 0.48, then 0.3 is quieter than the level (0.47), then 0.49 takes over.
    EXPECT_EQ(out[0], 0.5);
    EXPECT_DOUBLE_EQ(out[1], 0.49);
    EXPECT_DOUBLE_EQ(out[2], 0.48);
    EXPECT_DOUBLE_EQ(out[3], 0.47);
    EXPECT_EQ(out[4], 0.49);
}

TEST(VLEnvFollower, LevelIsLimitedAndNanInputIsPassedOver)
{
    VLEnvFollower f = follower();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> in{40000.0, std::nan(""), -inf}, out(3);
    f.process(out.data(), in.data(), 3);
    EXPECT_EQ(out[0], 32768.0);
    // Comparisons with NaN are false, so the sample counts as not louder and the level simply
    // releases by one step.
    EXPECT_EQ(out[1], 32768.0 - 0.01);
    EXPECT_EQ(out[2], 32768.0);
}

TEST(VLEnvFollower, ReleaseFallsBelowZeroForOneSampleOnly)
{
    VLEnvFollower f = follower();
    std::vector<double> in{0.015, 0.0, 0.0, 0.0}, out(4);
    f.process(out.data(), in.data(), 4);
    EXPECT_DOUBLE_EQ(out[1], 0.005);
    // 0.005 - 0.01 leaves -0.005.
    EXPECT_LT(out[2], 0.0); // no floor
    EXPECT_EQ(out[3], 0.0); // |0| is at or above a negative level
}

TEST(VLEnvFollower, PrepareDividesTheStoredReleaseEachTime)
{
    VLEnvFollower f;
    EXPECT_EQ(f.getReleasePerSample(), 1.0);
    f.prepare(true, 10.0);
    EXPECT_EQ(f.getReleasePerSample(), 0.1);
    EXPECT_TRUE(f.isActive());
    f.prepare(false, 10.0);
    // The already divided 0.1 is divided by 10 again, so repeated prepare calls shrink the step
    // until setRelease replaces it.
    EXPECT_DOUBLE_EQ(f.getReleasePerSample(), 0.01);
    // Rates that are not positive numbers and releases that are not numbers are ignored.
    f.prepare(true, 0.0);
    f.prepare(true, std::nan(""));
    EXPECT_EQ(f.getSampleRate(), 10.0);
    f.setRelease(std::nan(""));
    EXPECT_TRUE(std::isfinite(f.getReleasePerSample()));
    f.setRelease(5.0);
    EXPECT_EQ(f.getReleasePerSample(), 0.5);

    std::vector<double> in(1, 2.0), out(1);
    // Raises the level to 2.0 so that the reset has something to clear.
    f.process(out.data(), in.data(), 1);
    f.reset();
    EXPECT_EQ(f.getLevel(), 0.0);
}
