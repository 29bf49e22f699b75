// Every box the plug-in opens, closed every way a person closes one, under a window manager on a
// display of the test's own while every core is busy: the process lives on, the answer arrives,
// and the librarian that raised a box is back on the screen once the box is closed.
//
// A box that frees memory it does not own ends the process. So each scenario runs in a process
// of its own (this program again, asked for that one scenario), and the case here judges how
// that process ended: a crash fails the case instead of taking the whole suite down.

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFile.h"
#include "banks/VLBankFileManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "librarian/VLDropListTable.h"
#include "tests/support/BusyCores.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/ScenarioProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"
#include "widgets/VLDocumentWindow.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLJucePromptService.h"
#include "widgets/VLOkCancelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** Set in the process that runs one scenario. */
const char* const scenarioVariable = "QV_LIBRARIAN_BOXES_SCENARIO";

// The process of one scenario ---------------------------------------------------------------

class BoxesInAProcessOfTheirOwn : public ::testing::TestWithParam<const char*>
{
};

TEST_P(BoxesInAProcessOfTheirOwn, LivesOnAndPasses)
{
    const ScenarioEnding ending =
        runScenario(std::string("LibrarianBoxesScenario.") + GetParam(), scenarioVariable);
    EXPECT_TRUE(ending.exited) << "the process ended by signal " << ending.signal << ":\n"
                               << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
}

INSTANTIATE_TEST_SUITE_P(LibrarianBoxesDesktop, BoxesInAProcessOfTheirOwn,
                         ::testing::Values("EveryBoxClosesEveryWay", "TheLibrarianAddsBanks",
                                           "TheLibrarianComesBackAfterEachBox"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

// What the scenarios share --------------------------------------------------------------------

/** The visible top-level window of JUCE's that is not `other`: the box. */
juce::TopLevelWindow* shownBox(const juce::Component* other = nullptr)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        juce::TopLevelWindow* window = juce::TopLevelWindow::getTopLevelWindow(i);
        if (window != other && window->isOnDesktop() && window->isVisible())
            return window;
    }
    return nullptr;
}

juce::Button* findButton(juce::Component& parent, const juce::String& text)
{
    return findChild<juce::Button>(parent,
                                   [&](juce::Button& b) { return b.getButtonText() == text; });
}

/** Writes an empty bank named after the file. */
juce::File writeBank(const juce::File& file)
{
    VLBankFile bank;
    EXPECT_EQ(bank.createEmptyBank(file), 1);
    return file;
}

/** A display with openbox, a JUCE session on it, a host's window for the plug-in, and every
    core busy. */
class Desk
{
public:
    PrivateDisplay display{true};

    bool open()
    {
        if (!display.isReady())
            return false;
        session = std::make_unique<GuiSession>();
        lookAndFeel = std::make_unique<DefaultLookAndFeel>();
        owner = std::make_unique<juce::Component>();
        owner->setSize(750, 200);
        owner->addToDesktop(0, display.makeHostWindow(750, 200));
        owner->setVisible(true);
        busy = std::make_unique<BusyCores>();
        return display.pumpUntil([&] { return display.isViewable(*owner->getPeer()); });
    }

    ~Desk()
    {
        busy.reset();
        owner.reset();
        lookAndFeel.reset();
        session.reset();
    }

    /** The box other than `other` once it is on the screen with the keyboard. */
    juce::TopLevelWindow* waitForBox(const juce::Component* other = nullptr)
    {
        juce::Component::SafePointer<juce::TopLevelWindow> box;
        const bool up = display.pumpUntil(
            [&]
            {
                box = shownBox(other);
                return box != nullptr && box->getPeer() != nullptr &&
                       display.isViewable(*box->getPeer()) &&
                       display.hasKeyboardFocus(*box->getPeer());
            });
        return up ? box.getComponent() : nullptr;
    }

    void press(const char* keysym)
    {
        display.key(keysym, true);
        display.key(keysym, false);
    }

