#include "dsp/VLBlockMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(VLBlockMath, ElementWiseOperations)
{
    const std::vector<double> a{1.0, -2.0, 3.5, 0.25, 8.0};
    const std::vector<double> b{2.0, 0.5, -1.0, 4.0, -0.125};
    const std::int32_t n = 5;

    struct Case
    {
        const char* name;
        void (*run)(std::int32_t, double*, const double*, const double*);
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"copy",
         [](std::int32_t k, double* d, const double*, const double* s) { vecCopy(k, d, s); }, b},
        {"add",
         [](std::int32_t k, double* d, const double*, const double* s) { vecAdd(k, d, s); },
         {3.0, -1.5, 2.5, 4.25, 7.875}},
        {"multiply",
         [](std::int32_t k, double* d, const double* x, const double* y)
         { vecMultiply(k, d, x, y); },
         {2.0, -1.0, -3.5, 1.0, -1.0}},
        {"multiply in place",
         [](std::int32_t k, double* d, const double*, const double* s)
         { vecMultiplyInPlace(k, d, s); },
         {2.0, -1.0, -3.5, 1.0, -1.0}},
        {"scale",
         [](std::int32_t k, double* d, const double*, const double* s) { vecScale(k, d, s, 3.0); },
         {6.0, 1.5, -3.0, 12.0, -0.375}},
        {"add scaled",
         [](std::int32_t k, double* d, const double*, const double* s)
         { vecAddScaled(k, d, s, -2.0); },
         {-3.0, -3.0, 5.5, -7.75, 8.25}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> dst = a;
        c.run(n, dst.data(), a.data(), b.data());
        EXPECT_EQ(dst, c.expected);

        // A count of 0 (or less) leaves the destination untouched.
        std::vector<double> untouched = a;
        c.run(0, untouched.data(), a.data(), b.data());
        c.run(-3, untouched.data(), a.data(), b.data());
        EXPECT_EQ(untouched, a);
    }
}

TEST(VLBlockMath, GainRampsAreAccumulatedFilledRampsComputedPerFrame)
{
    // 0.1 -> 0.7 over 10 samples: an accumulated ramp differs in the last bit from
    // g0 + i * step at samples 4, 6, 8 and 9.
    const std::int32_t n = 10;
    const std::vector<double> ones(n, 1.0);
    std::vector<double> out(n, 0.0);
    vecScaleRamp(n, out.data(), ones.data(), 0.1, 0.7);
    EXPECT_EQ(out[0], 0.1);
    EXPECT_EQ(out[4], 0x1.5c28f5c28f5c3p-2);
    EXPECT_EQ(out[6], 0x1.d70a3d70a3d71p-2);
    EXPECT_EQ(out[8], 0x1.28f5c28f5c290p-1);
    EXPECT_EQ(out[9], 0x1.47ae147ae147cp-1);

    // A filled ramp is computed per frame instead: no drift, 0.64 lands on 0.64.
    std::vector<double> filled(n, 0.0);
    vecFillRamp(n, filled.data(), 0.1, 0.7);
    for (std::int32_t i = 0; i < n; ++i)
        EXPECT_EQ(filled[i], 0.1 + i * ((0.7 - 0.1) / n)) << i;
    EXPECT_EQ(filled[9], 0.64);
    EXPECT_NE(filled[9], out[9]);

    std::vector<double> added(n, 1.0);
    vecAddScaledRamp(n, added.data(), ones.data(), 0.1, 0.7);
    for (std::int32_t i = 0; i < n; ++i)
        EXPECT_EQ(added[i], 1.0 + out[i]) << i;

    std::vector<double> multiplied(n, 2.0);
    vecMultiplyScaledRamp(n, multiplied.data(), ones.data(), 0.1, 0.7);
    for (std::int32_t i = 0; i < n; ++i)
        EXPECT_EQ(multiplied[i], 2.0 * out[i]) << i;
}

TEST(VLBlockMath, ClearAddScaledRampGivesTheBitsOfClearingThenAdding)
{
    // Negative and zero gains, -0 and NaN samples, a constant and a moving ramp, odd lengths
    // (the tail after the vector loop): one pass gives the bits of a +0 fill and an add.
    const std::vector<double> src{0.5, -0.0, 0.0, -3.0, kNaN, 1e-310, -kInf, 2.0, -0.25, 7.0, 0.0};
    const double gains[][2] = {{0.5, 0.5}, {-1.0, -1.0}, {0.0, 0.0}, {-0.0, 0.75}, {0.1, 0.7}};
    for (const auto& g : gains)
        for (std::int32_t n : {1, 4, 11})
        {
            SCOPED_TRACE(testing::Message() << g[0] << " " << g[1] << " " << n);
            std::vector<double> expected(src.size(), 9.0), actual(src.size(), 9.0);
            std::fill(expected.begin(), expected.begin() + n, 0.0);
            vecAddScaledRamp(n, expected.data(), src.data(), g[0], g[1]);
            vecClearAddScaledRamp(n, actual.data(), src.data(), g[0], g[1]);
            for (std::size_t i = 0; i < src.size(); ++i)
                EXPECT_EQ(std::memcmp(&expected[i], &actual[i], sizeof(double)), 0) << i;
        }
}

