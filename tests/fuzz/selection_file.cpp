// Arbitrary bytes as the selection file: fewer than 8 bytes mean no selection, otherwise the
// two little-endian numbers are read as they are.

#include "banks/VLBankFileManager.h"
#include "tests/support/FuzzFile.h"

#include <cstdint>

using namespace velmora;
using velmora::test::require;

// Writes the input to a scratch file, lets a bank manager read it back, and compares both numbers
// with the same bytes decoded here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::File state = velmora::test::fuzzScratchFolder().getChildFile("state");
    velmora::test::fuzzFile("vl_bank_patch_selection.txt", data, size);
    VLHeadlessPromptService prompts;
    VLBankFileManager manager(prompts);
    manager.setStateFilePath(state);
    // Starting from 0 shows that a failed read really sets both to -1.
    std::int32_t bank = 0;
    std::int32_t slot = 0;
    const std::int32_t result = manager.readSelectionFile(bank, slot);
    if (size < 8)
    {
        require(result == kResultNoSelection && bank == -1 && slot == -1);
        return 0;
    }
    require(result == kResultSuccess);
    const auto word = [data](std::size_t at)
    {
        // Widening to unsigned first keeps the top shift defined; FF FF FF FF gives -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(data[at]) |
                                         (static_cast<std::uint32_t>(data[at + 1]) << 8) |
                                         (static_cast<std::uint32_t>(data[at + 2]) << 16) |
                                         (static_cast<std::uint32_t>(data[at + 3]) << 24));
    };
    // Bank is bytes 0 to 3 and slot bytes 4 to 7; longer input must not change either.
    require(bank == word(0) && slot == word(4));
    return 0;
}
