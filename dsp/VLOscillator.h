#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

/** One block of a steady tone: the table walk in which every frame takes the same step,
    shorter than the table. at(i) gives frame i, stores it in out[i] and moves the phase on;
    taking frames 0..n-1 in order renders what VLOscillator::process would. next() gives the
    next frame without storing it. (A source in the sense of dsp/VLSampleSource.h.) */
struct VLSteadyTone
{
    const double* table;
    double* out;
    double phase;
    double increment;
    double length;
    /** The table entry of the phase: the phase truncated. */
    std::int32_t index;

    double at(std::int32_t i)
    {
        const double sample = next();
        out[i] = sample;
        return sample;
    }

    double next()
    {
        const double sample = table[index];
        phase += increment;
        index = static_cast<std::int32_t>(phase);
        // A step shorter than the table never leaves [0, 2 x length): one subtraction
        // brings any step past the end back. The phase is not negative and the length a
        // whole number, so the truncated phase tells whether it passed the end, and the
        // subtraction is exact, its truncation the index's less the length: the test and the
        // index need no floating-point operation beyond the one conversion.
        if (index >= static_cast<std::int32_t>(length))
        {
            phase -= length;
            index -= static_cast<std::int32_t>(length);
        }
        return sample;
    }

    /** The block that holds the frames given. */
    const double* frames() const { return out; }

    void walk(std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i)
            at(i);
    }
};

/** Plays one wavetable at a frequency given per sample: no interpolation, one table load
    per sample.

    The waveform number (1 to 11, table number + 1) is fixed at construction. Frequencies are
    in Hz; a frequency of 0 or NaN plays as 0.1 Hz so the phase always moves, and a negative
    frequency reflects the phase at 0 instead of running backwards.

    Threads: configure (constructor, prepare, setPhaseOffset, reset) from one thread, then
    process on the audio thread; process allocates nothing and takes no lock. */
class VLOscillator : public VLDspKind<VLOscillator>
{
public:
    static constexpr const char* kClassName = "VLOscillator";

    /** waveform: 1 to 11. Another number leaves the oscillator without a table: it then
        outputs silence. */
    explicit VLOscillator(std::int32_t waveform);
    VLOscillator(const VLOscillator& other);

    /** Phase back to the phase offset (table length x offset; 0 before prepare). */
    void reset() override;

    /** Stores the active flag. When active: stores the sample rate (Hz), takes the table of
        the waveform from VLWaveforms (building the set on its first use, so call this off the
        audio thread) and sets the increment to 32768 / rate. When inactive nothing else
        changes. */
    virtual void prepare(bool active, double sampleRate);

    /** Renders n samples into out. Sample i reads the table at the truncated phase, then the
        phase advances by f x 32768 / rate, where f = g(i) x frequency[i] (or g(i) alone when
        frequency is null) and g(i) ramps from g0 by (g1 - g0) / n per sample.

        frequencyIsSteady tells that the caller knows frequency[0..n-1] to share one bit
        pattern, so the block is not searched for a change; passing true for a block that
        varies renders it as if every frame held frequency[0]. */
    virtual void process(double* out, const double* frequency, std::int32_t n, double g0, double g1,
                         bool frequencyIsSteady = false);

    /** process, but for a block that is a steady tone: that block it does not render, but
        answers true with the tone's walk from the current phase in `tone`. The caller then
        takes every frame of the tone and hands it to finishSteadyTone. */
    bool processOrStartTone(double* out, const double* frequency, std::int32_t n, double g0,
                            double g1, bool frequencyIsSteady, VLSteadyTone& tone);

    /** Keeps the phase where a walk that took every frame left it. */
    void finishSteadyTone(const VLSteadyTone& tone) { m_phase = tone.phase; }

    /** Folds x into [0, 0.9900000095367432] by wrap-around (1.0 becomes about 0.01, -0.1
        about 0.89), then resets. */
    virtual void setPhaseOffset(double x);

    std::int32_t getWaveform() const { return m_waveform; }
    /** Position in table entries, in [0, table length). */
    double getPhase() const { return m_phase; }
    /** Fraction of a period. */
    double getPhaseOffset() const { return m_phaseOffset; }
    /** 0 until prepared, then 32768. */
    std::int32_t getTableLength() const { return m_tableLength; }
    double getSampleRate() const { return m_sampleRate; }

private:
    /** Whether every frame of the block takes one step, and that step. */
    bool steadyIncrement(const double* frequency, std::int32_t n, double g0, double g1,
                         bool frequencyIsSteady, double& increment) const;
    /** The frames of a block that is not a steady tone (processOrStartTone has sorted it:
        whether out and frequency lie apart, whether every frame takes `increment`), from
        `phase`; answers the phase after the last frame. Out of line, so that the steady
        tone's blocks, the usual ones, open without its buffers. */
    [[gnu::noinline]] double renderFrames(double* out, const double* frequency, std::int32_t n,
                                          double g0, double g1, double phase, bool apart,
                                          bool steady, double increment) const;
    const double* m_table = nullptr;
    std::int32_t m_waveform;
    double m_phase = 0.0;
    double m_phaseOffset = 0.0;
    std::int32_t m_tableLength = 0;
    double m_sampleRate = 0.0;
    double m_incrementPerHz = 1.0;
};

} // namespace velmora
