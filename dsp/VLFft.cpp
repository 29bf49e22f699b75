#include "dsp/VLFft.h"

#include "dsp/VLWaveforms.h"

#include <cmath>
#include <utility>

namespace velmora
{

namespace
{

// Larger transforms would overflow the 32-bit count of doubles callers work with.
constexpr std::int32_t kMaxPoints = 1 << 29;

bool isUsableSize(std::int32_t n)
{
    return n > 0 && n <= kMaxPoints && (n & (n - 1)) == 0;
}

// Radix-2 decimation in time on 1-based positions, with the twiddle factors advanced by a
// trigonometric recurrence. sign is -1 for the forward transform.
void transform(double* data, std::int32_t points, float sign)
{
    if (!isUsableSize(points))
        return;
    double* const d = data - 1; // d[p] is position p
    const std::int64_t n = points;
    const std::int64_t total = 2 * n;

    std::int64_t j = 1;
    for (std::int64_t i = 1; i < total; i += 2)
    {
        if (j > i)
        {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        std::int64_t m = n;
        while (m >= 2 && j > m)
        {
            j -= m;
            m /= 2;
        }
        j += m;
    }

    const float twoPi = 6.2831855f;
    std::int64_t mmax = 2;
    while (total > mmax)
    {
        const std::int64_t istep = 2 * mmax;
        // The angle step is formed in single precision, as the recurrence was tuned for.
        const double theta = static_cast<double>(sign * (twoPi / static_cast<float>(mmax)));
        const double wtemp = std::sin(0.5 * theta);
        const double wpr = (wtemp * -2.0) * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (std::int64_t m = 1; m < mmax; m += 2)
        {
            for (std::int64_t i = m; i <= total; i += istep)
            {
                const std::int64_t k = i + mmax;
                const double re = wr * d[k] - wi * d[k + 1];
                const double im = wr * d[k + 1] + wi * d[k];
                d[k] = d[i] - re;
                d[k + 1] = d[i + 1] - im;
                d[i] += re;
                d[i + 1] += im;
            }
            const double t = wr;
            wr += wr * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
        mmax = istep;
    }
}

} // namespace

void fftForward(double* data, std::int32_t n) noexcept
{
    transform(data, n, -1.0f);
}

void fftInverse(double* data, std::int32_t n) noexcept
{
    transform(data, n, 1.0f);
}

void toPolar(std::int32_t n, double* data) noexcept
{
    for (std::int64_t k = 0; k < n; ++k)
    {
        const double re = data[2 * k];
        const double im = data[2 * k + 1];
        data[2 * k] = std::sqrt(re * re + im * im);
        data[2 * k + 1] = re == 0.0 ? 0.0 : std::atan(im / re);
    }
}

void fromPolar(std::int32_t n, double* data) noexcept
{
    for (std::int64_t k = 0; k < n; ++k)
    {
        const double magnitude = data[2 * k];
        const double phase = data[2 * k + 1];
        data[2 * k] = magnitude * std::cos(phase);
        data[2 * k + 1] = magnitude * std::sin(phase);
    }
}

namespace
{
constexpr std::int32_t kWindowTable = 4;
} // namespace

void prepareAnalysisWindow() noexcept
{
    VLWaveforms::getInstance()->getTable(kWindowTable);
}

void applyAnalysisWindow(double* buf, std::int32_t n) noexcept
{
    if (n <= 0)
        return;
    const double* window = VLWaveforms::getInstance()->getTable(kWindowTable);
    const double step = 32768.0 / n;
    double p = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Accumulated rounding cannot push a truncated index past the end for any 32-bit n,
        // but the bound keeps the read safe regardless.
        std::int32_t index = static_cast<std::int32_t>(p);
        if (index > VLWaveforms::kTableLength - 1)
            index = VLWaveforms::kTableLength - 1;
        buf[i] *= window[index];
        p += step;
    }
}

} // namespace velmora
