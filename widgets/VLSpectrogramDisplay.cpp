/*
 * Uses the image as a ring of columns: processData overwrites the column at the write index and
 * steps on, and paint unrolls the ring from that index. The constructor fixes the image size, so
 * both the ring length and the drawn area stay the same afterwards. The ready flag passes between
 * the two methods and drops frames that come before a repaint.
 */
#include "widgets/VLSpectrogramDisplay.h"

#include "widgets/VLDisplayMath.h"
#include "widgets/VLInterfaceLibGlobals.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

VLSpectrogramDisplay::VLSpectrogramDisplay(juce::Rectangle<int> bounds)
    : VLDataAnimator(100), palette(VLInterfaceLibGlobals::getInstance().getImage(kPaletteImage))
{
    const int w = bounds.getWidth();
    const int h = static_cast<int>(0.9 * bounds.getHeight());
    if (w > 0 && h > 0)
        image = juce::Image(juce::Image::ARGB, w, h, true);
}

void VLSpectrogramDisplay::reset(bool allocate)
{
    VLDataAnimator::reset(allocate);
    std::fill(work.begin(), work.begin() + kSize / 2, 0.0);
}

juce::Colour VLSpectrogramDisplay::paletteColourFor(double share) const
{
    if (!palette.isValid())
        return juce::Colours::transparentBlack;
    // A share of 1 picks index 99; a palette narrower than 100 pixels stops at its last pixel
    // instead.
    const int index =
        clampToInt(share * kPaletteSteps, 0, std::min(kPaletteSteps, palette.getWidth() - 1));
    return palette.getPixelAt(index, 0);
}

void VLSpectrogramDisplay::processData(const double* data, int bytes)
{
    if (!ready)
        return;
    const int height = image.getHeight();
    if (bytes / 8 >= kSize / 2 && image.isValid())
    {
        const double largest = computeSpectrum(work.data(), data, kSize / 2);
        double position = 0.0;
        for (int row = height - 1; row >= 0; --row)
        {
            const int bin = clampToInt(position, 0, kBins - 1);
            // A silent frame has no largest value to divide by, so its shares are 0. The root
            // lifts weak bins: 0.04 becomes 0.2.
            double share = largest > 0.0 ? work[static_cast<std::size_t>(bin)] / largest : 0.0;
            if (share > 0.0001)
                share = std::sqrt(share);
            image.setPixelAt(column, row, paletteColourFor(share));
            position += static_cast<double>(kBins) / height;
        }
        column = (column + 1) % image.getWidth();
    }
    ready = false;
    repaint();
}

void VLSpectrogramDisplay::paint(juce::Graphics& g)
{
    if (image.isValid())
    {
        const int w = image.getWidth();
        const int h = image.getHeight();
        // With w = 200 and column = 50, columns 50 to 199 land at x = 0 and columns 0 to 49 at x =
        // 150, which puts the newest, 49, at the right edge.
        g.drawImage(image, 0, 0, w - column, h, column, 0, w - column, h);
        if (column > 0)
            g.drawImage(image, w - column, 0, column, h, 0, 0, column, h);
    }
    ready = true;
}

} // namespace velmora
