/*
 * Checks the noise generator's stepped, gliding and random walk output against the exact values
 * the shared VLRandom is about to hand out, then its handling of out-of-range input and its
 * allocations. The exact tests depend on order: draws() records the coming values and rewinds the
 * seed, and the generator must be the next to draw from that same instance. A draw slipped in
 * between would shift the values that follow. Tests that assert only bounds or fixed results need
 * no seed.
 */
#include "dsp/VLNoiseGenerator.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::VLFRange;
using velmora::VLNoiseGenerator;
using velmora::VLRandom;

namespace
{
// Any fixed seed makes the expectations repeatable, but the random walk test also needs one whose
// 4000 steps reach a bound.
constexpr std::int64_t kSeed = 123456789;

// Draws the next count values over range from a generator seeded like the noise generator
// will be, so tests know the exact draws.
std::vector<double> draws(std::size_t count, const VLFRange& range)
{
    VLRandom& random = *VLRandom::getInstance();
    random.setSeed(kSeed);
    std::vector<double> values(count);
    for (double& v : values)
        v = random.nextDouble(range);
    // Rewinds the shared instance, so that the generator under test draws the values just
    // recorded, starting from the first.
    random.setSeed(kSeed);
    return values;
}

// Mirror at the bounds for excursions of less than one period; exactly 1.0 becomes -1.0.
double reflected(double v)
{
    // The range is half open: 1.0 folds to -1.0, while -1.0 itself comes back unchanged. Beyond
    // the bounds 1.2 mirrors to 0.8 and -1.2 to -0.8.
    if (v == 1.0)
        return -1.0;
    if (v > 1.0)
        return 2.0 - v;
    if (v < -1.0)
        return -2.0 - v;
    return v;
}
} // namespace

TEST(VLNoiseGenerator, Defaults)
{
    VLNoiseGenerator g;
    EXPECT_EQ(g.getNoiseType(), 1);
    EXPECT_FALSE(g.getInterpolate());
    EXPECT_EQ(g.getHoldCounter(), 1);
    EXPECT_EQ(g.getSampleRate(), 44100.0);
    EXPECT_EQ(g.getSamplesPerMillisecond(), 1.0);
    EXPECT_EQ(g.getGlideStep(), 0.0);
    // An inactive prepare still takes over the rate: 48000 / 1000 gives 48 samples per
    // millisecond. The NaN rate below is ignored and the last good one kept.
    g.prepare(false, 48000.0);
    EXPECT_EQ(g.getSamplesPerMillisecond(), 48.0);
    g.prepare(false, std::nan(""));
    EXPECT_EQ(g.getSampleRate(), 48000.0);
}

TEST(VLNoiseGenerator, WhiteStepsHoldForTheGivenTime)
{
    // At 44100 Hz, a hold of 10 ms: a new value every 441 samples. The first sample still
    // runs out the initial hold of one sample.
    const std::vector<double> expected = draws(3, VLFRange(-1.0, 1.0));
    VLNoiseGenerator g;
    g.prepare(true, 44100.0);
    const double hold = 10.0, deviation = 0.0;
    // One sample of initial hold, two full holds and the first sample of a third, hence three
    // draws: indices 1 to 441 map to draw 0, 442 to 882 to draw 1, and 883 to draw 2.
    std::vector<double> out(1 + 441 * 2 + 1);
    // hold and deviation are single values here, so process may read only their first element,
    // however long the block is.
    g.process(out.data(), &hold, &deviation, 1.0, static_cast<std::int32_t>(out.size()), 1.0);
    EXPECT_EQ(out[0], 0.0);
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[(i - 1) / 441]) << i;
}

TEST(VLNoiseGenerator, GlideRampsToEachValueWithoutAnInitialJump)
{
    const std::vector<double> expected = draws(2, VLFRange(-1.0, 1.0));
    VLNoiseGenerator g;
    g.setInterpolate(true);
    g.prepare(true, 44100.0);
    const double hold = 10.0, deviation = 0.0;
    // Sample 0 plus two complete ramps of 441 samples, which end on draw 0 at index 441 and on
    // draw 1 at index 882.
    std::vector<double> out(1 + 441 * 2);
    g.process(out.data(), &hold, &deviation, 1.0, static_cast<std::int32_t>(out.size()), 1.0);
    EXPECT_EQ(out[0], 0.0); // no jump to full scale before the first step
    const double step = expected[0] / 441.0;
    for (std::size_t i = 1; i <= 441; ++i)
        ASSERT_NEAR(out[i], step * static_cast<double>(i), 1e-12) << i;
    EXPECT_NEAR(out[441], expected[0], 1e-12);
    EXPECT_NEAR(out[882], expected[1], 1e-12);
}

TEST(VLNoiseGenerator, RandomWalkStepsReflectAtTheBounds)
{
    const double deviation = 0.3;
    const std::vector<double> steps = draws(4000, VLFRange(-deviation, deviation));
    VLNoiseGenerator g;
    g.prepare(true, 44100.0);
    std::vector<double> dev(steps.size(), deviation), out(steps.size());
    g.processRandomWalk(out.data(), dev.data(), 1.0, static_cast<std::int32_t>(out.size()));
    double current = 0.0;
    int reflections = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double next = current + steps[i];
        // Matches the bounds in reflected(): landing exactly on 1.0 folds, landing exactly on -1.0
        // does not.
        reflections += (next >= 1.0 || next < -1.0) ? 1 : 0;
        current = reflected(next);
        ASSERT_NEAR(out[i], current, 1e-9) << i;
        // Continues from the generator's own value, so that each comparison covers a single step
        // and rounding differences don't add up over the 4000 samples.
        current = out[i];
    }
    // Without a reflection the run would never have exercised the mirroring.
    EXPECT_GT(reflections, 0);
    EXPECT_EQ(g.getCurrentValue(), out.back());
}

