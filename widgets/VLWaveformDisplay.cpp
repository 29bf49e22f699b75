/*
 * Reduces each block of samples to one pair of pixel heights and draws the newest pairs as a
 * closed band. processData stores the pair at writeIndex, and paint rebuilds the path from the
 * ring. Heights are stored already scaled by centre, so a resize refills the rings with the new
 * centre, dropping the history.
 */
#include "widgets/VLWaveformDisplay.h"

#include "widgets/VLDisplayMath.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

VLWaveformDisplay::VLWaveformDisplay() : VLDataAnimator(100) {}

void VLWaveformDisplay::fillRings(double value)
{
    maxValues.fill(value);
    minValues.fill(value);
}

void VLWaveformDisplay::reset(bool allocate)
{
    VLDataAnimator::reset(allocate);
    fillRings(centre);
}

void VLWaveformDisplay::resized()
{
    centre = static_cast<double>(getHeight() / 2);
    step = getWidth() / static_cast<double>(kDrawnCount);
    fillRings(centre);
}

void VLWaveformDisplay::processData(const double* data, int bytes)
{
    double highest = -10000000.0;
    double lowest = 10000000.0;
    bool any = false;
    for (int i = 0; i < bytes / 8; ++i)
    {
        if (!std::isfinite(data[i]))
            continue;
        const double s = clampDisplaySample(data[i]);
        highest = std::max(highest, s);
        lowest = std::min(lowest, s);
        any = true;
    }
    // Otherwise the start values above would be stored as heights far outside the component.
    if (!any)
        highest = lowest = 0.0;
    // With centre 50, a highest of 0.5 gives 50 x 0.5 x 0.6 + 50 = 65.
    maxValues[static_cast<std::size_t>(writeIndex)] =
        centre * highest * kWaveformHeightFactor + centre;
    minValues[static_cast<std::size_t>(writeIndex)] =
        centre * lowest * kWaveformHeightFactor + centre;
    writeIndex = (writeIndex + 1) % kRingLength;
    repaint();
}

juce::Path VLWaveformDisplay::makeEnvelopePath() const
{
    // The four oldest entries of the ring are never drawn.
    juce::Path path;
    // Adding kRingLength keeps the remainder from going negative: writeIndex 2 gives 6, and the
    // run 6 to 67, 0, 1 ends at the newest pair.
    int j = (writeIndex + kRingLength - kDrawnCount) % kRingLength;
    const int first = j;
    path.startNewSubPath(0.0f, static_cast<float>(maxValues[static_cast<std::size_t>(j)]));
    for (int k = 1; k < kDrawnCount; ++k)
    {
        j = (j + 1) % kRingLength;
        path.lineTo(static_cast<float>(k * step),
                    static_cast<float>(maxValues[static_cast<std::size_t>(j)]));
    }
    // Runs backwards from the entry where the maxima ended, so the outline does not cross itself.
    for (int k = kDrawnCount - 1; k >= 0; --k)
    {
        const int entry = (first + k) % kRingLength;
        path.lineTo(static_cast<float>(k * step),
                    static_cast<float>(minValues[static_cast<std::size_t>(entry)]));
    }
    path.closeSubPath();
    return path;
}

void VLWaveformDisplay::paint(juce::Graphics& g)
{
    const juce::Path path = makeEnvelopePath();
    g.setColour(findColour(VLLookAndFeel::selectionColourId));
    g.fillPath(path);
    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.strokePath(path, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
}

} // namespace velmora
