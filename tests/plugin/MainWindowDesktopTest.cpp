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
#include "tests/support/BusyCores.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/ReferencePatches.h"
#include "widgets/VLDocumentWindow.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLOkCancelComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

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
        rig->realPrompts = usesRealPrompts();
        rig->make();
        main().getInstance().prepare(hostConfig());
        const juce::File bank = writeBank(
            bankFolder.child("keys.vl_skbank"),
            {slotBytes(keyVelocityPatch()), slotBytes(referencePatch())}, {"Keys", "Sine"});
        ASSERT_TRUE(main().getInstance().library().bankManager().addBank(0, bank));

        // The host's window, with the editor in it as JUCE's wrapper puts it there.
        editor = std::make_unique<juce::Component>();
        editor->setSize(QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
        editor->addAndMakeVisible(main());
        editor->addToDesktop(0, display.makeHostWindow(QuorvaneWindowLayout::defaultWidth,
                                                       QuorvaneWindowLayout::defaultHeight));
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

    /** Whether the window asks in real dialog windows (its own prompt service) instead of
        the scripted answers. */
    virtual bool usesRealPrompts() const { return false; }

    Main& main() { return *rig->main; }

    /** Renders a host block (the engine switches patches block by block). */
    void renderBlock()
    {
        constexpr int frames = 256;
        std::vector<float> left(frames), right(frames), silent(frames);
        const float* inputs[] = {left.data(), right.data(), silent.data(), silent.data()};
        float* outputs[] = {left.data(), right.data()};
        main().getInstance().blocks().pushInput(inputs, 4, frames);
        main().getInstance().blocks().renderOutput(outputs, 2, frames);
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
        if (!shown)
            return nullptr;
        // Up whole, at its size, right of the plug-in's window.
        juce::DocumentWindow& window = *main().getLibrarianWindow()->getWindow();
        const juce::Rectangle<int> area = display.windowArea(*window.getPeer());
        EXPECT_EQ(area.getWidth(), window.getWidth());
        EXPECT_EQ(area.getHeight(), window.getHeight());
        EXPECT_GE(area.getX(), display.windowArea(*editor->getPeer()).getRight());
        return &main().getLibrarianWindow()->getLibrarian();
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
        VLBankFileManager& manager = main().getInstance().library().bankManager();
        manager.deselectAllPatches();
        juce::TableListBox& slots = librarian->getSlotTable();

        display.click(slots, rowPoint(slots, 1));
        EXPECT_TRUE(display.pumpUntil([&] { return manager.isPatchSelected(1); }))
            << "a click on a slot row did nothing";

        const juce::String loaded = main().getInstance().patchName();
        display.click(slots, rowPoint(slots, loaded == "Keys" ? 1 : 0), 2);
        EXPECT_TRUE(renderUntil([&] { return main().getInstance().patchName() != loaded; }))
            << "a double-click on a slot did not load it";

        VLImageButton& info = librarian->getButton(VLBankMgrComponent::bankInfoButton);
        const bool before = info.getToggleState();
        display.clickCentre(info);
        EXPECT_TRUE(display.pumpUntil([&] { return info.getToggleState() != before; }))
            << "a click on a button did nothing";

        // A window of the desktop comes to the front (Save Preset As asks for a name).
        juce::DocumentWindow dialog("Save Preset As", juce::Colours::grey,
                                    juce::DocumentWindow::closeButton, true);
        dialog.setBounds(200, 300, 300, 200);
        dialog.setVisible(true);
        display.pumpUntil([&] { return display.isViewable(*dialog.getPeer()); });
        display.clickCentre(dialog);
        display.pumpUntil([&] { return dialog.isActiveWindow(); });
    }
}

