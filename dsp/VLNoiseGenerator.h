#pragma once

#include "dsp/VLDspKind.h"
#include "foundation/VLRandom.h"
#include "foundation/VLSmartPtr.h"

#include <cstdint>

namespace velmora
{

/** Random signals drawn from the process-wide VLRandom: plain white noise, additive white
    noise, a per-sample random walk that reflects at +-1, and a stepped random signal that
    holds (or glides to) a new value for a given number of milliseconds.

    Reflection: a value v outside [-1, 1) becomes -wrapIntoRange(v, -1, 1), which mirrors v
    at the bound for small excursions (1.05 becomes 0.95, exactly 1.0 becomes -1.0); values
    that are not numbers end inside the range too, so every output of the walk and of the
    stepped signal is a finite value in [-1, 1] whatever the inputs.

    Stepped signal (process): when the hold counter has run out, a new target is drawn (type 1:
    white over [-1, 1]; other types: a random step of at most +-deviation[0] * a from the
    current value, reflected) and held for trunc(samples per ms * hold[0] * b) samples (at
    least 1; a hold that is 0, negative or not a number counts as 1). With glide the output
    moves linearly to the target over the hold. The glide step starts at 0, so a gliding
    generator starts from its current value instead of jumping.

    Threads: used on the audio thread by its owner; it draws from the shared, unlocked
    generator, so all noise generators of the process must draw on the same thread. Nothing
    here allocates. */
class VLNoiseGenerator : public VLDspKind<VLNoiseGenerator>
{
public:
    static constexpr const char* kClassName = "VLNoiseGenerator";

    /** Type 1 white steps, no glide, state 0, hold counter 1, rate 44100, one sample per ms
        until prepared. Takes a share of the VLRandom singleton. */
    VLNoiseGenerator();
    /** New id, inactive; settings and state copied, sharing the same generator. */
    VLNoiseGenerator(const VLNoiseGenerator& other);
    ~VLNoiseGenerator() override;

    /** The largest amplitude addWhite draws over: the draw scales twice the amplitude by a
        31-bit integer first, which must stay finite. */
    static constexpr double kLargestWhiteAmplitude = 1e298;

    /** Current and target value to 0. */
    void reset() override;

    /** Stores the rate (a rate that is not a number is ignored), current = target = 0,
        samples per millisecond = rate / 1000. The flag is ignored. */
    virtual void prepare(bool active, double sampleRate);
    /** 1 white steps; any other value random-walk steps. */
    virtual void setNoiseType(std::int32_t type);
    /** Glide to each new value instead of jumping. */
    virtual void setInterpolate(bool glide);
    /** The stepped signal: n samples into out. Only hold[0] and deviation[0] are read, each
        time a step is drawn. Audio thread. */
    virtual void process(double* out, const double* hold, const double* deviation,
                         double deviationScale, std::int32_t n, double holdScale);
    /** buffer[i] = a draw over [-1, 1]. Audio thread. */
    virtual void fillWhite(double* buffer, std::int32_t n);
    /** buffer[i] += a draw over [-amplitude, amplitude] (a negative amplitude adds
        -amplitude). An amplitude that is not a finite number adds nothing; one beyond
        kLargestWhiteAmplitude in magnitude is taken as that, so a draw never overflows.
        Audio thread. */
    virtual void addWhite(double* buffer, double amplitude, std::int32_t n);
    /** Random walk: per sample a step drawn between +-deviation[i] * scale (deviation
        limited to +-32768, NaN counting as -32768), reflected; the walk carries over from
        block to block. Audio thread. */
    virtual void processRandomWalk(double* out, const double* deviation, double scale,
                                   std::int32_t n);

    std::int32_t getNoiseType() const { return m_type; }
    bool getInterpolate() const { return m_glide; }
    double getCurrentValue() const { return m_current; }
    double getTargetValue() const { return m_target; }
    std::int32_t getHoldCounter() const { return m_holdCounter; }
    double getGlideStep() const { return m_glideStep; }
    double getSampleRate() const { return m_sampleRate; }
    double getSamplesPerMillisecond() const { return m_samplesPerMillisecond; }

private:
    double drawStep(double deviation);

    std::int32_t m_type = 1;
    bool m_glide = false;
    double m_current = 0.0;
    double m_target = 0.0;
    std::int32_t m_holdCounter = 1;
    double m_glideStep = 0.0;
    double m_sampleRate = 44100.0;
    double m_samplesPerMillisecond = 1.0;
    VLSmartPtr<VLRandom> m_random;
};

} // namespace velmora
