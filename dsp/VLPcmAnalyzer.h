#pragma once

#include "dsp/VLDspKind.h"
#include "dsp/VLDspResetOnActivate.h"

#include <cstdint>

namespace velmora
{

/** Measures a block of samples: root mean square, peak and zero crossings. Stateless: the
    measurements are static; reset and setActive do nothing.

    Any thread; no allocation, no lock. */
class VLPcmAnalyzer : public VLDspKind<VLPcmAnalyzer, VLDspResetOnActivate>
{
public:
    static constexpr const char* kClassName = "VLPcmAnalyzer";

    VLPcmAnalyzer();
    VLPcmAnalyzer(const VLPcmAnalyzer& other) = default;

    /** sqrt(sum of squares / n); 0 for n of 0 or less. */
    static double rms(const double* buffer, std::int32_t n);
    /** The largest |sample|; 0.0 for n of 0 or less. NaN samples are passed over. */
    static double peakLevel(const double* buffer, std::int32_t n);
    /** Number of neighbouring pairs (buffer[k - 1], buffer[k]), k = 1 .. n - 1, that go from
        negative to positive or from positive to negative, or whose earlier sample is exactly
        0; 0 when n < 2. */
    static std::int32_t zeroCrossings(const double* buffer, std::int32_t n);
};

} // namespace velmora