// A tip comes where the pointer rests on a button, of the window or of the librarian, also once
// both were left alone long enough for the tooltip window to rest: the pointer coming back
// wakes it.
TEST_P(MainWindowDesktopTest, ATipComesWhereThePointerRests)
{
    const auto tipShown = []
    {
        juce::Desktop& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*>(desktop.getComponent(i)))
                if (tip->isVisible())
                    return true;
        return false;
    };
    // Tips come for the windows a person works in: the librarian has the focus once shown.
    VLBankMgrComponent* librarian = showLibrarian();
    ASSERT_NE(librarian, nullptr);
    ASSERT_TRUE(display.pumpUntil([] { return juce::Process::isForegroundProcess(); }))
        << "the librarian never had the focus";
    for (juce::Component* button :
         {static_cast<juce::Component*>(&main().getButton(Main::showLibrarianButton)),
          static_cast<juce::Component*>(&librarian->getButton(VLBankMgrComponent::addButton))})
    {
        SCOPED_TRACE(button->getName());
        display.movePointer(*editor, {QuorvaneWindowLayout::defaultWidth / 2,
                                      QuorvaneWindowLayout::defaultHeight + 150});
        ASSERT_TRUE(display.pumpUntil([&] { return !main().pump().hasTooltipWindow(); }))
            << "the tooltip window never rested with the pointer away and still";
        display.movePointer(*button, button->getLocalBounds().getCentre());
        EXPECT_TRUE(display.pumpUntil(tipShown)) << "no tip came for the button under the pointer";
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
    ASSERT_TRUE(renderUntil(
        [&]
        {
            return main().getInstance().patchName() == "Keys" &&
                   main().getInstance().patchFacts().keyboardEnabled;
        }));
    juce::MidiKeyboardComponent& keys = main().keyboard().getKeyboard().getKeyboard();
    const auto monoNote = [&] { return monoNoteOf(main()); };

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
        ASSERT_TRUE(
            renderUntil([&] { return !main().keyboard().getState().isNoteOn(1, clicked); }));
        for (const auto& [key, note] : {std::pair{"a", c}, std::pair{"w", c + 1}})
        {
            display.key(key, true);
            EXPECT_TRUE(renderUntil([&] { return monoNote() == note; }))
                << "typing " << key << " played nothing";
            display.key(key, false);
            EXPECT_TRUE(
                renderUntil([&] { return !main().keyboard().getState().isNoteOn(1, note); }))
                << key << " held on";
        }
    }

    // The hidden word, typed in the window: the log opens in the working folder.
    TempFolder work;
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(work.get().setAsCurrentWorkingDirectory());
    // The log is process-wide: what another case left it writing to is put back at the end.
    std::FILE* const logBefore = openLogFile(nullptr);
    display.type(".tapvex");
    EXPECT_TRUE(display.pumpUntil([&] { return work.child("quorvane_log.txt").exists(); }))
        << "the hidden word did not reach the window";
    useLogStream(logBefore);
    previous.setAsCurrentWorkingDirectory();
}

class SavePresetAsDesktopTest : public MainWindowDesktopTest
{
protected:
    bool usesRealPrompts() const override { return true; }

    /** The name dialog once it is on the desktop. */
    static juce::DialogWindow* findNameDialog()
    {
        juce::Desktop& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)))
                if (dialog->getName() == "Enter Preset Name")
                    return dialog;
        return nullptr;
    }

    template <typename Child> static Child* findChild(juce::Component& parent)
    {
        for (juce::Component* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Child*>(child))
                return found;
            if (auto* found = findChild<Child>(*child))
                return found;
        }
        return nullptr;
    }
};

