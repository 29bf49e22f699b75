/*
 * Scans interleaved complex pairs for the one with the most power, through a shared instance
 * created on first use.
 */
#include "dsp/VLSpectrumAnalyzer.h"

#include "foundation/VLSmartPtr.h"

namespace velmora
{

VLSpectrumAnalyzer* VLSpectrumAnalyzer::getInstance()
{
    // The holder is released at process exit, destroying the analyser.
    static const VLSmartPtr<VLSpectrumAnalyzer> holder(new VLSpectrumAnalyzer());
    return holder.get();
}

VLSpectrumAnalyzer::VLSpectrumAnalyzer() = default;

std::int32_t VLSpectrumAnalyzer::findPeakBin(const double* spectrum, std::int32_t count) const
{
    if (spectrum == nullptr)
        return -1;
    // An odd trailing value is dropped, so count 5 scans two bins; a count below 2 scans none and
    // returns -1.
    const std::int32_t bins = count / 2;
    double best = 0.0;
    std::int32_t bestIndex = -1;
    for (std::int32_t k = 0; k < bins; ++k)
    {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        // Squared magnitude ranks bins as magnitude would, without a square root.
        const double power = re * re + im * im;
        if (power > best)
        {
            best = power;
            bestIndex = k;
        }
    }
    return bestIndex;
}

} // namespace velmora
