/*
 * Feeds the picture back into itself: processData redraws the old trail slightly smaller and
 * fainter, then lays the new curve over it. The base class computes the curve from the layout that
 * resized sets. A frame that arrives before paint has set the ready flag again is dropped.
 */
#include "widgets/VLSpectrogram3d.h"

#include "widgets/VLImageFunctions.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>

namespace velmora
{

namespace
{
/** What each frame leaves of the picture's alpha. */
constexpr float fadeFactor = 0.99f;
} // namespace

VLSpectrogram3d::VLSpectrogram3d() : VLSpectrumCurveDisplay(100, kSize, kLogarithmicAxis) {}

void VLSpectrogram3d::resized()
{
    const double h = getHeight();
    layoutCurve(getWidth(), 0.95 * h, -static_cast<double>(0.3f) * h);
    readyTrailImage(image, getWidth(), getHeight());
}

void VLSpectrogram3d::processData(const double* data, int bytes)
{
    if (!ready)
        return;
    computeFrame(data, bytes);
    const int w = image.getWidth();
    const int h = image.getHeight();
    if (image.isValid() && w > 1 && h > 1)
    {
        // A copy is needed because the image is cleared next. Drawn at (1, 0), it still ends at
        // the right edge, while its bottom rises one pixel.
        const juce::Image previous =
            image.rescaled(w - 1, h - 1, juce::Graphics::mediumResamplingQuality);
        image.clear(image.getBounds());
        {
            juce::Graphics g(image);
            g.drawImageAt(previous, 1, 0);
        }
        image.multiplyAllAlphas(fadeFactor);
        const juce::Path curve = makeCurvePath(kDrawnPoints);
        juce::Path outline;
        juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath(outline, curve);
        juce::Graphics g(image);
        g.setColour(findColour(VLLookAndFeel::backgroundColourId));
        g.fillPath(curve);
        // The outline goes on after the fill, which would otherwise cover its inner half.
        g.setColour(findColour(VLLookAndFeel::outlineColourId));
        g.fillPath(outline);
    }
    ready = false;
    repaint();
}

int VLSpectrogram3d::ticksToShowSilence() const
{
    // The trail ends at whichever limit comes first, so a 200-pixel-wide image needs at most 200
    // ticks plus the allowance.
    return std::min(image.getWidth(), ticksToFade(fadeFactor)) + kTicksToShowOneFrame;
}

void VLSpectrogram3d::paint(juce::Graphics& g)
{
    if (image.isValid() && !g.getClipBounds().isEmpty())
        g.drawImageAt(image, 0, 0);
    ready = true;
}

} // namespace velmora
