#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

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
    const double* m_table = nullptr;
    std::int32_t m_waveform;
    double m_phase = 0.0;
    double m_phaseOffset = 0.0;
    std::int32_t m_tableLength = 0;
    double m_sampleRate = 0.0;
    double m_incrementPerHz = 1.0;
};

} // namespace velmora
