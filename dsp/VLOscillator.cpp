#include "dsp/VLOscillator.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLVectorClones.h"
#include "dsp/VLWaveforms.h"
#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora
{

namespace
{

// 0.1 Hz in single precision: what a frequency of 0 or NaN plays as.
constexpr double kFallbackFrequency = 0.10000000149011612;
constexpr double kMaxPhaseOffset = 0.9900000095367432;

} // namespace

VLOscillator::VLOscillator(std::int32_t waveform) : m_waveform(waveform) {}

VLOscillator::VLOscillator(const VLOscillator& other)
    : VLObjectIdentity(other), m_table(other.m_table), m_waveform(other.m_waveform),
      m_phase(other.m_phase), m_phaseOffset(other.m_phaseOffset),
      m_tableLength(other.m_tableLength), m_sampleRate(other.m_sampleRate),
      m_incrementPerHz(other.m_incrementPerHz)
{
}

void VLOscillator::reset()
{
    m_phase = m_tableLength * m_phaseOffset;
}

void VLOscillator::prepare(bool active, double sampleRate)
{
    setActive(active);
    if (!active)
        return;
    m_sampleRate = sampleRate;
    m_tableLength = VLWaveforms::kTableLength;
    m_table = m_waveform >= 1 && m_waveform <= VLWaveforms::kTableCount
                  ? VLWaveforms::getInstance()->getTable(m_waveform - 1)
                  : nullptr;
    m_incrementPerHz = VLWaveforms::kTableLength / sampleRate;
}

void VLOscillator::setPhaseOffset(double x)
{
    m_phaseOffset = wrapIntoRange(x, 0.0, kMaxPhaseOffset);
    reset();
}

namespace
{

// The phase step of one frame for the frequency g x input (or g without an input).
inline double phaseIncrement(double f, double incrementPerHz)
{
    if (f == 0.0 || std::isnan(f))
        f = kFallbackFrequency;
    return f * incrementPerHz;
}

// Brings a phase that left [0, length) after a step back into the table: negative phases
// are mirrored, long ones wrapped by whole periods; whatever still cannot index the table
// (infinite or NaN steps from a hostile rate or input) restarts at 0.
double settlePhase(double phase, double length, std::int32_t tableLength)
{
    // Less than one period past the end (every wrap of a step shorter than the table):
    // phase - length is exact (the two are within a factor of two), and so is the
    // whole-period wrap below, which gives the same value without a division.
    if (phase >= length && phase < 2.0 * length && length == tableLength)
        return phase - length;
    if (phase < 0.0)
        phase = -phase;
    if (phase >= length)
    {
        const std::int64_t whole = saturateToInt64(phase);
        phase = static_cast<double>(whole % tableLength) + (phase - std::trunc(phase));
        if (phase >= length)
            phase = 0.0;
    }
    if (!(phase >= 0.0 && phase < length))
        phase = 0.0;
    return phase;
}

// Whether all n samples have the bits of the first. Stricter than == (a -0 among +0s fails,
// which only sends the block down the general path), and equal bits give equal steps there
// too, NaNs included. An OR of differences runs on whole vectors, where a chain of compares
// cost a third of a steady oscillator's block.
QV_VECTOR_CLONES bool isConstant(const double* samples, std::int32_t n)
{
    std::uint64_t first;
    std::memcpy(&first, samples, sizeof first);
    std::uint64_t differ = 0;
    for (std::int32_t i = 1; i < n; ++i)
    {
        std::uint64_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        differ |= bits ^ first;
    }
    return differ == 0;
}

bool overlaps(const double* a, const double* b, std::int32_t n)
{
    return b != nullptr && a < b + n && b < a + n;
}

} // namespace

void VLOscillator::process(double* out, const double* frequency, std::int32_t n, double g0,
                           double g1, bool frequencyIsSteady)
{
    VLSteadyTone tone;
    if (processOrStartTone(out, frequency, n, g0, g1, frequencyIsSteady, tone))
    {
        tone.walk(n);
        finishSteadyTone(tone);
    }
}

inline bool VLOscillator::steadyIncrement(const double* frequency, std::int32_t n, double g0,
                                          double g1, bool frequencyIsSteady,
                                          double& increment) const
{
    if ((g1 - g0) / n != 0.0 ||
        !(frequency == nullptr || frequencyIsSteady || isConstant(frequency, n)))
        return false;
    // A steady gain on a steady frequency (the usual case): every frame computes the same
    // step, so it is computed once. Equal inputs give equal products, signed zeros aside,
    // and both zeros play the fallback.
    increment = phaseIncrement(frequency != nullptr ? g0 * frequency[0] : g0, m_incrementPerHz);
    return true;
}

bool VLOscillator::processOrStartTone(double* out, const double* frequency, std::int32_t n,
                                      double g0, double g1, bool frequencyIsSteady,
                                      VLSteadyTone& tone)
{
    if (n <= 0)
        return false;
    if (m_table == nullptr || m_tableLength <= 0)
    {
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = 0.0;
        return false;
    }

    const double length = m_tableLength;
    double phase = m_phase;
    if (!(phase >= 0.0 && phase < length))
        phase = 0.0;
    // Each frame's frequency is read after the frame before was written when the blocks
    // overlap: no step is known ahead then.
    const bool apart = !overlaps(out, frequency, n);
    double increment = 0.0;
    const bool steady =
        apart && steadyIncrement(frequency, n, g0, g1, frequencyIsSteady, increment);
    if (steady && increment >= 0.0 && increment < length)
    {
        tone = VLSteadyTone{m_table, out, phase, increment, length,
                            static_cast<std::int32_t>(phase)};
        return true;
    }
    m_phase = renderFrames(out, frequency, n, g0, g1, phase, apart, steady, increment);
    return false;
}

double VLOscillator::renderFrames(double* out, const double* frequency, std::int32_t n, double g0,
                                  double g1, double phase, bool apart, bool steady,
                                  double increment) const
{
    const double length = m_tableLength;
    // Locals: the stores into out would otherwise make the compiler read these members again
    // in every iteration.
    const double* const table = m_table;
    const std::int32_t tableLength = m_tableLength;
    const double incrementPerHz = m_incrementPerHz;
    const double step = (g1 - g0) / n;
    double g = g0;
    if (!apart)
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            out[i] = table[static_cast<std::int32_t>(phase)];
            phase += phaseIncrement(g * frequency[i], incrementPerHz);
            if (!(phase >= 0.0 && phase < length))
                phase = settlePhase(phase, length, tableLength);
            g += step;
        }
        return phase;
    }
    if (steady)
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            out[i] = table[static_cast<std::int32_t>(phase)];
            phase += increment;
            if (!(phase >= 0.0 && phase < length))
                phase = settlePhase(phase, length, tableLength);
        }
        return phase;
    }
    // The steps of a stretch first (a loop without a recursion when the gain stands still),
    // then the phase, whose recursion is left with a single add and a rarely taken branch.
    constexpr std::int32_t kStretch = 64;
    double increments[kStretch];
    for (std::int32_t start = 0; start < n; start += kStretch)
    {
        const std::int32_t count = std::min(kStretch, n - start);
        if (frequency == nullptr)
        {
            for (std::int32_t k = 0; k < count; ++k)
            {
                increments[k] = phaseIncrement(g, incrementPerHz);
                g += step;
            }
        }
        else if (step == 0.0)
        {
            // g + 0 is g, but for -0 turning +0, and a zero frequency plays the fallback.
            const double* input = frequency + start;
            for (std::int32_t k = 0; k < count; ++k)
                increments[k] = phaseIncrement(g * input[k], incrementPerHz);
        }
        else
        {
            const double* input = frequency + start;
            for (std::int32_t k = 0; k < count; ++k)
            {
                increments[k] = phaseIncrement(g * input[k], incrementPerHz);
                g += step;
            }
        }
        double* block = out + start;
        for (std::int32_t k = 0; k < count; ++k)
        {
            block[k] = table[static_cast<std::int32_t>(phase)];
            phase += increments[k];
            if (!(phase >= 0.0 && phase < length))
                phase = settlePhase(phase, length, tableLength);
        }
    }
    return phase;
}

} // namespace velmora
