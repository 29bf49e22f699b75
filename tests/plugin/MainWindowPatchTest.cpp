// Patch loading: the librarian's road from a bank slot to the engine, the checks on the
// patch, the refresh once the patch has faded in, and the metadata picture.

#include "banks/VLBankFileManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRendererManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "librarian/VLDropListTable.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/ReferencePatches.h"
#include "tests/widgets/WidgetEvents.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace velmora::test
{
namespace
{

constexpr const char* wrongCount = "Wrong number of patches.  Select only one.";

bool clicksReach(juce::Component& component)
{
    bool self = false;
    bool children = false;
    component.getInterceptsMouseClicks(self, children);
    return self && children;
}

const PatchLayout keyedPatch{
    {1, 2, 4}, {"zero", "Cutoff", "", "three", "Drive"}, {"", "Filter cutoff"}, true};

class MainWindowPatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.make();
        main().getInstance().prepare(hostConfig());
        bankFile = writeBank(bankFolder.child("lead.vl_skbank"),
                             {slotBytes(parameterPatch(keyedPatch)), slotBytes(referencePatch())},
                             {"Lead", "Sine"});
        ASSERT_TRUE(manager().addBank(0, bankFile));
    }

    QuorvaneMainComponent& main() { return *rig.main; }
    VLBankFileManager& manager() { return main().getInstance().library().bankManager(); }

    void select(std::initializer_list<int> slots)
    {
        manager().setBankSelected(0, true);
        manager().deselectAllPatches();
        for (int slot : slots)
            manager().setPatchSelected(slot, true);
    }

    /** The librarian's double-click, then the refresh. */
    bool loadSelected()
    {
        const int before = main().getInstance().getPatchRefreshCount();
        QuorvaneMainComponent::bankPatchLoadCallback(&main());
        return renderUntil(main(),
                           [&] { return main().getInstance().getPatchRefreshCount() > before; });
    }

    std::vector<std::string> alerts() const
    {
        std::vector<std::string> texts;
        for (const auto& prompt : rig.prompts.prompts)
            texts.push_back(prompt.title + " / " + prompt.message);
        return texts;
    }

    float outputPeak(int blocks) { return test::outputPeak(main().getInstance(), blocks); }

    MainWindowRig rig;
    TempFolder bankFolder;
    juce::File bankFile;
};

