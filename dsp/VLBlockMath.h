#pragma once

#include <cstdint>

namespace velmora
{

/** Block operations on caller-owned arrays of doubles, shared by the primitives, the
    operators and the render engine.

    n is the sample count. A count of 0 or less leaves every buffer untouched (and
    vecPeakAbs returns its start value). Null pointers are allowed only with such a count.

    Ramped gains (the *Ramp scaling functions and vecApplyGainRamp): g(i) starts at g0 and
    grows by (g1 - g0) / n after each sample, the ramp being accumulated by repeated addition,
    so the last sample gets about g0 + (n - 1)(g1 - g0) / n and g1 itself is reached only by
    the next block. Because the gain is accumulated rather than computed as g0 + i * step, the
    low bits of long ramps follow the accumulation.

    Filled ramps (vecFillRamp) are the other way round: each frame is computed from its index,
    a + i * (b - a) / n, so a value ramp lands on its exact frames (0.64, not
    0.6399999999999999) and nothing drifts over a block.

    Any thread; allocation-free, lock-free, no shared state. Source and destination may be
    the same array; partially overlapping arrays give the result of the plain forward loop. */

/** dst[i] = src[i]. */
void vecCopy(std::int32_t n, double* dst, const double* src) noexcept;

/** dst[i] = value. */
void vecFill(std::int32_t n, double* dst, double value) noexcept;

/** dst[i] += src[i]. */
void vecAdd(std::int32_t n, double* dst, const double* src) noexcept;

/** dst[i] = 0.0 + src[i]: the bits vecAdd leaves in a cleared block (a -0 comes out +0),
    without clearing it first. */
void vecClearAdd(std::int32_t n, double* dst, const double* src) noexcept;

/** out[i] = a[i] * b[i]. */
void vecMultiply(std::int32_t n, double* out, const double* a, const double* b) noexcept;

/** dst[i] *= src[i]. */
void vecMultiplyInPlace(std::int32_t n, double* dst, const double* src) noexcept;

/** dst[i] = g * src[i]. */
void vecScale(std::int32_t n, double* dst, const double* src, double g) noexcept;

/** dst[i] += g * src[i]. */
void vecAddScaled(std::int32_t n, double* dst, const double* src, double g) noexcept;

/** dst[i] = g(i) * src[i]; equal gains scale by g0. */
void vecScaleRamp(std::int32_t n, double* dst, const double* src, double g0, double g1) noexcept;

/** dst[i] += g(i) * src[i]; equal gains add src * g0. */
void vecAddScaledRamp(std::int32_t n, double* dst, const double* src, double g0,
                      double g1) noexcept;

/** dst[i] = +0 + g(i) * src[i]: the bits of clearing dst to +0 and then vecAddScaledRamp,
    in one pass (the +0 turns a -0 product into +0, as the add would). */
void vecClearAddScaledRamp(std::int32_t n, double* dst, const double* src, double g0,
                           double g1) noexcept;

/** dst[i] *= g(i) * src[i]; equal gains use the constant g0. */
void vecMultiplyScaledRamp(std::int32_t n, double* dst, const double* src, double g0,
                           double g1) noexcept;

/** buf[i] *= g(i). Does nothing at all when g0 and g1 are both exactly 1.0 (equal gains
    other than 1.0 still multiply). */
void vecApplyGainRamp(std::int32_t n, double* buf, double g0, double g1) noexcept;

/** buf[i] = a + i * ((b - a) / n), computed per frame (not accumulated); a == b fills a. */
void vecFillRamp(std::int32_t n, double* buf, double a, double b) noexcept;

/** The largest |buf[i]|. The search starts from -999999999.0, which is therefore the
    result for an empty block; NaN samples are passed over. */
double vecPeakAbs(std::int32_t n, const double* buf) noexcept;

/** Replaces every sample that is not finite (NaN or infinite) with 0.0; answers whether
    there was one. A block of finite samples is only read. */
bool vecSilenceNonFinite(std::int32_t n, double* buf) noexcept;

/** Number of entries of the tables normalizeTable works on (the wavetable length). */
constexpr std::int32_t kNormalizeTableLength = 32768;

/** Scales a table of kNormalizeTableLength entries so that its largest absolute entry
    becomes peak: when the largest absolute entry is above 0, every entry is multiplied by
    peak / largest. A table of zeros (or NaNs) is left as it is. */
void normalizeTable(double* table, double peak) noexcept;

/** Folds x into the closed range [lo, hi] (lo = min(a, b), hi = max(a, b)) by wrap-around
    with period hi - lo. Both ends can be returned: (2.0, 0, 1) gives 0.0, (-1.0, 0, 1)
    gives 1.0, (2.5, 0, 1) gives 0.5.

    NaN gives the first bound a; a magnitude above 2147483647.0 (infinities included) gives
    the second bound b (folded again when it is itself huge). A value inside the range whose
    magnitude is below 1.0000000036274937e-15 gives 0.0. The bounds must be finite and
    different; equal bounds give a, and non-finite bounds give a finite value of no
    particular meaning (never a crash or an endless loop). */
double wrapIntoRange(double x, double a, double b) noexcept;

/** Integer form, computed in 64-bit arithmetic: the most negative 32-bit value is taken as
    a; equal bounds give a; below lo gives hi - ((lo - x) mod (hi - lo)); above hi gives
    lo + ((x - hi) mod (hi - lo)). (12, 1, 11) gives 2; (0, 1, 11) gives 10. */
int wrapIntoRange(int x, int a, int b) noexcept;

} // namespace velmora
