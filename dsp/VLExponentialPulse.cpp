/*
 * Renders an attack-decay pulse from a sample counter, m_t, that runs across blocks: up to
 * m_attack the attack curve applies, then the decay curve, and from m_total on the end level. The
 * level also goes out as an atomic integer, which retrigger reads back as the start of the next
 * attack. That lets a pulse restart in mid-flight from the level last published.
 */
#include "dsp/VLExponentialPulse.h"

#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{

namespace
{
constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
// Stand-in for a zero decay exponent: 0.0001 in single precision.
constexpr double kSmallestDecayExponent = static_cast<double>(0.0001f);

/** v held within the span between a and b; NaN (a curve of 0 × infinity) gives the lower end. */
double clampToSpan(double v, double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // Negated because comparisons with NaN are false: a plain v < lo would let NaN through to the
    // output.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

std::int32_t saturatingAdd(std::int32_t a, std::int32_t b)
{
    // Summed in 64 bits, since 2147483647 + 1 would overflow a signed 32-bit integer; here it
    // clamps back to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(sum, INT32_MIN), kMaxCount));
}
} // namespace

VLExponentialPulse::VLExponentialPulse(double attackExponent, double decayExponent,
                                       double peakLevel, double endLevel,
                                       std::int32_t attackSamples, std::int32_t decaySamples,
                                       double startLevel)
    : m_startLevel(startLevel), m_lastValue(endLevel), m_attack(std::max(attackSamples, 0)),
      m_decay(std::max(decaySamples, 0)), m_peakLevel(peakLevel), m_endLevel(endLevel),
      m_attackExponent(attackExponent), m_decayExponent(decayExponent)
{
    // The total is taken before a zero decay is replaced, so a pulse without decay ends
    // right after its attack.
    m_total = saturatingAdd(m_attack, m_decay);
    if (m_decay == 0)
        m_decay = 1;
    // process divides by this exponent, so it must not be zero.
    if (m_decayExponent == 0.0)
        m_decayExponent = kSmallestDecayExponent;
    publish(endLevel);
    m_t = m_total;
}

VLExponentialPulse::VLExponentialPulse(const VLExponentialPulse& other)
    : VLObjectIdentity(other), m_t(other.m_t), m_startLevel(other.m_startLevel),
      m_lastValue(other.m_lastValue), m_publishedLevel(other.getPublishedLevel()),
      m_attack(other.m_attack), m_decay(other.m_decay), m_total(other.m_total),
      m_peakLevel(other.m_peakLevel), m_endLevel(other.m_endLevel),
      m_attackExponent(other.m_attackExponent), m_decayExponent(other.m_decayExponent)
{
}

VLExponentialPulse::~VLExponentialPulse() = default;

void VLExponentialPulse::publish(double level)
{
    // Levels beyond 1 in magnitude saturate here, so a retrigger at level 2.0 starts again from
    // 1.0.
    m_publishedLevel.store(saturateToInt32(level * kPublishScale), std::memory_order_release);
}

void VLExponentialPulse::reset()
{
    // With a zero decay stored as 1 this lands one past m_total, which still counts as finished
    // because the test is m_t >= m_total.
    m_t = saturatingAdd(m_decay, m_attack);
    m_startLevel = m_endLevel;
    m_lastValue = m_endLevel;
    publish(m_endLevel);
}

void VLExponentialPulse::retrigger()
{
    m_t = 0;
    // Undoes the scaling of publish: a level of 0.5 is stored as 1073741823 and comes back as very
    // nearly 0.5.
    m_startLevel = static_cast<double>(getPublishedLevel()) / kPublishScale;
}

void VLExponentialPulse::process(double* out, std::int32_t n)
{
    if (out == nullptr || n <= 0)
        return;
    if (m_t >= m_total)
    {
        std::fill(out, out + n, m_endLevel);
        m_t = saturatingAdd(m_t, n);
        m_lastValue = m_endLevel;
        return;
    }

    const double attack = static_cast<double>(m_attack);
    const double decay = static_cast<double>(m_decay);
    // An exponent of 0.5 gives a power of 2: a quarter of the way through a decay from 1 to 0 the
    // level is 1 - 0.0625 = 0.9375.
    const double inverseDecayExponent = 1.0 / m_decayExponent;
    std::int32_t t = m_t;
    double value = m_lastValue;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // Counting before rendering makes the first sample t = 1, so a linear attack of 4 samples
        // from 0 to 1 gives 0.25, 0.5, 0.75, 1. It also means a zero attack never reaches the
        // division by attack.
        if (t < kMaxCount)
            ++t;
        // Negative exponents run the curves far beyond their ends (towards 1e33 for an
        // exponent of -10), so each sample is held within its segment's span.
        if (t <= m_attack)
            value = clampToSpan(std::pow(static_cast<double>(t) / attack, m_attackExponent) *
                                        (m_peakLevel - m_startLevel) +
                                    m_startLevel,
                                m_startLevel, m_peakLevel);
        else if (t < m_total)
            value = clampToSpan(
                (1.0 - std::pow((static_cast<double>(t) - attack) / decay, inverseDecayExponent)) *
                        (m_peakLevel - m_endLevel) +
                    m_endLevel,
                m_peakLevel, m_endLevel);
        else
            value = m_endLevel;
        out[i] = value;
    }
    m_t = t;
    m_lastValue = value;
    publish(value);
}

} // namespace velmora
