// A display of a test's own on X11: the server of PrivateXServer, and input through XTest.

#include "tests/support/PrivateDisplay.h"

#include "tests/support/GuiTestSupport.h"
#include "tests/support/PrivateXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <typeinfo>

namespace velmora::test
{

namespace
{

using Clock = std::chrono::steady_clock;

// On X11 JUCE's native handle is the window's id stored in a pointer, so it is turned back into an
// integer, not dereferenced.
Window windowOf(juce::ComponentPeer& peer)
{
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(peer.getNativeHandle()));
}

} // namespace

// What the methods share. Each later call goes through the display connection, so the constructor
// must have succeeded before they are used.
struct PrivateDisplay::Native
{
    PrivateXServer server;
    // Stays empty when DISPLAY was not set, which tells the destructor to remove the variable
    // instead of restoring it.
    std::string previousDisplay;
    std::string problem;
    // Borrowed from the server and not closed here; null until the server has started.
    Display* display = nullptr;
    bool ready = false;
};

// Each failing step stores its reason and returns with ready still false, so callers check isReady
// before anything else. DISPLAY is changed last: a failed set-up leaves the process on the display
// it had.
PrivateDisplay::PrivateDisplay(bool withWindowManager) : native(std::make_unique<Native>())
{
    // The shared display's window-manager atoms are made before DISPLAY moves away.
    WindowManagerAtoms sharedAtoms;
    (void)sharedAtoms;
    if (const char* previous = std::getenv("DISPLAY"))
        native->previousDisplay = previous;
    if (!native->server.start())
    {
        native->problem = native->server.whyNot();
        return;
    }
    native->display = native->server.display();
    int event = 0, error = 0, major = 0, minor = 0;
    // The four results are not used, but Xlib requires somewhere to write them. Without the
    // extension no clicks or keys could be faked.
    if (!XTestQueryExtension(native->display, &event, &error, &major, &minor))
    {
        native->problem = "the server has no XTest extension";
        return;
    }
    if (withWindowManager)
    {
        if (!native->server.manageWindows())
        {
            native->problem = native->server.whyNot();
            return;
        }
    }
    else
    {
        native->server.makeWindowManagerAtoms();
    }
    // From here on, a connection opened without a display name goes to the private server.
    setenv("DISPLAY", native->server.name().c_str(), 1);
    native->ready = true;
}

// Runs after a failed set-up too, where it writes back the value DISPLAY still has. The variable
// is restored before the server member is destroyed.
PrivateDisplay::~PrivateDisplay()
{
    if (native->previousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", native->previousDisplay.c_str(), 1);
}

bool PrivateDisplay::isReady() const
{
    return native->ready;
}

std::string PrivateDisplay::whyNot() const
{
    return native->problem;
}

// Returns the window id as a pointer, the same form as JUCE's native handles. The wait for the
// window to show ends after 30 seconds, and the id is returned even then.
void* PrivateDisplay::makeHostWindow(int width, int height)
{
    Display* display = native->display;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                              static_cast<unsigned int>(width),
                                              static_cast<unsigned int>(height), 0, 0, 0);
    XStoreName(display, window, "Host");
    // At the top left, where hosts often open an editor: a window centred on it is then not
    // also centred on the screen.
    XSizeHints hints{};
    // Marks position and size as the user's choice, which window managers are expected to honour
    // over their own placement.
    hints.flags = USPosition | USSize;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window, &hints);
    XMapWindow(display, window);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    XWindowAttributes attributes{};
    // Mapping is only a request, and a window manager may carry it out later. Asking for the
    // attributes also sends the queued requests, so no flush is needed before the loop.
    while (Clock::now() < deadline && (XGetWindowAttributes(display, window, &attributes) == 0 ||
                                       attributes.map_state != IsViewable))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

// Goes from the component to its window, then to the screen. A local point (5, 5) in a component
// at (20, 30) of a window at (100, 50) gives (125, 85). Without a peer the answer is (0, 0).
juce::Point<int> PrivateDisplay::screenPosition(juce::Component& component,
                                                juce::Point<int> local) const
{
    juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    const juce::Point<int> inPeer = peer->getComponent().getLocalPoint(&component, local);
    int x = 0, y = 0;
    Window child = 0;
    // The server is asked where the window is now, so a move that JUCE has not yet heard of still
    // counts.
    XTranslateCoordinates(native->display, windowOf(*peer), DefaultRootWindow(native->display),
                          inPeer.x, inPeer.y, &x, &y, &child);
    return {x, y};
}

// The pointer moves first because a button event lands wherever the pointer is. The presses follow
// without delay, so a count of 2 can arrive as a double click. Nothing waits for the effect: the
// caller pumps messages afterwards.
void PrivateDisplay::click(juce::Component& component, juce::Point<int> local, int count) const
{
    const juce::Point<int> at = screenPosition(component, local);
    XTestFakeMotionEvent(native->display, -1, at.x, at.y, CurrentTime);
    for (int i = 0; i < count; ++i)
    {
        XTestFakeButtonEvent(native->display, 1, True, CurrentTime);
        XTestFakeButtonEvent(native->display, 1, False, CurrentTime);
    }
    XFlush(native->display);
}

