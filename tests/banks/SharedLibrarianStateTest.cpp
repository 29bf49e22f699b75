// One librarian state, several instances: managers in one process and in separate processes
// update the same state file, and every bank keeps one identity in all of them.

#include "banks/VLBankFileFinder.h"
#include "banks/VLBankFileManager.h"
#include "foundation/VLChunkIds.h"
#include "tests/banks/BankTestSupport.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

class SharedLibrarianStateTest : public JuceFolderTest
{
protected:
    juce::File stateFile = temp.child("settings/Quorvane_Banks.vl_bankmgr");

    /** An empty bank under the given name. */
    juce::File makeBank(const juce::String& name)
    {
        const juce::File file = temp.child(name + ".vl_skbank");
        VLBankFile bank;
        EXPECT_EQ(bank.createEmptyBank(file), kResultSuccess);
        return file;
    }

    /** A manager on the state file, its state loaded. */
    std::unique_ptr<VLBankFileManager> instance()
    {
        auto manager = std::make_unique<VLBankFileManager>(prompts);
        manager->setStateFilePath(stateFile);
        manager->loadLibrarianState();
        return manager;
    }

    /** The banks by file name, in list order, each with the index of its identity in
        `identities` (which collects the identities as they are first seen). */
    std::string listOf(const VLBankFileManager& manager)
    {
        std::string names;
        for (std::int32_t i = 0; i < manager.getBankCount(); ++i)
        {
            const VLUuid uuid = manager.getBankUuid(i);
            std::size_t k = 0;
            while (k < identities.size() && !identities[k].equals(uuid))
                ++k;
            if (k == identities.size())
                identities.push_back(uuid);
            names += manager.getBankFilePath(i).getFileNameWithoutExtension().toStdString() +
                     std::to_string(k) + " ";
        }
        return names;
    }

    ScriptedPromptService prompts;
    std::vector<VLUuid> identities;
};

