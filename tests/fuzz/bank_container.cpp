// Arbitrary bytes as a compartment container: the header and the table are read with and
// without verification, every compartment is read, and an update rewrites the file into one
// that opens with a correct checksum and keeps every readable compartment.

#include "banks/VLFilePacker.h"
#include "tests/support/FuzzFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace velmora;
using velmora::test::require;

namespace
{

std::vector<juce::MemoryBlock> readAll(VLFilePacker& packer)
{
    std::vector<juce::MemoryBlock> blocks;
    for (const vl_file_compartment& entry : packer.getTable())
    {
        require(entry.dataOffset == 0 ||
                (entry.dataOffset >= kContainerHeaderSize && entry.dataSize >= 0));
        try
        {
            blocks.push_back(packer.readCompartment(entry));
        }
        catch (const VLException& e)
        {
            require(e.getCode() == kResultDamagedFile);
            blocks.emplace_back();
        }
        VLSmartPtr<VLRiffPacker> tree;
        const std::int32_t result = packer.readRiffCompartment(entry.type, 0, tree);
        require(result == kResultSuccess || result == kResultDamagedFile ||
                result == kResultNoFile);
        require((result == kResultSuccess) == !tree.isNull());
    }
    return blocks;
}

/** MemoryBlock's own comparison hands a null pointer to memcmp for empty blocks. */
bool sameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() &&
           (a.getSize() == 0 || std::memcmp(a.getData(), b.getData(), a.getSize()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::File file = velmora::test::fuzzFile("container", data, size);
    VLFilePacker packer;
    const std::int32_t plain = packer.openPackedFile(file, false);
    require(plain == kResultSuccess || plain == kResultDamagedFile);
    if (plain != kResultSuccess)
        return 0;
    const std::vector<juce::MemoryBlock> before = readAll(packer);
    require(packer.openPackedFile(file, true) == kResultSuccess);
    require(packer.getTable().size() == before.size());

    // Delete the first compartment of some type; everything else must survive, in order.
    if (before.size() > 64)
        return 0;
    const std::int32_t type = before.empty() ? makeChunkId("pdat") : packer.getTable()[0].type;
    if (packer.writeCompartment(type, 0, 1, {}, false) != kResultSuccess)
        return 0;
    VLFilePacker reopened;
    require(reopened.openPackedFile(file, true) == kResultSuccess);
    require(!reopened.hadChecksumMismatch());
    const std::vector<juce::MemoryBlock> after = readAll(reopened);
    require(after.size() + (before.empty() ? 0 : 1) == before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        require(sameBytes(after[i], before[i + 1]));
    return 0;
}