    /** Clicks the field and types into it once it has the keyboard. On a loaded machine a box
        can take the keyboard from its field again while it settles, so, as a person would,
        this clicks and types again when the text did not arrive. */
    bool typeInto(juce::TextEditor& field, const std::string& text)
    {
        juce::Component::SafePointer<juce::TextEditor> shown(&field);
        // The field may have the keyboard before the click arrives (a box hands it over): the
        // text is selected only once the click is through, which would put the caret at its
        // end otherwise.
        struct Clicks : juce::MouseListener
        {
            int ups = 0;
            void mouseUp(const juce::MouseEvent&) override { ++ups; }
        } clicks;
        field.addMouseListener(&clicks, false);
        const juce::ScopeGuard stopListening{[&]
                                             {
                                                 if (shown != nullptr)
                                                     field.removeMouseListener(&clicks);
                                             }};
        for (int attempt = 0; attempt < 3 && shown != nullptr; ++attempt)
        {
            const int upsBefore = clicks.ups;
            display.clickCentre(field);
            if (!display.pumpUntil(
                    [&] {
                        return shown == nullptr ||
                               (clicks.ups > upsBefore && field.hasKeyboardFocus(true));
                    },
                    6000))
            {
                std::fprintf(stderr, "the field did not take the keyboard; clicking again\n");
                continue;
            }
            if (shown == nullptr)
                return false;
            field.selectAll();
            display.type(text);
            if (display.pumpUntil(
                    [&]
                    { return shown == nullptr || field.getText().endsWith(juce::String(text)); },
                    6000))
                return shown != nullptr;
            std::fprintf(stderr, "typed \"%s\", the field holds \"%s\"; typing again\n",
                         text.c_str(), field.getText().toRawUTF8());
        }
        return false;
    }

    /** Clicks the row of the file in the chooser's list once the list shows it; the first row
        for a null file. The chooser reads the folder on a thread of its own and the list takes
        the rows in on a later turn of the loop: a click before then lands on a row that holds
        no file yet and selects nothing. Two clicks double-click the row (doubleClick). */
    bool clickFile(juce::Component& box, const juce::File& file, int clicks = 1)
    {
        auto* list = findChild<juce::FileListComponent>(box);
        if (list == nullptr)
            return false;
        juce::ListBox& rows = *list;
        const juce::DirectoryContentsList& files = list->directoryContentsList;
        int row = -1;
        juce::Point<int> centre;
        const bool shown = display.pumpUntil(
            [&]
            {
                if (files.isStillLoading())
                    return false;
                for (int i = 0; i < files.getNumFiles() && row < 0; ++i)
                    if (file == juce::File() || files.getFile(i) == file)
                        row = i;
                if (row < 0)
                    return false;
                rows.scrollToEnsureRowIsOnscreen(row);
                centre = rows.getRowPosition(row, true).getCentre();
                return rows.getRowContainingPosition(centre.x, centre.y) == row;
            });
        if (!shown)
            return false;
        if (clicks == 2)
            return doubleClick(*list, centre);
        display.click(*list, centre, clicks);
        return true;
    }

    /** Double-clicks the point of the component as a hand does. JUCE takes two clicks for a
        double-click only when, by the X server's clock, the second comes within 400 ms of the
        first and is let go within 300 ms: a server that a loaded machine keeps waiting can
        stamp two quick clicks further apart than that, and then a person double-clicks again.
        So does this (a few times at most), until JUCE has seen the double-click; what the
        double-click then does is the caller's to judge. */
    bool doubleClick(juce::Component& target, juce::Point<int> at)
    {
        struct Clicks : juce::MouseListener
        {
            int ups = 0;
            int doubles = 0;
            void mouseUp(const juce::MouseEvent&) override { ++ups; }
            void mouseDoubleClick(const juce::MouseEvent&) override { ++doubles; }
        } seen;
        juce::Component::SafePointer<juce::Component> shown(&target);
        target.addMouseListener(&seen, true);
        const juce::ScopeGuard stopListening{[&]
                                             {
                                                 if (shown != nullptr)
                                                     target.removeMouseListener(&seen);
                                             }};
        for (int attempt = 0; attempt < 5 && shown != nullptr; ++attempt)
        {
            const int upsBefore = seen.ups;
            display.click(target, at, 2);
            if (!display.pumpUntil([&] { return seen.doubles > 0 || seen.ups >= upsBefore + 2; }))
                return false;
            if (seen.doubles > 0)
                return true;
            std::fprintf(stderr, "the two clicks came too far apart for a double-click; "
                                 "double-clicking again\n");
        }
        return false;
    }

