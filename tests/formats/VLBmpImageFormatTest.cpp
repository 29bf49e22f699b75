/*
 * Checks the BMP reader and writer against each other and against bytes worked out by hand. Images
 * go through memory streams only: one helper encodes to a byte vector, another decodes such a
 * vector, and a third forges headers by patching the size fields of a real one. The layout test
 * fixes absolute offsets, so a mistake made alike in reader and writer can't hide behind the round
 * trip. The remaining tests cover size limits, truncated input and the recognition of streams and
 * file names.
 */
#include "widgets/formats/VLBmpImageFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

// Copies the encoded bytes out, because the stream's buffer dies with the stream on return. A
// failed write is reported with EXPECT, since the fatal ASSERT form can't be used in a function
// that returns a value.
std::vector<std::uint8_t> written(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(VLBmpImageFormat().writeImageToStream(image, out));
    const auto* p = static_cast<const std::uint8_t*>(out.getData());
    return std::vector<std::uint8_t>(p, p + out.getDataSize());
}

juce::Image decoded(const std::vector<std::uint8_t>& bytes)
{
    // With false the stream reads the vector in place, so the bytes must stay alive until the
    // decoding ends.
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    return VLBmpImageFormat().decodeImage(in);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Each byte is widened to unsigned before the shift; a top byte of 0xff shifted by 24 as a
    // plain int would not fit. The caller must ensure that at + 3 is inside the vector.
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

/** A header as the writer makes it, for a width and height, with `pixels` bytes after it. */
std::vector<std::uint8_t> headerFor(std::int32_t width, std::int32_t height, std::size_t pixels)
{
    // Starts from a real 1 x 1 file of 74 bytes and keeps its first 70. The other fields stay as
    // written, so the file size field still says 74 whatever size is patched in, and the accepted
    // 1999 x 2000 case needs a reader that tolerates this.
    juce::Image one(juce::Image::ARGB, 1, 1, true);
    std::vector<std::uint8_t> bytes = written(one);
    bytes.resize(VLBmpImageFormat::kHeaderSize);
    for (int k = 0; k < 4; ++k)
    {
        // Going through uint32 stores negative sizes as two's complement: -3 becomes the bytes fd
        // ff ff ff.
        bytes[18 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * k));
        bytes[22 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * k));
    }
    bytes.resize(bytes.size() + pixels, 0x7f);
    return bytes;
}

} // namespace

TEST(VLBmpImageFormat, WritesTheHeaderAndBottomUpBgraPixels)
{
    juce::Image image(juce::Image::ARGB, 3, 2, true);
    image.setPixelAt(0, 0, juce::Colour(0xff102030));
    image.setPixelAt(2, 0, juce::Colour(0xffa0b0c0));
    image.setPixelAt(1, 1, juce::Colour(0xff405060));
    const std::vector<std::uint8_t> bytes = written(image);

    // 70 header bytes plus 6 pixels of 4 bytes give 94. The check is fatal because the lines below
    // index at fixed offsets.
    ASSERT_EQ(bytes.size(), 70u + 4u * 6u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    const std::pair<std::size_t, std::uint32_t> fields[] = {
        {2, 94}, {10, 70},        {14, 56},        {18, 3},         {22, 2},
        {30, 0}, {34, 0},         {38, 10000},     {42, 10000},     {46, 0},
        {50, 0}, {54, 0xff0000u}, {58, 0x00ff00u}, {62, 0x0000ffu}, {66, 0xff000000u}};
    for (const auto& [offset, value] : fields)
        EXPECT_EQ(le32(bytes, offset), value) << "offset " << offset;
    // These two fields are 16 bits wide, so they can't go through the 32-bit table above.
    EXPECT_EQ(bytes[26] | bytes[27] << 8, 1);
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 32);

    // The last row comes first: its middle pixel, then the first row's first pixel.
    const std::vector<std::uint8_t> lastRowMiddle(bytes.begin() + 74, bytes.begin() + 78);
    // Rows take 12 bytes, so row 1 fills 70 to 81 and its middle pixel starts at 70 + 4 = 74; row
    // 0 starts at 82. Colour 0xff405060 is stored blue first.
    EXPECT_EQ(lastRowMiddle, (std::vector<std::uint8_t>{0x60, 0x50, 0x40, 0xff}));
    const std::vector<std::uint8_t> firstRowFirst(bytes.begin() + 82, bytes.begin() + 86);
    EXPECT_EQ(firstRowFirst, (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xff}));
}

