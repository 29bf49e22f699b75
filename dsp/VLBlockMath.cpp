/*
 * Element-wise arithmetic on blocks of doubles, plus peak search, clean-up of non-finite samples,
 * table scaling and wrapping of a value into a range. The functions keep no state between calls,
 * and a count of zero or less leaves the buffers untouched. The ramped variants give the first
 * frame the start value and would reach the end value one frame past the block, so a following
 * block that starts at that end value continues without a repeated step. Equal ends take a
 * constant path.
 */
#include "dsp/VLBlockMath.h"

#include "dsp/VLVectorClones.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace velmora
{

namespace
{

// Below every magnitude, so the first sample that is not NaN replaces it.
constexpr double kPeakSearchStart = -999999999.0;

// Fractional part of a count of periods. Counts too large to be represented with a fraction
// (infinite ones included, from ranges narrower than the double can resolve) have none.
double fraction(double t)
{
    return std::isfinite(t) ? t - std::trunc(t) : 0.0;
}

} // namespace

void vecCopy(std::int32_t n, double* dst, const double* src) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

QV_VECTOR_CLONES void vecFill(std::int32_t n, double* dst, double value) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = value;
}

QV_VECTOR_CLONES void vecAdd(std::int32_t n, double* dst, const double* src) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

// Gives the bits of clearing dst and then adding src: 0.0 + -0.0 is +0.0, where a plain copy would
// keep the negative zero.
QV_VECTOR_CLONES void vecClearAdd(std::int32_t n, double* dst, const double* src) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = 0.0 + src[i];
}

void vecMultiply(std::int32_t n, double* out, const double* a, const double* b) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

void vecMultiplyInPlace(std::int32_t n, double* dst, const double* src) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] *= src[i];
}

QV_VECTOR_CLONES void vecScale(std::int32_t n, double* dst, const double* src, double g) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = g * src[i];
}

QV_VECTOR_CLONES void vecAddScaled(std::int32_t n, double* dst, const double* src,
                                   double g) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] += g * src[i];
}

void vecScaleRamp(std::int32_t n, double* dst, const double* src, double g0, double g1) noexcept
{
    if (n <= 0)
        return;
    if (g0 == g1)
    {
        vecScale(n, dst, src, g0);
        return;
    }
    // Dividing by n, not n - 1, leaves g1 to the next block: 0 to 1 over 4 frames uses 0, 0.25,
    // 0.5, 0.75.
    const double step = (g1 - g0) / n;
    double g = g0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        dst[i] = g * src[i];
        g += step;
    }
}

void vecAddScaledRamp(std::int32_t n, double* dst, const double* src, double g0, double g1) noexcept
{
    if (n <= 0)
        return;
    if (g0 == g1)
    {
        vecAddScaled(n, dst, src, g0);
        return;
    }
    const double step = (g1 - g0) / n;
    double g = g0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        dst[i] += g * src[i];
        g += step;
    }
}

QV_VECTOR_CLONES void vecClearAddScaledRamp(std::int32_t n, double* dst, const double* src,
                                            double g0, double g1) noexcept
{
    if (n <= 0)
        return;
    if (g0 == g1)
    {
        // The 0.0 + stays in the flat case too, so a product of -0.0 is stored as +0.0 on both
        // paths.
        for (std::int32_t i = 0; i < n; ++i)
            dst[i] = 0.0 + g0 * src[i];
        return;
    }
    const double step = (g1 - g0) / n;
    double g = g0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        dst[i] = 0.0 + g * src[i];
        g += step;
    }
}

void vecMultiplyScaledRamp(std::int32_t n, double* dst, const double* src, double g0,
                           double g1) noexcept
{
    if (n <= 0)
        return;
    if (g0 == g1)
    {
        for (std::int32_t i = 0; i < n; ++i)
            dst[i] *= g0 * src[i];
        return;
    }
    const double step = (g1 - g0) / n;
    double g = g0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        dst[i] *= g * src[i];
        g += step;
    }
}

