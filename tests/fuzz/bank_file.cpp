// Arbitrary bytes as a bank file: opened, validated (a damaged one is refused), and every
// slot's metadata, patch bytes and picture read, as the librarian does.

#include "banks/VLBankFile.h"
#include "tests/support/FuzzFile.h"

#include <cstdint>

using namespace velmora;
using velmora::test::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::File file = velmora::test::fuzzFile("bank.vl_skbank", data, size);
    VLBankFile bank;
    if (bank.openPackedFile(file, true) != kResultSuccess)
        return 0;
    (void)bank.getVersionNumber();
    if (bank.validate() != kResultSuccess)
    {
        require(bank.getPath() == juce::File());
        return 0;
    }
    require(bank.hasExpectedCompartments());
    const VLSmartPtr<VLMetaData> bankMeta = bank.readBankMetadata();
    require(!bankMeta.isNull());
    const juce::Image picture = imageFromChunk(bankMeta->getImageChunk());
    require(!picture.isValid() || (picture.getWidth() <= 4095 && picture.getHeight() <= 4095));
    for (std::int32_t slot = 0; slot < VLBankFile::getSlotCount(); ++slot)
    {
        const VLSmartPtr<VLMetaData> meta = bank.readPatchMetadata(slot);
        require(!meta.isNull());
        (void)imageFromChunk(meta->getImageChunk());
        (void)bank.readPatchData(slot);
    }
    return 0;
}
