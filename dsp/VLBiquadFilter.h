#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

class VLMonoTail;

/** Second-order filter in transposed direct form II with cookbook coefficients: 1 low-pass,
    2 high-pass, 3 band-pass with 0 dB peak (the default), 4 notch, 5 all-pass. For band-pass
    and notch the Q setting is the bandwidth in octaves.

    Coefficients are recomputed at the start of a block when a setting changed. The first
    computation after construction, prepare, reset or setFilterType applies at once; later
    ones become targets towards which the coefficients glide (each sample moves every
    coefficient by the glide rate times the remaining distance; rate 1 jumps at once). A
    slow sine (setLfo) wobbles the numerator by up to +-2.5 % at depth 1; the wobble scales
    the coefficients where they are used and never accumulates into the stored ones. With
    normalise on, an output gain ramped from block to block keeps the output's energy from
    exceeding the input's (the input energy counted up to 10.0 per block).

    The effective frequency is limited to about rate/400 .. 0.244 x rate, the stored Q to
    [0.0001, 4] when coefficients are computed (larger settings are overwritten with 4).

    Output samples that are not finite, or non-zero with a magnitude below 1e-15, are written
    as 0.001 (not 0). A block whose recursion state ended up non-finite (a NaN or infinite
    input sample) clears the state at its end, so the filter recovers with the next block.
    Denormals: at the end of each block the state and the gliding coefficients are flushed
    to zero where their magnitude is below the smallest normal double, so a silence runs on
    denormal arithmetic for at most one block; no offset is added to the signal. (The only
    audible difference: a decayed state reads as exact silence, 0.0, instead of 0.001.)

    Threads: configure from one thread, process on the audio thread. process allocates
    nothing and takes no lock; prepare reads VLWaveforms (building the set on first use). */
class VLBiquadFilter : public VLDspKind<VLBiquadFilter>
{
public:
    static constexpr const char* kClassName = "VLBiquadFilter";

    enum FilterType : std::int32_t
    {
        kLowPass = 1,
        kHighPass = 2,
        kBandPass = 3,
        kNotch = 4,
        kAllPass = 5,
    };

    /** Glide rate 1, sample rate 0 (until prepared), frequency 0 (so the first setFrequency
        takes effect), Q 1, no modulation, band-pass, output gains 1. */
    VLBiquadFilter();
    VLBiquadFilter(const VLBiquadFilter& other);

    /** Back to first-computation mode with a cleared state: coefficients are recomputed by
        the next block and apply from its first sample; output gains 1; modulation phase 0. */
    void reset() override;

    /** Zeroes the state, takes the sine table for the modulation, stores the sample rate
        (Hz), sets both output gains to 1.0 and re-arms the first computation so the next
        block starts on freshly computed coefficients. The active flag is not stored. */
    virtual void prepare(bool active, double sampleRate);

    /** Filters n samples from in to out (which may be the same array). */
    virtual void process(double* out, const double* in, std::int32_t n, bool normalise);

    /** process, with frame i of the input taken from source.at(i) (in order, every frame
        once). Built for VLBlockSource, VLSteadyTone and VLScaledSource<VLSteadyTone>. */
    template <class Source>
    void processFrom(double* out, Source& source, std::int32_t n, bool normalise);

    /** What a block filtered in pieces carries from one piece to the next. */
    struct Pass
    {
        double b0, b1, b2, a0, a1, a2;
        double targetB0, targetB1, targetB2, targetA0, targetA1, targetA2;
        double glideRate, depth, increment, length;
        const double* sine;
        double z1, z2, factor, phase, gain, gainStep, inputEnergy, outputEnergy;
        std::int32_t frames;
        bool normalise;
        /** Coefficients that no longer glide and no wobble: the recursion runs on constants. */
        bool settled;
    };
    /** A block of n frames filtered in pieces, with the bits of one processFrom call:
        beginPass does what processFrom does before the first frame, each runPass filters
        frames from .. to - 1 (the pieces in order, every frame once), finishPass does what it
        does after the last frame. The tail is the way out of the filtered signal (VLMonoTail),
        whose own recursion runs beside the filter's: its step() runs once per frame inside the
        loop, right after the frame is written, or, for a whole piece of a settled block whose
        frames the tail takes as written, the piece goes as a whole (the recursions and ramps
        in one loop, the rest over the piece in loops that vectorise) with the same bits.
        Built for the sources processFrom takes. */
    Pass beginPass(std::int32_t n, bool normalise);
    template <class Source>
    void runPass(Pass& pass, double* out, Source& source, std::int32_t from, std::int32_t to,
                 VLMonoTail& tail);
    void finishPass(Pass& pass);
    /** Every piece of a pass in order (VLMonoTail::kPiece frames each, the pass a whole
        number of them, the tail's frames in step with the pass's), each filtered as runPass
        filters it and followed by the tail's closePiece. A settled block whose frames the
        tail takes as written goes piece after piece in one loop, its constants kept in
        registers from one piece to the next. */
    template <class Source>
    void runPieces(Pass& pass, double* out, Source& source, VLMonoTail& tail);