// SAVE PRESET AS, clicked time after time while every core is busy: the name dialog comes up
// at its designed size (350 x 95 inside the window manager's frame), centred on the plug-in
// window, and the name typed into it saves that preset. Once, every few tries on a busy
// machine, it came up as a 128 x 128 window in the screen's corner with its content squeezed.
TEST_P(SavePresetAsDesktopTest, TheNameDialogOpensWholeEveryTime)
{
    const juce::File settingsFolder = rig->settings.settingsFolder();
    const juce::Rectangle<int> editorArea = display.windowArea(*editor->getPeer());
    BusyCores busy;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        display.clickCentre(main().getButton(Main::savePresetAsButton));
        juce::DialogWindow* dialog = nullptr;
        ASSERT_TRUE(display.pumpUntil(
            [&]
            {
                dialog = findNameDialog();
                return dialog != nullptr && dialog->getPeer() != nullptr &&
                       display.isViewable(*dialog->getPeer());
            }))
            << "the dialog did not come up";
        juce::Component::SafePointer<juce::DialogWindow> shown(dialog);
        juce::TextEditor* field = findChild<juce::TextEditor>(*dialog);
        ASSERT_NE(field, nullptr);
        // The window manager may still be placing it: judged once it has the keyboard.
        ASSERT_TRUE(display.pumpUntil(
            [&] { return shown != nullptr && display.hasKeyboardFocus(*shown->getPeer()); }))
            << "the dialog never took the keyboard";
        const juce::Rectangle<int> area = display.windowArea(*dialog->getPeer());
        EXPECT_EQ(area.getWidth(), 350);
        EXPECT_EQ(area.getHeight(), 95);
        EXPECT_EQ(dialog->getContentComponent()->getBounds().getWidth(), 350);
        EXPECT_EQ(dialog->getContentComponent()->getBounds().getHeight(), 95);
        // Centred on the plug-in window; a window manager's frame moves it by its title bar.
        EXPECT_LE(std::abs(area.getCentreX() - editorArea.getCentreX()), 8);
        EXPECT_LE(std::abs(area.getCentreY() - editorArea.getCentreY()), 40);

        const std::string name = "take" + std::to_string(round);
        display.clickCentre(*field);
        ASSERT_TRUE(display.pumpUntil([&] { return field->hasKeyboardFocus(true); }))
            << "a click on the name field did not focus it: at "
            << display.screenPosition(*field, field->getLocalBounds().getCentre()).toString()
            << " in " << display.windowArea(*shown->getPeer()).toString() << " juce "
            << shown->getScreenBounds().toString() << " focused "
            << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                    ? juce::Component::getCurrentlyFocusedComponent()->getName()
                    : juce::String("none"))
            << " modal " << juce::Component::getNumCurrentlyModalComponents();
        display.type(name);
        ASSERT_TRUE(display.pumpUntil([&] { return field->getText() == juce::String(name); }))
            << "typed " << field->getText();
        auto* buttons = dynamic_cast<VLOkCancelComponent*>(dialog->getContentComponent());
        ASSERT_NE(buttons, nullptr);
        display.clickCentre(*buttons->getButton(2));
        EXPECT_TRUE(display.pumpUntil(
            [&] {
                return shown == nullptr &&
                       settingsFolder.getChildFile(name + ".quor_preset").existsAsFile();
            }))
            << "Apply did not save the preset";
        main().getInstance().prompts().dismissAlerts();
    }
}

// SAVE PRESET AS, then the name typed at once, without a click on the field, and Apply or
// Return: the preset of that name is saved. The field has the keyboard as soon as the dialog has
// it; Escape typed there still closes the dialog, saving nothing.
TEST_P(SavePresetAsDesktopTest, TheNameFieldTakesTypedKeysAtOnce)
{
    const juce::File settingsFolder = rig->settings.settingsFolder();
    BusyCores busy;
    const char* const endings[] = {"Apply", "Return", "Escape"};
    for (int round = 0; round < 6; ++round)
    {
        const std::string ending = endings[round % 3];
        SCOPED_TRACE("round " + std::to_string(round) + ", " + ending);
        display.clickCentre(main().getButton(Main::savePresetAsButton));
        juce::Component::SafePointer<juce::DialogWindow> shown;
        ASSERT_TRUE(display.pumpUntil(
            [&]
            {
                shown = findNameDialog();
                return shown != nullptr && shown->getPeer() != nullptr &&
                       display.isViewable(*shown->getPeer()) &&
                       display.hasKeyboardFocus(*shown->getPeer());
            }))
            << "the dialog did not come up and take the keyboard";
        juce::TextEditor* field = findChild<juce::TextEditor>(*shown);
        ASSERT_NE(field, nullptr);

        const std::string name = "typed" + std::to_string(round);
        ASSERT_TRUE(display.typeWithoutClicking(*field, name))
            << "the name typed without a click did not reach the field";
        const juce::File preset = settingsFolder.getChildFile(name + ".quor_preset");
        if (ending == "Escape")
        {
            display.key("Escape", true);
            display.key("Escape", false);
            EXPECT_TRUE(display.pumpUntil([&] { return shown == nullptr; }))
                << "Escape did not close the dialog";
            EXPECT_FALSE(preset.exists());
        }
        else
        {
            if (ending == "Return")
            {
                display.key("Return", true);
                display.key("Return", false);
            }
            else
            {
                auto* buttons = dynamic_cast<VLOkCancelComponent*>(shown->getContentComponent());
                ASSERT_NE(buttons, nullptr);
                display.clickCentre(*buttons->getButton(2));
            }
            EXPECT_TRUE(
                display.pumpUntil([&] { return shown == nullptr && preset.existsAsFile(); }))
                << ending << " did not save the preset";
        }
        main().getInstance().prompts().dismissAlerts();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, SavePresetAsDesktopTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&)
                         { return std::string("WithWindowManager"); });

INSTANTIATE_TEST_SUITE_P(Desktop, MainWindowDesktopTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "WithWindowManager" : "WithoutWindowManager"; });

} // namespace
} // namespace velmora::test
