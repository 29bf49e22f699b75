#pragma once

#include "dsp/VLDspKind.h"
#include "dsp/VLDspResetOnActivate.h"

#include <cstdint>

namespace velmora
{

/** Finds the strongest bin of a complex spectrum (interleaved real and imaginary pairs) for
    the pitch tracker. Stateless; reset and setActive do nothing.

    One process-wide instance, from getInstance. Its first call creates the instance under
    the thread-safe initialisation of a function-local static (so racing first calls are
    harmless) and allocates: make that first call from construction, preparation or
    activation code, never first on the audio thread. Later calls only return the pointer.
    The instance lives until process exit.

    findPeakBin: any thread, no allocation, no lock. */
class VLSpectrumAnalyzer : public VLDspKind<VLSpectrumAnalyzer, VLDspResetOnActivate>
{
public:
    static constexpr const char* kClassName = "VLSpectrumAnalyzer";

    /** The process-wide analyser; never null. See the class comment for where to call it
        first. */
    static VLSpectrumAnalyzer* getInstance();

    VLSpectrumAnalyzer();
    VLSpectrumAnalyzer(const VLSpectrumAnalyzer& other) = default;

    /** Index of the value with the largest re^2 + im^2 among the count / 2 complex values;
        the first of equal maxima; -1 when none is above 0 (all zero or NaN). */
    std::int32_t findPeakBin(const double* spectrum, std::int32_t count) const;
};

} // namespace velmora
