/*
 * Stores a slide list as a tree of RIFF chunks and reads it back. Each slide chunk holds an image
 * leaf (PNG bytes), a link and a 4-byte time leaf. saveSlideFile builds the bytes with
 * writeSlideFile and swaps them in through a temporary file; loadSlideFile hands a file's bytes to
 * readSlideFile, which calls readSlide for each slide. PNG data, from slides and from
 * loadPictureFile alike, is decoded by decodeSlideImage.
 */
#include "widgets/formats/VLSlideFile.h"

#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

VLSmartPtr<VLRiffPacker> leaf(std::int32_t id, const void* bytes, std::size_t size)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, static_cast<std::int32_t>(size)));
}

// Takes valid UTF-8 as it is; otherwise each byte becomes the character of the same number, so e9
// gives é.
juce::String textOfBytes(const char* bytes, std::int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString(bytes, length))
        return juce::String::fromUTF8(bytes, length);
    juce::String text;
    text.preallocateBytes(static_cast<std::size_t>(length) * 2);
    for (std::int32_t i = 0; i < length; ++i)
        text += juce::String::charToString(
            static_cast<juce::juce_wchar>(static_cast<unsigned char>(bytes[i])));
    return text;
}

// A missing child leaves that field at its default, so a partial slide is still read.
_slide_item readSlide(const VLRiffPacker& slide)
{
    _slide_item item;
    if (const auto image = slide.findChild(kChunkIdImage); !image.isNull())
        item.image = decodeSlideImage(image->getPayload(), image->getPayloadLength());
    if (const auto link = slide.findChild(kChunkIdLink); !link.isNull())
    {
        VLString text;
        text.fromRiff(link);
        item.link = textOfBytes(text.cStr(), text.length());
    }
    if (const auto time = slide.findChild(kChunkIdTime);
        !time.isNull() && time->getPayloadLength() >= 4)
    {
        std::uint32_t value = 0;
        // Lowest byte first, as writeSlideFile stores it: e8 03 00 00 is 1000.
        for (int k = 0; k < 4; ++k)
            value |= static_cast<std::uint32_t>(time->getPayload()[k]) << (8 * k);
        item.displayTime = static_cast<std::int32_t>(value);
    }
    return item;
}

} // namespace

juce::Image decodeSlideImage(const void* bytes, std::int64_t size)
{
    // libpng's simplified reader recovers from every decoding error by itself; JUCE's loader
    // as packaged here returns from its error handler, after which libpng jumps into a dead
    // stack frame. The size is checked before any pixel buffer is made, so a hostile header
    // alone cannot ask for terabytes.
    if (bytes == nullptr || size <= 0)
        return {};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, static_cast<std::size_t>(size)))
        return {};
    const auto width = static_cast<std::int64_t>(png.width);
    const auto height = static_cast<std::int64_t>(png.height);
    if (width <= 0 || height <= 0 || width * height > kMaxSlidePixels)
    {
        // The begin call allocated reader state that the finish call would normally release, so
        // leaving early must free it here.
        png_image_free(&png);
        return {};
    }
    // libpng converts the PNG to this 8-bit layout whatever its own pixel format, so the copy loop
    // needs no cases.
    png.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    // A row stride of 0 means rows packed without gaps, which the buffer size and the running
    // pointer rely on.
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr))
    {
        png_image_free(&png);
        return {};
    }

    juce::Image image(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), false);
    const juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    const std::uint8_t* p = pixels.data();
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x, p += 4)
            out.setPixelColour(x, y, juce::Colour(p[2], p[1], p[0], p[3]));
    return image;
}

juce::Image loadPictureFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    // The signature test below reads 8 bytes, so shorter files are refused.
    if (!file.loadFileAsData(bytes) || bytes.getSize() < 8)
        return {};
    static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (std::memcmp(bytes.getData(), kPngSignature, 8) == 0)
        return decodeSlideImage(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()));
    return juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize());
}

juce::MemoryBlock writeSlideFile(const VLSlideList& slides)
{
    VLRiffPacker root(kChunkIdSlideShow);
    for (const _slide_item& item : slides)
    {
        VLSmartPtr<VLRiffPacker> slide(new VLRiffPacker(kChunkIdSlide));
        juce::MemoryOutputStream png;
        // A slide without a picture still gets an image leaf, with no bytes; decodeSlideImage
        // turns that into a null image.
        if (item.image.isValid())
            juce::PNGImageFormat().writeImageToStream(item.image, png);
        slide->addChild(leaf(kChunkIdImage, png.getData(), png.getDataSize()));
        slide->addChild(VLString(item.link.toRawUTF8()).toRiff(kChunkIdLink));
        std::uint8_t time[4];
        for (int k = 0; k < 4; ++k)
            time[k] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(item.displayTime) >> (8 * k));
        slide->addChild(leaf(kChunkIdTime, time, sizeof time));
        root.addChild(slide);
    }
    // The size is known only once the whole tree is built. An empty block tells the caller of
    // failure.
    const std::int32_t size = root.chunkSize();
    if (size <= 0)
        return {};
    juce::MemoryBlock bytes(static_cast<std::size_t>(size), true);
    if (!root.writeChunk(bytes.getData(), true))
        return {};
    return bytes;
}

// Leaves slides untouched on failure, as the new list is built apart and assigned last. Children
// with other chunk ids are skipped, and a valid root without slides gives an empty list and true.
bool readSlideFile(const void* bytes, std::int64_t size, VLSlideList& slides)
{
    if (bytes == nullptr || size <= 0)
        return false;
    const VLRiffPacker root(bytes, size, true);
    if (!root.isValid())
        return false;
    VLSlideList read;
    for (std::int32_t i = 0; i < root.childCount(); ++i)
        if (const auto child = root.childAt(i); child->getChunkId() == kChunkIdSlide)
            read.append(readSlide(*child));
    slides = read;
    return true;
}

bool saveSlideFile(const juce::File& file, const VLSlideList& slides)
{
    const juce::MemoryBlock bytes = writeSlideFile(slides);
    if (bytes.isEmpty())
        return false;
    juce::TemporaryFile temporary(file);
    {
        // The inner scope closes the stream before the temporary file replaces the target, since
        // some systems refuse to move an open file.
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !out.write(bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        // Buffered bytes may fail as late as the flush, so the status is read after it.
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool loadSlideFile(const juce::File& file, VLSlideList& slides)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return false;
    return readSlideFile(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()), slides);
}

} // namespace velmora
