/*
 * Reduces one block of samples to a single figure (level, peak or count of sign changes), each in
 * its own pass with nothing kept between calls.
 */
#include "dsp/VLPcmAnalyzer.h"

#include <cmath>

namespace velmora
{

VLPcmAnalyzer::VLPcmAnalyzer() = default;

double VLPcmAnalyzer::rms(const double* buffer, std::int32_t n)
{
    if (buffer == nullptr || n <= 0)
        return 0.0;
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
        sum += buffer[i] * buffer[i];
    return std::sqrt(sum / static_cast<double>(n));
}

double VLPcmAnalyzer::peakLevel(const double* buffer, std::int32_t n)
{
    double peak = 0.0;
    if (buffer == nullptr)
        return peak;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double magnitude = std::fabs(buffer[i]);
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

std::int32_t VLPcmAnalyzer::zeroCrossings(const double* buffer, std::int32_t n)
{
    if (buffer == nullptr || n < 2)
        return 0;
    std::int32_t crossings = 0;
    for (std::int32_t k = 1; k < n; ++k)
    {
        const double previous = buffer[k - 1];
        const double current = buffer[k];
        // A zero is counted when it is the earlier sample, so -1, 0, 1 gives one crossing rather
        // than two, while a block of three zeros gives two.
        if ((previous < 0.0 && current > 0.0) || (previous > 0.0 && current < 0.0) ||
            previous == 0.0)
            ++crossings;
    }
    return crossings;
}

} // namespace velmora