void vecApplyGainRamp(std::int32_t n, double* buf, double g0, double g1) noexcept
{
    // Unity at both ends returns early and leaves the samples unread.
    if (n <= 0 || (g0 == 1.0 && g1 == 1.0))
        return;
    if (g0 == g1)
    {
        for (std::int32_t i = 0; i < n; ++i)
            buf[i] *= g0;
        return;
    }
    const double step = (g1 - g0) / n;
    double g = g0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        buf[i] *= g;
        g += step;
    }
}

void vecFillRamp(std::int32_t n, double* buf, double a, double b) noexcept
{
    if (n <= 0)
        return;
    if (a == b)
    {
        for (std::int32_t i = 0; i < n; ++i)
            buf[i] = a;
        return;
    }
    // Each frame from its index: a running sum would drift in the last bits over the block.
    const double step = (b - a) / n;
    for (std::int32_t i = 0; i < n; ++i)
        buf[i] = a + static_cast<double>(i) * step;
}

// NaN samples fail the comparison and are skipped. An empty or all-NaN buffer returns the negative
// start value, which callers must expect.
double vecPeakAbs(std::int32_t n, const double* buf) noexcept
{
    double peak = kPeakSearchStart;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double magnitude = std::fabs(buf[i]);
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

bool vecSilenceNonFinite(std::int32_t n, double* buf) noexcept
{
    // One branch-free pass to find out, a second only for the rare block that needs it.
    bool finite = true;
    // A NaN fails the comparison just as an infinity does. The single & evaluates every sample
    // without short-circuiting.
    for (std::int32_t i = 0; i < n; ++i)
        finite = finite & (std::fabs(buf[i]) <= DBL_MAX);
    if (finite)
        return false;
    for (std::int32_t i = 0; i < n; ++i)
        if (!(std::fabs(buf[i]) <= DBL_MAX))
            buf[i] = 0.0;
    return true;
}

void normalizeTable(double* table, double peak) noexcept
{
    const double largest = vecPeakAbs(kNormalizeTableLength, table);
    // Covers an all-zero table, which would divide by zero, and an all-NaN one, whose peak is
    // still the negative start value.
    if (!(largest > 0.0))
        return;
    const double factor = peak / largest;
    for (std::int32_t i = 0; i < kNormalizeTableLength; ++i)
        table[i] *= factor;
}

// The bounds may come in either order. With 0 and 10, -3 gives 7 and 23 gives 3; a whole number of
// widths outside lands on the opposite bound, so -10 gives 10 and 20 gives 0.
double wrapIntoRange(double x, double a, double b) noexcept
{
    const double lo = b >= a ? a : b;
    const double hi = b >= a ? b : a;
    if (a == b)
        return a;

    double v = x;
    // Replacements use the bounds as passed, not sorted: NaN becomes a, a huge or infinite x
    // becomes b.
    if (std::isnan(x))
        v = a;
    if (std::fabs(x) > 2147483647.0)
        v = b;
    // Only reachable with hostile bounds; the loop below would never end on an infinity.
    if (!std::isfinite(v) || !std::isfinite(lo) || !std::isfinite(hi))
        return std::isfinite(lo) ? lo : 0.0;
    // Larger inputs were already replaced by b, so this only runs when the substituted bound is
    // itself this large.
    while (std::fabs(v) > 99999997952.0)
        v *= 0.017500000074505806;

    const double width = hi - lo;
    if (v < lo)
        return hi - fraction((lo - v) / width) * width;
    if (v > hi)
        return lo + fraction((v - hi) / width) * width;
    if (v != 0.0 && std::fabs(v) < 1.0000000036274937e-15)
        return 0.0;
    return v;
}

int wrapIntoRange(int x, int a, int b) noexcept
{
    if (x == INT32_MIN)
        x = a;
    if (a == b)
        return a;
    // In 64 bits, because the distance between two ints can exceed the int range. The equal-bounds
    // return above keeps width from being zero in the remainders.
    const std::int64_t lo = a < b ? a : b;
    const std::int64_t hi = a < b ? b : a;
    const std::int64_t v = x;
    const std::int64_t width = hi - lo;
    if (v < lo)
        return static_cast<int>(hi - (lo - v) % width);
    if (v > hi)
        return static_cast<int>(lo + (v - hi) % width);
    return x;
}

} // namespace velmora
