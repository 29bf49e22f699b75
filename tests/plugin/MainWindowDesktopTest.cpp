// The main window as a person meets it on a desktop: opened in a host's window, worked with
// the real pointer and keyboard, on a display of its own with and without a window manager.

#include "banks/VLBankFileManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLog.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "librarian/VLDropListTable.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/ReferencePatches.h"
#include "widgets/VLDocumentWindow.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLMidiKeyboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test
{
namespace
{

using Main = QuorvaneMainComponent;

/** The parameter: whether a window manager runs. */
class MainWindowDesktopTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.isReady()) << display.whyNot();
        rig = std::make_unique<MainWindowRig>();
        rig->make();
        main().buildEngine(hostConfig());
        const juce::File bank = writeBank(
            bankFolder.child("keys.vl_skbank"),
            {slotBytes(keyVelocityPatch()), slotBytes(referencePatch())}, {"Keys", "Sine"});
        ASSERT_TRUE(main().getBankManager().addBank(0, bank));

        // The host's window, with the editor in it as JUCE's wrapper puts it there.
        editor = std::make_unique<juce::Component>();
        editor->setSize(Main::defaultWidth, Main::defaultHeight);
        editor->addAndMakeVisible(main());
        editor->addToDesktop(0, display.makeHostWindow(Main::defaultWidth, Main::defaultHeight));
        editor->setVisible(true);
        ASSERT_TRUE(display.pumpUntil(
            [&] { return main().isShowing() && display.isViewable(*editor->getPeer()); }));
    }

    void TearDown() override
    {
        if (editor != nullptr && rig != nullptr)
            editor->removeChildComponent(&main());
        editor.reset();
        rig.reset();
    }

    Main& main() { return *rig->main; }

    /** Renders a host block (the engine switches patches block by block). */
    void renderBlock()
    {
        constexpr int frames = 256;
        std::vector<float> left(frames), right(frames), silent(frames);
        const float* inputs[] = {left.data(), right.data(), silent.data(), silent.data()};
        float* outputs[] = {left.data(), right.data()};
        main().pushInput(inputs, 4, frames);
        main().renderOutput(outputs, 2, frames);
    }

    bool renderUntil(const std::function<bool()>& condition, int limit = 20000)
    {
        return display.pumpUntil(
            [&]
            {
                renderBlock();
                return condition();
            },
            limit);
    }

    /** Clicks SHOW BANK LIBRARIAN; the librarian once the server shows its window, as a
        person sees it. */
    VLBankMgrComponent* showLibrarian()
    {
        display.clickCentre(main().getButton(Main::showLibrarianButton));
        const bool shown = display.pumpUntil(
            [&]
            {
                VLBankMgrWindow* window = main().getLibrarianWindow();
                juce::ComponentPeer* peer =
                    window != nullptr ? window->getWindow()->getPeer() : nullptr;
                return peer != nullptr && display.isViewable(*peer);
            });
        return shown ? &main().getLibrarianWindow()->getLibrarian() : nullptr;
    }

    /** A point of a table's row, in the table's coordinates (right of the image). */
    static juce::Point<int> rowPoint(juce::TableListBox& table, int row)
    {
        return table.getRowPosition(row, true).getPosition().translated(100, 10);
    }

    PrivateDisplay display{GetParam()};
    TempFolder bankFolder;
    std::unique_ptr<MainWindowRig> rig;
    std::unique_ptr<juce::Component> editor;
};

