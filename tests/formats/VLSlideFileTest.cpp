/*
 * Checks that slide shows survive saving and loading, and that bad input is refused or reduced to
 * empty values. A fixed list of three slides feeds the tests of whole files, while hand-built
 * chunk trees and patched PNG bytes supply input the writer would not produce. Two levels of
 * failure are kept apart: a broken container makes the whole read fail and leaves the caller's
 * list alone, whereas a bad picture, time or link inside a sound container only empties that
 * value. The last test covers how stored times turn into display times.
 */
#include "widgets/formats/VLSlideFile.h"

#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

// Gives each seed its own picture. Sums past 255 wrap in the cast, as with seed 99, where 99 * 3 =
// 297 becomes 41 in row 0. Pixels are opaque, so no premultiplied rounding can disturb an exact
// comparison.
juce::Image pattern(int width, int height, std::uint8_t seed)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<std::uint8_t>(seed + 17 * x),
                                          static_cast<std::uint8_t>(seed * 3 + 29 * y),
                                          static_cast<std::uint8_t>(x ^ y), 1.0f));
    return image;
}

// Two null images count as equal: both have empty bounds, so the loops don't run. The slide
// without a picture relies on this.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.isValid() != b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Each slide brings a different edge: a complete one, one with a negative time and no link, and
// one with no picture and a time of zero.
VLSlideList threeSlides()
{
    VLSlideList slides;
    slides.append({pattern(7, 5, 1), 2500, "https://example.org/a?x=1&y=two"});
    slides.append({pattern(3, 9, 99), -4, juce::String()});
    slides.append({juce::Image(), 0, "http://example.org/b"});
    return slides;
}

std::vector<std::uint8_t> bytesOf(const VLRiffPacker& tree)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tree.chunkSize()));
    tree.writeChunk(bytes.data(), true);
    return bytes;
}

// The array reference of five chars accepts just a four-letter literal with its terminator, so an
// id such as "img" without its trailing space doesn't compile.
VLSmartPtr<VLRiffPacker> leaf(const char (&id)[5], const void* bytes, std::int32_t length)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId(id), bytes, length));
}

} // namespace

TEST(VLSlideFile, SavedFileLoadsBackSlideForSlide)
{
    // The temporary file is deleted when this object goes out of scope, so it must outlive the
    // load below.
    const juce::TemporaryFile temporary(".vl_slides");
    const VLSlideList slides = threeSlides();
    ASSERT_TRUE(saveSlideFile(temporary.getFile(), slides));

    VLSlideList loaded;
    ASSERT_TRUE(loadSlideFile(temporary.getFile(), loaded));
    // Fatal, so that itemPointer is not asked for a slide that wasn't loaded.
    ASSERT_EQ(loaded.size(), slides.size());
    for (std::int32_t i = 0; i < slides.size(); ++i)
    {
        const _slide_item& want = *slides.itemPointer(i);
        const _slide_item& got = *loaded.itemPointer(i);
        EXPECT_TRUE(samePixels(got.image, want.image)) << "slide " << i;
        // The raw time is compared: -4 must come back as -4, because the default is applied by
        // effectiveSlideTime and not while loading.
        EXPECT_EQ(got.displayTime, want.displayTime) << "slide " << i;
        EXPECT_EQ(got.link, want.link) << "slide " << i;
    }
}