TEST(VLBmpImageFormat, ReadsBackWhatItWrote)
{
    juce::Image image(juce::Image::ARGB, 5, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<std::uint8_t>(40 * x),
                                          static_cast<std::uint8_t>(60 * y),
                                          static_cast<std::uint8_t>(x * y), 1.0f));
    // One fully transparent pixel among opaque ones shows that alpha survives the trip.
    image.setPixelAt(4, 3, juce::Colours::transparentBlack);
    juce::Image rgb(juce::Image::RGB, 2, 1, true);
    rgb.setPixelAt(1, 0, juce::Colour(0xff336699));

    for (const juce::Image& source : {image, rgb})
    {
        const juce::Image back = decoded(written(source));
        ASSERT_TRUE(back.isValid());
        // The RGB source also comes back as ARGB, so only bounds and colours are compared with the
        // source, not the format.
        EXPECT_EQ(back.getFormat(), juce::Image::ARGB);
        ASSERT_EQ(back.getBounds(), source.getBounds());
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                EXPECT_EQ(back.getPixelAt(x, y), source.getPixelAt(x, y)) << x << "," << y;
    }
}

TEST(VLBmpImageFormat, RefusesSizesOutsideTheLimitAndShortInput)
{
    struct Case
    {
        std::int32_t width, height;
        std::size_t pixelBytes;
        bool readable;
    };
    const Case cases[] = {
        {1999, 2000, 4u * 1999 * 2000, true},
        {2000, 2000, 4u * 2000 * 2000, false}, // exactly the limit
        {70000, 70000, 16, false},             // wraps to a small count in 32 bits
        {65536, 65536, 16, false},             // wraps to 0 in 32 bits
        {-3, 2, 24, false},
        {3, -2, 24, false},
        {0, 5, 0, false},
        {3, 2, 23, false}, // one pixel byte short
    };
    for (const Case& c : cases)
    {
        const juce::Image image = decoded(headerFor(c.width, c.height, c.pixelBytes));
        EXPECT_EQ(image.isValid(), c.readable) << c.width << " x " << c.height;
        if (c.readable)
        {
            EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(c.width, c.height));
        }
    }

    const std::vector<std::uint8_t> header = headerFor(1, 1, 4);
    // The cuts are nothing at all, one byte short of the 14-byte file header, exactly that header,
    // and one byte short of the full 70.
    for (std::size_t cut : {std::size_t{0}, std::size_t{13}, std::size_t{14}, std::size_t{69}})
        EXPECT_FALSE(
            decoded(std::vector<std::uint8_t>(header.begin(), header.begin() + cut)).isValid())
            << cut << " bytes";
}

// Two leading bytes are enough to claim a stream, even when nothing decodable follows, and the
// extension matches in either case. The paths are only names; the test creates no files there.
TEST(VLBmpImageFormat, RecognisesItsStreamsAndExtension)
{
    VLBmpImageFormat format;
    EXPECT_EQ(format.getFormatName(), "BMP");
    for (const auto& [bytes, understood] : {std::pair<juce::String, bool>{"BMxyz", true},
                                            {"BM", true},
                                            {"B", false},
                                            {"MB..", false},
                                            {"", false}})
    {
        juce::MemoryInputStream in(bytes.toRawUTF8(), bytes.getNumBytesAsUTF8(), false);
        EXPECT_EQ(format.canUnderstand(in), understood) << bytes;
    }
    EXPECT_TRUE(format.usesFileExtension(juce::File("/tmp/a.bmp")));
    EXPECT_TRUE(format.usesFileExtension(juce::File("/tmp/a.BMP")));
    EXPECT_FALSE(format.usesFileExtension(juce::File("/tmp/a.png")));
    juce::MemoryOutputStream out;
    EXPECT_FALSE(format.writeImageToStream(juce::Image(), out));
}
