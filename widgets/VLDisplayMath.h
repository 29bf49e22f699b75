#pragma once

#include <cstdint>

namespace velmora
{

/** The arithmetic the signal displays share: the trigger, the spectrum of a frame, curve
    scaling, the frequency axis and the guarded conversions from samples to pixels.

    The displays read doubles that arrive through a byte ring, which may hand on values that
    are not numbers or absurdly large (bytes of two samples read as one). So every conversion
    from a sample to a pixel or a palette index clamps first, and nothing that is not a number
    reaches an integer conversion.

    Plain functions on caller-owned buffers; no allocation. Any thread. */

/** Samples are clamped to +-this before they become coordinates or enter a transform: far
    beyond anything a display can show, small enough for every later product to stay finite. */
constexpr double kDisplaySampleLimit = 16.0;

/** How much of half the height the waveform displays give a full-scale sample: 0.6 in single
    precision, held exactly as a double. */
constexpr double kWaveformHeightFactor = static_cast<double>(0.6f);

/** x clamped to +-kDisplaySampleLimit; a value that is not finite gives 0. */
double clampDisplaySample(double x);

/** v clamped to lo..hi and truncated toward zero; a v that is not a number gives lo. */
std::int32_t clampToInt(double v, std::int32_t lo, std::int32_t hi);

/** The low byte of v truncated to a 64-bit integer, for any v (0 when v is not finite): the
    same byte that (uint8)(int64)v gives where that conversion is defined. */
std::uint8_t lowByteOfTruncated(double v);

/** The trigger: the first k with x[k] <= 0 and x[k + 1] > 0; returns k + 1, the frame's first
    sample, or -1 when there is no such pair among the n samples. Pairs with a value that is
    not a number never trigger. */
std::int32_t findRisingZeroCrossing(const double* x, std::int32_t n);

/** How long the signal takes to repeat after the trigger at `start` (a rising zero crossing)
    among n samples: the mean distance between the rising crossings that follow it (each
    counted once the signal has fallen below a quarter of its peak after the last), or all the
    samples after the trigger when none follows. 0 without a trigger (start outside 0..n-1). */
std::int32_t repeatLength(const double* x, std::int32_t start, std::int32_t n);

/** Spectrum of m samples into a work buffer of 2m doubles: the samples (clamped, values that
    are not finite as 0) become complex values with imaginary part 0; the 2m interleaved values
    are multiplied by the analysis window; an m-point forward FFT runs; bin i (i < m) is
    replaced by its magnitude at index i. Returns the largest magnitude. m must be a power of
    two. */
double computeSpectrum(double* work, const double* samples, std::int32_t m);

/** Curve scaling of the m magnitudes at the start of work: f = scale / largest (0 when largest
    is 0), value i = f x magnitude i + baseline. */
void scaleCurve(double* work, std::int32_t m, double largest, double scale, double baseline);

/** The logarithmic axis of m points across width w: x[0] = 0 and x[i] = w log10(d) / log10(w)
    for i >= 1, d starting at 1 and growing by w / m per point. A width of 1 or less puts every
    point at 0. */
void fillLogAxis(double* x, std::int32_t m, double width);

} // namespace velmora
