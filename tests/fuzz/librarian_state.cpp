// Arbitrary bytes as the librarian state file: loaded (a purge is refused, so the state is
// rewritten as an empty list; a bank whose file is away stays listed as missing), and whatever
// was loaded saves again as a valid state.

#include "banks/VLBankFileManager.h"
#include "tests/support/FuzzFile.h"

#include <cstdint>

using namespace velmora;
using velmora::test::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::File state = velmora::test::fuzzFile("Quorvane_Banks.vl_bankmgr", data, size);
    VLHeadlessPromptService prompts;
    VLBankFileManager manager(prompts);
    manager.setStateFilePath(state);
    manager.loadLibrarianState();
    // Bank paths from hostile input may name any file: a bank listed as present is a real
    // file, and one whose file is away is listed as missing.
    for (std::int32_t i = 0; i < manager.getBankCount(); ++i)
        require(manager.isBankMissing(i) || manager.getBankFilePath(i).existsAsFile());
    manager.saveLibrarianState();
    juce::MemoryBlock written;
    require(state.loadFileAsData(written));
    if (written.getSize() > 0)
    {
        const VLRiffPacker tree(written.getData(), static_cast<std::int64_t>(written.getSize()),
                                true);
        require(tree.isValid());
        require(tree.getChunkId() == makeChunkId("bmgr"));
    }
    return 0;
}
