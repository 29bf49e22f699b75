#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace velmora
{

/** A 32-bit BMP image file format for JUCE's image loaders: format name "BMP", extension
    "bmp", recognised by the two bytes "BM" at the start of the stream.

    Written files hold a 70-byte header (a 14-byte file header and a 56-byte info header with
    bit masks for red, green, blue and alpha, 10000 pixels per metre) followed by the pixels,
    last row first, each as blue, green, red and alpha (not premultiplied).

    Reading uses only the width and height of that header and takes 4 bytes per pixel after
    it. Anything that is not such an image gives a null image: a header or pixel block cut
    short, a width or height that is not positive, or kMaxPixels pixels or more (the product is
    taken in 64 bits, so a huge width and height cannot wrap into a small count).

    Nothing registers this format with JUCE. Any thread; no state. */
class VLBmpImageFormat : public juce::ImageFileFormat
{
public:
    /** Images of this many pixels or more are refused on reading. */
    static constexpr std::int64_t kMaxPixels = 4000000;
    /** Size of the header that precedes the pixels. */
    static constexpr int kHeaderSize = 70;

    juce::String getFormatName() override;
    bool canUnderstand(juce::InputStream& input) override;
    bool usesFileExtension(const juce::File& possibleFile) override;
    /** The image, as ARGB, or a null image (see the class comment). */
    juce::Image decodeImage(juce::InputStream& input) override;
    /** Writes a valid image of any pixel format; false for a null image or a failed write. */
    bool writeImageToStream(const juce::Image& sourceImage,
                            juce::OutputStream& destStream) override;
};

} // namespace velmora