TEST_F(MainWindowPatchTest, ABankSlotLoadsAndTheWindowFollows)
{
    int displayUpdates = 0;
    main().getInstance().parameters().setUpdateDisplayCallback(
        [](void* c) { ++*static_cast<int*>(c); }, &displayUpdates);
    // The keyboard says why its keys play nothing: no patch yet, then a patch without keys.
    EXPECT_STREQ(main().keyboard().getNotice(), "No patch loaded.");
    select({0});
    ASSERT_TRUE(loadSelected());
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(displayUpdates, 1);

    EXPECT_EQ(main().getInstance().patchName(), "Lead");
    const auto record = main().getInstance().state().record().bytes();
    const auto uuid = manager().getBankUuid(0).bytes();
    EXPECT_EQ(
        std::memcmp(record.data() + QuorvaneStateRecord::bankUuidOffset, uuid.data(), uuid.size()),
        0);
    std::int32_t slot = -1;
    std::memcpy(&slot, record.data() + QuorvaneStateRecord::slotIndexOffset, 4);
    EXPECT_EQ(slot, 0);
    EXPECT_FALSE(manager().getSelectionFilePath().existsAsFile());

    // Host slots are packed onto the used parameters 1, 2 and 4.
    EXPECT_EQ(main().getInstance().patchFacts().usedParameterCount, 3);
    const char* names[] = {"Cutoff", "-----", "Drive", ""};
    for (int hostSlot = 0; hostSlot < 4; ++hostSlot)
        EXPECT_EQ(main().getInstance().parameters().parameterName(hostSlot), names[hostSlot])
            << hostSlot;
    EXPECT_EQ(main().getInstance().parameters().parameterText(0), "Filter cutoff");
    EXPECT_EQ(main().getInstance().parameters().hostMapEntry(2), 4);
    EXPECT_EQ(main().getInstance().parameters().slotMapEntry(4), 2);
    EXPECT_EQ(main().getInstance().parameters().slotMapEntry(3), -1);
    for (int i = 0; i < QuorvaneMainComponent::numParameterSliders; ++i)
    {
        const bool used = i == 1 || i == 2 || i == 4;
        EXPECT_EQ(main().knobs().getParameterSlider(i).isVisible(), used) << i;
        EXPECT_EQ(main().knobs().getParameterSlider(i).isEnabled(), used) << i;
    }
    EXPECT_EQ(main().knobs().getParameterSlider(1).getTooltip(), "Filter cutoff");
    EXPECT_EQ(main().knobs().getParameterSlider(1).getY(), 72) << "one row of three";
    EXPECT_TRUE(main().getInstance().patchFacts().keyboardEnabled);
    EXPECT_TRUE(clicksReach(main().keyboard().getKeyboard()));
    EXPECT_EQ(main().keyboard().getNotice(), nullptr);

    // The sine patch fades in; it has no key input and no parameters.
    EXPECT_LT(outputPeak(4), 1e-6f);
    select({1});
    ASSERT_TRUE(loadSelected());
    EXPECT_EQ(main().getInstance().patchName(), "Sine");
    EXPECT_GT(outputPeak(8), 0.01f);
    EXPECT_FALSE(main().getInstance().patchFacts().keyboardEnabled);
    EXPECT_FALSE(clicksReach(main().keyboard().getKeyboard()));
    EXPECT_STREQ(main().keyboard().getNotice(), "Loaded patch not keyboard enabled.");
    EXPECT_EQ(main().getInstance().patchFacts().usedParameterCount, 0);
    EXPECT_EQ(main().getInstance().parameters().hostMapEntry(0), -1);
    EXPECT_FALSE(main().knobs().getParameterSlider(1).isVisible());

    // An empty slot loads nothing and says nothing; name and origin stay.
    select({5});
    const int before = main().getInstance().getPatchRefreshCount();
    QuorvaneMainComponent::bankPatchLoadCallback(&main());
    renderUntil(
        main(), [] { return false; }, 200);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(main().getInstance().getPatchRefreshCount(), before);
    EXPECT_EQ(main().getInstance().patchName(), "Sine");
    std::memcpy(&slot,
                main().getInstance().state().record().bytes().data() +
                    QuorvaneStateRecord::slotIndexOffset,
                4);
    EXPECT_EQ(slot, 1);
}

// A project saved with a patch of a bank, the bank edited afterwards (a slot renamed, slot
// pictures cut), the project reopened in a new instance: the patch is found and loads.
TEST_F(MainWindowPatchTest, ASavedProjectFindsItsPatchAfterTheBankWasEdited)
{
    select({0});
    ASSERT_TRUE(loadSelected());
    const juce::MemoryBlock saved = main().getInstance().state().getState();

    select({1});
    VLSmartPtr<VLMetaData> renamed(new VLMetaData());
    renamed->setName("Renamed sine");
    ASSERT_EQ(manager().storePatchMetadata(1, renamed), 1);

    QuorvaneMainComponent::Options options;
    options.prompts = &rig.prompts;
    options.bankScanFolder = rig.banks.get();
    QuorvaneMainComponent reopened(options);
    reopened.getInstance().prepare(hostConfig());
    reopened.getInstance().state().setState(saved);
    EXPECT_TRUE(
        renderUntil(reopened, [&] { return reopened.getInstance().getPatchRefreshCount() > 0; }));
    EXPECT_EQ(reopened.getInstance().patchName(), "Lead");
    EXPECT_TRUE(alerts().empty());
    reopened.getInstance().release();
}

