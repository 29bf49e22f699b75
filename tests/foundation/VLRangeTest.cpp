/*
 * Checks that real and integer ranges keep their minimum and store a width that is never negative,
 * for ordinary, reversed, NaN and extreme bounds.
 */
#include "foundation/VLRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace velmora
{
namespace
{

// Parameter ranges are constants built before any code runs.
constexpr VLFRange attackRange(0.001f, 15);
// The float literal is widened to double, so the minimum is the double value of 0.001f and not
// 0.001.
static_assert(attackRange.getMinimum() == static_cast<double>(0.001f));

TEST(VLRangeTest, RealRangeWidthIsMaximumMinusMinimumOrZero)
{
    struct Case
    {
        double minimum;
        double maximum;
        double width;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Reversed bounds give width 0 instead of -1, and so does a NaN maximum, where a plain
    // subtraction would carry NaN into the width.
    const Case cases[] = {
        {0.01f, 0.999f, 0.9890000130981207},
        {0.001f, 15, 14.998999999952503},
        {-10, 10, 20},
        {2, 1, 0},
        {0, nan, 0},
        {3, 3, 0},
    };
    for (const Case& c : cases)
    {
        const VLFRange range(c.minimum, c.maximum);
        EXPECT_EQ(range.getMinimum(), c.minimum);
        EXPECT_EQ(range.getWidth(), c.width) << c.minimum << " " << c.maximum;
    }
    EXPECT_EQ(attackRange.getWidth(), 14.998999999952503);
    EXPECT_EQ(VLFRange(-1, 1).getMaximum(), 1.0);
    EXPECT_EQ(VLFRange().getWidth(), 0.0);
}

TEST(VLRangeTest, IntegerRangeWidthIsMaximumMinusMinimumOrZero)
{
    struct Case
    {
        std::int64_t minimum;
        std::int64_t maximum;
        std::int64_t width;
    };
    // The full 64-bit span is 2^64 - 1, which no signed 64-bit integer holds, so the width stops
    // at INT64_MAX.
    const Case cases[] = {
        {-24, 24, 48},
        {0, 7, 7},
        {5, 4, 0},
        {INT64_MIN, INT64_MAX, INT64_MAX},
    };
    for (const Case& c : cases)
    {
        const VLIRange range(c.minimum, c.maximum);
        EXPECT_EQ(range.getMinimum(), c.minimum);
        EXPECT_EQ(range.getWidth(), c.width) << c.minimum << " " << c.maximum;
    }
    EXPECT_EQ(VLIRange(-24, 24).getMaximum(), 24);
}

} // namespace
} // namespace velmora
