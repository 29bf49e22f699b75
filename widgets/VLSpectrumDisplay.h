#pragma once

#include "widgets/VLSpectrumCurveDisplay.h"

namespace velmora
{

/** "Spectrum": the 256-point spectrum of 256 samples from the first rising zero crossing,
    bins 0 to 127 on a linear axis, the area under the curve filled with outlineColourId. The
    largest bin reaches 0.05 h from the top; without enough samples the curve lies on the
    baseline (0.95 h). At most one frame per painted frame.

    Threads: message thread, except write (VLDataAnimator). */
class VLSpectrumDisplay : public VLSpectrumCurveDisplay
{
public:
    static constexpr int kSize = 512;
    static constexpr int kDrawnPoints = kSize / 4;

    /** A 100 ms animator, N = 512, linear axis. */
    VLSpectrumDisplay();

    /** Unless a frame waits to be painted: computes the curve, clears the ready flag and
        repaints. */
    void processData(const double* data, int bytes) override;
    /** Fills the curve of 128 points and sets the ready flag. */
    void paint(juce::Graphics& g) override;
    /** Baseline 0.95 h, scale -0.9 h, x step w / 128. */
    void resized() override;
    int ticksToShowSilence() const override { return kTicksToShowOneFrame; }
};

} // namespace velmora
