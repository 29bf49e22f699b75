/*
 * Shows the latest spectrum alone: processData leaves the curve in the base class's buffer, and
 * paint builds a new path from it each time.
 */
#include "widgets/VLSpectrumDisplay.h"

#include "widgets/VLLookAndFeel.h"

namespace velmora
{

VLSpectrumDisplay::VLSpectrumDisplay() : VLSpectrumCurveDisplay(100, kSize, 1) {}

void VLSpectrumDisplay::resized()
{
    const double h = getHeight();
    // The scale is negative because y grows downwards: with h = 200 the peak is at 190 - 180 = 10.
    layoutCurve(getWidth(), 0.95 * h, -static_cast<double>(0.9f) * h);
}

void VLSpectrumDisplay::processData(const double* data, int bytes)
{
    if (!ready)
        return;
    computeFrame(data, bytes);
    ready = false;
    repaint();
}

void VLSpectrumDisplay::paint(juce::Graphics& g)
{
    const juce::Path path = makeCurvePath(kDrawnPoints);
    if (!path.isEmpty())
    {
        g.setColour(findColour(VLLookAndFeel::outlineColourId));
        g.fillPath(path);
    }
    ready = true;
}

} // namespace velmora
