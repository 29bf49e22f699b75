#include "dsp/VLDcFilter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::VLDcFilter;

TEST(VLDcFilter, ConstantInputDecaysByThePole)
{
    VLDcFilter f;
    const double r = 0.9950000047683716;
    EXPECT_EQ(f.getCoefficient(), r);
    std::vector<double> block(16, 1.0);
    f.process(block.data(), 16);
    // y0 = (1 - 0 + 0) R, then y = (1 - 1 + y) R: R, R^2, R^3, ...
    double expected = r;
    for (double y : block)
    {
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
    block[0] = 1e-300;
    velmora::test::AllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        f.process(block.data(), 256);
        std::fill(block.begin(), block.end(), 0.0);
        EXPECT_NE(std::fpclassify(f.getLastOutput()), FP_SUBNORMAL);
    }
    EXPECT_EQ(f.getLastOutput(), 0.0);
    EXPECT_EQ(counter.allocations(), 0u);
}