TEST_F(MainWindowPatchTest, AnythingButOneSelectedSlotIsRefused)
{
    for (const auto& slots : {std::vector<int>{}, std::vector<int>{0, 1}})
    {
        manager().setBankSelected(0, true);
        manager().deselectAllPatches();
        for (int s : slots)
            manager().setPatchSelected(s, true);
        rig.prompts.prompts.clear();
        main().getInstance().playSelectedSlot();
        ASSERT_EQ(alerts().size(), 1u) << slots.size();
        EXPECT_EQ(alerts()[0], std::string("Patch load failed / ") + wrongCount);
        EXPECT_FALSE(manager().getSelectionFilePath().existsAsFile());
    }
    EXPECT_EQ(main().getInstance().patchName(), "");
}

TEST_F(MainWindowPatchTest, PatchDataIsCheckedBeforeItIsPosted)
{
    const auto patch = parameterPatch(keyedPatch);
    juce::MemoryBlock garbage(40);
    garbage.fillWith(0x5a);
    // A version record too short for its three numbers counts as none.
    juce::MemoryBlock shortVersion;
    {
        VLSmartPtr<VLRiffPacker> tree(new VLRiffPacker(makeChunkId("RIFF")));
        tree->addChild(leafChunk(makeChunkId("ver "), int32Bytes(0)));
        tree->addChild(leafChunk(makeChunkId("data"), serialise(patch)));
        const auto bytes = serialise(tree);
        shortVersion.append(bytes.data(), bytes.size());
    }
    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
        bool loads;
        const char* message;
    } cases[] = {
        {"short", juce::MemoryBlock(20, true), false, "Error:  Invalid or corrupt patch."},
        {"no chunk tree", garbage, false, "Error:  Invalid patch data."},
        {"0.9.2", slotBytes(patch, {0, 9, 2}), false, "Error:  Invalid or corrupt patch."},
        {"0.9.3", slotBytes(patch, {0, 9, 3}), true, nullptr},
        {"no version", slotBytes(patch, {}), true, nullptr},
        {"short version", shortVersion, true, nullptr},
        {"no data", slotBytes(VLSmartPtr<VLRiffPacker>(), {1, 4, 0}), true, nullptr},
    };
    for (const auto& c : cases)
    {
        rig.prompts.prompts.clear();
        EXPECT_EQ(main().getInstance().loadPatchData(c.blob), c.loads) << c.what;
        if (c.message == nullptr)
            EXPECT_TRUE(alerts().empty()) << c.what;
        else
            EXPECT_EQ(alerts(),
                      std::vector<std::string>{std::string("Patch Load Failed / ") + c.message})
                << c.what;
    }
}

TEST_F(MainWindowPatchTest, OnlyOurOwnLibrariansSlotDragsLoad)
{
    juce::Component stranger;
    const juce::var slotDrag("VLBankItemSelectComponent_patchData");
    EXPECT_FALSE(main().isInterestedInDragSource({juce::var("vl_renderer_patch"), &stranger, {}}));
    EXPECT_TRUE(main().isInterestedInDragSource({slotDrag, &stranger, {}}));

    // Another instance's slot would be looked up in our banks: refused.
    select({0});
    main().itemDropped({slotDrag, &stranger, {}});
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].rfind("Patch load failed / ", 0), 0u);
    EXPECT_EQ(main().getInstance().patchName(), "");

    main().showLibrarian();
    ASSERT_NE(main().getLibrarianWindow(), nullptr);
    select({0});
    const int before = main().getInstance().getPatchRefreshCount();
    main().itemDropped({slotDrag, &main().getLibrarianWindow()->getLibrarian().getSlotTable(), {}});
    EXPECT_TRUE(
        renderUntil(main(), [&] { return main().getInstance().getPatchRefreshCount() > before; }));
    EXPECT_EQ(main().getInstance().patchName(), "Lead");
    EXPECT_EQ(alerts().size(), 1u);
}

