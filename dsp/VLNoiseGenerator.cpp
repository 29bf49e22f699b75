/*
 * Produces random sample blocks in two ways: independent draws written or added directly, and a
 * wandering value that carries over from call to call. The stepped signal and the per-sample walk
 * share the current and target values, so one picks up where the other stopped, while the white
 * fills leave both alone. A stepped block may end in the middle of a hold; the counter and glide
 * step kept in the object let the next block resume it.
 */
#include "dsp/VLNoiseGenerator.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
constexpr VLFRange kUnitRange(-1.0, 1.0);
constexpr double kDeviationLimit = 32768.0;

bool outsideUnitRange(double v)
{
    // Written so that NaN counts as outside.
    return !(v >= -1.0 && v < 1.0);
}

double reflect(double v)
{
    return outsideUnitRange(v) ? -wrapIntoRange(v, -1.0, 1.0) : v;
}

// The range between a and -a: minimum the smaller, width their distance.
VLFRange symmetricRange(double a)
{
    // The sign of a does not matter: 0.3 and -0.3 both give the range from -0.3 to 0.3.
    const double b = -a;
    return a <= b ? VLFRange(a, b) : VLFRange(b, a);
}
} // namespace

VLNoiseGenerator::VLNoiseGenerator() : m_random(VLRandom::getInstance()) {}

VLNoiseGenerator::VLNoiseGenerator(const VLNoiseGenerator& other)
    : VLObjectIdentity(other), m_type(other.m_type), m_glide(other.m_glide), m_current(other.m_current),
      m_target(other.m_target), m_holdCounter(other.m_holdCounter), m_glideStep(other.m_glideStep),
      m_sampleRate(other.m_sampleRate), m_samplesPerMillisecond(other.m_samplesPerMillisecond),
      m_random(other.m_random)
{
}

VLNoiseGenerator::~VLNoiseGenerator() = default;

void VLNoiseGenerator::reset()
{
    m_current = 0.0;
    m_target = 0.0;
}

void VLNoiseGenerator::prepare(bool, double sampleRate)
{
    if (!std::isnan(sampleRate))
        m_sampleRate = sampleRate;
    m_current = 0.0;
    m_target = 0.0;
    m_samplesPerMillisecond = m_sampleRate / 1000.0;
}

void VLNoiseGenerator::setNoiseType(std::int32_t type)
{
    m_type = type;
}

void VLNoiseGenerator::setInterpolate(bool glide)
{
    m_glide = glide;
}

void VLNoiseGenerator::fillWhite(double* buffer, std::int32_t n)
{
    if (buffer == nullptr)
        return;
    VLRandom& random = *m_random;
    for (std::int32_t i = 0; i < n; ++i)
        buffer[i] = random.nextDouble(kUnitRange);
}

void VLNoiseGenerator::addWhite(double* buffer, double amplitude, std::int32_t n)
{
    // The finite check must come before the clamp, which would let NaN through and turn infinity
    // into the largest amplitude.
    if (buffer == nullptr || !std::isfinite(amplitude))
        return;
    VLRandom& random = *m_random;
    amplitude = std::min(std::max(amplitude, -kLargestWhiteAmplitude), kLargestWhiteAmplitude);
    const VLFRange range(-amplitude, amplitude);
    for (std::int32_t i = 0; i < n; ++i)
        buffer[i] += random.nextDouble(range);
}

void VLNoiseGenerator::processRandomWalk(double* out, const double* deviation, double scale,
                                         std::int32_t n)
{
    if (out == nullptr || deviation == nullptr)
        return;
    VLRandom& random = *m_random;
    double current = m_current;
    for (std::int32_t i = 0; i < n; ++i)
    {
        double d = deviation[i];
        if (std::isnan(d) || d < -kDeviationLimit)
            d = -kDeviationLimit;
        else if (d > kDeviationLimit)
            d = kDeviationLimit;
        const double step = random.nextDouble(symmetricRange(d * scale));
        current = reflect(current + step);
        out[i] = current;
    }
    m_current = current;
    // Without this, a stepped signal without glide would jump back to its old target when a hold
    // is still running.
    m_target = current;
}

double VLNoiseGenerator::drawStep(double deviation)
{
    return m_random->nextDouble(symmetricRange(deviation));
}

void VLNoiseGenerator::process(double* out, const double* hold, const double* deviation,
                               double deviationScale, std::int32_t n, double holdScale)
{
    if (out == nullptr || hold == nullptr || deviation == nullptr)
        return;
    VLRandom& random = *m_random;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // A new generator starts with a count of 1, so its first sample is still 0 and the first
        // draw comes with the second. The controls are read again at each draw, so out must not
        // overlap hold[0] or deviation[0].
        if (m_holdCounter <= 0)
        {
            if (m_type == 1)
                m_target = random.nextDouble(kUnitRange);
            else
                m_target = reflect(m_current + drawStep(deviation[0] * deviationScale));
            // At 48 samples per millisecond, a hold of 10 and a scale of 1 give 480 samples;
            // gliding from 0.2 to 0.68 then moves 0.001 per sample.
            std::int32_t samples = saturateToInt32(m_samplesPerMillisecond * hold[0] * holdScale);
            // A hold below one sample would make the glide run away from its target.
            if (samples <= 0)
                samples = 1;
            m_holdCounter = samples;
            m_glideStep = (m_target - m_current) / static_cast<double>(samples);
        }
        if (m_glide)
        {
            m_current += m_glideStep;
            // This wraps without the sign change of reflect: 1.05 would become -0.95, not 0.95.
            if (outsideUnitRange(m_current))
                m_current = wrapIntoRange(m_current, -1.0, 1.0);
            out[i] = m_current;
        }
        else
        {
            m_current = m_target;
            out[i] = m_target;
        }
        --m_holdCounter;
    }
}

} // namespace velmora
