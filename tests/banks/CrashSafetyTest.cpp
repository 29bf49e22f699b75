// Every write of the bank code is interrupted at each of its steps in turn (that step and all
// later ones fail, as after a crash or a full disk): the file must then hold either its old or
// its new content, byte for byte, and never anything in between.

#include "banks/VLBankFileManager.h"
#include "tests/banks/BankTestSupport.h"
#include "tests/support/ScriptedPromptService.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace
{

class CrashSafetyTest : public JuceFolderTest
{
protected:
    /** Runs `change` with the n-th step failing for every n until it runs through, and checks
        `file` after each interruption; `reset` puts the old content back first. */
    void interruptEveryStep(const juce::File& file, const std::function<void()>& reset,
                            const std::function<bool()>& change)
    {
        reset();
        const std::vector<std::uint8_t> before = fileBytes(file);
        int steps = 0;
        {
            WriteFaults counter;
            ASSERT_TRUE(change());
            steps = counter.steps;
        }
        const std::vector<std::uint8_t> after = fileBytes(file);
        ASSERT_NE(before, after);
        ASSERT_GT(steps, 0);
        for (int failAt = 1; failAt <= steps; ++failAt)
        {
            reset();
            {
                WriteFaults faults(failAt);
                EXPECT_FALSE(change()) << "step " << failAt;
            }
            const std::vector<std::uint8_t> now = fileBytes(file);
            EXPECT_TRUE(now == before || now == after) << "step " << failAt;
            // Only the one temporary of a failed rename may be left, and only of the container.
            for (const juce::File& f : file.getParentDirectory().findChildFiles(
                     juce::File::findFiles, false, file.getFileName() + ".tmp*"))
                ADD_FAILURE() << "left behind: " << f.getFileName();
        }
    }
};

TEST_F(CrashSafetyTest, ContainerUpdate)
{
    const juce::File file = temp.child("bank.vl_skbank");
    std::vector<std::uint8_t> original;
    {
        VLBankFile bank;
        ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
        original = fileBytes(file);
    }
    VLBankFile bank;
    auto reset = [&]
    {
        writeBytes(file, original);
        ASSERT_EQ(bank.openPackedFile(file, true), kResultSuccess);
    };
    interruptEveryStep(file, reset,
                       [&]
                       {
                           VLSmartPtr<VLMetaData> meta(new VLMetaData());
                           meta->setName("changed");
                           return bank.writePatchMetadata(17, meta);
                       });
    // The table in memory still matches the file after a failure.
    reset();
    {
        WriteFaults faults(2);
        EXPECT_FALSE(bank.writePatchMetadata(3, VLSmartPtr<VLMetaData>(new VLMetaData())));
    }
    EXPECT_EQ(fileBytes(file), original);
    EXPECT_EQ(bank.readPatchData(0).getSize(), 1u);
}

TEST_F(CrashSafetyTest, FailedRenameKeepsTheNewContentBesideTheOldFile)
{
    const juce::File file = temp.child("bank.vl_skbank");
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    const std::vector<std::uint8_t> before = fileBytes(file);
    int steps = 0;
    {
        WriteFaults counter;
        ASSERT_TRUE(bank.writeBankMetadata(VLSmartPtr<VLMetaData>(new VLMetaData())));
        steps = counter.steps;
    }
    const std::vector<std::uint8_t> previous = fileBytes(file);
    {
        WriteFaults faults(steps); // the rename is the last step
        EXPECT_FALSE(bank.writeBankMetadata(VLSmartPtr<VLMetaData>(new VLMetaData())));
    }
    EXPECT_EQ(fileBytes(file), previous);
    // The temporary has a name of its own ("<file>_vl_tmp<hex>"), so no other writer takes it.
    const juce::Array<juce::File> temporaries = file.getParentDirectory().findChildFiles(
        juce::File::findFiles, false, file.getFileName() + "_vl_tmp*");
    ASSERT_EQ(temporaries.size(), 1);
    const juce::File kept = temporaries[0];
    EXPECT_GT(kept.getFileName().length(), file.getFileName().length() + 7);
    VLFilePacker check;
    EXPECT_EQ(check.openPackedFile(kept, true), kResultSuccess);
    EXPECT_FALSE(check.hadChecksumMismatch());
    // The next update clears it away.
    EXPECT_TRUE(bank.writeBankMetadata(VLSmartPtr<VLMetaData>(new VLMetaData())));
    EXPECT_FALSE(kept.exists());
    EXPECT_NE(before.size(), 0u);
}

TEST_F(CrashSafetyTest, LibrarianStateAndSelectionFile)
{
    ScriptedPromptService prompts;
    VLBankFileManager manager(prompts);
    const juce::File state = temp.child("Quorvane_Banks.vl_bankmgr");
    manager.setStateFilePath(state);
    manager.loadLibrarianState();
    ASSERT_TRUE(manager.addBank(0, temp.child("A.vl_skbank")));
    ASSERT_TRUE(manager.saveLibrarianState());
    const std::vector<std::uint8_t> saved = fileBytes(state);

    interruptEveryStep(
        state, [&] { writeBytes(state, saved); },
        [&]
        {
            manager.setBankSelected(0, !manager.isBankSelected(0));
            return manager.saveLibrarianState();
        });

    manager.deselectAllBanks();
    manager.setBankSelected(0, true);
    const juce::File selection = manager.getSelectionFilePath();
    interruptEveryStep(
        selection,
        [&]
        {
            writeBytes(selection, {0, 0, 0, 0, 1, 0, 0, 0});
            manager.deselectAllPatches();
            writeBytes(selection, {0, 0, 0, 0, 1, 0, 0, 0});
        },
        [&]
        {
            manager.setPatchSelected(7, true);
            // The selection file is written silently: success is its new content.
            return fileBytes(selection) == std::vector<std::uint8_t>{0, 0, 0, 0, 7, 0, 0, 0};
        });
}

} // namespace
