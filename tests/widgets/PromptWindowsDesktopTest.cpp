// The prompt service's boxes as a person meets them under a window manager, on a display of
// the test's own, while every core is busy: each comes up whole, centred on the window it
// belongs to.

#include "widgets/VLJucePromptService.h"

#include "tests/support/BusyCores.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLOkCancelComponent.h"
#include "widgets/VLWindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace
{

/** The box on the screen, if any: the only top-level window of JUCE's. */
juce::TopLevelWindow* shownBox()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        juce::TopLevelWindow* window = juce::TopLevelWindow::getTopLevelWindow(i);
        if (window->isOnDesktop() && window->isVisible())
            return window;
    }
    return nullptr;
}

/** The size JUCE lays an alert box out to, made off the screen. */
juce::Rectangle<int> alertSize(const juce::String& title, const juce::String& message,
                               const juce::StringArray& buttons, bool textField)
{
    juce::AlertWindow box(title, message, juce::MessageBoxIconType::NoIcon);
    box.removeFromDesktop();
    if (textField)
        box.addTextEditor("text", "");
    for (const juce::String& button : buttons)
        box.addButton(button, 0);
    return box.getLocalBounds();
}

struct Kind
{
    const char* name;
    std::function<void(VLJucePromptService&)> open;
    /** The box's size as built; empty: computed when the test runs. */
    std::function<juce::Rectangle<int>()> size;
};

// The owner sits at the screen's top left, where hosts often open an editor: a box centred on
// the screen instead, or left where the window manager frames it (the corner), or with a size
// it had on the way (128 x 128, squeezed), fails. Each kind opens several times in a row.
TEST(PromptWindowsDesktop, EveryBoxOpensWholeCentredOnItsOwner)
{
    test::PrivateDisplay display(true);
    ASSERT_TRUE(display.isReady()) << display.whyNot();
    test::GuiSession session;
    test::DefaultLookAndFeel lookAndFeel;

    // A plug-in's window in a host's: no window of JUCE's own is active to centre on.
    juce::Component owner;
    owner.setSize(750, 200);
    owner.addToDesktop(0, display.makeHostWindow(750, 200));
    owner.setVisible(true);
    ASSERT_TRUE(display.pumpUntil([&] { return display.isViewable(*owner.getPeer()); }));

    VLJucePromptService prompts;
    prompts.setOwnerWindow(&owner);
    auto content = std::make_shared<VLOkCancelComponent>("Cancel", juce::String(), "Apply");
    content->setSize(350, 95);

    const Kind kinds[] = {
        {"alert",
         [](VLJucePromptService& p)
         { p.showAlert(VLPromptIcon::warning, "Open Failed", "The file could not be opened."); },
         [] { return alertSize("Open Failed", "The file could not be opened.", {"OK"}, false); }},
        {"question",
         [](VLJucePromptService& p)
         { p.askYesNo(VLPromptIcon::question, "Bank File Damaged", "Repair it?", {}); },
         [] {
             return alertSize("Bank File Damaged", "Repair it?", {"Yes", "No"}, false);
         }},
        {"text entry", [](VLJucePromptService& p) { p.enterText("Name", "Enter a name", "", {}); },
         [] {
             return alertSize("Name", "Enter a name", {"OK", "Cancel"}, true);
         }},
        {"dialog",
         [&](VLJucePromptService& p)
         { p.runDialog("Enter Preset Name", content, 0xFFD3D3D3, nullptr, {}); },
         [] { return juce::Rectangle<int>(350, 95); }},
    };
    std::vector<Kind> all(std::begin(kinds), std::end(kinds));
    // Where the desktop has a chooser of its own, that program's window is used, not ours.
    if (!juce::FileChooser::isPlatformDialogAvailable())
        all.push_back({"file chooser",
                       [](VLJucePromptService& p)
                       {
                           p.chooseFile(VLFileChooserMode::openFile, "Choose a bank file to load",
                                        juce::File::getSpecialLocation(juce::File::tempDirectory),
                                        "*.vl_skbank", {});
                       },
                       [] { return juce::Rectangle<int>(600, 500); }});

    const juce::Rectangle<int> ownerArea = display.windowArea(*owner.getPeer());
    const juce::Rectangle<int> screen =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    test::BusyCores busy;
    for (const Kind& kind : all)
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
            kind.open(prompts);
            juce::Component::SafePointer<juce::TopLevelWindow> box;
            ASSERT_TRUE(display.pumpUntil(
                [&]
                {
                    box = shownBox();
                    return box != nullptr && box->getPeer() != nullptr &&
                           display.isViewable(*box->getPeer()) &&
                           display.hasKeyboardFocus(*box->getPeer());
                }))
                << "the box did not come up and take the keyboard";
            const juce::Rectangle<int> area = display.windowArea(*box->getPeer());
            EXPECT_EQ(area.getWidth(), kind.size().getWidth());
            EXPECT_EQ(area.getHeight(), kind.size().getHeight());
            EXPECT_EQ(box->getLocalBounds(), area.withZeroOrigin()) << "laid out to another size";
            // Centred on the owner and kept on the screen; a window manager's frame moves the
            // box by its border and title bar.
            const juce::Rectangle<int> centred =
                kind.size().withCentre(ownerArea.getCentre()).constrainedWithin(screen);
            EXPECT_LE(std::abs(area.getX() - centred.getX()), 8)
                << area.toString() << " around " << ownerArea.toString();
            EXPECT_LE(std::abs(area.getY() - centred.getY()), 40)
                << area.toString() << " around " << ownerArea.toString();
            prompts.dismissAlerts();
            ASSERT_TRUE(display.pumpUntil([&] { return box == nullptr || !box->isOnDesktop(); }));
        }
}