TEST(VLNoiseGenerator, RandomWalkWithoutDeviationStays)
{
    VLNoiseGenerator g;
    g.prepare(true, 44100.0);
    std::vector<double> dev(64, 0.0), out(64, 9.0);
    g.processRandomWalk(out.data(), dev.data(), 1.0, 64);
    EXPECT_EQ(out, std::vector<double>(64, 0.0));
}

TEST(VLNoiseGenerator, HostileInputsStayInsideTheUnitRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const double hostile[] = {nan, inf, -inf, 1e300, -1e300, 40000.0, -5.0, 0.0};
    for (std::int32_t type : {1, 2})
    {
        for (bool glide : {false, true})
        {
            // One generator lives through all 64 pairs of values, so a NaN or an overflow that got
            // into its state would also show in the later blocks. A NaN sample fails both range
            // comparisons.
            VLNoiseGenerator g;
            g.setNoiseType(type);
            g.setInterpolate(glide);
            g.prepare(true, 44100.0);
            for (double a : hostile)
                for (double b : hostile)
                {
                    std::vector<double> dev(16, a), out(16);
                    g.processRandomWalk(out.data(), dev.data(), b, 16);
                    for (double v : out)
                        ASSERT_TRUE(v >= -1.0 && v <= 1.0) << a << " " << b;
                    const double hold = b;
                    g.process(out.data(), &hold, &a, b, 16, a);
                    for (double v : out)
                        ASSERT_TRUE(v >= -1.0 && v <= 1.0) << a << " " << b;
                    EXPECT_GE(g.getHoldCounter(), 0);
                }
        }
    }
}

TEST(VLNoiseGenerator, HoldBelowOneSampleDrawsEverySample)
{
    const std::vector<double> expected = draws(5, VLFRange(-1.0, 1.0));
    for (double hold : {-5.0, 0.0, std::nan("")})
    {
        VLNoiseGenerator g;
        g.prepare(true, 44100.0);
        // Each pass uses up the recorded draws, so the seed is rewound again for every hold value.
        VLRandom::getInstance()->setSeed(kSeed);
        const double deviation = 0.0;
        std::vector<double> out(6);
        g.process(out.data(), &hold, &deviation, 1.0, 6, 1.0);
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_EQ(out[i], expected[i - 1]) << hold;
    }
}

TEST(VLNoiseGenerator, WhiteNoiseFillsAndAdds)
{
    VLNoiseGenerator g;
    std::vector<double> buffer(4096);
    g.fillWhite(buffer.data(), 4096);
    double low = 0.0, high = 0.0;
    for (double v : buffer)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GE(low, -1.0);
    EXPECT_LE(high, 1.0);
    // Guards against noise that is bounded but too narrow; with evenly spread draws, 4096 samples
    // practically always come this close to both ends.
    EXPECT_LT(low, -0.9);
    EXPECT_GT(high, 0.9);

    for (double amplitude : {0.1, 0.5})
    {
        // Starting from zero leaves the noise alone in the buffer, so its size can be held against
        // the amplitude.
        std::vector<double> sum(4096, 0.0);
        g.addWhite(sum.data(), amplitude, 4096);
        for (double v : sum)
            ASSERT_LE(std::fabs(v), amplitude);
    }
    // A negative amplitude adds -amplitude; one that is not finite adds nothing.
    std::vector<double> sum(8, 1.0);
    g.addWhite(sum.data(), -0.25, 8);
    EXPECT_EQ(sum, std::vector<double>(8, 1.25));
    g.addWhite(sum.data(), std::nan(""), 8);
    g.addWhite(sum.data(), std::numeric_limits<double>::infinity(), 8);
    EXPECT_EQ(sum, std::vector<double>(8, 1.25));

    // Amplitudes too large to draw over are limited, never overflowing to infinity.
    for (double amplitude : {5e298, 1e300, -std::numeric_limits<double>::max()})
    {
        std::vector<double> huge(256, 0.0);
        g.addWhite(huge.data(), amplitude, 256);
        for (double v : huge)
            ASSERT_LE(std::fabs(v), VLNoiseGenerator::kLargestWhiteAmplitude) << amplitude;
    }
}

TEST(VLNoiseGenerator, ProcessingAllocatesNothing)
{
    VLNoiseGenerator g;
    g.setNoiseType(2);
    g.setInterpolate(true);
    g.prepare(true, 48000.0);
    std::vector<double> out(256), hold(256, 2.0), dev(256, 0.1);
    // Created after prepare and the vectors, which may allocate, so that just the four processing
    // calls are measured.
    velmora::test::AllocationCounter counter;
    g.process(out.data(), hold.data(), dev.data(), 1.0, 256, 1.0);
    g.processRandomWalk(out.data(), dev.data(), 1.0, 256);
    g.fillWhite(out.data(), 256);
    g.addWhite(out.data(), 0.5, 256);
    EXPECT_EQ(counter.allocations(), 0u);
}
