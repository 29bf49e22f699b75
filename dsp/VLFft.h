#pragma once

#include <cstdint>

namespace velmora
{

/** In-place complex FFT, polar conversions and the analysis window.

    A complex block of n values is 2n doubles, interleaved: value k has its real part at
    position 2k and its imaginary part at 2k + 1.

    Any thread; allocation-free, lock-free. applyAnalysisWindow reads a shared wavetable that
    is built on its first request: prepareAnalysisWindow must have run once (during
    construction or preparation) before it runs on the audio thread. */

/** Forward transform of n complex values (2n doubles), kernel e^(-2 pi i jk / n), no
    scaling. The twiddle factors follow a trigonometric recurrence seeded from 2 pi in
    single precision, so the results are reproducible to the bit (and differ from an exact
    DFT by rounding only).

    n must be a power of two (1 included); any other n (0, negative, not a power of two,
    or above 2^29) leaves the data untouched. */
void fftForward(double* data, std::int32_t n) noexcept;

/** The same with e^(+2 pi i jk / n), no scaling: a forward then inverse transform returns
    the input times n. Same guard on n. */
void fftInverse(double* data, std::int32_t n) noexcept;

/** Each of the n complex values (re, im) becomes (magnitude, phase): magnitude =
    sqrt(re^2 + im^2), phase = atan(im / re), phase 0 when re is 0. The phase lies in
    [-pi/2, pi/2]: the quadrant is not kept, so (-1, 0) becomes (1, 0). */
void toPolar(std::int32_t n, double* data) noexcept;

/** Each of the n values (magnitude, phase) becomes (magnitude cos(phase),
    magnitude sin(phase)). */
void fromPolar(std::int32_t n, double* data) noexcept;

/** Multiplies n doubles by the raised-cosine wavetable (table 4): sample i is multiplied by
    entry int(p), p starting at 0 and growing by 32768 / n after each sample. */
void applyAnalysisWindow(double* buf, std::int32_t n) noexcept;

/** Builds the window's wavetable if nobody has yet; call it off the audio thread. */
void prepareAnalysisWindow() noexcept;

} // namespace velmora
