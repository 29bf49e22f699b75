#pragma once

#include "widgets/VLSpectrumCurveDisplay.h"

namespace velmora
{

/** "3d Spectrogram": a waterfall. Each frame shrinks the picture by a pixel, moves it a pixel
    to the right, fades it (alpha x 0.99) and draws the new curve on top: the 512-point
    spectrum of 512 samples from the first rising zero crossing, bins 0 to 255 on a logarithmic
    axis, filled with backgroundColourId and outlined in outlineColourId. The largest bin lies
    at 0.65 h. At most one frame per painted frame.

    Threads: message thread, except write (VLDataAnimator). */
class VLSpectrogram3d : public VLSpectrumCurveDisplay
{
public:
    static constexpr int kSize = 1024;
    static constexpr int kDrawnPoints = kSize / 4;

    /** A 100 ms animator, N = 1024, logarithmic axis, no image until the first resize. */
    VLSpectrogram3d();

    /** Unless a frame waits to be painted: computes the curve and, when there is an image,
        draws the next waterfall step; clears the ready flag and repaints. */
    void processData(const double* data, int bytes) override;
    /** Draws the image at (0, 0) and sets the ready flag. */
    void paint(juce::Graphics& g) override;
    /** Baseline 0.95 h, scale -0.3 h, the logarithmic axis; the first resize creates the
        ARGB image (w x h), later ones clear it and keep its size. */
    void resized() override;
    /** Every frame moves the picture a pixel on and fades it: silence's picture once the
        oldest curve has left the image or faded out. */
    int ticksToShowSilence() const override;

    const juce::Image& getImage() const { return image; }

private:
    juce::Image image;
};

} // namespace velmora