    std::unique_ptr<GuiSession> session;
    std::unique_ptr<DefaultLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::Component> owner;
    std::unique_ptr<BusyCores> busy;
};

/** Where the desktop has no chooser program of its own, the chooser is our box: made sure of by
    looking for one with a PATH that holds none (JUCE looks once per process). */
void useOurOwnChooser()
{
    TempFolder empty;
    const os::ScopedEnvironment path("PATH", empty.get().getFullPathName().toRawUTF8());
    ASSERT_FALSE(juce::FileChooser::isPlatformDialogAvailable());
}

/** True in the process LibrarianBoxesDesktop starts for a scenario; elsewhere the scenario is
    skipped. */
bool inScenarioProcess()
{
    return velmora::test::inScenarioProcess(scenarioVariable);
}

// Scenario: the prompt service's boxes ---------------------------------------------------------

/** What an answer brought. */
struct Heard
{
    bool came = false;
    bool yes = false;
    int result = 0;
    juce::String text;
    juce::File file;
};

struct CloseWay
{
    const char* name;
    std::function<void(VLJucePromptService&, Heard&, const juce::File& folder)> open;
    /** Closes the box as a person does; false when it could not. */
    std::function<bool(Desk&, juce::TopLevelWindow&)> close;
    std::function<void(const Heard&, const juce::File& folder)> check;
};

bool clickButton(Desk& desk, juce::Component& box, const char* text)
{
    juce::Button* button = findButton(box, text);
    if (button == nullptr || !desk.display.pumpUntil([&] { return button->isEnabled(); }))
        return false;
    desk.display.clickCentre(*button);
    return true;
}

std::function<bool(Desk&, juce::TopLevelWindow&)> byButton(const char* text)
{
    return [text](Desk& desk, juce::TopLevelWindow& box) { return clickButton(desk, box, text); };
}

std::function<bool(Desk&, juce::TopLevelWindow&)> byKey(const char* keysym)
{
    return [keysym](Desk& desk, juce::TopLevelWindow&)
    {
        desk.press(keysym);
        return true;
    };
}

/** Types into the box's text field, then presses Return there or clicks `button`. */
std::function<bool(Desk&, juce::TopLevelWindow&)> typing(const char* text, const char* button)
{
    return [text, button](Desk& desk, juce::TopLevelWindow& box)
    {
        auto* field = findChild<juce::TextEditor>(box);
        if (field == nullptr || !desk.typeInto(*field, text))
            return false;
        if (button == nullptr)
        {
            desk.press("Return");
            return true;
        }
        return clickButton(desk, box, button);
    };
}

/** Types into the box's text field without clicking it first, as soon as the box has the
    keyboard, then clicks `button`: the field must take the keys at once. */
std::function<bool(Desk&, juce::TopLevelWindow&)> typingAtOnce(const char* text, const char* button)
{
    return [text, button](Desk& desk, juce::TopLevelWindow& box)
    {
        auto* field = findChild<juce::TextEditor>(box);
        if (field == nullptr || !desk.display.typeWithoutClicking(*field, text))
            return false;
        return clickButton(desk, box, button);
    };
}

void openAlert(VLJucePromptService& prompts, Heard& heard, const juce::File&)
{
    prompts.showAlertThen(VLPromptIcon::warning, "Open Failed", "The file could not be opened.",
                          [&heard] { heard.came = true; });
}

void openQuestion(VLJucePromptService& prompts, Heard& heard, const juce::File&)
{
    prompts.askYesNo(VLPromptIcon::warning, "Bank File Damaged", "Repair it?",
                     [&heard](bool yes)
                     {
                         heard.came = true;
                         heard.yes = yes;
                     });
}

void openTextEntry(VLJucePromptService& prompts, Heard& heard, const juce::File&)
{
    prompts.enterText("Name", "Enter a name", "preset",
                      [&heard](bool entered, const juce::String& text)
                      {
                          heard.came = true;
                          heard.yes = entered;
                          heard.text = text;
                      });
}

