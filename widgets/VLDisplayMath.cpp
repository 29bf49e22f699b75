/*
 * Turns raw sample doubles into bounded numbers for drawing: trigger points, repeat lengths,
 * spectrum curves and pixel values. computeSpectrum leaves its magnitudes in the first m slots of
 * the work buffer and returns the largest, which scaleCurve needs to bring the curve to its
 * height. fillLogAxis supplies x positions for m points.
 */
#include "widgets/VLDisplayMath.h"

#include "dsp/VLFft.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

double clampDisplaySample(double x)
{
    // The test must come first: std::clamp would hand a NaN through. An infinity becomes 0, not
    // the limit.
    if (!std::isfinite(x))
        return 0.0;
    return std::clamp(x, -kDisplaySampleLimit, kDisplaySampleLimit);
}

std::int32_t clampToInt(double v, std::int32_t lo, std::int32_t hi)
{
    // The bounds are checked as doubles before the cast, since converting a value outside the
    // integer's range is undefined.
    if (std::isnan(v) || v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int32_t>(v);
}

std::uint8_t lowByteOfTruncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    // fmod of the truncated value is exact and keeps the sign, as the two's-complement low
    // byte of the integer does once 256 is added to a negative remainder.
    double r = std::fmod(std::trunc(v), 256.0);
    // For -1.5 the remainder is -1, which becomes 255.
    if (r < 0.0)
        r += 256.0;
    return static_cast<std::uint8_t>(r);
}

std::int32_t findRisingZeroCrossing(const double* x, std::int32_t n)
{
    for (std::int32_t k = 0; k + 1 < n; ++k)
        if (x[k] <= 0.0 && x[k + 1] > 0.0)
            return k + 1;
    return -1;
}

std::int32_t repeatLength(const double* x, std::int32_t start, std::int32_t n)
{
    if (start < 0 || start >= n)
        return 0;
    double peak = 0.0;
    for (std::int32_t k = start; k < n; ++k)
        peak = std::max(peak, std::abs(clampDisplaySample(x[k])));
    // A crossing counts only after the signal fell below a quarter of its peak: the ripples of
    // a filtered sawtooth around zero are not repeats.
    const double dip = -0.25 * peak;
    std::int32_t crossings = 0;
    std::int32_t last = start;
    bool dipped = false;
    for (std::int32_t k = start; k + 1 < n; ++k)
    {
        const double here = clampDisplaySample(x[k]);
        dipped = dipped || here < dip;
        if (dipped && here <= 0.0 && clampDisplaySample(x[k + 1]) > 0.0)
        {
            ++crossings;
            last = k + 1;
            dipped = false;
        }
    }
    // With start 100 and counted crossings at 150 and 201 the result is 101 / 2 = 50. Silence
    // never dips, so it gives n - start.
    return crossings > 0 ? (last - start) / crossings : n - start;
}

double computeSpectrum(double* work, const double* samples, std::int32_t m)
{
    for (std::int32_t i = 0; i < m; ++i)
    {
        work[2 * i] = clampDisplaySample(samples[i]);
        work[2 * i + 1] = 0.0;
    }
    applyAnalysisWindow(work, 2 * m);
    fftForward(work, m);
    double largest = 0.0;
    for (std::int32_t i = 0; i < m; ++i)
    {
        const double re = work[2 * i];
        const double im = work[2 * i + 1];
        const double magnitude = std::sqrt(re * re + im * im);
        // Writing in place works because slot i never lies beyond bin i's own pair at 2i, so no
        // unread bin is overwritten.
        work[i] = magnitude;
        largest = std::max(largest, magnitude);
    }
    return largest;
}

void scaleCurve(double* work, std::int32_t m, double largest, double scale, double baseline)
{
    // A silent frame gets factor 0 instead of a division by zero, so its curve lies flat on the
    // baseline.
    const double f = largest == 0.0 ? 0.0 : scale / largest;
    for (std::int32_t i = 0; i < m; ++i)
        work[i] = f * work[i] + baseline;
}

void fillLogAxis(double* x, std::int32_t m, double width)
{
    if (m <= 0)
        return;
    x[0] = 0.0;
    const double logWidth = width > 1.0 ? std::log10(width) : 0.0;
    double d = 1.0;
    for (std::int32_t i = 1; i < m; ++i)
    {
        // For width 100 and m = 4, d runs 1, 26, 51 and x is 0, 0, 70.7, 85.4: the first two
        // points coincide.
        x[i] = logWidth > 0.0 ? width * std::log10(d) / logWidth : 0.0;
        d += width / m;
    }
}

} // namespace velmora
