#include "dsp/VLSignalSmoother.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using velmora::VLSignalSmoother;

TEST(VLSignalSmoother, HalfCoefficientApproachesTheInput)
{
    VLSignalSmoother s;
    EXPECT_EQ(s.getCoefficient(), 0.5);
    std::vector<double> in(4, 1.0), out(4);
    s.process(out.data(), in.data(), 4);
    EXPECT_EQ(out, (std::vector<double>{0.5, 0.75, 0.875, 0.9375}));
    // The state carries over to the next block, in place as well.
    s.processInPlace(in.data(), 1);
    EXPECT_EQ(in[0], 0.96875);
}

TEST(VLSignalSmoother, CoefficientAndStateHandling)
{
    VLSignalSmoother s;
    s.setCoefficient(0.25);
    s.setCoefficient(std::nan(""));
    EXPECT_EQ(s.getCoefficient(), 0.25);
    std::vector<double> in(2, 4.0), out(2);
    s.process(out.data(), in.data(), 2);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 1.75);

    VLSignalSmoother copy(s);
    EXPECT_EQ(copy.getState(), 1.75);
    s.setActive(true);
    EXPECT_EQ(s.getState(), 0.0);
    EXPECT_FALSE(s.isActive());
    copy.reset();
    EXPECT_EQ(copy.getState(), 0.0);
}

TEST(VLSignalSmoother, DecayToSilenceEndsAtZero)
{
    // y + (0 - y) * 0.5 rounds back to y at the smallest subnormal, so without a flush the
    // state would stay subnormal for ever.
    VLSignalSmoother s;
    std::vector<double> block(256, 1.0);
    s.processInPlace(block.data(), 256);
    velmora::test::AllocationCounter counter;
    for (int b = 0; b < 10; ++b)
    {
        std::fill(block.begin(), block.end(), 0.0);
        s.processInPlace(block.data(), 256);
        EXPECT_NE(std::fpclassify(s.getState()), FP_SUBNORMAL);
    }
    EXPECT_EQ(s.getState(), 0.0);
    EXPECT_EQ(counter.allocations(), 0u);
}
