#pragma once

#include "widgets/VLDataAnimator.h"

#include <array>

namespace velmora
{

/** "Spectrogram": each frame turns the 128-point spectrum of the first 128 samples (no
    trigger) into one image column, bin 0 at the bottom, each bin's share of the largest
    magnitude (square-rooted above 0.0001) picking a colour from the top row of the palette
    (index 0 to 99; a missing palette gives transparent pixels). The columns scroll right to left:
   the newest is at the right edge. At most one frame per painted frame.

    Threads: message thread, except write (VLDataAnimator). */
class VLSpectrogramDisplay : public VLDataAnimator
{
public:
    static constexpr int kSize = 256;
    static constexpr int kBins = 64;
    static constexpr int kPaletteSteps = 99;
    /** Index of the palette among the interface's embedded images. */
    static constexpr int kPaletteImage = 1;

    /** A 100 ms animator; a cleared ARGB image of the rectangle's width x (int)(0.9 x its
        height); column 0; ready. The palette is the interface's embedded image 1. */
    explicit VLSpectrogramDisplay(juce::Rectangle<int> bounds);

    /** The base reset, then the first 128 work values are 0. */
    void reset(bool allocate) override;
    /** Unless a frame waits to be painted: with at least 128 doubles, writes one column and
        moves the column on (wrapping at the image width); clears the ready flag and
        repaints. */
    void processData(const double* data, int bytes) override;
    /** Draws columns column..W-1 at x = 0 and then 0..column-1 after them; sets the ready
        flag. */
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent&) override {}
    /** A column per frame: silence's picture once every column has been written again. */
    int ticksToShowSilence() const override { return image.getWidth() + kTicksToShowOneFrame; }

    /** Replaces the palette, read along its top row. */
    void setPalette(const juce::Image& newPalette) { palette = newPalette; }

    const juce::Image& getImage() const { return image; }
    int getColumn() const { return column; }
    bool isReady() const { return ready; }
    /** The palette colour for a bin's share g of the largest magnitude (0..1). */
    juce::Colour paletteColourFor(double share) const;

private:
    juce::Image image;
    std::array<double, kSize> work{};
    bool ready = true;
    int column = 0;
    juce::Image palette;
};

} // namespace velmora
