/*
 * Checks a waveshaper that replaces each sample by an entry of a 4096-entry table and applies a
 * gain ramp. The table is filled from a power curve or from breakpoints when the object is
 * activated, so the curve has to be set up before setActive(true). There are two ways to read it:
 * process maps -1..1 over the whole table and scales the entry back to -1..1, while lookup indexes
 * by magnitude and returns the entry as it is. Without a table both give 0.
 */
#include "dsp/VLSignalDistorter.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using velmora::VLSignalDistorter;

namespace
{
// Equal start and end gains make the ramp constant, so the result is the table value times gain.
double shape(VLSignalDistorter& d, double x, double gain = 1.0)
{
    double out = 0.0;
    d.process(&out, &x, 1, gain, gain);
    return out;
}
} // namespace

TEST(VLSignalDistorter, PowerCurveTable)
{
    VLSignalDistorter d(VLSignalDistorter::kPowerCurve, 0.5);
    EXPECT_FALSE(d.hasTable());
    d.setActive(true);
    ASSERT_TRUE(d.hasTable());
    for (std::int32_t i : {0, 1, 2048, 4095})
        EXPECT_EQ(d.getTable()[i], std::pow(i * 0.000244140625, 0.5)) << i;

    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double input;
        double entry; // expected table index
    };
    // The index is trunc((x + 1) * 0.5 * 4096), limited to 0..4095: 0.5 gives 3072, and 1.0 gives
    // 4096, which is cut to 4095. NaN reads entry 0.
    const Case cases[] = {
        {0.0, 2048}, {1.0, 4095}, {-1.0, 0},         {10.0, 4095}, {-10.0, 0},
        {inf, 4095}, {-inf, 0},   {std::nan(""), 0}, {0.5, 3072},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(d, c.input), std::pow(c.entry / 4096.0, 0.5) * 2.0 - 1.0) << c.input;
    EXPECT_NEAR(shape(d, 0.0), 0.41421356, 1e-8);
}

TEST(VLSignalDistorter, IdentityCurvesQuantiseTheInput)
{
    // Type 1 with exponent 1 and type 2 with the straight curve (0, 0)-(1, 1) agree.
    VLSignalDistorter power(VLSignalDistorter::kPowerCurve, 1.0);
    VLSignalDistorter curve(VLSignalDistorter::kBreakpointCurve, 0.0);
    // The curve already has a point at 1.0, which this replaces, so the count stays at 2.
    curve.insertBreakpoint(1.0, 1.0);
    EXPECT_EQ(curve.getBreakpointCount(), 2);
    power.setActive(true);
    curve.setActive(true);
    for (double x : {-1.0, -0.5, 0.0, 0.25, 0.3, 0.999})
    {
        // Truncation to an entry loses precision: 0.3 gives 2662.4, entry 2662, and comes back as
        // 0.2998046875.
        const double expected = std::trunc((x + 1.0) * 0.5 * 4096.0) / 4096.0 * 2.0 - 1.0;
        EXPECT_EQ(shape(power, x), expected) << x;
        EXPECT_EQ(shape(curve, x), expected) << x;
    }
}

TEST(VLSignalDistorter, GainRampsAcrossTheBlock)
{
    VLSignalDistorter d(VLSignalDistorter::kPowerCurve, 1.0);
    d.setActive(true);
    std::vector<double> in(4, 0.5), out(4);
    // The gain grows by (2 - 0) / 4 per sample, so the end gain is not reached within the block.
    // Input 0.5 falls exactly on entry 3072, which leaves only the gain visible in the output.
    d.process(out.data(), in.data(), 4, 0.0, 2.0); // gains 0, 0.5, 1, 1.5
    EXPECT_EQ(out, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    d.process(in.data(), in.data(), 4, 1.0, 1.0); // in place
    EXPECT_EQ(in, std::vector<double>(4, 0.5));
}

TEST(VLSignalDistorter, TableExistsOnlyWhileActive)
{
    VLSignalDistorter d(VLSignalDistorter::kBreakpointCurve, 0.0);
    std::vector<double> in(3, 0.5), out(3, 7.0);
    d.process(out.data(), in.data(), 3, 1.0, 1.0); // no table: silence
    EXPECT_EQ(out, std::vector<double>(3, 0.0));
    EXPECT_EQ(d.lookup(0.5), 0.0);

    d.insertBreakpoint(0.5, 1.0);
    d.setActive(true);
    EXPECT_TRUE(d.isActive());
    EXPECT_EQ(d.lookup(0.5), 1.0); // rendered from the curve at activation
    // Magnitude 0.25 lies half way between the points (0, 0) and (0.5, 1).
    EXPECT_EQ(d.lookup(-0.25), 0.5);
    d.setActive(false);
    EXPECT_FALSE(d.hasTable());

    d.setActive(true);
    // Clearing drops the table even while active and returns the curve to its two end points.
    d.clearCurve();
    EXPECT_FALSE(d.hasTable());
    EXPECT_EQ(d.getBreakpointCount(), 2);

    // A power curve has no breakpoints; unknown types build nothing.
    VLSignalDistorter power(VLSignalDistorter::kPowerCurve, 2.0);
    power.insertBreakpoint(0.5, 0.5);
    EXPECT_EQ(power.getBreakpointCount(), 0);
    VLSignalDistorter other(3, 1.0);
    other.setActive(true);
    EXPECT_FALSE(other.hasTable());
}

TEST(VLSignalDistorter, LookupLimitsItsIndex)
{
    VLSignalDistorter d(VLSignalDistorter::kPowerCurve, 1.0);
    d.setActive(true);
    EXPECT_EQ(d.lookup(0.5), 0.5);
    // The sign is dropped, so both halves read entry 2048, whereas process would read 1024 for
    // -0.5.
    EXPECT_EQ(d.lookup(-0.5), 0.5);
    EXPECT_EQ(d.lookup(1.0), 4095.0 / 4096.0);
    // The limit must apply before the conversion to an integer, as 1e300 fits no integer type.
    EXPECT_EQ(d.lookup(1e300), 4095.0 / 4096.0);
    EXPECT_EQ(d.lookup(std::nan("")), 0.0);
}

TEST(VLSignalDistorter, CloneCopiesTypeAndExponentOnly)
{
    VLSignalDistorter d(VLSignalDistorter::kBreakpointCurve, 0.7);
    d.insertBreakpoint(0.5, 1.0);
    d.setActive(true);
    std::unique_ptr<velmora::VLObject> copy(d.clone());
    auto& clone = dynamic_cast<VLSignalDistorter&>(*copy);
    EXPECT_EQ(clone.getType(), VLSignalDistorter::kBreakpointCurve);
    EXPECT_EQ(clone.getExponent(), 0.7);
    EXPECT_FALSE(clone.isActive());
    EXPECT_FALSE(clone.hasTable());
    // The original has three points; the clone has just the two of a new curve and needs its own
    // breakpoints and activation.
    EXPECT_EQ(clone.getBreakpointCount(), 2);
}

TEST(VLSignalDistorter, ProcessingAllocatesNothing)
{
    VLSignalDistorter d(VLSignalDistorter::kPowerCurve, 2.0);
    d.setActive(true);
    std::vector<double> in(256, 0.3), out(256);
    // Created after the vectors and the table, so that only process is measured.
    velmora::test::AllocationCounter counter;
    d.process(out.data(), in.data(), 256, 0.5, 1.5);
    EXPECT_EQ(counter.allocations(), 0u);
}