void openDialog(VLJucePromptService& prompts, Heard& heard, const juce::File&)
{
    auto content = std::make_shared<VLOkCancelComponent>("Cancel", juce::String(), "Apply");
    content->setSize(350, 95);
    prompts.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr,
                      [&heard](int result, juce::Component&)
                      {
                          heard.came = true;
                          heard.result = result;
                      });
}

std::function<void(VLJucePromptService&, Heard&, const juce::File&)>
openChooser(VLFileChooserMode mode)
{
    return [mode](VLJucePromptService& prompts, Heard& heard, const juce::File& folder)
    {
        prompts.chooseFile(mode, "Choose a bank file", folder, "*.vl_skbank",
                           [&heard](const juce::File& chosen)
                           {
                               heard.came = true;
                               heard.file = chosen;
                           });
    };
}

std::function<void(const Heard&, const juce::File&)> answered(bool yes)
{
    return [yes](const Heard& heard, const juce::File&) { EXPECT_EQ(heard.yes, yes); };
}

std::function<void(const Heard&, const juce::File&)> resulted(int result)
{
    return [result](const Heard& heard, const juce::File&) { EXPECT_EQ(heard.result, result); };
}

std::function<void(const Heard&, const juce::File&)> entered(bool yes, const char* text)
{
    return [yes, text](const Heard& heard, const juce::File&)
    {
        EXPECT_EQ(heard.yes, yes);
        EXPECT_EQ(heard.text, juce::String(text));
    };
}

std::function<void(const Heard&, const juce::File&)> chose(const char* name)
{
    return [name](const Heard& heard, const juce::File& folder)
    { EXPECT_EQ(heard.file, name == nullptr ? juce::File() : folder.getChildFile(name)); };
}

const auto nothingToCheck = [](const Heard&, const juce::File&) {};

// Each kind of box, closed each way a person closes it, three times in a row. The dialog has
// the window manager's title bar and so a close button; the others are drawn by JUCE alone.
TEST(LibrarianBoxesScenario, EveryBoxClosesEveryWay)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "run in a process of its own by LibrarianBoxesDesktop";
    Desk desk;
    ASSERT_TRUE(desk.open()) << desk.display.whyNot();
    useOurOwnChooser();
    VLJucePromptService prompts;
    prompts.setOwnerWindow(desk.owner.get());
    TempFolder folder;
    writeBank(folder.child("keys.vl_skbank"));

    const auto load = openChooser(VLFileChooserMode::openFile);
    const auto save = openChooser(VLFileChooserMode::saveFile);
    const auto openFirstFile = [](const char* button)
    {
        return [button](Desk& desk, juce::TopLevelWindow& box)
        {
            if (!desk.clickFile(box, {}))
                return false;
            auto* field = findChild<juce::TextEditor>(box);
            if (field == nullptr ||
                !desk.display.pumpUntil([&] { return field->getText() == "keys.vl_skbank"; }))
                return false;
            if (button != nullptr)
                return clickButton(desk, box, button);
            desk.display.clickCentre(*field);
            if (!desk.display.pumpUntil([&] { return field->hasKeyboardFocus(true); }))
                return false;
            desk.press("Return");
            return true;
        };
    };
    const CloseWay ways[] = {
        {"alert, OK", openAlert, byButton("OK"), nothingToCheck},
        {"alert, Return", openAlert, byKey("Return"), nothingToCheck},
        {"alert, Escape", openAlert, byKey("Escape"), nothingToCheck},
        {"question, Yes", openQuestion, byButton("Yes"), answered(true)},
        {"question, No", openQuestion, byButton("No"), answered(false)},
        {"question, Return", openQuestion, byKey("Return"), answered(true)},
        {"question, Escape", openQuestion, byKey("Escape"), answered(false)},
        {"text entry, OK", openTextEntry, typing("solo", "OK"), entered(true, "solo")},
        {"text entry, Return in the field", openTextEntry, typing("solo", nullptr),
         entered(true, "solo")},
        {"text entry, typed at once, OK", openTextEntry, typingAtOnce("solo", "OK"),
         entered(true, "solo")},
        {"text entry, Cancel", openTextEntry, byButton("Cancel"), entered(false, "preset")},
        {"text entry, Escape", openTextEntry, byKey("Escape"), entered(false, "preset")},
        {"dialog, Apply", openDialog, byButton("Apply"), resulted(2)},
        {"dialog, Cancel", openDialog, byButton("Cancel"), resulted(0)},
        {"dialog, Escape", openDialog, byKey("Escape"), resulted(-1)},
        {"dialog, close button", openDialog,
         [](Desk& desk, juce::TopLevelWindow& box)
         {
             desk.display.closeWindow(*box.getPeer());
             return true;
         },
         resulted(-1)},
        {"load chooser, Cancel", load, byButton("Cancel"), chose(nullptr)},
        {"load chooser, Escape", load, byKey("Escape"), chose(nullptr)},
        {"load chooser, Open on a file", load, openFirstFile("Open"), chose("keys.vl_skbank")},
        {"load chooser, Return in the file name", load, openFirstFile(nullptr),
         chose("keys.vl_skbank")},
        {"load chooser, double-click on a file", load,
         [](Desk& desk, juce::TopLevelWindow& box) { return desk.clickFile(box, {}, 2); },
         chose("keys.vl_skbank")},
        {"save chooser, Save on a typed name", save, typing("fresh", "Save"), chose("fresh")},
        {"save chooser, Return in the file name", save, typing("fresh", nullptr), chose("fresh")},
        {"save chooser, typed at once, Save", save, typingAtOnce("fresh", "Save"), chose("fresh")},
        {"save chooser, Cancel", save, byButton("Cancel"), chose(nullptr)},
        {"save chooser, Escape", save, byKey("Escape"), chose(nullptr)},
    };
    for (const CloseWay& way : ways)
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
            Heard heard;
            way.open(prompts, heard, folder.get());
            juce::Component::SafePointer<juce::TopLevelWindow> box(desk.waitForBox());
            ASSERT_NE(box, nullptr) << "the box did not come up";
            ASSERT_TRUE(way.close(desk, *box)) << "the box could not be worked";
            ASSERT_TRUE(desk.display.pumpUntil(
                [&] { return heard.came && (box == nullptr || !box->isVisible()); }))
                << "the box did not close with an answer";
            way.check(heard, folder.get());
            // The box goes for good on a later turn of the loop; the process must outlive it.
            ASSERT_TRUE(desk.display.pumpUntil([&] { return box == nullptr; }))
                << "the box stayed after it closed";
            EXPECT_EQ(prompts.getAlertCount(), 0);
        }
}