// Pins the stored tree itself, which the round trip can't do: a changed id or child order would
// still load back if reader and writer changed together.
TEST(VLSlideFile, WritesOneChecksummedTreeInTheFileLayout)
{
    const juce::MemoryBlock bytes = writeSlideFile(threeSlides());
    const VLRiffPacker root(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()), true);
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.getChunkId(), makeChunkId("fshw"));
    ASSERT_EQ(root.childCount(), 3);
    const auto first = root.childAt(0);
    EXPECT_EQ(first->getChunkId(), makeChunkId("slid"));
    ASSERT_EQ(first->childCount(), 3);
    EXPECT_EQ(first->childAt(0)->getChunkId(), makeChunkId("img "));
    EXPECT_EQ(first->childAt(1)->getChunkId(), makeChunkId("link"));
    EXPECT_EQ(first->childAt(2)->getChunkId(), makeChunkId("time"));
    const std::uint8_t* png = first->childAt(0)->getPayload();
    ASSERT_NE(png, nullptr);
    // The second byte of the PNG signature is 'P', which is enough to tell that the picture was
    // stored as PNG.
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(VLString(first->childAt(1)).equals("https://example.org/a?x=1&y=two"), true);
    ASSERT_EQ(first->childAt(2)->getPayloadLength(), 4);
    // The time is little-endian: 2500 is 0x09c4, stored as c4 09, and 0xc4 + (0x09 << 8) gives
    // 2500 again.
    EXPECT_EQ(first->childAt(2)->getPayload()[0] | first->childAt(2)->getPayload()[1] << 8, 2500);
    // An empty link has no string child; a null picture no payload.
    EXPECT_EQ(root.childAt(1)->childAt(1)->childCount(), 0);
    EXPECT_EQ(root.childAt(2)->childAt(0)->getPayloadLength(), 0);
}

TEST(VLSlideFile, RefusedBytesLeaveTheSlidesAlone)
{
    const juce::MemoryBlock written = writeSlideFile(threeSlides());
    const auto* first = static_cast<const std::uint8_t*>(written.getData());
    const std::vector<std::uint8_t> good(first, first + written.getSize());
    std::vector<std::uint8_t> flipped(good);
    // A single changed bit, with the length left intact, so this input differs from the good file
    // in content only.
    flipped[40] ^= 0x01;

    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> inputs = {
        {"empty", {}},
        {"garbage", std::vector<std::uint8_t>(100, 0x5a)},
        {"checksum broken", flipped},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)}};
    for (const auto& [what, bytes] : inputs)
    {
        VLSlideList slides;
        // The list starts with a slide of its own, so a reader that clears it first or appends
        // slides before it notices the damage fails the size check.
        slides.append({pattern(2, 2, 5), 77, "https://kept.example"});
        EXPECT_FALSE(readSlideFile(bytes.data(), static_cast<std::int64_t>(bytes.size()), slides))
            << what;
        ASSERT_EQ(slides.size(), 1) << what;
        EXPECT_EQ(slides.itemPointer(0)->displayTime, 77) << what;
    }
    VLSlideList slides;
    EXPECT_FALSE(loadSlideFile(juce::File("/nonexistent/folder/show.vl_slides"), slides));
    // Saving must fail as well when the folder doesn't exist, rather than create it.
    EXPECT_FALSE(saveSlideFile(juce::File("/nonexistent/folder/show.vl_slides"), threeSlides()));
}

TEST(VLSlideFile, MissingShortAndForeignChildrenReadAsEmptyValues)
{
    // Read as a number these bytes would give 10000, yet a time shorter than four bytes must read
    // as 0.
    const std::uint8_t shortTime[3] = {0x10, 0x27, 0};
    // The first four bytes give 0x1234; the two 0xff bytes after them must be ignored.
    const std::uint8_t longTime[6] = {0x34, 0x12, 0, 0, 0xff, 0xff};
    // A lone 0xe9 before a dot is not valid UTF-8. The link is expected back with that byte taken
    // as the character U+00E9, which is c3 a9 in UTF-8.
    const char notUtf8[] = "http://ex\xe9.org";
    const std::uint8_t notPng[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    VLRiffPacker root(makeChunkId("fshw"));
    VLSmartPtr<VLRiffPacker> bare(new VLRiffPacker(makeChunkId("slid")));
    VLSmartPtr<VLRiffPacker> odd(new VLRiffPacker(makeChunkId("slid")));
    // The children are in a different order from the writer's image, link, time, so the reader has
    // to find them by id and not by position.
    odd->addChild(leaf("time", shortTime, 3));
    odd->addChild(leaf("img ", notPng, 8));
    odd->addChild(VLString(notUtf8).toRiff(makeChunkId("link")));
    VLSmartPtr<VLRiffPacker> longer(new VLRiffPacker(makeChunkId("slid")));
    longer->addChild(leaf("time", longTime, 6));
    root.addChild(bare);
    // The foreign chunk sits between slides: it must be skipped without leaving a gap, so four
    // children give three slides and the odd one lands at index 1.
    root.addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("xtra"))));
    root.addChild(odd);
    root.addChild(longer);

    const std::vector<std::uint8_t> bytes = bytesOf(root);
    VLSlideList slides;
    ASSERT_TRUE(readSlideFile(bytes.data(), static_cast<std::int64_t>(bytes.size()), slides));
    ASSERT_EQ(slides.size(), 3);
    for (std::int32_t i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(slides.itemPointer(i)->image.isValid());
        EXPECT_EQ(slides.itemPointer(i)->displayTime, 0);
    }
    EXPECT_TRUE(slides.itemPointer(0)->link.isEmpty());
    EXPECT_EQ(slides.itemPointer(1)->link, juce::String::fromUTF8("http://ex\xc3\xa9.org"));
    EXPECT_EQ(slides.itemPointer(2)->displayTime, 0x1234);
}

