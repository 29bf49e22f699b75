/*
 * Checks that the double-to-integer conversions drop the fraction toward zero, turn NaN into 0 and
 * clamp values beyond the target type to its nearest limit.
 */
#include "foundation/VLSaturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

TEST(VLSaturate, InRangeValuesTruncateTowardZero)
{
    EXPECT_EQ(saturateToInt32(2.9), 2);
    EXPECT_EQ(saturateToInt32(-2.9), -2);
    // Near 1e15 a double still resolves steps of 0.125, so the half really reaches the conversion.
    EXPECT_EQ(saturateToInt64(-1.0e15 - 0.5), -1000000000000000LL);
    EXPECT_EQ(saturateToUInt32(4294967295.0), 4294967295u);
}

TEST(VLSaturate, NaNGivesZeroAndExtremesSaturate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(saturateToInt32(nan), 0);
    EXPECT_EQ(saturateToInt64(nan), 0);
    EXPECT_EQ(saturateToUInt32(nan), 0u);
    EXPECT_EQ(saturateToInt32(inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturateToInt32(-inf), std::numeric_limits<std::int32_t>::min());
    // 2^31 is the first whole number above the range; a double holds it exactly.
    EXPECT_EQ(saturateToInt32(2147483648.0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturateToInt32(-2147483649.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturateToInt64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturateToUInt32(-5.0), 0u);
    EXPECT_EQ(saturateToUInt32(1e10), std::numeric_limits<std::uint32_t>::max());
}