// Scenario: the librarian ---------------------------------------------------------------------

/** The librarian in its window beside the host's, asking through the real boxes. */
class LibrarianDesk : public Desk
{
public:
    bool start()
    {
        if (!open())
            return false;
        props = std::make_unique<VLAppPersistentProps>("Quorvane", "Velmora_Quorvane_1", prompts,
                                                       temp.child("config"));
        manager = VLSmartPtr<VLBankFileManager>(new VLBankFileManager(prompts));
        manager->setStateFilePath(temp.child("Quorvane_Banks.vl_bankmgr"));
        manager->loadLibrarianState();
        prompts.setOwnerWindow(owner.get());
        window = std::make_unique<VLBankMgrWindow>(*props, manager, prompts, owner.get());
        window->show();
        return display.pumpUntil([&] { return librarianInFront(); });
    }

    ~LibrarianDesk()
    {
        prompts.dismissAlerts();
        window.reset();
        manager = nullptr;
        props.reset();
    }

    VLBankMgrComponent& librarian() { return window->getLibrarian(); }
    juce::DocumentWindow& librarianWindow() { return *window->getWindow(); }

    /** Whether the server shows the "Bank Librarian" window, and JUCE knows where: a window
        manager framing a window that shows again has it in the screen's corner for a moment,
        and tells where it put it a moment later. */
    bool librarianMapped()
    {
        juce::ComponentPeer* peer = librarianWindow().getPeer();
        return peer != nullptr && display.isViewable(*peer) &&
               librarianWindow().getScreenBounds() == librarianArea();
    }

    /** Shown, and with the keyboard: the window a person goes on working in. */
    bool librarianInFront()
    {
        return librarianMapped() && display.hasKeyboardFocus(*librarianWindow().getPeer());
    }

    juce::Rectangle<int> librarianArea()
    {
        return display.windowArea(*librarianWindow().getPeer());
    }

