/*
 * Reads and writes 32-bit BMP images with a 70-byte header and uncompressed rows, last row first.
 * writeImageToStream and decodeImage share the same field offsets and the byte order blue, green,
 * red, alpha, so a change to one must be made in the other. putInt32 and getInt32 handle the
 * header numbers byte by byte, whatever the byte order of the machine.
 */
#include "widgets/formats/VLBmpImageFormat.h"

#include <vector>

namespace velmora
{

namespace
{

// Lowest byte first: 470 is stored as d6 01 00 00.
void putInt32(std::uint8_t* at, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

// Builds the number unsigned, so shifting into the top bit is well defined; ff ff ff ff comes out
// as -1.
std::int32_t getInt32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= static_cast<std::uint32_t>(at[k]) << (8 * k);
    return static_cast<std::int32_t>(value);
}

// Marks the files this writer made; readers ignore the reserved field.
constexpr std::uint8_t kReservedMark[4] = {'Q', 'V', 'B', 'M'};

} // namespace

juce::String VLBmpImageFormat::getFormatName()
{
    return "BMP";
}

// Consumes two bytes, so the stream must be rewound before decodeImage, which starts at the file
// header.
bool VLBmpImageFormat::canUnderstand(juce::InputStream& input)
{
    char magic[2] = {};
    return input.read(magic, 2) == 2 && magic[0] == 'B' && magic[1] == 'M';
}

bool VLBmpImageFormat::usesFileExtension(const juce::File& possibleFile)
{
    return possibleFile.hasFileExtension("bmp");
}

juce::Image VLBmpImageFormat::decodeImage(juce::InputStream& input)
{
    std::uint8_t header[kHeaderSize] = {};
    if (input.read(header, 14) != 14 || input.read(header + 14, 56) != 56)
        return {};

    const std::int32_t width = getInt32(header + 18);
    const std::int32_t height = getInt32(header + 22);
    // Tested before the image is made: 2000 by 2000 is refused, 2000 by 1999 passes. The limit
    // also keeps width * 4 within an int for the read below.
    if (width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) >= kMaxPixels)
        return {};

    juce::Image image(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = height - 1; y >= 0; --y)
    {
        // Four bytes per pixel already meet BMP's 4-byte row alignment, so no padding is skipped.
        if (input.read(row.data(), static_cast<int>(row.size())) != static_cast<int>(row.size()))
            return {};
        const std::uint8_t* p = row.data();
        for (int x = 0; x < width; ++x, p += 4)
            pixels.setPixelColour(x, y, juce::Colour(p[2], p[1], p[0], p[3]));
    }
    return image;
}

bool VLBmpImageFormat::writeImageToStream(const juce::Image& sourceImage,
                                          juce::OutputStream& destStream)
{
    if (!sourceImage.isValid())
        return false;
    const int width = sourceImage.getWidth();
    const int height = sourceImage.getHeight();
    const auto pixelBytes = static_cast<std::uint32_t>(4ull * static_cast<std::uint64_t>(width) *
                                                       static_cast<std::uint64_t>(height));

    std::uint8_t header[kHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    // A 10 by 10 image has 400 pixel bytes, giving a file size of 470.
    putInt32(header + 2, kHeaderSize + pixelBytes);
    std::copy(std::begin(kReservedMark), std::end(kReservedMark), header + 6);
    putInt32(header + 10, kHeaderSize);
    putInt32(header + 14, 56);
    putInt32(header + 18, static_cast<std::uint32_t>(width));
    putInt32(header + 22, static_cast<std::uint32_t>(height));
    header[26] = 1;  // planes
    header[28] = 32; // bits per pixel
    putInt32(header + 38, 10000);
    putInt32(header + 42, 10000);
    // The masks apply to a pixel read as a little-endian number, so the third byte written, red,
    // is 0x00ff0000.
    putInt32(header + 54, 0x00ff0000u);
    putInt32(header + 58, 0x0000ff00u);
    putInt32(header + 62, 0x000000ffu);
    putInt32(header + 66, 0xff000000u);
    if (!destStream.write(header, sizeof header))
        return false;

    const juce::Image::BitmapData pixels(sourceImage, juce::Image::BitmapData::readOnly);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = height - 1; y >= 0; --y)
    {
        std::uint8_t* p = row.data();
        for (int x = 0; x < width; ++x, p += 4)
        {
            const juce::Colour c = pixels.getPixelColour(x, y);
            p[0] = c.getBlue();
            p[1] = c.getGreen();
            p[2] = c.getRed();
            p[3] = c.getAlpha();
        }
        if (!destStream.write(row.data(), row.size()))
            return false;
    }
    return true;
}

} // namespace velmora
