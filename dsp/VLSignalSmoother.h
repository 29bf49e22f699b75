#pragma once

#include "dsp/VLDspKind.h"
#include "dsp/VLDspResetOnActivate.h"

#include <cstdint>

namespace velmora
{

/** A one-pole low-pass for control smoothing: y = y + (x - y) * k per sample, the state y
    carried from block to block. Default k is 0.5.

    At the end of every block a state in the subnormal range is flushed to zero (a decay
    towards silence can otherwise stick at the smallest subnormal value for ever); values of
    normal magnitude are never touched.

    reset and setActive set y to 0 (setActive does not store the flag).

    Threads: one thread at a time; the process calls run on the audio thread without
    allocation or locks. */
class VLSignalSmoother : public VLDspKind<VLSignalSmoother, VLDspResetOnActivate>
{
public:
    static constexpr const char* kClassName = "VLSignalSmoother";

    VLSignalSmoother();
    /** New id, inactive; coefficient and state copied. */
    VLSignalSmoother(const VLSignalSmoother& other) = default;

    /** y = 0. */
    void reset() override;

    /** Smooths n samples from in to out (they may be the same array). n of 0 or less does
        nothing. Audio thread. */
    virtual void process(double* out, const double* in, std::int32_t n);
    /** Smooths n samples in place. Audio thread. */
    virtual void processInPlace(double* buffer, std::int32_t n);
    /** Stores k; NaN is ignored. */
    virtual void setCoefficient(double k);

    double getCoefficient() const { return m_coefficient; }
    double getState() const { return m_state; }

private:
    double m_state = 0.0;
    double m_coefficient = 0.5;
};

} // namespace velmora