    /** Clicks one of the librarian's buttons, then item `item` of the menu it opens. */
    bool chooseFromMenu(VLBankMgrComponent::ButtonId button, int item)
    {
        display.clickCentre(librarian().getButton(button));
        juce::Component::SafePointer<juce::Component> menu;
        if (!display.pumpUntil(
                [&]
                {
                    menu = findMenu();
                    return menu != nullptr && menu->getPeer() != nullptr &&
                           display.isViewable(*menu->getPeer()) &&
                           menu->getNumChildComponents() > item;
                }))
            return false;
        // A menu takes a click only once the pointer has been over an item for a moment.
        for (int attempt = 0; attempt < 10 && menu != nullptr; ++attempt)
        {
            display.clickCentre(*menu->getChildComponent(item));
            display.pumpUntil([&] { return menu == nullptr || !menu->isVisible(); }, 1000);
        }
        return menu == nullptr || !menu->isVisible();
    }

    /** A popup menu on the desktop. */
    static juce::Component* findMenu()
    {
        juce::Desktop& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            juce::Component* c = desktop.getComponent(i);
            if (dynamic_cast<juce::TopLevelWindow*>(c) == nullptr && c->isVisible() &&
                c->getNumChildComponents() > 0)
                return c;
        }
        return nullptr;
    }

    /** Opens the chooser through + and the item, with `folder` as where it starts. */
    juce::TopLevelWindow* openChooser(int item, const juce::File& folder)
    {
        props->setString("default_skbank_file_path", folder.getFullPathName());
        if (!chooseFromMenu(VLBankMgrComponent::addButton, item))
            return nullptr;
        return waitForBox(&librarianWindow());
    }

    /** The box is centred on the librarian, not on the plug-in's window. */
    void expectCentredOnLibrarian(juce::TopLevelWindow& box, juce::Rectangle<int> librarianWas)
    {
        const juce::Rectangle<int> area = display.windowArea(*box.getPeer());
        EXPECT_LE(std::abs(area.getCentreX() - librarianWas.getCentreX()), 8)
            << area.toString() << " around " << librarianWas.toString();
        EXPECT_LE(std::abs(area.getCentreY() - librarianWas.getCentreY()), 40)
            << area.toString() << " around " << librarianWas.toString();
    }

    /** Waits until the box has gone and the librarian is back on the screen. */
    ::testing::AssertionResult
    librarianBackAfter(juce::Component::SafePointer<juce::TopLevelWindow>& box)
    {
        if (display.pumpUntil([&] { return box == nullptr && librarianInFront(); }))
            return ::testing::AssertionSuccess();
        juce::TopLevelWindow* other = shownBox(&librarianWindow());
        juce::ComponentPeer* peer = librarianWindow().getPeer();
        return ::testing::AssertionFailure()
               << "the librarian did not come back: the box is "
               << (box == nullptr ? "gone" : "still there") << ", the window on the screen is "
               << (other != nullptr ? other->getName() : juce::String("none"))
               << "; the librarian is " << (librarianWindow().isVisible() ? "visible" : "hidden")
               << " to JUCE, "
               << (peer != nullptr && display.isViewable(*peer) ? "mapped" : "unmapped")
               << (peer != nullptr && display.hasKeyboardFocus(*peer) ? " with" : " without")
               << " the keyboard, at " << librarianWindow().getScreenBounds().toString()
               << " (JUCE) and " << (peer != nullptr ? librarianArea().toString() : juce::String())
               << " (X)";
    }

    TempFolder temp;
    VLJucePromptService prompts;
    std::unique_ptr<VLAppPersistentProps> props;
    VLSmartPtr<VLBankFileManager> manager;
    std::unique_ptr<VLBankMgrWindow> window;
};

