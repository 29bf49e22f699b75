// A box that closes leaves no picture of itself on the window beneath, in a host that runs the
// plug-in's loop only through its idle calls: no pointer motion, no key, nothing else that
// would wake the loop. On a display of the test's own, under a window manager, while every
// core is busy.

#include "widgets/VLJucePromptService.h"

#include "tests/support/BusyCores.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/VLOkCancelComponent.h"
#include "widgets/VLWindowPlacement.h"
#include "widgets/VLXEventDrain.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::test::findChild;

namespace
{

using Clock = std::chrono::steady_clock;

int millisecondsSince(Clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

/** A window's content: bands of plain colours, so that any picture left on it shows,
    and what a repaint puts on the screen is known to the pixel. */
struct Pattern : juce::Component
{
    static constexpr std::uint32_t colours[] = {0x204080, 0x80c040, 0xc03020, 0xf0e0a0};
    static constexpr int band = 40;

    void paint(juce::Graphics& g) override
    {
        for (int x = 0, i = 0; x < getWidth(); x += band, ++i)
        {
            g.setColour(juce::Colour(0xff000000 | colours[i % 4]));
            g.fillRect(x, 0, band, getHeight());
        }
    }

    /** The pixels a repaint gives in the area, row by row. */
    static std::vector<std::uint32_t> repainted(juce::Rectangle<int> area)
    {
        std::vector<std::uint32_t> pixels;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                pixels.push_back(colours[(x / band) % 4]);
        return pixels;
    }
};

/** The test's own eyes and hand on the display: a connection of its own, so that reading
    pixels and moving the pointer never touch JUCE's connection. */
class Screen
{
public:
    Screen() : display(XOpenDisplay(nullptr)) {}
    ~Screen()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** What the screen shows of the area of the component (in its coordinates), as the
        server has it now. */
    std::vector<std::uint32_t> pixels(const test::PrivateDisplay& privateDisplay,
                                      juce::Component& component, juce::Rectangle<int> area) const
    {
        const juce::Point<int> at = privateDisplay.screenPosition(component, area.getPosition());
        XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y,
                                  static_cast<unsigned>(area.getWidth()),
                                  static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        if (image->bits_per_pixel != 32)
        {
            XDestroyImage(image);
            return {};
        }
        std::vector<std::uint32_t> result;
        result.reserve(static_cast<std::size_t>(area.getWidth() * area.getHeight()));
        for (int y = 0; y < area.getHeight(); ++y)
        {
            const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // The server's 24-bit true colour, as 32-bit pixels (Xvfb's, in the test).
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + 4 * x, 4);
                result.push_back(pixel & 0xffffff);
            }
        }
        XDestroyImage(image);
        return result;
    }

    void moveTo(juce::Point<int> where) const
    {
        XTestFakeMotionEvent(display, -1, where.x, where.y, CurrentTime);
        XFlush(display);
    }

private:
    Display* display;
};

int differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size())
        return static_cast<int>(std::max(a.size(), b.size()));
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

/** JUCE's loop as a host runs it through effEditIdle and nothing more: every 30 ms everything
    that waits, then back to the host. Until `done` holds or the limit has passed; `done` may
    read the screen (on the test's own connection) but never JUCE's. */
bool idleLikeAHost(const std::function<bool()>& done, int limitMilliseconds)
{
    const Clock::time_point start = Clock::now();
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        if (done())
            return true;
        if (millisecondsSince(start) >= limitMilliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

/** The box on the screen: a window of JUCE's other than `owner` and the plug-in's, or a menu. */
juce::Component* shownBox(const juce::Component& owner)
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        juce::Component* c = desktop.getComponent(i);
        if (c != &owner && dynamic_cast<Pattern*>(c) == nullptr && c->isVisible() &&
            c->getNumChildComponents() > 0)
            return c;
    }
    return nullptr;
}

struct Kind
{
    const char* name;
    std::function<void(VLJucePromptService&)> open;
    /** The text of the button that closes it; null for a menu (its first item). */
    const char* button;
};

