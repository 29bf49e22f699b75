#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** Transforms one signal, or a pair of signals, in the frequency domain.

    Each call of process takes 512 new samples of a first and a second input and one control
    value x, analyses the frame of the last 1024 samples (raised-cosine window, unscaled
    512-point complex FFT over the 1024 real samples taken as 512 interleaved complex
    values), rewrites the spectrum by the rule of the selected mode, resynthesises (inverse
    FFT, window again) and overlap-adds: the 512 output samples lag the input by 512 and are
    not levelled (the caller scales them).

    Modes (the spectral tweaker operator's algorithms), and what the second input is:
     1 Stretched (control)       magnitudes and phases resampled by the ratio x
     2 Shifted (control)         bins moved by x * 256
     3 Convolved (signal)        product of both spectra
     4 Self-convolved (control)  square of the first spectrum
     5 Phase-swapped (signal)    first magnitudes, second phases
     6 Mag-swapped (signal)      second magnitudes, first phases
     7 Reversed (signal)         the outer quarters mirrored, fading out
     8 Wrapped (control)         the two halves rotated apart by x * 512 values
     9 Twisted (control)         phases bent around a centre bin
    10 Attractor (control)       values drawn towards a position at a rate
    11 Morph (signal)            peaks of one spectrum moved towards the other's
    12 Blur (control)            magnitudes smeared across bins and over time
    When the second input is a control only its first sample of the call is read.

    Lifetime: the frame buffers exist only while the processor is active (setActive(true)
    allocates them, setActive(false) and the destructor free them). A copy (clone) is a new,
    inactive processor with the source's mode and second-input flag and no buffers.

    Threads: setActive, setMode and reset from one thread at a time, never during process;
    process (and applyRule) on the audio thread: they allocate nothing, take no lock and
    never log. Nothing is reported as an error: a mode outside 1..12 plays as mode 1, and
    control values that are not numbers take the fallback of the rule reading them. */
class VLFreqTweaker : public VLDspKind<VLFreqTweaker>
{
public:
    static constexpr const char* kClassName = "VLFreqTweaker";

    /** Samples per analysis frame. */
    static constexpr std::int32_t kFrameLength = 1024;
    /** New samples per call, and complex bins per frame. */
    static constexpr std::int32_t kHop = kFrameLength / 2;

    enum Mode : std::int32_t
    {
        kStretched = 1,
        kShifted = 2,
        kConvolved = 3,
        kSelfConvolved = 4,
        kPhaseSwapped = 5,
        kMagSwapped = 6,
        kReversed = 7,
        kWrapped = 8,
        kTwisted = 9,
        kAttractor = 10,
        kMorph = 11,
        kBlur = 12,
    };

    /** Inactive, mode 1, second input read as a control. */
    VLFreqTweaker();
    VLFreqTweaker(const VLFreqTweaker& other);
    ~VLFreqTweaker() override;

    /** When active: zeroes both frame histories, the overlap, the blur state and the morph
        positions. Does nothing while inactive. */
    void reset() override;

    /** Stores the flag and frees every buffer; when true allocates the buffers again (this
        allocates: not on the audio thread) and resets. */
    void setActive(bool active) override;

    /** One hop: out receives 512 samples, in1 and in2 supply 512 each (in2 only its first
        sample when the mode reads it as a control). The output must not share storage with
        either input. On an inactive processor the output is 512 zeros. */
    virtual void process(double* out, const double* in1, const double* in2, double x);

    /** Selects the mode's rule and whether the second input is a signal; modes 11 and 12
        reset the processor first. A mode outside 1..12 selects mode 1's rule and leaves the
        second-input flag as it was. Takes effect at the next process. */
    virtual void setMode(int mode);

    /** The rule step of process on caller-owned spectra of 512 complex bins (1024 doubles
        each): makes the selected rule current, zeroes spectrum and writes it from first,
        second and x as the rule says. first and second may be left in polar form. Reads and
        updates the blur state and the morph positions, so the processor must be active.
        Audio thread. */
    void applyRule(double* spectrum, double* first, double* second, double x);

    /** The rule selected by the last setMode (1..12). */
    std::int32_t getMode() const { return m_selectedMode; }
    /** True when the second input is taken as a signal. */
    bool isSecondInputSignal() const { return m_secondIsSignal; }

    /** The blur state (512 magnitudes carried from call to call by mode 12); null while
        inactive. */
    const double* getBlurState() const { return m_blur.get(); }

private:
    void stretch(double* w, double* a, double x);
    void shift(double* w, double* a, double x);
    void reverse(double* w, const double* a);
    void wrap(double* w, const double* a, double x);
    void twist(double* w, double* a, double centre, double x);
    void attract(double* w, const double* a, double exponent, double x);
    void morph(double* w, double* a, double* b, double x);
    void blur(double* w, double* a, double direction, double x);

    std::int32_t m_frameLength = kFrameLength;
    std::int32_t m_hop = kHop;
    std::unique_ptr<double[]> m_first;  // A: history then current input, then its spectrum
    std::unique_ptr<double[]> m_second; // B: the same for the second input, or B[0] alone
    bool m_secondIsSignal = false;
    std::unique_ptr<double[]> m_work;              // W: the rewritten spectrum
    std::unique_ptr<double[]> m_overlap;           // P: second half of the previous output frame
    std::unique_ptr<double[]> m_blur;              // S: blurred magnitudes
    std::unique_ptr<double[]> m_morphTowardSecond; // bins moved toward the second's peaks
    std::unique_ptr<double[]> m_morphTowardFirst;  // bins moved toward the first's peaks
    std::int32_t m_currentMode = kStretched;
    std::int32_t m_selectedMode = kStretched;
};

} // namespace velmora
