#include "banks/VLBankFile.h"

#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "network/VLOperatorChunk.h"

namespace velmora
{
namespace
{

const juce::MemoryBlock& emptySlotBytes()
{
    static const juce::MemoryBlock bytes(1, true);
    return bytes;
}

VLSmartPtr<VLRiffPacker> int32Leaf(std::int32_t id, std::int32_t value)
{
    std::uint8_t bytes[4];
    storeInt32LE(bytes, value);
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, 4));
}

} // namespace

VLBankFile::VLBankFile() = default;

VLBankFile::~VLBankFile() = default;

std::uint32_t VLBankFile::getVersionNumber() const
{
    const auto v = getVersion();
    return versionValue(v[0], v[1], v[2]);
}

bool VLBankFile::hasExpectedCompartments() const
{
    return countCompartments(kCompartmentBankMeta) == 1 &&
           countCompartments(kCompartmentPatchMeta) == kSlotCount &&
           countCompartments(kCompartmentPatchData) == kSlotCount;
}

bool VLBankFile::hasAllCompartments() const
{
    return countCompartments(kCompartmentBankMeta) >= 1 &&
           countCompartments(kCompartmentPatchMeta) >= kSlotCount &&
           countCompartments(kCompartmentPatchData) >= kSlotCount;
}

std::int32_t VLBankFile::createEmptyBank(const juce::File& file)
{
    createPackedFile(file);
    std::int32_t result = openPackedFile(file, false);
    if (result == kResultSuccess)
    {
        const VLSmartPtr<VLRiffPacker> record = VLMetaData().toRiff();
        result = insertRiffCompartment(kCompartmentBankMeta, 0, record);
        for (std::int32_t i = 0; i < kSlotCount && result == kResultSuccess; ++i)
        {
            result = insertRiffCompartment(kCompartmentPatchMeta, i, record);
            if (result == kResultSuccess)
                result = insertPatchData(i, emptySlotBytes());
        }
    }
    if (result != kResultSuccess)
    {
        // A bank with only some of its compartments is of no use to anyone.
        logMessage("ERROR", "velmora::VLBankFile::createEmptyBank", "could not fill %s",
                   file.getFullPathName().toRawUTF8());
        file.deleteFile();
        close();
    }
    return result;
}

std::int32_t VLBankFile::validate()
{
    if (hasExpectedCompartments())
        return kResultSuccess;
    logMessage("WARNING", "velmora::VLBankFile::validate", "%s is damaged (not repaired)",
               getPath().getFullPathName().toRawUTF8());
    close();
    return kResultBankRefused;
}

void VLBankFile::askToRepair(VLPromptService& prompts, VLPromptService::YesNoAnswer answer)
{
    prompts.askYesNo(
        VLPromptIcon::warning, "Bank File Damaged",
        "The bank file you are trying to load appears to be damaged.  Would you like Skarnel "
        "to attempt repair?",
        std::move(answer));
}

std::int32_t VLBankFile::openAndRepair(const juce::File& path)
{
    const std::int32_t opened = openPackedFile(path, true);
    if (opened != kResultSuccess)
        return opened;
    if (hasExpectedCompartments() || (repair() == kResultSuccess && hasAllCompartments()))
        return kResultSuccess;
    logMessage("ERROR", "velmora::VLBankFile::openAndRepair", "repair failed for %s",
               path.getFullPathName().toRawUTF8());
    close();
    return kResultBankRefused;
}

std::int32_t VLBankFile::repair()
{
    // Without a table read from the file a repair would rebuild the bank from nothing.
    if (!fileExists())
        return kResultUpdateFailed;
    const std::int32_t metaCount = countCompartments(kCompartmentBankMeta);
    std::int32_t patchMetaCount = countCompartments(kCompartmentPatchMeta);
    std::int32_t patchDataCount = countCompartments(kCompartmentPatchData);
    const VLSmartPtr<VLRiffPacker> record = VLMetaData().toRiff();
    std::int32_t result = kResultSuccess;
    if (metaCount == 0)
        result = insertRiffCompartment(kCompartmentBankMeta, 0, record);
    for (; patchMetaCount < kSlotCount && result == kResultSuccess; ++patchMetaCount)
        result = insertRiffCompartment(kCompartmentPatchMeta, patchMetaCount, record);
    for (; patchDataCount < kSlotCount && result == kResultSuccess; ++patchDataCount)
        result = insertPatchData(patchDataCount, emptySlotBytes());
    return result;
}

std::int32_t VLBankFile::readMetadataInto(std::int32_t type, std::int32_t n, VLMetaData& metadata)
{
    VLSmartPtr<VLRiffPacker> tree;
    const std::int32_t result = readRiffCompartment(type, n, tree);
    if (result == kResultSuccess)
        metadata.fromRiff(tree);
    return result;
}