TEST_F(SharedLibrarianStateTest, ASaveTakesInWhatAnotherInstanceSavedAndKeepsItsOwnChanges)
{
    const juce::File a = makeBank("A"), b = makeBank("B"), c = makeBank("C");
    auto here = instance();
    auto there = instance();
    for (const juce::File& file : {a, b, c})
        ASSERT_TRUE(here->addBank(here->getBankCount(), file));
    EXPECT_EQ(listOf(*here), "A0 B1 C2 ");

    // An instance that read the state before another's save reads it again, quietly.
    EXPECT_TRUE(there->readLibrarianStateAgain());
    EXPECT_EQ(listOf(*there), "A0 B1 C2 ");
    EXPECT_FALSE(there->readLibrarianStateAgain()) << "nothing new";

    // Removed there, added here: each keeps its own change and takes in the other's.
    EXPECT_EQ(there->removeBank(1), 1);
    const juce::File d = makeBank("D");
    ASSERT_TRUE(here->addBank(here->getBankCount(), d));
    EXPECT_EQ(listOf(*here), "A0 C2 D3 ") << "B is not brought back from the file";
    EXPECT_TRUE(there->readLibrarianStateAgain());
    EXPECT_EQ(listOf(*there), "A0 C2 D3 ");

    // Here moves and removes while there adds: here's order stays, there's bank comes last,
    // and the bank here removed stays removed although the file there saved still lists it.
    here->setBankSelected(2, true);
    ASSERT_TRUE(here->moveSelectedBanks(-2));
    const juce::File e = makeBank("E");
    ASSERT_TRUE(there->addBank(there->getBankCount(), e));
    const std::vector<std::uint8_t> savedThere = fileBytes(stateFile);
    EXPECT_EQ(here->removeBank(2), 1);
    EXPECT_EQ(listOf(*here), "D3 A0 E4 ");
    // The backup is the file as the other instance left it.
    EXPECT_EQ(fileBytes(stateFile.getSiblingFile("Quorvane_Banks.vl_bankmgr_bak")), savedThere);
    EXPECT_TRUE(there->readLibrarianStateAgain());
    EXPECT_EQ(listOf(*there), "A0 D3 E4 ") << "there's order stays too";

    // The same file added by both: both list it under the identity the file carries, and the
    // bank is listed once.
    const juce::File f = makeBank("F");
    ASSERT_TRUE(there->addBank(there->getBankCount(), f));
    ASSERT_TRUE(here->addBank(here->getBankCount(), f, false));
    const VLUuid first = there->getBankUuid(3);
    EXPECT_TRUE(here->getBankUuid(3).equals(first));
    ASSERT_TRUE(here->saveLibrarianState());
    EXPECT_TRUE(here->getBankUuid(3).equals(first));
    EXPECT_EQ(listOf(*here), "D3 A0 E4 F5 ");

    // A fresh reader sees what the last save wrote, and a selection moves nothing.
    auto reader = instance();
    EXPECT_EQ(listOf(*reader), "D3 A0 E4 F5 ");
    EXPECT_TRUE(reader->isBankSelected(0));
    EXPECT_FALSE(there->readLibrarianStateAgain()) << "F's identity is there's own";
    EXPECT_EQ(listOf(*there), "A0 D3 E4 F5 ");
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(SharedLibrarianStateTest, AStateThatCannotBeReadAgainChangesNothing)
{
    const juce::File a = makeBank("A");
    auto here = instance();
    ASSERT_TRUE(here->addBank(0, a));
    auto there = instance();
    ASSERT_EQ(there->getBankCount(), 1);

    // Another instance's bank whose file is gone comes in as a missing bank, which a save
    // there keeps in the state.
    ASSERT_TRUE(here->addBank(1, makeBank("Gone")));
    ASSERT_TRUE(temp.child("Gone.vl_skbank").deleteFile());
    EXPECT_TRUE(there->readLibrarianStateAgain());
    EXPECT_EQ(listOf(*there), "A0 Gone1 ");
    EXPECT_TRUE(there->isBankMissing(1));
    ASSERT_TRUE(there->saveLibrarianState());
    EXPECT_EQ(listOf(*instance()), "A0 Gone1 ");

    // A state file that does not parse changes nothing.
    std::vector<std::uint8_t> corrupt = fileBytes(stateFile);
    corrupt[corrupt.size() / 2] ^= 0x01;
    writeBytes(stateFile, corrupt);
    EXPECT_FALSE(there->readLibrarianStateAgain());
    EXPECT_EQ(listOf(*there), "A0 Gone1 ");
    // A missing file neither.
    ASSERT_TRUE(stateFile.deleteFile());
    EXPECT_FALSE(there->readLibrarianStateAgain());
    EXPECT_EQ(listOf(*there), "A0 Gone1 ");
    EXPECT_TRUE(prompts.prompts.empty());
}

/** How the instances run: as processes of their own, or as threads of this one. */
enum class Instances
{
    processes,
    threads
};

class SharedLibrarianStateRaceTest : public SharedLibrarianStateTest,
                                     public ::testing::WithParamInterface<Instances>
{
};

// Several first runs at once on a fresh settings folder (a host that runs each plug-in in a
// process of its own, or two hosts started together): each adds the shipped bank and saves,
// one more only reads. Each saving one has the identity that stays from its save on (so a
// patch chosen then is found after a restart); every one of them, and a fresh reader, lists the
// bank once under that identity, and a state record naming it finds it in each.
TEST_P(SharedLibrarianStateRaceTest, FirstRunsStartedTogetherAgreeOnOneIdentity)
{
    if (const char* why = test::os::whyNoChildProcesses();
        GetParam() == Instances::processes && why != nullptr)
        GTEST_SKIP() << why;
    const juce::File shipped = makeBank("QuorvaneFactory");
    ASSERT_TRUE(stateFile.getParentDirectory().createDirectory());
    constexpr int adders = 4;
    constexpr int instances = adders + 1;
    auto mark = [&](const juce::String& name) { return temp.child("marks").getChildFile(name); };
    ASSERT_TRUE(temp.child("marks").createDirectory());
    const juce::File go = mark("go");
    const juce::File agreed = mark("agreed");

    // An instance: no test macros there, only its result tells.
    auto run = [&](int k)
    {
        ScriptedPromptService quiet;
        VLBankFileManager manager(quiet);
        manager.setStateFilePath(stateFile);
        if (!manager.loadLibrarianState() || !mark("ready" + juce::String(k)).create().wasOk())
            return 2;
        if (!eventually([&] { return go.existsAsFile(); }))
            return 3;
        // What a patch chosen right after the first run would name.
        std::optional<VLUuid> afterSave;
        if (k < adders)
        {
            if (!manager.isBankLoaded(shipped))
                manager.addBank(manager.getBankCount(), shipped, false);
            if (!manager.saveLibrarianState())
                return 4;
            afterSave = manager.getBankUuid(0);
        }
        if (!mark("saved" + juce::String(k)).create().wasOk())
            return 2;
        juce::MemoryBlock expected;
        if (!eventually([&]
                        { return agreed.loadFileAsData(expected) && expected.getSize() == 16; }))
            return 5;
        // The record's identity, as a state record carries it.
        VLSmartPtr<VLRiffPacker> leaf(
            new VLRiffPacker(makeChunkId("uuid"), expected.getData(), 16));
        VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(makeChunkId("uuid")));
        chunk->addChild(leaf);
        VLUuid named;
        named.fromRiff(chunk);
        if (afterSave.has_value() && !afterSave->equals(named))
            return 8;
        manager.readLibrarianStateAgain();
        if (manager.getBankCount() != 1)
            return 6;
        return manager.findBankByUuid(named) == 0 ? 0 : 7;
    };

    std::vector<std::int64_t> children;
    std::vector<std::future<int>> threads;
    for (int k = 0; k < instances; ++k)
    {
        if (GetParam() == Instances::processes)
        {
            const std::optional<std::int64_t> child =
                test::os::startChildProcess([&run, k] { return run(k); });
            ASSERT_TRUE(child.has_value());
            children.push_back(*child);
        }
        else
        {
            threads.push_back(std::async(std::launch::async, run, k));
        }
    }
    auto allMarked = [&](const char* what)
    {
        return eventually(
            [&]
            {
                for (int k = 0; k < instances; ++k)
                    if (!mark(what + juce::String(k)).existsAsFile())
                        return false;
                return true;
            });
    };
    EXPECT_TRUE(allMarked("ready"));
    ASSERT_TRUE(go.create().wasOk());
    EXPECT_TRUE(allMarked("saved"));

    auto reader = instance();
    ASSERT_EQ(reader->getBankCount(), 1);
    EXPECT_EQ(VLBankFileFinder::realFile(reader->getBankFilePath(0)),
              VLBankFileFinder::realFile(shipped));
    const VLUuid identity = reader->getBankUuid(0);
    ASSERT_TRUE(VLFileWriter::writeFileAtomically(agreed, identity.bytes().data(), 16));

    for (std::size_t k = 0; k < children.size(); ++k)
        EXPECT_EQ(test::os::waitForChild(children[k]), 0) << "instance " << k;
    for (std::size_t k = 0; k < threads.size(); ++k)
        EXPECT_EQ(threads[k].get(), 0) << "instance " << k;
    EXPECT_EQ(instance()->findBankByUuid(identity), 0);
}

INSTANTIATE_TEST_SUITE_P(Instances, SharedLibrarianStateRaceTest,
                         ::testing::Values(Instances::processes, Instances::threads),
                         [](const ::testing::TestParamInfo<Instances>& info)
                         { return info.param == Instances::processes ? "Processes" : "Threads"; });

} // namespace