    /** Frequency in Hz, clamped to [16, sample rate / 2]; NaN or a magnitude below 1e-15
        stores 16. No effect when equal to the stored frequency. */
    virtual void setFrequency(double hz);

    /** Q clamped to [0.001, 32]; NaN or a magnitude below 1e-15 stores 0.001. No effect when
        equal to the stored Q. */
    virtual void setQ(double q);

    /** Modulation depth clamped to [0, 1] (NaN 0) and rate in Hz to [0.01, 60] (NaN 0.01);
        the increment is computed from the current sample rate. Coefficients are not
        recomputed. */
    virtual void setLfo(double depth, double rateHz);

    /** Stores the type (1 to 5) and resets. Other numbers are ignored. */
    virtual void setFilterType(std::int32_t type);

    /** Fraction of the remaining distance each coefficient moves per sample, clamped to
        [0, 1]; NaN leaves the rate unchanged. */
    virtual void setGlideRate(double rate);

    /** When a setting is pending, lets the next computation apply at once, as the first one
        after reset does, without touching the state or the output gain. For owners whose
        settings only take their real values a few blocks after activation; no effect when
        nothing is pending, so a later change still glides. */
    void settlePendingSettings()
    {
        if (m_coefficientsPending)
            m_firstComputation = true;
    }

    /** The stored Q (after a computation, the clamped one). */
    double getQ() const { return m_q; }
    double getFrequency() const { return m_frequency; }
    std::int32_t getFilterType() const { return m_filterType; }
    double getGlideRate() const { return m_glideRate; }
    bool coefficientsPending() const { return m_coefficientsPending; }
    double getOutputGain() const { return m_outputGain; }
    double getTargetOutputGain() const { return m_targetOutputGain; }

    /** Coefficients normalised to a0 = 1: b0, b1, b2, a1, a2. */
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };
    /** The coefficients in use (unmodulated) and their targets. */
    Coefficients getCurrentCoefficients() const { return {m_b0, m_b1, m_b2, m_a1, m_a2}; }
    Coefficients getTargetCoefficients() const
    {
        return {m_targetB0, m_targetB1, m_targetB2, m_targetA1, m_targetA2};
    }

private:
    void computeCoefficients();
    // The three steps of processFrom, inlined into it (and into the steps of a pass).
    [[gnu::always_inline]] inline Pass openPass(std::int32_t n, bool normalise);
    template <class Source, class Companion>
    [[gnu::always_inline]] inline void runPassInline(Pass& pass, double* out, Source& source,
                                                     std::int32_t from, std::int32_t to,
                                                     Companion& companion);
    [[gnu::always_inline]] inline void closePass(Pass& pass);

    bool m_coefficientsPending = true;
    double m_targetA0 = 0.0, m_targetA1 = 0.0, m_targetA2 = 0.0;
    double m_targetB0 = 0.0, m_targetB1 = 0.0, m_targetB2 = 0.0;
    double m_glideRate = 1.0;
    bool m_firstComputation = true;
    double m_z1 = 0.0, m_z2 = 0.0;
    double m_b0 = 0.0, m_b1 = 0.0, m_b2 = 0.0;
    double m_a0 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    double m_sampleRate = 1.0;
    double m_frequency = 0.0;
    double m_q = 1.0;
    double m_modulationDepth = 0.0;
    double m_modulationIncrement = 0.0;
    const double* m_sineTable = nullptr;
    double m_modulationPhase = 0.0;
    std::int32_t m_tableLength = 0;
    std::int32_t m_filterType = kBandPass;
    double m_outputGain = 1.0;
    double m_targetOutputGain = 1.0;
    // Numerator factor of the modulation for the next sample (1.0: none).
    double m_modulationFactor = 1.0;
};

} // namespace velmora
