#include "dsp/VLPcmResampler.h"

#include "dsp/VLVectorClones.h"

#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{

// Linear interpolation at q in the m samples of in; samples outside them count as 0, and a
// position that is not finite gives 0.
double interpolateGuarded(const double* in, std::int32_t m, double q)
{
    if (!std::isfinite(q))
        return 0.0;
    const std::int64_t j = saturateToInt64(q);
    const double f = q - static_cast<double>(j);
    const double here = j >= 0 && j < m ? in[j] : 0.0;
    const double next = j >= -1 && j < m - 1 ? in[j + 1] : 0.0;
    return (1.0 - f) * here + f * next;
}

} // namespace

VLPcmResampler::VLPcmResampler(const VLPcmResampler& other)
    : VLObjectIdentity(other), m_blockPosition(other.m_blockPosition), m_lastSample(other.m_lastSample),
      m_streamPosition(other.m_streamPosition), m_lastStep(other.m_lastStep)
{
}

void VLPcmResampler::reset()
{
    m_blockPosition = 0.0;
    m_lastSample = 0.0;
    m_streamPosition = -1.0;
}

void VLPcmResampler::setActive(bool active)
{
    VLDspBase::setActive(active);
    m_blockPosition = 0.0;
}

void VLPcmResampler::setPosition(double position)
{
    if (!std::isnan(position))
        m_blockPosition = position;
}

double VLPcmResampler::usableStep(double step)
{
    if (std::isnan(step))
        return m_lastStep;
    m_lastStep = step;
    return step;
}

void VLPcmResampler::resample(double* out, const double* in, std::int32_t n, std::int32_t m,
                              double step, double& advance, std::int32_t& status)
{
    render(out, in, n, m, step, 1.0, 1.0, advance, status);
}

void VLPcmResampler::resampleWithGainRamp(double* out, const double* in, std::int32_t n,
                                          std::int32_t m, double step, double startGain,
                                          double endGain, double& advance, std::int32_t& status)
{
    render(out, in, n, m, step, startGain, endGain, advance, status);
}

void VLPcmResampler::render(double* out, const double* in, std::int32_t n, std::int32_t m,
                            double step, double startGain, double endGain, double& advance,
                            std::int32_t& status)
{
    status = 0;
    advance = 0.0;
    if (n <= 0)
        return;
    step = usableStep(step);
    const std::int32_t available = m > 0 ? m : 0;
    const double start = m_blockPosition;
    if (n * step + start >= available)
    {
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = 0.0;
        return;
    }
    const double gainStep = (endGain - startGain) / n;
    double gain = startGain;
    double q = start;
    for (std::int32_t i = 0; i < n; ++i)
    {
        out[i] = interpolateGuarded(in, available, q) * gain;
        q += step;
        gain += gainStep;
    }
    m_blockPosition = q;
    advance = q - start;
}

QV_VECTOR_CLONES void VLPcmResampler::resampleStream(double* out, const double* in, std::int32_t n,
                                                     std::int32_t m, double step,
                                                     std::int32_t& consumed, std::int32_t& produced)
{
    step = usableStep(step);
    double q = m_streamPosition;
    std::int32_t k = 0;
    if (m > 0)
    {
        // Between the last sample (position -1) and the first of this block.
        while (k < n && q < 0.0)
        {
            out[k++] = (1.0 + q) * in[0] - q * m_lastSample;
            // Nothing older than the last sample is kept: a negative step stops there rather
            // than extrapolating (which would run off to infinity).
            q = std::max(q + step, -1.0);
        }
        // q >= 0 here unless the outputs ran out (a negative step may take it back below),
        // and j + 1 stays below m.
        const double end = m - 1.0;
        if (step == 1.0 && q >= 0.0 && q < end && q == std::floor(q))
        {
            // Same rate on a whole position (the engine's case): the fraction stays exactly
            // 0, so each output is (1 - 0) x in[j] + 0 x in[j + 1], computed here without
            // the position arithmetic; q stays whole and exact.
            const std::int32_t j0 = static_cast<std::int32_t>(q);
            const std::int32_t count = std::min(n - k, (m - 1) - j0);
            for (std::int32_t i = 0; i < count; ++i)
                out[k + i] = in[j0 + i] + 0.0 * in[j0 + i + 1];
            k += count;
            q += count;
        }
        while (k < n && q >= 0.0 && q < end)
        {
            const std::int32_t j = static_cast<std::int32_t>(q);
            const double f = q - j;
            out[k++] = (1.0 - f) * in[j] + f * in[j + 1];
            q += step;
        }
    }
    produced = k;

    // A step above 1 can leave q past the whole block: never count more than was handed over
    // (q keeps the rest and skips into the next block), and keep the last sample when
    // nothing was used up.
    std::int32_t used = saturateToInt32(q + 1.0);
    const std::int32_t available = m > 0 ? m : 0;
    used = used < 0 ? 0 : (used > available ? available : used);
    if (used > 0)
        m_lastSample = in[used - 1];
    q -= used;
    // An infinite step leaves nothing to resume from: start again at the last sample. A
    // negative step that left the block's samples behind resumes at the last sample too.
    m_streamPosition = std::isfinite(q) && q >= -1.0 ? q : -1.0;
    consumed = used;
}

} // namespace velmora
