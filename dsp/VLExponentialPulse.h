#pragma once

#include "dsp/VLDspKind.h"
#include "dsp/VLDspResetOnActivate.h"

#include <atomic>
#include <cstdint>

namespace velmora
{

/** One attack-decay pulse with power-law curves, whose level is published for other
    threads.

    After retrigger, sample t (t = 1, 2, ...) of the pulse is
    - (t / A)^p1 * (peak - start) + start while t <= A (the attack reaches the peak exactly at
      sample A),
    - (1 - ((t - A) / D)^(1 / p2)) * (peak - end) + end while t < A + D,
    - the end level afterwards.
    p1 > 1 gives a slow start of the attack, p2 > 1 a slow start of the decay. Every sample
    is held within the span of its segment (start to peak, peak to end), so negative exponents,
    whose curves run off far beyond the segment's ends, hold the segment's end. A zero decay
    length is stored as 1 sample and a zero decay exponent as 0.0001 (single precision); a
    zero attack length starts the pulse directly in its decay. Negative lengths count as 0.

    The published level is the last sample of the latest block times 2147483647, truncated
    and saturated to the 32-bit range (NaN publishes 0); a retrigger restarts the pulse from
    the published level, so retriggering during a pulse continues from where it was. The
    sample counter saturates instead of wrapping, so a finished pulse stays finished however
    long it runs.

    Threads: process, retrigger and reset run on the audio thread; getPublishedLevel may be
    called from any thread at any time (one atomic load). Nothing here allocates. */
class VLExponentialPulse : public VLDspKind<VLExponentialPulse, VLDspResetOnActivate>
{
public:
    static constexpr const char* kClassName = "VLExponentialPulse";

    /** Scale between a level and its published integer. */
    static constexpr double kPublishScale = 2147483647.0;

    /** A finished pulse that holds its end level until retriggered. */
    VLExponentialPulse(double attackExponent, double decayExponent, double peakLevel,
                       double endLevel, std::int32_t attackSamples, std::int32_t decaySamples,
                       double startLevel);
    /** New id, inactive; settings and state copied. */
    VLExponentialPulse(const VLExponentialPulse& other);
    ~VLExponentialPulse() override;

    /** Finishes the pulse: start level and last value become the end level, which is also
        published. */
    void reset() override;

    /** Restarts the pulse from the published level. Audio thread. */
    virtual void retrigger();
    /** Renders n samples of the pulse. Audio thread. */
    virtual void process(double* out, std::int32_t n);

    /** The published level (level * 2147483647). Any thread, lock-free. */
    std::int32_t getPublishedLevel() const
    {
        return m_publishedLevel.load(std::memory_order_acquire);
    }

    /** Samples since the pulse started (saturated). */
    std::int32_t getSampleCount() const { return m_t; }
    double getLastValue() const { return m_lastValue; }
    double getStartLevel() const { return m_startLevel; }
    std::int32_t getAttackSamples() const { return m_attack; }
    std::int32_t getDecaySamples() const { return m_decay; }
    double getDecayExponent() const { return m_decayExponent; }
    bool isFinished() const { return m_t >= m_total; }

private:
    void publish(double level);

    std::int32_t m_t = 0;
    double m_startLevel;
    double m_lastValue;
    std::atomic<std::int32_t> m_publishedLevel{0};
    std::int32_t m_attack;
    std::int32_t m_decay;
    std::int32_t m_total;
    double m_peakLevel;
    double m_endLevel;
    double m_attackExponent;
    double m_decayExponent;
};

} // namespace velmora
