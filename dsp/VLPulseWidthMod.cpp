/*
 * Turns a running phase into table positions, one rendering variant per mode, and smooths the
 * values read. setTable only records the table and a requested mode; process adopts that mode at
 * the start of a block and picks the matching render, which resumes phase and smoothed output from
 * the members and stores them back at the end. Call prepare before process: the sample period
 * starts at 0, which leaves the phase standing still.
 */
#include "dsp/VLPulseWidthMod.h"

#include "foundation/VLSaturate.h"

#include <cmath>

namespace velmora
{

namespace
{

// 0.1 Hz and 0.001 in single precision.
constexpr double kFallbackFrequency = 0.10000000149011612;
constexpr double kMinimumWidth = 0.0010000000474974513;

double clampWidth(double w)
{
    // NaN compares false with everything, so it needs its own test. The lower bound keeps the
    // divisions by the width in render away from zero.
    if (std::isnan(w) || w < kMinimumWidth)
        return kMinimumWidth;
    return w > 1.0 ? 1.0 : w;
}

} // namespace

VLPulseWidthMod::VLPulseWidthMod(const VLPulseWidthMod& other)
    : VLObjectIdentity(other), m_secondsPerSample(other.m_secondsPerSample), m_table(other.m_table),
      m_tableLength(other.m_tableLength), m_phase(other.m_phase), m_activeMode(other.m_activeMode),
      m_requestedMode(other.m_requestedMode), m_smoothed(other.m_smoothed)
{
}

void VLPulseWidthMod::reset()
{
    m_phase = 0.0;
}

void VLPulseWidthMod::prepare(bool active, double sampleRate)
{
    setActive(active);
    m_phase = 0.0;
    m_secondsPerSample = 1.0 / sampleRate;
    reset();
}

void VLPulseWidthMod::setTable(const double* table, std::int32_t length, std::int32_t mode)
{
    m_table = table;
    m_tableLength = length;
    if (mode >= kWindowedPulse && mode <= kPhaseDistorted)
        m_requestedMode = mode;
}

void VLPulseWidthMod::process(double* out, const double* frequency, std::int32_t n, double g0,
                              double g1, double width, double shape)
{
    if (m_requestedMode != m_activeMode)
        m_activeMode = m_requestedMode;
    if (n <= 0)
        return;
    switch (m_activeMode)
    {
    case kWindowedPulse:
        render<kWindowedPulse>(out, frequency, n, g0, g1, width, shape);
        break;
    case kPhaseDistorted:
        render<kPhaseDistorted>(out, frequency, n, g0, g1, width, shape);
        break;
    default:
        render<kPulse>(out, frequency, n, g0, g1, width, shape);
        break;
    }
}

template <std::int32_t mode>
void VLPulseWidthMod::render(double* out, const double* frequency, std::int32_t n, double g0,
                             double g1, double width, double shape)
{
    const double w = clampWidth(width);
    const double s = clampWidth(shape);
    const double* const table = m_tableLength > 0 ? m_table : nullptr;
    const std::int32_t length = table != nullptr ? m_tableLength : 0;
    // Two straight lines that meet at exponent 1.0 for s = 0.5; s = 0.25 gives 0.5625 and s = 0.75
    // gives 4.5.
    const double exponent = s < 0.5 ? s * 1.75 + 0.125 : (s - 0.5) * 14.0 + 1.0;

    const double step = (g1 - g0) / n;
    double g = g0;
    double phase = m_phase;
    double smoothed = m_smoothed;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Every index is range-checked: a hostile rate can give a phase outside [0, 1).
        std::int64_t k = -1;
        // With s = 0.25, w = 0.5 and 32768 entries, phase 0.5 reads entry 16384. When s + w
        // exceeds 1, the phase wraps before the table's end is reached.
        if (mode == kWindowedPulse)
            k = saturateToInt32((phase - s) * length / w);
        else if (mode == kPulse)
            k = saturateToInt32(length * phase / w);
        else
        {
            const double r = phase / w;
            if (r < 1.0)
                k = saturateToInt32(std::pow(r, exponent) * (length - 1));
        }
        // A length of 0 fails this test for any k, so a missing table is never dereferenced.
        const double v = k >= 0 && k < length ? table[k] : 0.0;
        smoothed = smoothed + (v - smoothed) * 0.5;
        out[i] = smoothed;

        double f = std::fabs(frequency != nullptr ? g * frequency[i] : g);
        if (f == 0.0 || std::isnan(f) || (mode == kPhaseDistorted && f > 22050.0))
            f = kFallbackFrequency;
        const double x = phase + f * m_secondsPerSample;
        // Keeps only the fraction: 1.2 becomes 0.2. An infinite x gives NaN here, which the next
        // test turns into 0.
        phase = x - std::trunc(x);
        if (!std::isfinite(phase))
            phase = 0.0;
        g += step;
    }
    m_phase = phase;
    m_smoothed = smoothed;
}

} // namespace velmora