// Each box, closed eight times by a click on its button (a menu: on its first item), with the
// pointer left where it clicked. One second later the window beneath must show what a repaint
// of it shows; the time until it did is printed.
TEST(PromptWindowsDesktop, AClosedBoxLeavesNoImageBehind)
{
    test::PrivateDisplay display(true);
    ASSERT_TRUE(display.isReady()) << display.whyNot();
    test::GuiSession session;
    test::DefaultLookAndFeel lookAndFeel;
    Screen screen;
    ASSERT_TRUE(screen.isOpen());
    {
        // Our own chooser box where the desktop has none: JUCE looks for one once a process.
        test::TempFolder empty;
        const test::os::ScopedEnvironment path("PATH", empty.get().getFullPathName().toRawUTF8());
        (void)juce::FileChooser::isPlatformDialogAvailable();
    }

    // The plug-in's window in a host's, and a window of its own beside it as the librarian
    // is, large enough that every box lies on it: the boxes go up centred on that one.
    Pattern plugin;
    plugin.setSize(750, 200);
    plugin.addToDesktop(0, display.makeHostWindow(750, 200));
    plugin.setVisible(true);
    juce::DocumentWindow librarian("Bank Librarian", juce::Colours::black, 0);
    librarian.setUsingNativeTitleBar(true);
    auto* owner = new Pattern();
    owner->setSize(1000, 720);
    librarian.setContentOwned(owner, true);
    putOnDesktopAt(librarian, librarian.getBounds().withPosition(200, 300));
    librarian.setVisible(true);
    ASSERT_TRUE(display.pumpUntil(
        [&]
        {
            return display.isViewable(*plugin.getPeer()) &&
                   display.isViewable(*librarian.getPeer()) &&
                   display.hasKeyboardFocus(*librarian.getPeer());
        }));

    VLJucePromptService prompts;
    prompts.setOwnerWindow(&librarian);
    auto dialogContent = std::make_shared<VLOkCancelComponent>("Cancel", juce::String(), "Apply");
    dialogContent->setSize(350, 95);
    test::TempFolder folder;

    std::vector<Kind> kinds = {
        {"alert",
         [](VLJucePromptService& p)
         { p.showAlert(VLPromptIcon::warning, "Open Failed", "The file could not be opened."); },
         "OK"},
        {"question",
         [](VLJucePromptService& p)
         { p.askYesNo(VLPromptIcon::question, "Bank File Damaged", "Repair it?", {}); },
         "No"},
        {"text entry", [](VLJucePromptService& p) { p.enterText("Name", "Enter a name", "", {}); },
         "Cancel"},
        {"name dialog",
         [&](VLJucePromptService& p)
         { p.runDialog("Enter Preset Name", dialogContent, 0xFFD3D3D3, nullptr, {}); },
         "Cancel"},
        {"pop-up menu",
         [](VLJucePromptService& p) {
             p.choosePopupItem(juce::StringArray{"Load Bank File...", "Create New Bank..."}, {});
         },
         nullptr},
    };
    if (!juce::FileChooser::isPlatformDialogAvailable())
        kinds.push_back({"file chooser",
                         [&](VLJucePromptService& p)
                         {
                             p.chooseFile(VLFileChooserMode::openFile, "Choose a bank file",
                                          folder.get(), "*.vl_skbank", {});
                         },
                         "Cancel"});

    const juce::Rectangle<int> whole = owner->getLocalBounds();
    const std::vector<std::uint32_t> repainted = Pattern::repainted(whole);
    const auto shows = [&](juce::Rectangle<int> area, const std::vector<std::uint32_t>& expected)
    { return screen.pixels(display, *owner, area) == expected; };
    test::BusyCores busy;
    int closes = 0;
    int ghosts = 0;
    std::vector<int> wholeAfter;
    for (const Kind& kind : kinds)
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
            // The window shows its picture before the box opens.
            owner->repaint();
            ASSERT_TRUE(display.pumpUntil([&] { return shows(whole, repainted); }))
                << "the window's repainted picture is not the one expected";

            // A menu opens where the pointer is.
            screen.moveTo(display.screenPosition(*owner, {300, 200}));
            kind.open(prompts);
            juce::Component::SafePointer<juce::Component> box;
            ASSERT_TRUE(display.pumpUntil(
                [&]
                {
                    box = shownBox(librarian);
                    return box != nullptr && box->getPeer() != nullptr &&
                           display.isViewable(*box->getPeer()) &&
                           (kind.button == nullptr || display.hasKeyboardFocus(*box->getPeer()));
                }))
                << "the box did not come up";
            // Where the box is (a window manager's frame around it as well), for the timing.
            const juce::Rectangle<int> under =
                owner->getLocalArea(nullptr, box->getScreenBounds().expanded(8, 40))
                    .getIntersection(whole);
            const std::vector<std::uint32_t> repaintedUnder = Pattern::repainted(under);

            // From the click on, only the host's idle calls run the loop.
            if (kind.button != nullptr)
            {
                auto* button = findChild<juce::Button>(
                    *box, [&](juce::Button& b) { return b.getButtonText() == kind.button; });
                ASSERT_NE(button, nullptr);
                // A box still settling on a loaded machine may miss a click: clicked again then.
                for (int attempt = 0; attempt < 3 && box != nullptr; ++attempt)
                {
                    display.clickCentre(*button);
                    idleLikeAHost([&] { return box == nullptr; }, 5000);
                }
                ASSERT_EQ(box, nullptr) << "the box did not close";
            }
            else
            {
                // A menu takes a click once the pointer has rested on an item for a moment.
                ASSERT_GT(box->getNumChildComponents(), 0);
                juce::Component& item = *box->getChildComponent(0);
                screen.moveTo(display.screenPosition(item, item.getLocalBounds().getCentre()));
                for (int attempt = 0; attempt < 10 && box != nullptr; ++attempt)
                {
                    idleLikeAHost([] { return false; }, 200);
                    if (box != nullptr)
                        display.clickCentre(*box->getChildComponent(0));
                    idleLikeAHost([&] { return box == nullptr; }, 1000);
                }
                ASSERT_EQ(box, nullptr) << "the menu did not close";
            }
            ++closes;

            // The box's window is gone; the window beneath must be whole a second later.
            const Clock::time_point closed = Clock::now();
            int whenWhole = -1;
            idleLikeAHost(
                [&]
                {
                    if (whenWhole < 0 && shows(under, repaintedUnder))
                        whenWhole = millisecondsSince(closed);
                    return false;
                },
                1000);
            const int left = differingPixels(screen.pixels(display, *owner, whole), repainted);
            if (left != 0)
            {
                ++ghosts;
                ADD_FAILURE() << "1 s after the box closed, " << left
                              << " pixels of the window beneath still differ from its repainted "
                                 "picture";
            }
            else
            {
                wholeAfter.push_back(whenWhole);
            }

            // A repaint makes the window whole, whatever was left on it.
            owner->repaint();
            EXPECT_TRUE(display.pumpUntil([&] { return shows(whole, repainted); }))
                << "a repaint did not make the window whole";
        }
    std::sort(wholeAfter.begin(), wholeAfter.end());
    std::printf("%d of %d closed boxes left their image behind; the others' windows beneath were "
                "whole again after %d ms (median), %d ms (slowest)\n",
                ghosts, closes, wholeAfter.empty() ? -1 : wholeAfter[wholeAfter.size() / 2],
                wholeAfter.empty() ? -1 : wholeAfter.back());

    EXPECT_TRUE(VLXEventDrain::isWatching());
    // Once no window of JUCE's is on the screen, the drain stops and wakes nothing: the
    // librarian hides but stays on the desktop, the host closes the plug-in's window.
    librarian.setVisible(false);
    plugin.removeFromDesktop();
    EXPECT_TRUE(test::GuiSession::pumpUntil([] { return !VLXEventDrain::isWatching(); }));
}

} // namespace
