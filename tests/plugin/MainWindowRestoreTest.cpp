// What a host restores and what it saves again: a record that names no patch (what a host
// stores before any patch was chosen) restores to no patch and says nothing, and the record the
// host asks for while patches are chosen, restored and played, and the engine is built anew,
// names the patch last chosen or the one before it: never none once one was chosen.

#include "banks/VLBankFileManager.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/vsthost/VstStateRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace velmora::test
{
namespace
{

class MainWindowRestoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.make();
        // Shown by an editor: the only time a missing patch is said.
        editor.setSize(QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
        editor.addAndMakeVisible(main());
        ASSERT_TRUE(buildAndWait(main()));
        const juce::File file = writeBank(bankFolder.child("three.vl_skbank"),
                                          {slotBytes(parameterPatch({{0}, {"a"}, {}, false})),
                                           slotBytes(parameterPatch({{1, 2}, {}, {}, false})),
                                           slotBytes(parameterPatch({{3}, {}, {}, false}))},
                                          {"A", "B", "C"});
        ASSERT_TRUE(manager().addBank(0, file));
    }

    void TearDown() override { editor.removeChildComponent(&main()); }

    QuorvaneMainComponent& main() { return *rig.main; }
    VLBankFileManager& manager() { return main().getInstance().library().bankManager(); }

    /** The record a host hands over naming `slot` of the bank; -1: no patch, identity zero. */
    juce::MemoryBlock record(std::int32_t slot)
    {
        const QuorvaneStateRecord::Uuid none{};
        const QuorvaneStateRecord::Uuid uuid = slot < 0 ? none : manager().getBankUuid(0).bytes();
        const std::vector<std::uint8_t> bytes = slotRecord(uuid.data(), slot);
        return juce::MemoryBlock(bytes.data(), bytes.size());
    }

    /** The slot the record names; -2 for no record. */
    static std::int32_t slotOf(const juce::MemoryBlock& state)
    {
        std::int32_t slot = -2;
        if (state.getSize() == QuorvaneStateRecord::size)
            std::memcpy(&slot,
                        static_cast<const char*>(state.getData()) +
                            QuorvaneStateRecord::slotIndexOffset,
                        sizeof(slot));
        return slot;
    }

    /** A restore from a host thread, as hosts that restore outside the message thread do. */
    void restoreFromHostThread(std::int32_t slot)
    {
        const juce::MemoryBlock bytes = record(slot);
        std::thread([&] { main().getInstance().state().setState(bytes); }).join();
    }

    /** The librarian's double-click on a slot; the patch is on its way, not yet in. */
    void chooseInLibrarian(int slot)
    {
        manager().setBankSelected(0, true);
        manager().deselectAllPatches();
        manager().setPatchSelected(slot, true);
        QuorvaneMainComponent::bankPatchLoadCallback(&main());
    }

    /** Plays (the message loop runs) until the window shows the patch of that name. */
    bool playUntilNamed(const juce::String& name)
    {
        return renderUntil(main(), [&] { return main().getInstance().patchName() == name; });
    }

    /** Plays for a while, the message loop running (what is left to it is done). */
    void play()
    {
        renderUntil(
            main(), [] { return false; }, 300);
    }

    MainWindowRig rig;
    TempFolder bankFolder;
    juce::Component editor;
};

// An instance whose host restores the record it stored before a patch was chosen: no patch,
// and no "Missing patch" box (that box is for a named patch whose bank is gone), from the
// message thread and from a host thread.
TEST_F(MainWindowRestoreTest, ARecordNamingNoPatchRestoresToNoPatchWithoutABox)
{
    main().getInstance().state().setState(record(-1));
    restoreFromHostThread(-1);
    play();
    EXPECT_TRUE(rig.prompts.prompts.empty()) << rig.prompts.prompts.front().title;
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), -1);
    EXPECT_EQ(main().getInstance().patchName(), "");
    EXPECT_EQ(main().getInstance().patchFacts().usedParameterCount, 0);
}

