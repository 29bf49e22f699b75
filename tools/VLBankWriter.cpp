/*
 * Turns a patch tree into the bytes of a bank slot and stores them in an open bank. slotBytes
 * calls serialise twice, for the patch and then for the tree wrapped round it, and writeSlot takes
 * the resulting block. No state is kept between calls.
 */
#include "tools/VLBankWriter.h"

namespace velmora
{
namespace
{

// Least significant byte first on every machine: 4 becomes 04 00 00 00. Shifting the unsigned
// value keeps negative numbers well defined.
void appendInt32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k)));
}

} // namespace

std::vector<std::uint8_t> VLBankWriter::serialise(const VLSmartPtr<VLRiffPacker>& tree)
{
    if (tree.isNull() || tree->chunkSize() <= 0)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tree->chunkSize()));
    if (!tree->writeChunk(bytes.data(), false))
        return {};
    return bytes;
}

juce::MemoryBlock VLBankWriter::slotBytes(const VLSmartPtr<VLRiffPacker>& patch,
                                          const std::vector<std::int32_t>& version)
{
    VLSmartPtr<VLRiffPacker> tree(new VLRiffPacker(kChunkIdPatchFile));
    // Fewer than three numbers give no record at all; numbers past the third are ignored.
    if (version.size() >= 3)
    {
        std::vector<std::uint8_t> record;
        for (std::int32_t part : {version[0], version[1], version[2], 1})
            appendInt32(record, part);
        tree->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(
            kChunkIdVersion, record.data(), static_cast<std::int32_t>(record.size()))));
    }
    if (!patch.isNull())
    {
        const std::vector<std::uint8_t> data = serialise(patch);
        tree->addChild(VLSmartPtr<VLRiffPacker>(
            new VLRiffPacker(kChunkIdData, data.data(), static_cast<std::int32_t>(data.size()))));
    }
    const std::vector<std::uint8_t> bytes = serialise(tree);
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

bool VLBankWriter::writeSlot(VLBankFile& bank, std::int32_t slot, const juce::MemoryBlock& bytes,
                             const VLSmartPtr<VLMetaData>& metadata)
{
    bool written = bank.writeCompartment(kCompartmentPatchData, slot, 1, bytes, false) == 1;
    // The write stands before && so that metadata is still tried after the patch data failed.
    if (!metadata.isNull())
        written = bank.writePatchMetadata(slot, metadata) && written;
    return written;
}

} // namespace velmora
