/*
 * Exercises a one-pole DC blocker that filters blocks in place by y = (x - previous x + previous
 * y) * R, with the previous input and output carried from one process call to the next. Expected
 * values come from that recursion worked by hand, or from a second filter given the same data.
 * Further cases cover what must happen to the carried state: clearing after non-finite output, on
 * reset and on setActive, no subnormals after silence, and processPair giving the same bits as
 * separate process calls.
 */
#include "dsp/VLDcFilter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using velmora::VLDcFilter;

TEST(VLDcFilter, ConstantInputDecaysByThePole)
{
    VLDcFilter f;
    const double r = 0.9950000047683716;
    EXPECT_EQ(f.getCoefficient(), r);
    std::vector<double> block(16, 1.0);
    // The block is filtered in place, so the input ones are overwritten by the decaying output.
    f.process(block.data(), 16);
    // y0 = (1 - 0 + 0) R, then y = (1 - 1 + y) R: R, R^2, R^3, ...
    double expected = r;
    for (double y : block)
    {
        // Exact equality works because expected is built by the same repeated multiplication by R
        // as the recursion; a differently ordered formula could round differently.
        EXPECT_EQ(y, expected);
        expected *= r;
    }
    EXPECT_NEAR(block[1], 0.990025, 1e-8);
}

TEST(VLDcFilter, RemovesDcFromASignal)
{
    VLDcFilter f;
    std::vector<double> block(256);
    double sum = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        // The phase counts on across blocks, so the sine has no jump at a block edge. After 40
        // blocks the step from the 0.5 offset has decayed by R^10240. What remains in the last
        // block's mean is the sine's unfinished period, at most about 0.25 / sin(0.15) / 256 =
        // 0.0065, hence the limit of 0.01.
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] =
                0.5 + 0.25 * std::sin(0.3 * static_cast<double>(b * 256 + static_cast<int>(i)));
        f.process(block.data(), 256);
        sum = 0.0;
        for (double y : block)
            sum += y;
    }
    EXPECT_LT(std::fabs(sum / 256.0), 0.01);
}

TEST(VLDcFilter, NonFiniteStateIsClearedAtTheBlockEnd)
{
    // NaN input, and finite inputs whose difference overflows (an infinite state that the
    // following finite samples could never bring back).
    const std::vector<std::vector<double>> blocks{
        {1.0, 1.0, 1.0, std::nan(""), 1.0, 1.0},
        {-1e308, 1e308, 0.0, 0.0},
    };
    for (std::vector<double> block : blocks)
    {
        VLDcFilter f;
        f.process(block.data(), static_cast<std::int32_t>(block.size()));
        // The bad values stay audible to the end of their own block; just the carried state is
        // cleared. In the second case 1e308 - (-1e308) exceeds the double range and gives
        // infinity, which the recursion then keeps.
        EXPECT_FALSE(std::isfinite(block.back()));
        EXPECT_EQ(f.getLastOutput(), 0.0);
        EXPECT_EQ(f.getLastInput(), 0.0);
        std::vector<double> clean(1, 1.0);
        f.process(clean.data(), 1);
        EXPECT_EQ(clean[0], f.getCoefficient()); // as from rest
    }
}

TEST(VLDcFilter, SetActiveAndResetClearTheState)
{
    for (bool viaReset : {false, true})
    {
        VLDcFilter f;
        std::vector<double> block(4, 1.0);
        f.process(block.data(), 4);
        // Guards the checks below: without a nonzero state beforehand they would pass even if
        // nothing were cleared.
        ASSERT_NE(f.getLastOutput(), 0.0);
        if (viaReset)
            f.reset();
        else
            f.setActive(false);
        EXPECT_EQ(f.getLastOutput(), 0.0);
        EXPECT_EQ(f.getLastInput(), 0.0);
        EXPECT_FALSE(f.isActive()); // the flag is not stored
    }
}