// + > Load Bank File... and + > Create New Bank..., as a person works them: the chooser is
// closed by Cancel, by Escape, by Open on a bank file (listed then) and by Save of a typed name
// (written and listed then), twice each; the librarian is back after each.
TEST(LibrarianBoxesScenario, TheLibrarianAddsBanks)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "run in a process of its own by LibrarianBoxesDesktop";
    LibrarianDesk desk;
    useOurOwnChooser();
    ASSERT_TRUE(desk.start()) << desk.display.whyNot();

    for (int round = 0; round < 2; ++round)
    {
        for (int item : {0, 1})
            for (const char* how : {"Cancel", "Escape"})
            {
                SCOPED_TRACE(std::string(item == 0 ? "load, " : "create, ") + how + ", round " +
                             std::to_string(round));
                const int count = desk.manager->getBankCount();
                const juce::Rectangle<int> librarianWas = desk.librarianArea();
                juce::Component::SafePointer<juce::TopLevelWindow> box(
                    desk.openChooser(item, desk.temp.get()));
                ASSERT_NE(box, nullptr) << "the chooser did not come up";
                desk.expectCentredOnLibrarian(*box, librarianWas);
                if (std::string(how) == "Cancel")
                    ASSERT_TRUE(clickButton(desk, *box, "Cancel"));
                else
                    desk.press("Escape");
                ASSERT_TRUE(desk.librarianBackAfter(box));
                EXPECT_EQ(desk.manager->getBankCount(), count);
            }

        {
            SCOPED_TRACE("load, Open on a bank file, round " + std::to_string(round));
            // Each round's bank in a folder of its own, which stays: a listed bank's file
            // that vanished is reported at the next save.
            const juce::File folder = desk.temp.child("load" + juce::String(round));
            ASSERT_TRUE(folder.createDirectory());
            const juce::File bank = writeBank(folder.getChildFile("keys.vl_skbank"));
            juce::Component::SafePointer<juce::TopLevelWindow> box(desk.openChooser(0, folder));
            ASSERT_NE(box, nullptr) << "the chooser did not come up";
            ASSERT_TRUE(desk.clickFile(*box, bank));
            auto* field = findChild<juce::TextEditor>(*box);
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(
                desk.display.pumpUntil([&] { return field->getText() == "keys.vl_skbank"; }));
            ASSERT_TRUE(clickButton(desk, *box, "Open"));
            ASSERT_TRUE(desk.librarianBackAfter(box));
            EXPECT_TRUE(desk.display.pumpUntil([&] { return desk.manager->isBankLoaded(bank); }))
                << "the bank was not listed";
            EXPECT_EQ(desk.librarian().getBankTable().getNumRows(), desk.manager->getBankCount());
        }

        {
            SCOPED_TRACE("create, Save on a typed name, round " + std::to_string(round));
            const juce::File folder = desk.temp.child("create" + juce::String(round));
            ASSERT_TRUE(folder.createDirectory());
            juce::Component::SafePointer<juce::TopLevelWindow> box(desk.openChooser(1, folder));
            ASSERT_NE(box, nullptr) << "the chooser did not come up";
            auto* field = findChild<juce::TextEditor>(*box);
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(desk.typeInto(*field, "fresh"));
            ASSERT_TRUE(clickButton(desk, *box, "Save"));
            ASSERT_TRUE(desk.librarianBackAfter(box));
            const juce::File made = folder.getChildFile("fresh.vl_skbank");
            EXPECT_TRUE(desk.display.pumpUntil([&] { return desk.manager->isBankLoaded(made); }))
                << "the new bank was not listed";
            EXPECT_TRUE(made.existsAsFile());
        }
    }
}

