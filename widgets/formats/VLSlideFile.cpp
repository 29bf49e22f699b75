#include "widgets/formats/VLSlideFile.h"

#include "foundation/VLRiffPacker.h"
#include "foundation/VLString.h"

#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

constexpr std::int32_t kChunkIdShow = makeChunkId("fshw");
constexpr std::int32_t kChunkIdSlide = makeChunkId("slid");
constexpr std::int32_t kChunkIdImage = makeChunkId("img ");
constexpr std::int32_t kChunkIdLink = makeChunkId("link");
constexpr std::int32_t kChunkIdTime = makeChunkId("time");

VLSmartPtr<VLRiffPacker> leaf(std::int32_t id, const void* bytes, std::size_t size)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, static_cast<std::int32_t>(size)));
}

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

std::uint32_t bigEndian32(const std::uint8_t* at)
{
    return (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
           (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]);
}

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
        for (int k = 0; k < 4; ++k)
            value |= static_cast<std::uint32_t>(time->getPayload()[k]) << (8 * k);
        item.displayTime = static_cast<std::int32_t>(value);
    }
    return item;
}

} // namespace

juce::Image decodeSlideImage(const void* bytes, std::int64_t size)
{
    // The decoder sizes its buffers from the header before it reads a pixel, so a hostile
    // header alone could ask for terabytes: look at the announced size first.
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    if (p == nullptr || size < 24 || std::memcmp(p, kSignature, 8) != 0 ||
        std::memcmp(p + 12, "IHDR", 4) != 0)
        return {};
    const std::int64_t width = bigEndian32(p + 16);
    const std::int64_t height = bigEndian32(p + 20);
    if (width <= 0 || height <= 0 || width * height > kMaxSlidePixels)
        return {};
    juce::MemoryInputStream input(bytes, static_cast<std::size_t>(size), false);
    return juce::PNGImageFormat().decodeImage(input);
}

juce::MemoryBlock writeSlideFile(const VLSlideList& slides)
{
    VLRiffPacker root(kChunkIdShow);
    for (const _slide_item& item : slides)
    {
        VLSmartPtr<VLRiffPacker> slide(new VLRiffPacker(kChunkIdSlide));
        juce::MemoryOutputStream png;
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
    const std::int32_t size = root.chunkSize();
    if (size <= 0)
        return {};
    juce::MemoryBlock bytes(static_cast<std::size_t>(size), true);
    if (!root.writeChunk(bytes.getData(), true))
        return {};
    return bytes;
}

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
        juce::FileOutputStream out(temporary.getFile());
        if (!out.openedOk() || !out.write(bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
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