TEST(VLDcFilter, LongSilenceLeavesNoSubnormalState)
{
    VLDcFilter f;
    f.setCoefficient(0.5);
    EXPECT_EQ(f.getCoefficient(), 0.5);
    f.setCoefficient(std::nan(""));
    EXPECT_EQ(f.getCoefficient(), 0.5);
    std::vector<double> block(256, 0.0);
    // With R = 0.5 the tail halves at each sample, so from 1e-300 it drops below the smallest
    // normal double (about 2.2e-308) after some 26 samples, well inside the first block.
    block[0] = 1e-300;
    velmora::test::AllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        f.process(block.data(), 256);
        // process wrote its output into block, so it must be zeroed again or the next round would
        // filter the old tail instead of silence.
        std::fill(block.begin(), block.end(), 0.0);
        EXPECT_NE(std::fpclassify(f.getLastOutput()), FP_SUBNORMAL);
    }
    EXPECT_EQ(f.getLastOutput(), 0.0);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(VLDcFilter, PairMatchesEachFilterAlone)
{
    // Different poles, states and inputs per channel, a non-finite block on one side only,
    // and the same filter or buffer passed twice (which must run one after the other).
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> left(64), right(64);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin(0.1 * static_cast<double>(i)) + 0.3;
        right[i] = std::cos(0.37 * static_cast<double>(i)) - 0.2;
    }
    VLDcFilter a, b, soloA, soloB;
    b.setCoefficient(0.97);
    soloB.setCoefficient(0.97);
    for (int round = 0; round < 3; ++round)
    {
        // Fresh copies per round keep the infinity confined to round 1, while the filters keep
        // their state. Round 2 therefore also shows that b restarts from a cleared state and a
        // carries on undisturbed.
        std::vector<double> l = left, r = right;
        if (round == 1)
            r[10] = inf;
        std::vector<double> expectL = l, expectR = r;
        soloA.process(expectL.data(), 64);
        soloB.process(expectR.data(), 64);
        a.processPair(l.data(), b, r.data(), 64);
        for (std::size_t i = 0; i < l.size(); ++i)
        {
            // Compared as bytes because round 1 produces NaN on the right: after the infinity, x -
            // inf + inf is NaN, and NaN never equals itself under ==.
            EXPECT_EQ(std::memcmp(&l[i], &expectL[i], sizeof(double)), 0) << round << " " << i;
            EXPECT_EQ(std::memcmp(&r[i], &expectR[i], sizeof(double)), 0) << round << " " << i;
        }
        EXPECT_EQ(a.getLastOutput(), soloA.getLastOutput());
        EXPECT_EQ(b.getLastOutput(), soloB.getLastOutput());
        EXPECT_EQ(b.getLastInput(), soloB.getLastInput());
    }

    std::vector<double> twice = left, expected = left;
    VLDcFilter self, reference;
    // Both channels share one state and one buffer here, so interleaving them would mix the
    // passes. The second pass has to start from the state and samples the first one left.
    self.processPair(twice.data(), self, twice.data(), 64);
    reference.process(expected.data(), 64);
    reference.process(expected.data(), 64);
    EXPECT_EQ(twice, expected);
    EXPECT_EQ(self.getLastOutput(), reference.getLastOutput());
}

// A cleared filter meeting exact silence leaves it alone, alone or in a pair with a sounding
// one; negative zeros and a remembered state still go through the recursion, which turns
// -0 into +0.
TEST(VLDcFilter, SilenceOnAClearedStateIsLeftAsItIs)
{
    // Compares bit patterns, since 0.0 == -0.0 is true and would hide the sign that this test is
    // about.
    auto bits = [](double v)
    {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const struct
    {
        double sample;
        std::uint64_t outputBits;
    } cases[] = {
        {0.0, bits(0.0)},  // left alone
        {-0.0, bits(0.0)}, // filtered: -0 - 0 + 0 is +0
    };
    for (const auto& c : cases)
    {
        for (const bool pair : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.sample << " " << pair);
            velmora::VLDcFilter filter, other;
            std::vector<double> block(64, c.sample), sounding(64, 0.25);
            if (pair)
                filter.processPair(block.data(), other, sounding.data(), 64);
            else
                filter.process(block.data(), 64);
            for (double v : block)
                ASSERT_EQ(bits(v), c.outputBits);
            EXPECT_EQ(bits(filter.getLastOutput()), bits(0.0));
            if (pair)
            {
                // The silent partner must not cause the sounding channel to be skipped: its second
                // sample is still sounding[0] * R.
                EXPECT_EQ(sounding[1], (0.25 - 0.25 + sounding[0]) * other.getCoefficient());
            }
        }
    }
    // With a state to decay, a silent block is filtered.
    velmora::VLDcFilter filter;
    std::vector<double> block(64, 0.0);
    block[0] = 1.0;
    // One sample leaves 1.0 as last input and R as last output, so the first silent sample becomes
    // (0 - 1 + 0.995) * 0.995, about -0.005.
    filter.process(block.data(), 1);
    std::vector<double> silence(64, 0.0);
    filter.process(silence.data(), 64);
    EXPECT_LT(silence[0], 0.0);
}
