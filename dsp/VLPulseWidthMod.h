#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

/** Plays a wavetable over only a part of each period and smooths what it reads.

    Modes: 1 windowed pulse (the table plays once over the part of the period from the
    shape s to s + width), 2 plain pulse (the table plays once over the first width of the
    period, then silence; the default), 3 phase-distorted pulse (the table is read through a
    power curve whose exponent the shape sets, 0.12675 at s = 0.001 through 1.0 at s = 0.5
    to 8.0 at s = 1). Each output sample moves half way from the previous output towards the
    value read.

    Frequencies in Hz come per sample; their magnitude is used, and 0 or NaN plays as 0.1 Hz
    (in mode 3 also anything above 22050 Hz). Width and shape are clamped to [0.001, 1],
    0 and NaN giving 0.001.

    Threads: configure (prepare, setTable, reset) from one thread, process on the audio
    thread; process allocates nothing and takes no lock. */
class VLPulseWidthMod : public VLDspKind<VLPulseWidthMod>
{
public:
    static constexpr const char* kClassName = "VLPulseWidthMod";

    enum Mode : std::int32_t
    {
        kWindowedPulse = 1,
        kPulse = 2,
        kPhaseDistorted = 3,
    };

    VLPulseWidthMod() = default;
    /** Copies the settings and the running state (the table is shared: it is process-wide). */
    VLPulseWidthMod(const VLPulseWidthMod& other);

    /** Zeroes the phase; the smoothed output stays as it was. */
    void reset() override;

    /** Stores the active flag, sets the phase to 0 and the sample period to 1 / rate, then
        resets. */
    virtual void prepare(bool active, double sampleRate);

    /** Renders n samples into out. When a mode change was requested it takes effect now.
        The frequency of sample i is |g(i) x frequency[i]| (|g(i)| when frequency is null),
        g(i) ramping from g0 by (g1 - g0) / n per sample. Without a table the values read are
        0.0. */
    virtual void process(double* out, const double* frequency, std::int32_t n, double g0, double g1,
                         double width, double shape);

    /** Stores the table (length entries, normally a VLWaveforms table of 32768, owned by the
        caller and outliving this object) and requests mode 1, 2 or 3; any other mode leaves
        the requested mode unchanged. A length of 0 or less means no table. */
    void setTable(const double* table, std::int32_t length, std::int32_t mode);

    std::int32_t getMode() const { return m_activeMode; }
    std::int32_t getRequestedMode() const { return m_requestedMode; }
    /** Fraction of a period, in [0, 1). */
    double getPhase() const { return m_phase; }
    /** The last output sample. */
    double getOutput() const { return m_smoothed; }

private:
    template <std::int32_t mode>
    void render(double* out, const double* frequency, std::int32_t n, double g0, double g1,
                double width, double shape);

    double m_secondsPerSample = 0.0;
    const double* m_table = nullptr;
    std::int32_t m_tableLength = 0;
    double m_phase = 0.0;
    std::int32_t m_activeMode = kPulse;
    std::int32_t m_requestedMode = kPulse;
    double m_smoothed = 0.0;
};

} // namespace velmora