VLSmartPtr<VLMetaData> VLBankFile::readBankMetadata()
{
    VLSmartPtr<VLMetaData> metadata(new VLMetaData());
    readMetadataInto(kCompartmentBankMeta, 0, *metadata);
    return metadata;
}

bool VLBankFile::readBankIdentity(VLUuid& identity)
{
    VLSmartPtr<VLRiffPacker> tree;
    try
    {
        if (readRiffCompartment(kCompartmentBankMeta, 0, tree) != kResultSuccess || tree.isNull())
            return false;
    }
    catch (const VLException&)
    {
        return false;
    }
    return identityInRecord(tree, identity);
}

bool VLBankFile::identityInRecord(const VLSmartPtr<VLRiffPacker>& record, VLUuid& identity)
{
    if (record.isNull())
        return false;
    const VLSmartPtr<VLRiffPacker> chunk = record->findChild(kChunkIdUuid);
    const VLSmartPtr<VLRiffPacker> leaf = chunk.isNull() ? chunk : chunk->findChild(kChunkIdUuid);
    if (leaf.isNull() || leaf->getPayloadLength() < VLUuid::kByteCount)
        return false;
    VLUuid found;
    found.fromRiff(chunk);
    if (found.isNil())
        return false;
    identity = found;
    return true;
}

bool VLBankFile::writeBankMetadata(const VLSmartPtr<VLMetaData>& metadata)
{
    if (metadata.isNull())
        return false;
    return replaceRiffCompartment(kCompartmentBankMeta, 0, metadata->toRiff()) == kResultSuccess;
}

VLSmartPtr<VLMetaData> VLBankFile::readPatchMetadata(std::int32_t slot)
{
    VLSmartPtr<VLMetaData> metadata(new VLMetaData());
    if (slot >= 0 && slot < kSlotCount)
        readMetadataInto(kCompartmentPatchMeta, slot, *metadata);
    return metadata;
}

bool VLBankFile::writePatchMetadata(std::int32_t slot, const VLSmartPtr<VLMetaData>& metadata)
{
    if (slot < 0 || slot >= kSlotCount || metadata.isNull())
        return false;
    return replaceRiffCompartment(kCompartmentPatchMeta, slot, metadata->toRiff()) ==
           kResultSuccess;
}

juce::MemoryBlock VLBankFile::readPatchData(std::int32_t slot)
{
    juce::MemoryBlock bytes;
    if (slot >= 0 && slot < kSlotCount)
        VLFilePacker::readPatchData(slot, bytes);
    return bytes;
}

VLSmartPtr<VLRiffPacker> imageToChunk(const juce::Image& image)
{
    if (!image.isValid())
        return {};
    const int width = image.getWidth();
    const int height = image.getHeight();
    juce::MemoryBlock pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             4u);
    auto* out = static_cast<std::uint8_t*>(pixels.getData());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
        {
            const juce::Colour colour = data.getPixelColour(x, y);
            *out++ = colour.getRed();
            *out++ = colour.getGreen();
            *out++ = colour.getBlue();
            *out++ = colour.getAlpha();
        }
    VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(kChunkIdImage));
    chunk->addChild(int32Leaf(kChunkIdImageWidth, width));
    chunk->addChild(int32Leaf(kChunkIdImageHeight, height));
    chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(
        kChunkIdData, pixels.getData(), static_cast<std::int32_t>(pixels.getSize()))));
    return chunk;
}

juce::Image imageFromChunk(const VLSmartPtr<VLRiffPacker>& chunk)
{
    if (chunk.isNull())
        return {};
    const VLSmartPtr<VLRiffPacker> widthLeaf = chunk->findChild(kChunkIdImageWidth);
    const VLSmartPtr<VLRiffPacker> heightLeaf = chunk->findChild(kChunkIdImageHeight);
    const VLSmartPtr<VLRiffPacker> dataLeaf = chunk->findChild(kChunkIdData);
    if (widthLeaf.isNull() || heightLeaf.isNull() || dataLeaf.isNull() ||
        widthLeaf->getPayloadLength() < 4 || heightLeaf->getPayloadLength() < 4)
        return {};
    const std::int32_t width = loadInt32LE(widthLeaf->getPayload());
    const std::int32_t height = loadInt32LE(heightLeaf->getPayload());
    if (width < 1 || width > 4095 || height < 1 || height > 4095)
        return {};
    if (static_cast<std::int64_t>(dataLeaf->getPayloadLength()) <
        static_cast<std::int64_t>(width) * height * 4)
        return {};
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    const std::uint8_t* in = dataLeaf->getPayload();
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y, in += 4)
            data.setPixelColour(x, y, juce::Colour(in[0], in[1], in[2], in[3]));
    return image;
}

} // namespace velmora