TEST(VLSlideFile, PicturesTooLargeOrDamagedBecomeNullImages)
{
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(pattern(4, 4, 3), png));
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(png.getData()),
                                    static_cast<const std::uint8_t*>(png.getData()) +
                                        png.getDataSize());
    EXPECT_TRUE(decodeSlideImage(bytes.data(), static_cast<std::int64_t>(bytes.size())).isValid());

    // Width at bytes 16..19 and height at 20..23, big-endian, with the header's CRC
    // (over bytes 12..28) made right again so that only the size is wrong.
    const auto withHeader = [&](std::uint32_t width, std::uint32_t height)
    {
        std::vector<std::uint8_t> hostile = bytes;
        for (int k = 0; k < 4; ++k)
        {
            hostile[16 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
            hostile[20 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
        }
        // The checksum spans 17 bytes, the 4 of the chunk type and the 13 of header data, and is
        // stored big-endian in bytes 29 to 32.
        const auto crc = static_cast<std::uint32_t>(crc32(0, hostile.data() + 12, 17));
        for (int k = 0; k < 4; ++k)
            hostile[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
        return hostile;
    };
    // Control case: writing the true size again must still decode, so the refusals below can't be
    // blamed on the patching.
    const std::vector<std::uint8_t> same = withHeader(4, 4);
    EXPECT_TRUE(decodeSlideImage(same.data(), static_cast<std::int64_t>(same.size())).isValid());
    // 4097 x 4096 is 16781312 pixels, one column more than 4096 x 4096. A million squared doesn't
    // fit in 32 bits, and the last is a single row whose byte count at four bytes a pixel doesn't
    // either.
    for (const auto& [width, height] :
         {std::pair<std::uint32_t, std::uint32_t>{4097, 4096}, {1000000, 1000000}, {0x7fffffff, 1}})
    {
        const std::vector<std::uint8_t> hostile = withHeader(width, height);
        EXPECT_FALSE(
            decodeSlideImage(hostile.data(), static_cast<std::int64_t>(hostile.size())).isValid())
            << width << " x " << height;
    }
    // A damaged header is an error for the decoder, which must come back with no picture.
    std::vector<std::uint8_t> damaged = bytes;
    // Byte 30 belongs to the stored checksum, so the size still reads as 4 x 4 and only the
    // checksum disagrees.
    damaged[30] ^= 0xff;
    EXPECT_FALSE(
        decodeSlideImage(damaged.data(), static_cast<std::int64_t>(damaged.size())).isValid());
    // 23 bytes end just before the last byte of the height, so the size can't be read in full. The
    // next call pairs a null pointer with a length that isn't zero, so the length alone must not
    // decide whether to read.
    EXPECT_FALSE(decodeSlideImage(bytes.data(), 23).isValid());
    EXPECT_FALSE(decodeSlideImage(nullptr, 100).isValid());
}

// The boundary lies between 0 and 1: a time of 1 ms is kept as it is, and INT32_MIN covers the far
// end of the negative range.
TEST(VLSlideFile, TimesOfZeroOrLessLastTheDefaultTime)
{
    for (const auto& [stored, effective] : {std::pair<std::int32_t, std::int32_t>{1, 1},
                                            {1000, 1000},
                                            {0, kDefaultSlideTimeMs},
                                            {-1, kDefaultSlideTimeMs},
                                            {INT32_MIN, kDefaultSlideTimeMs}})
        EXPECT_EQ(effectiveSlideTime(stored), effective) << stored;
}