// A window put on the desktop stays at its place when, framing it, a window manager reports it
// in the screen's corner (on a busy machine JUCE may keep that report and later move the
// window there). Once the person pressed in it, or it was seen elsewhere, a move to the corner
// is the person's and stays.
TEST(PromptWindowsDesktop, AWindowJustShownIsKeptFromTheCorner)
{
    test::PrivateDisplay display(false);
    ASSERT_TRUE(display.isReady()) << display.whyNot();
    test::GuiSession session;
    test::DefaultLookAndFeel lookAndFeel;

    struct Presses : juce::MouseListener
    {
        int count = 0;
        void mouseDown(const juce::MouseEvent&) override { ++count; }
    };
    /** Whether JUCE was told the window is in the corner. */
    struct CornerSeen : juce::ComponentListener
    {
        bool seen = false;
        void componentMovedOrResized(juce::Component& c, bool, bool) override
        {
            seen = seen || c.getPosition() == juce::Point<int>();
        }
    };
    const juce::Point<int> place(300, 200), corner(0, 0), elsewhere(500, 400);
    enum class Before
    {
        nothing,
        aPress,
        aMove
    };
    const struct
    {
        const char* name;
        Before before;
        juce::Point<int> endsAt;
    } cases[] = {
        {"framed", Before::nothing, place},
        {"pressed in first", Before::aPress, corner},
        {"moved first", Before::aMove, corner},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::DocumentWindow window("Bank Librarian", juce::Colours::black, 0);
        window.setUsingNativeTitleBar(true);
        auto* content = new juce::Component();
        content->setSize(300, 200);
        window.setContentOwned(content, true);
        putOnDesktopAt(window, window.getBounds().withPosition(place));
        window.setVisible(true);
        juce::ComponentPeer* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(display.pumpUntil([&] { return display.isViewable(*peer); }));
        const auto reaches = [&](juce::Point<int> where)
        {
            return display.pumpUntil(
                [&]
                {
                    return window.getPosition() == where &&
                           display.windowArea(*peer).getPosition() == where;
                });
        };

        Presses presses;
        content->addMouseListener(&presses, false);
        if (c.before == Before::aPress)
        {
            display.click(*content, {10, 10});
            ASSERT_TRUE(display.pumpUntil([&] { return presses.count > 0; }));
        }
        if (c.before == Before::aMove)
        {
            display.moveWindow(*peer, elsewhere);
            ASSERT_TRUE(reaches(elsewhere));
        }
        CornerSeen report;
        window.addComponentListener(&report);
        display.moveWindow(*peer, corner);
        ASSERT_TRUE(display.pumpUntil([&] { return report.seen; }));
        window.removeComponentListener(&report);
        EXPECT_TRUE(reaches(c.endsAt)) << "at " << window.getPosition().toString();
        EXPECT_FALSE(isHeldToItsPlace(window)) << "still held to its first place";
        content->removeMouseListener(&presses);
    }
}

} // namespace
