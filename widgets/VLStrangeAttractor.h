#pragma once

#include "widgets/VLDataAnimator.h"

namespace velmora
{

/** "Strange Attractor": every 12 ms each sample that arrived is plotted against its mirror
    sample (counted from the end of the span), joined to the previous point by a thin line, on
    an image that fades a little every tick. The colours drift with the signal through three
    accumulators that are never reset; the drift sets the hue, and a colour darker than 0.75
    brightness is lifted to it, so the figure shows on the black behind it from the start.
    Samples that are not numbers are passed over and break the line.

    Threads: message thread, except write (VLDataAnimator). */
class VLStrangeAttractor : public VLDataAnimator
{
public:
    /** A 12 ms animator; accumulators 0.5; no image until the first resize. */
    VLStrangeAttractor();

    /** Fades the image (alpha x 0.999) and draws the span's segments; repaints. Draws nothing
        while there is no image. */
    void processData(const double* data, int bytes) override;
    /** Draws the image at (0, 0). */
    void paint(juce::Graphics& g) override;
    /** The first resize creates an ARGB image of w x h, later ones clear it. */
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override {}
    /** Silence draws nothing new: its picture once the figure has faded out. */
    int ticksToShowSilence() const override;

    const juce::Image& getImage() const { return image; }
    double getAccumulator(int i) const { return i == 0 ? c1 : (i == 1 ? c2 : c3); }

private:
    double c1 = 0.5;
    double c2 = 0.5;
    double c3 = 0.5;
    juce::Image image;
};

} // namespace velmora
