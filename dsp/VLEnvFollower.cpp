/*
 * Tracks the peak level of a signal sample by sample and carries it from one block to the next in
 * m_level. The release step depends on the stored rate, so prepare comes first, setRelease second
 * and process last.
 */
#include "dsp/VLEnvFollower.h"

#include <cmath>

namespace velmora
{

VLEnvFollower::VLEnvFollower() = default;

VLEnvFollower::VLEnvFollower(const VLEnvFollower& other)
    : VLObjectIdentity(other), m_level(other.m_level), m_releasePerSample(other.m_releasePerSample),
      m_sampleRate(other.m_sampleRate)
{
}

VLEnvFollower::~VLEnvFollower() = default;

void VLEnvFollower::reset()
{
    m_level = 0.0;
}

void VLEnvFollower::prepare(bool active, double sampleRate)
{
    // A zero, negative or undefined rate would turn the release into an infinity or NaN.
    if (sampleRate > 0.0)
        m_sampleRate = sampleRate;
    setActive(active);
    m_level = 0.0;
    if (m_sampleRate > 0.0)
        m_releasePerSample = m_releasePerSample / m_sampleRate;
}

void VLEnvFollower::setRelease(double release)
{
    // Until prepare has stored a positive rate it is still 0, so the division below has no usable
    // divisor and the old step stays.
    if (std::isnan(release) || !(m_sampleRate > 0.0))
        return;
    m_releasePerSample = release / m_sampleRate;
}

void VLEnvFollower::process(double* out, const double* in, std::int32_t n)
{
    if (out == nullptr || in == nullptr || n <= 0)
        return;
    double level = m_level;
    const double release = m_releasePerSample;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double magnitude = std::fabs(in[i]);
        // With level 0.3, release 0.2 and silence, the output runs 0.1, -0.1, then 0, because 0 is
        // at or above -0.1.
        if (magnitude >= level)
            level = magnitude < kMaxLevel ? magnitude : kMaxLevel;
        else
            level = level - release;
        out[i] = level;
    }
    m_level = level;
}

} // namespace velmora