// Each box the librarian raises goes up centred on it, and once the box is answered the
// "Bank Librarian" window is on the screen again.
TEST(LibrarianBoxesScenario, TheLibrarianComesBackAfterEachBox)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "run in a process of its own by LibrarianBoxesDesktop";
    LibrarianDesk desk;
    useOurOwnChooser();
    ASSERT_TRUE(desk.start()) << desk.display.whyNot();
    TempFolder folder;
    const juce::File listed = writeBank(folder.child("keys.vl_skbank"));
    ASSERT_TRUE(desk.manager->addBank(0, listed));
    desk.librarian().rebuildFilter();
    desk.librarian().refreshPanels();

    struct Step
    {
        const char* title;
        const char* button;
    };
    // Raises a box or a chain of boxes, and closes each with its button; the librarian must be
    // back after the last.
    const auto answerChain = [&](const std::function<bool()>& raise, std::vector<Step> chain)
    {
        const juce::Rectangle<int> librarianWas = desk.librarianArea();
        ASSERT_TRUE(raise()) << "the box could not be raised";
        for (const Step& step : chain)
        {
            SCOPED_TRACE(step.title);
            juce::Component::SafePointer<juce::TopLevelWindow> box(
                desk.waitForBox(&desk.librarianWindow()));
            ASSERT_NE(box, nullptr) << "the box did not come up";
            EXPECT_EQ(box->getName(), juce::String(step.title));
            desk.expectCentredOnLibrarian(*box, librarianWas);
            ASSERT_TRUE(clickButton(desk, *box, step.button));
            ASSERT_TRUE(
                desk.display.pumpUntil([&] { return box == nullptr || !box->isVisible(); }));
        }
        EXPECT_TRUE(desk.display.pumpUntil([&] { return desk.librarianMapped(); }))
            << "the librarian stayed hidden";
        EXPECT_TRUE(desk.display.pumpUntil([&] { return desk.librarianInFront(); }))
            << "the librarian did not come to the front";
        EXPECT_TRUE(desk.display.pumpUntil([&] { return desk.prompts.getAlertCount() == 0; }));
    };
    // Opens the file with + > Load Bank File..., or cancels the chooser (a null file).
    const auto loadFile = [&](const juce::File& file)
    {
        return [&desk, file]
        {
            juce::Component::SafePointer<juce::TopLevelWindow> box(desk.openChooser(
                0, file != juce::File() ? file.getParentDirectory() : desk.temp.get()));
            if (box == nullptr)
                return false;
            auto* field = findChild<juce::TextEditor>(*box);
            if (file != juce::File() &&
                (field == nullptr || !desk.clickFile(*box, file) ||
                 !desk.display.pumpUntil([&] { return field->getText() == file.getFileName(); })))
                return false;
            return clickButton(desk, *box, file == juce::File() ? "Cancel" : "Open") &&
                   desk.display.pumpUntil([&] { return box == nullptr || !box->isVisible(); });
        };
    };

    {
        SCOPED_TRACE("the chooser, cancelled");
        answerChain(loadFile(juce::File()), {});
    }
    {
        SCOPED_TRACE("a bank already listed");
        answerChain(loadFile(listed), {{"Operation aborted", "OK"}});
    }
    TempFolder others;
    {
        SCOPED_TRACE("a file that is no bank");
        const juce::File junk = others.child("junk.vl_skbank");
        ASSERT_TRUE(junk.replaceWithText("no bank at all"));
        answerChain(loadFile(junk), {{"Bank Load Failure", "OK"}});
    }
    // A damaged bank: the repair question, refused (then the failure) and agreed.
    const auto damagedBank = [&](const char* name)
    {
        const juce::File file = writeBank(others.child(name));
        VLBankFile bank;
        EXPECT_EQ(bank.openPackedFile(file, true), kResultSuccess);
        EXPECT_EQ(bank.insertRiffCompartment(kCompartmentBankMeta, 1, VLMetaData().toRiff()),
                  kResultSuccess);
        return file;
    };
    {
        SCOPED_TRACE("a damaged bank, repair refused");
        answerChain(loadFile(damagedBank("refused.vl_skbank")),
                    {{"Bank File Damaged", "No"}, {"Bank Load Failure", "OK"}});
    }
    {
        SCOPED_TRACE("a damaged bank, repaired");
        const juce::File repaired = damagedBank("repaired.vl_skbank");
        answerChain(loadFile(repaired), {{"Bank File Damaged", "Yes"}});
        EXPECT_TRUE(desk.manager->isBankLoaded(repaired));
    }
    {
        SCOPED_TRACE("a drop on the slot table");
        answerChain(
            [&]
            {
                VLBankMgrComponent& librarian = desk.librarian();
                const juce::DragAndDropTarget::SourceDetails details(
                    "vl_renderer_patch", nullptr, librarian.getSlotTable().getBounds().getCentre());
                librarian.itemDropped(details);
                return true;
            },
            {{"Cannot Drop", "OK"}});
    }
    {
        SCOPED_TRACE("Web Resources without an address");
        answerChain([&] { return desk.chooseFromMenu(VLBankMgrComponent::webButton, 0); },
                    {{"No Web Address", "OK"}});
    }
}

} // namespace