// The key goes to whichever window has the focus. A key code carries no shift state, so "a" and
// "A" press the same key; press and release are separate calls, which lets a caller hold a
// modifier.
void PrivateDisplay::key(const std::string& keysym, bool down) const
{
    const KeyCode code = XKeysymToKeycode(native->display, XStringToKeysym(keysym.c_str()));
    XTestFakeKeyEvent(native->display, code, down ? True : False, CurrentTime);
    XFlush(native->display);
}

void PrivateDisplay::type(const std::string& text) const
{
    for (const char c : text)
    {
        // Keysyms are looked up by name. Letters and digits are their own names but the full stop
        // is not: "1.5" presses 1, period, 5.
        const std::string symbol = c == '.' ? std::string("period") : std::string(1, c);
        key(symbol, true);
        key(symbol, false);
    }
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// limit of 0.
bool PrivateDisplay::pumpUntil(const std::function<bool()>& condition, int limitMilliseconds) const
{
    Display* display = native->display;
    const Atom wake = XInternAtom(display, "QV_TEST_WAKE", False);
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMilliseconds);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = windowOf(*juce::ComponentPeer::getPeer(i));
            event.xclient.message_type = wake;
            event.xclient.format = 32;
            // With an empty event mask the server delivers the message to the client that created
            // the window, giving JUCE's connection something to read in each round.
            XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
        }
        XFlush(display);
        GuiSession::pump(10);
    }
    return true;
}

bool PrivateDisplay::isViewable(juce::ComponentPeer& peer) const
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(native->display, windowOf(peer), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// XGetGeometry gives a position relative to the parent, which may be a window manager's frame. The
// second call overwrites it with the screen position: a window at (4, 20) in a frame at (100, 50)
// yields (104, 70).
juce::Rectangle<int> PrivateDisplay::windowArea(juce::ComponentPeer& peer) const
{
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(native->display, windowOf(peer), &root, &x, &y, &width, &height, &border,
                     &depth) == 0 ||
        XTranslateCoordinates(native->display, windowOf(peer), root, 0, 0, &x, &y, &child) == 0)
        return {};
    return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

void PrivateDisplay::moveWindow(juce::ComponentPeer& peer, juce::Point<int> at) const
{
    XMoveWindow(native->display, windowOf(peer), at.x, at.y);
    XFlush(native->display);
}

// Sends the message a window manager sends for its close button. It asks the program to close and
// does not destroy the window itself.
void PrivateDisplay::closeWindow(juce::ComponentPeer& peer) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowOf(peer);
    event.xclient.message_type = XInternAtom(native->display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(native->display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(native->display, event.xclient.window, False, NoEventMask, &event);
    XFlush(native->display);
}

// The focus may lie on a child of the peer's window, so the search climbs from the focused window
// towards the root. No focus and PointerRoot are not real windows and answer false.
bool PrivateDisplay::hasKeyboardFocus(juce::ComponentPeer& peer) const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(native->display, &focus, &revert);
    for (Window w = focus; w != 0 && w != PointerRoot;)
    {
        if (w == windowOf(peer))
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(native->display, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        w = parent == root ? 0 : parent;
    }
    return false;
}

// Pumping messages can delete the field, so it is checked through the safe pointer after each wait
// before it is touched again.
bool PrivateDisplay::typeWithoutClicking(juce::TextEditor& field, const std::string& text) const
{
    juce::Component::SafePointer<juce::TextEditor> shown(&field);
    const juce::String untouched = field.getText();
    juce::Range<int> selected;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const bool ready = pumpUntil(
            [&]
            {
                // Both focuses are needed: JUCE may regard the field as focused while the server
                // still sends keys to another window. A deleted field ends the wait as well.
                return shown == nullptr ||
                       (field.hasKeyboardFocus(false) && field.getPeer() != nullptr &&
                        hasKeyboardFocus(*field.getPeer()));
            },
            6000);
        if (shown == nullptr)
            return false;
        if (!ready)
        {
            const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
            std::fprintf(stderr, "the field did not take the keyboard without a click; JUCE's "
                                 "focus is on %s\n",
                         focused != nullptr ? typeid(*focused).name() : "nothing");
            return false;
        }
        // Typing again, the person sees the field as it came up: a text the box selected is
        // selected again (the keyboard's round trip may have left the caret at its end).
        if (attempt == 0)
            selected = field.getHighlightedRegion();
        else
            field.setHighlightedRegion(selected);
        type(text);
        if (pumpUntil([&] { return shown == nullptr || field.getText() == juce::String(text); },
                      6000) &&
            shown != nullptr)
            return true;
        if (shown == nullptr)
            return false;
        std::fprintf(stderr, "typed \"%s\" without a click, the field holds \"%s\"\n",
                     text.c_str(), field.getText().toRawUTF8());
        // A second attempt is made just when no key changed the text. If "12" had arrived as "1",
        // typing again could give "112".
        if (field.getText() != untouched)
            return false;
    }
    return false;
}

} // namespace velmora::test
