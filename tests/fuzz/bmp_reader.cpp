// Reads arbitrary bytes as a BMP image. Whatever reads must be within the size limit and
// write back to bytes that read again to the same size, alpha and opaque pixels.

#include "tests/support/FuzzInput.h"
#include "widgets/formats/VLBmpImageFormat.h"

#include <cstdint>

using namespace velmora;
using velmora::test::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VLBmpImageFormat format;
    juce::MemoryInputStream input(data, size, false);
    format.canUnderstand(input);
    input.setPosition(0);
    const juce::Image image = format.decodeImage(input);
    if (!image.isValid())
        return 0;
    require(image.getWidth() > 0 && image.getHeight() > 0);
    require(static_cast<std::int64_t>(image.getWidth()) * image.getHeight() <
            VLBmpImageFormat::kMaxPixels);

    juce::MemoryOutputStream out;
    require(format.writeImageToStream(image, out));
    juce::MemoryInputStream written(out.getData(), out.getDataSize(), false);
    const juce::Image again = format.decodeImage(written);
    require(again.getBounds() == image.getBounds());
    // Translucent pixels are stored premultiplied, so only their alpha survives exactly.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour before = image.getPixelAt(x, y);
            const juce::Colour after = again.getPixelAt(x, y);
            require(after.getAlpha() == before.getAlpha());
            require(before.getAlpha() != 255 || after == before);
        }
    return 0;
}
