/*
 * Checks an in-place complex FFT, its polar conversions and its analysis window. Points are stored
 * as interleaved real and imaginary doubles, so n points take 2n values. The transforms are
 * compared with exact bit patterns at 8 points and with a slow direct DFT at other sizes, and
 * neither direction divides by n. The polar and window tests use small hand-made inputs whose
 * results can be followed by hand.
 */
#include "dsp/VLFft.h"

#include "dsp/VLWaveforms.h"
#include "tests/support/RandomSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

// The length counts doubles, not complex points: a caller that wants n points passes 2 * n.
std::vector<double> randomBlock(std::int32_t doubles, unsigned seed)
{
    return test::uniformNoise(static_cast<std::size_t>(doubles), seed, -1.0, 1.0);
}

// Direct DFT in long double, kernel e^(sign 2 pi i jk / n).
std::vector<double> referenceDft(const std::vector<double>& data, std::int32_t n, int sign)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<double> out(data.size());
    for (std::int32_t k = 0; k < n; ++k)
    {
        std::complex<long double> sum = 0.0L;
        for (std::int32_t j = 0; j < n; ++j)
        {
            const long double angle = sign * 2.0L * pi * j * k / n;
            sum += std::complex<long double>(data[2 * j], data[2 * j + 1]) *
                   std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        out[2 * k] = static_cast<double>(sum.real());
        out[2 * k + 1] = static_cast<double>(sum.imag());
    }
    return out;
}

TEST(VLFft, ImpulseGivesFlatSpectrum)
{
    std::vector<double> data(2 * 16, 0.0);
    data[0] = 1.0;
    fftForward(data.data(), 16);
    // Only point 0 is nonzero, and its kernel factor is e^0 = 1 in every bin, so each bin is
    // exactly 1 + 0i whatever the twiddles are.
    for (std::size_t k = 0; k < 16; ++k)
    {
        EXPECT_EQ(data[2 * k], 1.0) << k;
        EXPECT_EQ(data[2 * k + 1], 0.0) << k;
    }
}

TEST(VLFft, MatchesTheRecurrenceBitForBit)
{
    // 8 points (k + 1) + i((k mod 3) - 1) / 2. The twiddle recurrence starts from 2 pi in
    // single precision, which shows in the low bits (bin 1's real part is -3.70710634...
    // where the exact DFT has -3.70710678...).
    std::vector<double> data;
    for (int k = 0; k < 8; ++k)
    {
        data.push_back(k + 1.0);
        data.push_back(((k % 3) - 1) * 0.5);
    }
    const std::vector<double> forward{
        0x1.2000000000000p+5,  -0x1.0000000000000p-1, -0x1.da8275ee50ed7p+1, 0x1.2504f2eaba12fp+3,
        -0x1.7ffffe8885a32p+1, 0x1.bfffffa221684p+1,  -0x1.6d413b865224cp+2, 0x1.28279d780e6fcp+0,
        -0x1.0000000000000p+2, -0x1.0000000000000p-1, -0x1.257d8722ba58dp+1, -0x1.1413cc66a57b7p+1,
        -0x1.400000bbbd2e7p+2, -0x1.1fffffd110b42p+2, -0x1.12bec5f128382p+2, -0x1.4504f38012822p+3};
    // This is 8 times the input, with rounding left in: the first point 1 - 0.5i returns as 8 - 4i
    // with the last bits off, and an imaginary part that was 0 returns as about -4e-15. The
    // hexadecimal literals keep each bit, since the comparison is exact.
    const std::vector<double> roundTrip{
        0x1.0000000000000p+3, -0x1.0000000000002p+2, 0x1.0000000000000p+4, -0x1.1000000000000p-48,
        0x1.8000000000000p+4, 0x1.0000000000001p+2,  0x1.0000000000000p+5, -0x1.ffffffffffffap+1,
        0x1.4000000000000p+5, 0x1.0000000000000p-49, 0x1.8000000000000p+5, 0x1.0000000000004p+2,
        0x1.c000000000000p+5, -0x1.0000000000001p+2, 0x1.0000000000000p+6, -0x1.6000000000000p-49};
    fftForward(data.data(), 8);
    EXPECT_EQ(data, forward);
    fftInverse(data.data(), 8);
    EXPECT_EQ(data, roundTrip);
}