// The librarian answers the clicks that follow SHOW BANK LIBRARIAN: on a slot row, a
// double-click that loads, a button; again after another window came to the front.
TEST_P(MainWindowDesktopTest, TheLibrarianAnswersItsFirstClick)
{
    for (const char* round : {"first showing", "after another window was in front"})
    {
        SCOPED_TRACE(round);
        VLBankMgrComponent* librarian = showLibrarian();
        ASSERT_NE(librarian, nullptr) << "the librarian did not come up";
        VLBankFileManager& manager = main().getBankManager();
        manager.deselectAllPatches();
        juce::TableListBox& slots = librarian->getSlotTable();

        display.click(slots, rowPoint(slots, 1));
        EXPECT_TRUE(display.pumpUntil([&] { return manager.isPatchSelected(1); }, 5000))
            << "a click on a slot row did nothing";

        const juce::String loaded = main().getPatchName();
        display.click(slots, rowPoint(slots, loaded == "Keys" ? 1 : 0), 2);
        EXPECT_TRUE(renderUntil([&] { return main().getPatchName() != loaded; }))
            << "a double-click on a slot did not load it";

        VLImageButton& info = librarian->getButton(VLBankMgrComponent::bankInfoButton);
        const bool before = info.getToggleState();
        display.clickCentre(info);
        EXPECT_TRUE(display.pumpUntil([&] { return info.getToggleState() != before; }, 5000))
            << "a click on a button did nothing";

        // A window of the desktop comes to the front (Save Preset As asks for a name).
        juce::DocumentWindow dialog("Save Preset As", juce::Colours::grey,
                                    juce::DocumentWindow::closeButton, true);
        dialog.setBounds(200, 300, 300, 200);
        dialog.setVisible(true);
        display.pumpUntil([&] { return display.isViewable(*dialog.getPeer()); });
        display.clickCentre(dialog);
        display.pumpUntil([&] { return dialog.isActiveWindow(); }, 5000);
    }
}

// The computer keyboard plays the loaded keyed patch once the window was clicked (on a key of
// the on-screen keyboard or elsewhere), and the hidden log word still reaches the window.
TEST_P(MainWindowDesktopTest, TheComputerKeyboardPlays)
{
    // The patch comes from the librarian, which keeps the focus until the window is clicked.
    VLBankMgrComponent* librarian = showLibrarian();
    ASSERT_NE(librarian, nullptr);
    display.click(librarian->getSlotTable(), rowPoint(librarian->getSlotTable(), 0), 2);
    ASSERT_TRUE(
        renderUntil([&] { return main().getPatchName() == "Keys" && main().isKeyboardEnabled(); }));
    juce::MidiKeyboardComponent& keys = main().getKeyboard().getKeyboard();
    const auto monoNote = [&]
    {
        std::int32_t note = -1;
        const juce::ScopedLock lock(main().getUiLock());
        main()
            .getEngine()
            ->getRendererManager()
            ->findPart(main().getPartId())
            ->getMonoNote(0, &note, nullptr);
        return note;
    };

    struct Place
    {
        const char* name;
        juce::Component* target;
        juce::Point<int> point;
    };
    const int clicked = keys.getLowestVisibleKey() + 12;
    const Place places[] = {
        {"an on-screen key", &keys, keys.getRectangleForKey(clicked).getCentre().roundToInt()},
        {"the window", &main(), {150, 150}},
    };
    // JUCE's mapping: "a" is C of the key octave, "w" the C sharp above it.
    const int c = 12 * 6;
    for (const Place& place : places)
    {
        SCOPED_TRACE(place.name);
        display.click(*place.target, place.point);
        ASSERT_TRUE(renderUntil([&] { return !main().getKeyboardState().isNoteOn(1, clicked); }));
        for (const auto& [key, note] : {std::pair{"a", c}, std::pair{"w", c + 1}})
        {
            display.key(key, true);
            EXPECT_TRUE(renderUntil([&] { return monoNote() == note; }, 5000))
                << "typing " << key << " played nothing";
            display.key(key, false);
            EXPECT_TRUE(renderUntil([&] { return !main().getKeyboardState().isNoteOn(1, note); }))
                << key << " held on";
        }
    }

    // The hidden word, typed in the window: the log opens in the working folder.
    TempFolder work;
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(work.get().setAsCurrentWorkingDirectory());
    display.type(".tapvex");
    EXPECT_TRUE(display.pumpUntil([&] { return work.child("quorvane_log.txt").exists(); }, 5000))
        << "the hidden word did not reach the window";
    useLogStream(stdout);
    previous.setAsCurrentWorkingDirectory();
}

INSTANTIATE_TEST_SUITE_P(Desktop, MainWindowDesktopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "WithWindowManager" : "WithoutWindowManager"; });

} // namespace
} // namespace velmora::test