// An instance that starts while the bank's file is away (a drive not mounted) keeps the bank
// listed, and a restore that names its patch says "Missing patch" and plays nothing; once the
// file is back, the next restore finds the bank again and plays the patch, from the message
// thread and from a host thread, without a new instance.
TEST_F(MainWindowRestoreTest, ABankAwayAtTheStartPlaysAgainOnceARestoreNamesItWithItsFileBack)
{
    const juce::File file = manager().getBankFilePath(0);
    const juce::File away = file.getSiblingFile("away");
    for (const bool hostThread : {false, true})
    {
        SCOPED_TRACE(hostThread ? "restored from a host thread"
                                : "restored from the message thread");
        const juce::MemoryBlock named = record(1);
        ASSERT_TRUE(file.moveFileTo(away));
        editor.removeChildComponent(&main());
        rig.prompts.prompts.clear();
        rig.make();
        editor.addAndMakeVisible(main());
        ASSERT_TRUE(buildAndWait(main()));
        ASSERT_EQ(manager().getBankCount(), 1);
        EXPECT_TRUE(manager().isBankMissing(0));
        main().getInstance().state().setState(named);
        play();
        ASSERT_EQ(rig.prompts.prompts.size(), 1u);
        EXPECT_EQ(rig.prompts.prompts.front().title, "Missing patch");
        EXPECT_EQ(main().getInstance().patchName(), "");
        EXPECT_EQ(manager().getBankCount(), 1);

        ASSERT_TRUE(away.moveFileTo(file));
        if (hostThread)
            std::thread([&] { main().getInstance().state().setState(named); }).join();
        else
            main().getInstance().state().setState(named);
        // Its two parameters are the host's once it plays.
        EXPECT_TRUE(renderUntil(main(),
                                [&]
                                {
                                    return main().getInstance().patchName() == "B" &&
                                           main().getInstance().patchFacts().usedParameterCount ==
                                               2;
                                }))
            << main().getInstance().patchName() << ", "
            << main().getInstance().patchFacts().usedParameterCount;
        EXPECT_FALSE(manager().isBankMissing(0));
        EXPECT_EQ(slotOf(main().getInstance().state().getState()), 1);
        EXPECT_EQ(rig.prompts.prompts.size(), 1u);
    }
}

// The host's GUI thread asks for the record again and again while patches are chosen in the
// librarian, restored (a stale record naming no patch among them) and played, and the engine
// is rebuilt between: every record names the patch last chosen or the one before it.
TEST_F(MainWindowRestoreTest, TheRecordNeverLosesTheChosenPatch)
{
    std::atomic<bool> chosen{false};
    std::atomic<int> asked{0};
    std::atomic<int> lost{0};
    /** The host's GUI thread, asking for the record until the case ends, however it ends. */
    struct Asking
    {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Asking()
        {
            stop.store(true);
            if (thread.joinable())
                thread.join();
        }
    } hostGui;
    hostGui.thread = std::thread(
        [&]
        {
            while (!hostGui.stop.load())
            {
                const bool once = chosen.load();
                const std::int32_t slot = slotOf(main().getInstance().state().getState());
                if (once && (slot < 0 || slot > 2))
                    lost.fetch_add(1);
                asked.fetch_add(1);
                std::this_thread::yield();
            }
        });
    const auto prepareFromHostThread = [&]
    { std::thread([&] { main().getInstance().prepare(hostConfig()); }).join(); };

    const int refreshes = main().getInstance().getPatchRefreshCount();
    chooseInLibrarian(0);
    ASSERT_TRUE(renderUntil(main(), [&]
                            { return main().getInstance().getPatchRefreshCount() > refreshes; }));
    chosen.store(true);
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), 0);

    restoreFromHostThread(1);
    ASSERT_TRUE(playUntilNamed("B"));
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), 1);

    // The record the host took before any patch was chosen, handed back (a preview, a reopened
    // dialog): the patch that plays stays, and so does the record's name for it.
    restoreFromHostThread(-1);
    play();
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), 1);
    EXPECT_EQ(main().getInstance().patchName(), "B");
    EXPECT_EQ(main().getInstance().patchFacts().usedParameterCount, 2);

    // Rebuilt while a load is on its way, and while no restore is.
    chooseInLibrarian(2);
    prepareFromHostThread();
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), 2);
    restoreFromHostThread(-1);
    prepareFromHostThread();
    ASSERT_TRUE(playUntilNamed("C"));
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), 2);

    // A restore of a named patch, a rebuild before the window has followed it, a stale record.
    restoreFromHostThread(0);
    prepareFromHostThread();
    restoreFromHostThread(-1);
    ASSERT_TRUE(playUntilNamed("A"));
    EXPECT_EQ(slotOf(main().getInstance().state().getState()), 0);

    hostGui.stop.store(true);
    hostGui.thread.join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(lost.load(), 0) << "of " << asked.load() << " records asked for";
    EXPECT_TRUE(rig.prompts.prompts.empty());
}

} // namespace
} // namespace velmora::test