TEST(VLFft, AgreesWithDirectTransform)
{
    for (std::int32_t n : {1, 2, 4, 32, 512})
    {
        SCOPED_TRACE(n);
        const std::vector<double> input = randomBlock(2 * n, static_cast<unsigned>(n));
        for (int sign : {-1, 1})
        {
            std::vector<double> data = input;
            if (sign < 0)
                fftForward(data.data(), n);
            else
                fftInverse(data.data(), n);
            const std::vector<double> expected = referenceDft(input, n, sign);
            // The single-precision angle step limits the accuracy to about 1e-7 relative.
            const double tolerance = 1e-6 * std::sqrt(static_cast<double>(n)) + 1e-12;
            for (std::size_t i = 0; i < data.size(); ++i)
                ASSERT_NEAR(data[i], expected[i], tolerance) << i;
        }

        std::vector<double> data = input;
        // The round trip is held closer than one transform alone: for n = 512 the bound is about
        // 5e-7, against 2.3e-5 above. The angle errors of the two directions therefore have to
        // cancel, which ties their twiddles together.
        fftForward(data.data(), n);
        fftInverse(data.data(), n);
        for (std::size_t i = 0; i < data.size(); ++i)
            ASSERT_NEAR(data[i], n * input[i], 1e-9 * n) << i;
    }
}

TEST(VLFft, SizesThatAreNotPowersOfTwoLeaveTheDataAlone)
{
    // The smallest int32_t has a single bit set, just like a power of two, so it also needs the
    // sign check that rejects -4.
    for (std::int32_t n : {0, -4, 3, 6, 12, 1000, std::numeric_limits<std::int32_t>::min()})
    {
        SCOPED_TRACE(n);
        // These 24 doubles hold 12 points, enough for 3, 6 and 12 but not for 1000, so that size
        // must be turned down before the data is touched.
        const std::vector<double> input = randomBlock(24, 7);
        std::vector<double> data = input;
        fftForward(data.data(), n);
        fftInverse(data.data(), n);
        EXPECT_EQ(data, input);
    }
}

TEST(VLFft, PolarConversions)
{
    std::vector<double> data{-1.0, 0.0, 0.0, 2.0, 1.0, 1.0, 3.0, -4.0};
    // Each pair becomes magnitude and phase in place, and the phase is atan(im / re), which stays
    // within a quarter turn of 0. That is why -1 + 0i cannot be told from 1 + 0i, while 3 - 4i
    // gives 5 and atan(-4/3). Note that the count comes first here, unlike in the FFT calls.
    toPolar(4, data.data());
    EXPECT_EQ(data[0], 1.0); // the sign of a negative real part is lost
    EXPECT_EQ(data[1], 0.0);
    EXPECT_EQ(data[2], 2.0); // real part 0: phase 0
    EXPECT_EQ(data[3], 0.0);
    EXPECT_EQ(data[4], std::sqrt(2.0));
    EXPECT_EQ(data[5], std::atan(1.0));
    EXPECT_EQ(data[6], 5.0);
    EXPECT_EQ(data[7], std::atan(-4.0 / 3.0));

    // Only points with a positive real part come back: 1 + i and 3 - 4i return within rounding,
    // but -1 becomes 1 and 2i becomes 2.
    fromPolar(4, data.data());
    EXPECT_EQ(data[0], 1.0);
    EXPECT_EQ(data[1], 0.0);
    EXPECT_EQ(data[2], 2.0);
    EXPECT_EQ(data[3], 0.0);
    EXPECT_NEAR(data[4], 1.0, 1e-15);
    EXPECT_NEAR(data[5], 1.0, 1e-15);
    EXPECT_NEAR(data[6], 3.0, 1e-15);
    EXPECT_NEAR(data[7], -4.0, 1e-15);
}

TEST(VLFft, AnalysisWindowReadsTheRaisedCosine)
{
    const double* window = VLWaveforms::getInstance()->getTable(4);
    // n = 3: p grows by 10922.666..., so the entries 0, 10922 and 21845 are used.
    std::vector<double> data{2.0, 2.0, 2.0};
    applyAnalysisWindow(data.data(), 3);
    EXPECT_EQ(data[0], 2.0 * window[0]);
    EXPECT_EQ(data[1], 2.0 * window[10922]);
    EXPECT_EQ(data[2], 2.0 * window[21845]);

    // With n = 4 the step is a whole number, 32768 / 4 = 8192, so no fraction is dropped. The last
    // entry read is 24576, one step short of the full 32768.
    std::vector<double> quarter(4, 1.0);
    applyAnalysisWindow(quarter.data(), 4);
    EXPECT_EQ(quarter,
              (std::vector<double>{window[0], window[8192], window[16384], window[24576]}));
}

} // namespace
} // namespace velmora