/** A record naming a bank by its identity and a slot of it. */
juce::MemoryBlock recordNaming(const QuorvaneStateRecord::Uuid& uuid, std::int32_t slot)
{
    QuorvaneStateRecord record;
    record.setBankUuid(uuid);
    record.setSlotIndex(slot);
    for (int k = 0; k < QuorvaneStateRecord::numParameters; ++k)
    {
        record.setMidiController(k, -1);
        record.setMidiChannel(k, -1);
    }
    return juce::MemoryBlock(record.getData(), QuorvaneStateRecord::size);
}

std::int32_t recordSlot(QuorvaneMainComponent& main)
{
    std::int32_t slot = 0;
    std::memcpy(&slot,
                main.getInstance().state().record().bytes().data() +
                    QuorvaneStateRecord::slotIndexOffset,
                4);
    return slot;
}

// The project-reopen road: a restored record that names a loaded bank and slot loads that
// patch; one naming a bank this librarian does not know says "Missing patch", but only while
// an editor shows the window, and every box goes when the editor lets the window go.
TEST_F(MainWindowPatchTest, ARestoreLoadsTheBankSlotItNamesOrSaysThePatchIsMissing)
{
    const std::string missing =
        "Missing patch / Cannot find the patch for this preset.  Check if bank was unloaded.";
    QuorvaneStateRecord::Uuid unknown{};
    unknown.fill(0x5A);

    // No editor: quiet.
    main().getInstance().state().setState(recordNaming(unknown, 0));
    GuiSession::pump(20);
    EXPECT_TRUE(alerts().empty());

    juce::Component editor;
    editor.setSize(QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
    editor.addAndMakeVisible(main());
    int before = main().getInstance().getPatchRefreshCount();
    main().getInstance().state().setState(recordNaming(manager().getBankUuid(0).bytes(), 0));
    ASSERT_TRUE(
        renderUntil(main(), [&] { return main().getInstance().getPatchRefreshCount() > before; }));
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(main().getInstance().patchName(), "Lead");
    EXPECT_EQ(main().getInstance().patchFacts().usedParameterCount, 3);
    EXPECT_EQ(recordSlot(main()), 0);

    // From a host thread too: the patch follows once the message thread runs.
    before = main().getInstance().getPatchRefreshCount();
    std::thread host(
        [&] {
            main().getInstance().state().setState(
                recordNaming(manager().getBankUuid(0).bytes(), 1));
        });
    host.join();
    ASSERT_TRUE(
        renderUntil(main(), [&] { return main().getInstance().getPatchRefreshCount() > before; }));
    EXPECT_EQ(main().getInstance().patchName(), "Sine");
    EXPECT_EQ(recordSlot(main()), 1);
    EXPECT_TRUE(alerts().empty());

    main().getInstance().state().setState(recordNaming(unknown, 1));
    EXPECT_TRUE(GuiSession::pumpUntil([&] { return !alerts().empty(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{missing});
    EXPECT_EQ(main().getInstance().patchName(), "Sine");

    const int dismissed = rig.prompts.dismissals;
    editor.removeChildComponent(&main());
    EXPECT_EQ(rig.prompts.dismissals, dismissed + 1);
}

// Restores in quick succession post their loads in the order they came: the patch of the last
// one is the one that ends up sounding.
TEST_F(MainWindowPatchTest, TheLastOfManyQuickRestoresWins)
{
    // Each slot's patch is known by the parameters it uses.
    const std::vector<std::vector<int>> used{{1, 2, 4}, {0, 3}, {5}};
    std::vector<juce::MemoryBlock> slots;
    for (const auto& parameters : used)
        slots.push_back(slotBytes(parameterPatch({parameters, {}, {}, false})));
    const juce::File three = writeBank(bankFolder.child("three.vl_skbank"), slots, {"A", "B", "C"});
    ASSERT_TRUE(manager().addBank(1, three));
    const auto uuid = manager().getBankUuid(1).bytes();

    for (std::int32_t slot : {0, 1, 0, 1, 2})
    {
        std::thread host([&] { main().getInstance().state().setState(recordNaming(uuid, slot)); });
        host.join();
        renderUntil(
            main(), [] { return false; }, 50);
    }
    const auto lastSounds = [&]
    {
        return main().getInstance().patchName() == "C" &&
               main().getInstance().patchFacts().usedParameterCount == 1 &&
               main().getInstance().patchFacts().usedParameters[static_cast<size_t>(5)];
    };
    EXPECT_TRUE(renderUntil(main(), lastSounds));
    EXPECT_EQ(recordSlot(main()), 2);
    // Nothing older comes back after it.
    EXPECT_FALSE(renderUntil(
        main(), [&] { return !lastSounds(); }, 1500));
}

// Notes played on the on-screen keyboard reach the engine's part.
TEST_F(MainWindowPatchTest, OnScreenKeyboardNotesReachThePart)
{
    // Clicks reach what an editor shows on the screen.
    juce::Component editor;
    editor.setSize(QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
    editor.addAndMakeVisible(main());
    editor.addToDesktop(0);
    editor.setVisible(true);
    select({0});
    ASSERT_TRUE(loadSelected());
    ASSERT_TRUE(main().getInstance().patchFacts().keyboardEnabled);
    juce::MidiKeyboardComponent& keyboard = main().keyboard().getKeyboard().getKeyboard();
    const auto monoNote = [&] { return monoNoteOf(main()); };
    for (int note : {60, 67})
    {
        SCOPED_TRACE(note);
        const juce::Point<float> key = keyboard.getRectangleForKey(note).getCentre();
        keyboard.mouseDown(mouseAt(keyboard, key));
        EXPECT_TRUE(renderUntil(main(), [&] { return monoNote() == note; }));
        keyboard.mouseUp(mouseAt(keyboard, key, juce::ModifierKeys()));
        EXPECT_FALSE(main().keyboard().getState().isNoteOn(1, note));
    }
    editor.removeChildComponent(&main());
}

// The part's voice is running before the patch comes in, on the engine the patch was loaded
// on and on the one the host's next prepare builds with the patch kept: the voice's own start
// is no key for the patch.
TEST_F(MainWindowPatchTest, AKeyedPatchWaitsForAKeyAfterTheHostPreparesAgain)
{
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(keyVelocityPatch())));
    for (const bool rebuilt : {false, true})
    {
        SCOPED_TRACE(rebuilt ? "after the next prepare" : "as loaded");
        if (rebuilt)
            main().getInstance().prepare(hostConfig(44100.0, 512));
        EXPECT_LT(outputPeak(16), 1e-6f) << "sounds with no key held";
        main().keyboard().handleNoteOn(nullptr, 1, 60, 0.8f);
        EXPECT_GT(outputPeak(16), 1e-4f) << "a key does not play it";
        main().keyboard().handleNoteOff(nullptr, 1, 60, 0.0f);
    }
}

TEST(MainWindowPictureTest, MetadataPicturesFitTheDisplayArea)
{
    GuiSession session;
    const struct
    {
        int w, h, fitW, fitH;
    } cases[] = {
        {120, 100, 120, 100}, // fits, another shape: unscaled
        {300, 100, 194, 64},  // too wide
        {150, 100, 183, 122}, // the display's shape (cut ratio 15): filled
        {97, 61, 194, 122},   // small, same shape: grown
        {194, 122, 194, 122},
    };
    for (const auto& c : cases)
    {
        const juce::Image fitted =
            QuorvaneDisplayArea::fitMetadataImage(juce::Image(juce::Image::ARGB, c.w, c.h, true));
        EXPECT_EQ(fitted.getWidth(), c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(fitted.getHeight(), c.fitH) << c.w << "x" << c.h;
    }
    EXPECT_FALSE(QuorvaneDisplayArea::fitMetadataImage(juce::Image()).isValid());
}

} // namespace
} // namespace velmora::test