TEST(VLBlockMath, GainRamp)
{
    std::vector<double> buf(4, 2.0);
    vecApplyGainRamp(4, buf.data(), 0.0, 1.0);
    EXPECT_EQ(buf, (std::vector<double>{0.0, 0.5, 1.0, 1.5}));

    // Unity gain touches nothing at all, not even NaNs or signed zeros.
    std::vector<double> special{kNaN, -0.0, kInf, 3.0};
    vecApplyGainRamp(4, special.data(), 1.0, 1.0);
    EXPECT_TRUE(std::isnan(special[0]));
    EXPECT_TRUE(std::signbit(special[1]));
    EXPECT_EQ(special[2], kInf);

    std::vector<double> constant{1.0, -2.0};
    vecApplyGainRamp(2, constant.data(), 0.5, 0.5);
    EXPECT_EQ(constant, (std::vector<double>{0.5, -1.0}));

    std::vector<double> ramp{1.0, 1.0};
    vecApplyGainRamp(2, ramp.data(), 1.0, 0.0); // one end at 1.0 still ramps
    EXPECT_EQ(ramp, (std::vector<double>{1.0, 0.5}));

    std::vector<double> fill(3, 9.0);
    vecFillRamp(3, fill.data(), -4.0, -4.0);
    EXPECT_EQ(fill, (std::vector<double>{-4.0, -4.0, -4.0}));
}

TEST(VLBlockMath, PeakAndNormalize)
{
    EXPECT_EQ(vecPeakAbs(0, nullptr), -999999999.0);
    const double samples[] = {0.5, -3.0, kNaN, 2.0};
    EXPECT_EQ(vecPeakAbs(4, samples), 3.0);

    std::vector<double> table(kNormalizeTableLength, 0.0);
    table[7] = -4.0;
    table[30000] = 1.0;
    normalizeTable(table.data(), 2.0);
    EXPECT_EQ(table[7], -2.0);
    EXPECT_EQ(table[30000], 0.5);

    std::vector<double> zeros(kNormalizeTableLength, 0.0);
    normalizeTable(zeros.data(), 1.0);
    EXPECT_EQ(vecPeakAbs(kNormalizeTableLength, zeros.data()), 0.0);

    double mixed[] = {0.5,
                      kNaN,
                      -std::numeric_limits<double>::infinity(),
                      -0.25,
                      std::numeric_limits<double>::infinity(),
                      1e308};
    EXPECT_TRUE(vecSilenceNonFinite(6, mixed));
    const double silenced[] = {0.5, 0.0, 0.0, -0.25, 0.0, 1e308};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mixed[i], silenced[i]) << i;
    EXPECT_FALSE(vecSilenceNonFinite(6, mixed));
}

TEST(VLBlockMath, WrapIntoRangeDouble)
{
    struct Case
    {
        double x, a, b, expected;
    };
    const Case cases[] = {
        {2.5, 0.0, 1.0, 0.5},
        {-0.25, 0.0, 1.0, 0.75},
        {1.0, 0.0, 1.0, 1.0},
        {-1.0, 0.0, 1.0, 1.0},
        {2.0, 0.0, 1.0, 0.0},
        {0.5, 1.0, 0.0, 0.5},     // bounds in either order
        {1.25, 1.0, 0.0, 0.25},   //
        {kNaN, -1.0, 1.0, -1.0},  // NaN: the first bound
        {kNaN, 1.0, -1.0, 1.0},   // ... not the lower one
        {kInf, 0.0, 5.0, 5.0},    // beyond 2^31: the second bound
        {-kInf, 5.0, 0.0, 0.0},   //
        {3e9, -2.0, 7.0, 7.0},    //
        {1e-16, -1.0, 1.0, 0.0},  // tiny values inside the range flush to 0
        {-1e-16, -1.0, 1.0, 0.0}, //
        {3.0, 3.0, 3.0, 3.0},     // equal bounds
        // A huge second bound is scaled down by the single-precision 0.0175 until it fits.
        {3e9, 0.0, 2e11, 0x1.a13b861dcd650p+31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapIntoRange(c.x, c.a, c.b), c.expected) << c.x << " " << c.a << " " << c.b;

    // Hostile bounds give some finite value instead of hanging or crashing.
    EXPECT_TRUE(std::isfinite(wrapIntoRange(3e9, 0.0, kInf)));
    EXPECT_TRUE(std::isfinite(wrapIntoRange(0.5, kNaN, 1.0)));
}

TEST(VLBlockMath, WrapIntoRangeInteger)
{
    struct Case
    {
        int x, a, b, expected;
    };
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const Case cases[] = {
        {12, 1, 11, 2},
        {0, 1, 11, 10},
        {-9, 1, 11, 11},
        {5, 3, 3, 3},
        {7, 11, 1, 7},
        {kMin, 4, 9, 4},
        {kMin, 9, 4, 9},
        {0, 1, 5, 4},
        {6, 1, 5, 2},
        {13, 1, 12, 2},
        // Only 64-bit arithmetic gets these right.
        {kMax, -2147483647, 2147483646, -2147483646},
        {kMin + 1, -2147483646, kMax, kMax - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapIntoRange(c.x, c.a, c.b), c.expected) << c.x << " " << c.a << " " << c.b;
}

} // namespace
} // namespace velmora
