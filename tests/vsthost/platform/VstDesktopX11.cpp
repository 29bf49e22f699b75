// What the desktop cases of our VST host share, on X11.

#include "tests/vsthost/platform/VstDesktopX11.h"

#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstTestHost.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The X library's interface for extensions (XESetWireToError), read last: it defines min and
// max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace velmora::test
{

namespace
{

using Clock = std::chrono::steady_clock;

} // namespace

bool underEmulator()
{
#ifdef QV_VST_UNDER_EMULATOR
    return true;
#else
    return false;
#endif
}

namespace
{

// Atomic because an error handler runs on whichever thread reads the error, while another thread
// may be installing the handler.
std::atomic<Display*> hostConnection{nullptr};

// Never returns to Xlib. The distinct exit status lets the process that started the scenario tell
// this ending from a signal or a failed test.
int endingHostHandler(Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::printf("the host's X error handler: %s, request %d, resource 0x%lx, on %s; ending the "
                "process\n",
                text, static_cast<int>(event->request_code), event->resourceid,
                display == hostConnection.load() ? "the host's own connection"
                                                 : "a connection that is not the host's");
    // _Exit runs no destructors and need not flush stdio, so without this the message could be
    // lost when the output is a pipe.
    std::fflush(stdout);
    std::_Exit(hostHandlerExitStatus);
}

XErrorHandler passedOn = nullptr;

int passingHandler(Display* display, XErrorEvent* event)
{
    std::printf("another library's X error handler passes an error on\n");
    std::fflush(stdout);
    return passedOn != nullptr ? passedOn(display, event) : 0;
}

} // namespace

void installEndingHostHandler(Display* connection)
{
    // Stored before the handler goes in, so an error arriving at once is already compared with the
    // right connection.
    hostConnection = connection;
    XSetErrorHandler(&endingHostHandler);
}

void installPassingHandler()
{
    const XErrorHandler previous = XSetErrorHandler(&passingHandler);
    // A second install in a row gets passingHandler itself back. Storing that would make the
    // handler call itself without end, so the handler remembered earlier stays.
    if (previous != &passingHandler)
        passedOn = previous;
}

// Each failed step returns early and leaves `ready` false, so callers check isReady() before they
// use the desktop.
Desktop::Desktop(bool withWindowManager)
{
    // Before this process's first X call: the plug-in's interface may run on a thread of its own.
    vsthost::prepare();
    if (!server.start())
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(server.display(), &event, &error, &major, &minor) ||
        (withWindowManager && !server.manageWindows()))
        return;
    // Set last, once the server answers and, if asked for, is managed; any library that opens the
    // default display from here on lands on this server.
    setenv("DISPLAY", server.name().c_str(), 1);
    ready = true;
}

Desktop::~Desktop() = default;

Window Desktop::firstChild(Window window) const
{
    Display* connection = display();
    XSync(connection, False);
    Window root = 0, parent = 0, child = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(connection, window, &root, &parent, &children, &count) != 0 && count > 0)
        child = children[0];
    // Xlib allocates the list, and the caller frees it once the id has been copied out.
    if (children != nullptr)
        XFree(children);
    return child;
}

namespace
{
/** Moves the pointer to (x, y) of the window and presses and releases the button `times`
    times there. */
void pressAt(Display* connection, Window window, int x, int y, unsigned int button, int times)
{
    int atX = 0, atY = 0;
    Window child = 0;
    // XTest places the pointer in screen coordinates, so the window's (x, y) is first translated
    // to the root window's.
    XTranslateCoordinates(connection, window, DefaultRootWindow(connection), x, y, &atX, &atY,
                          &child);
    XTestFakeMotionEvent(connection, -1, atX, atY, CurrentTime);
    for (int i = 0; i < times; ++i)
    {
        XTestFakeButtonEvent(connection, button, True, CurrentTime);
        XTestFakeButtonEvent(connection, button, False, CurrentTime);
    }
    // Sends the input without waiting for any client to react; the caller has to wait for the
    // effect it expects.
    XFlush(connection);
}
} // namespace

void Desktop::click(Window window, int x, int y) const
{
    pressAt(display(), window, x, y, 1, 1);
}

void Desktop::scrollDown(Window window, int x, int y, int notches) const
{
    // The wheel turned down is the fifth button.
    pressAt(display(), window, x, y, 5, notches);
}

// Climbs from the focused window through its parents until it meets `window` or runs out below the
// root.
bool Desktop::hasFocusWithin(Window window) const
{
    Display* connection = display();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection, &focus, &revert);
    // The focus may be None (0) or PointerRoot, which are special values and not windows that
    // XQueryTree could be asked about.
    for (Window w = focus; w != 0 && w != PointerRoot;)
    {
        if (w == window)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(connection, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        w = parent == root ? 0 : parent;
    }
    return false;
}

void Desktop::type(const std::string& text) const
{
    Display* connection = display();
    for (const char c : text)
    {
        // XStringToKeysym takes key names: a letter is its own name, but "." is called "period".
        const std::string symbol = c == '.' ? std::string("period") : std::string(1, c);
        const KeyCode code = XKeysymToKeycode(connection, XStringToKeysym(symbol.c_str()));
        XTestFakeKeyEvent(connection, code, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, False, CurrentTime);
    }
    XFlush(connection);
}

void Desktop::failARequest() const
{
    Display* connection = display();
    const Window gone =
        XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(connection, gone);
    XMapWindow(connection, gone);
    // X errors come back asynchronously. The round trip makes sure the BadWindow from the map
    // request has reached the error handler before this returns.
    XSync(connection, False);
}

namespace
{
// False tells Xlib that the error is dealt with, so the installed error handler is not called.
Bool dropGoneWindow(Display*, XErrorEvent*, xError*)
{
    return False;
}
} // namespace

void Desktop::nudge(Window window) const
{
    Display* connection = display();
    using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
    // Replaces the conversion for BadWindow on this connection alone; other errors, and other
    // connections, still reach the process-wide handler.
    const WireToError previous = XESetWireToError(connection, BadWindow, &dropGoneWindow);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection, window, &attributes) != 0)
        XMoveWindow(connection, window, attributes.x + 7, attributes.y + 5);
    // The window may go between the query and the move. The move's error must arrive while
    // dropGoneWindow is still in place, so the sync comes before the restore.
    XSync(connection, False);
    XESetWireToError(connection, BadWindow, previous);
}

bool Desktop::watchBell()
{
    int opcode = 0, error = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display(), &opcode, &bellEventType, &error, &major, &minor) ||
        !XkbSelectEvents(display(), XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask))
        return false;
    // Once the server has answered, the selection is in force, and a bell rung after this returns
    // is reported.
    XSync(display(), False);
    return true;
}

// Returns a running total: two rings before the first call and one more before the second give 2,
// then 3. Other events waiting on the connection are taken off the queue and dropped.
int Desktop::bellsRung()
{
    Display* connection = display();
    XSync(connection, False);
    while (XPending(connection) > 0)
    {
        XEvent event;
        XNextEvent(connection, &event);
        // XKEYBOARD sends all its events under one type code, and xkb_type tells them apart.
        // Without watchBell() the type stays -1, which matches no event.
        if (event.type == bellEventType &&
            reinterpret_cast<const XkbEvent&>(event).any.xkb_type == XkbBellNotify)
            ++bells;
    }
    return bells;
}

int Desktop::colormapsOfOwner(Window window) const
{
    Display* connection = display();
    int eventBase = 0, errorBase = 0;
    if (window == 0 || !XResQueryExtension(connection, &eventBase, &errorBase))
        return -1;
    XResClient* clients = nullptr;
    int clientCount = 0;
    if (XResQueryClients(connection, &clientCount, &clients) == 0)
        return -1;
    // Each client's resource ids share its base: the window's id names its maker.
    XID base = 0;
    bool found = false;
    for (int i = 0; i < clientCount && !found; ++i)
        if ((window & ~clients[i].resource_mask) == clients[i].resource_base)
        {
            base = clients[i].resource_base;
            found = true;
        }
    if (clients != nullptr)
        XFree(clients);
    if (!found)
        return -1;
    XResType* types = nullptr;
    int typeCount = 0;
    if (XResQueryClientResources(connection, base, &typeCount, &types) == 0)
        return -1;
    const Atom colormap = XInternAtom(connection, "COLORMAP", False);
    // Stays 0 when the client's list has no colormap entry, which differs from -1, where the
    // server could not be asked or the owner was not found.
    int count = 0;
    for (int i = 0; i < typeCount; ++i)
        if (types[i].resource_type == colormap)
            count = static_cast<int>(types[i].count);
    if (types != nullptr)
        XFree(types);
    return count;
}

WindowMover::WindowMover(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        return;
    // An ordinary window of another program's, which the window manager frames and moves.
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 1200, 900, 40, 40, 0, 0, 0);
    XStoreName(display, window, "Mover");
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = 1200;
    hints.y = 900;
    hints.width = 40;
    hints.height = 40;
    XSetWMNormalHints(display, window, &hints);
    XMapWindow(display, window);
    // Mapping is asynchronous and goes through the window manager, so the window is polled until
    // it is viewable, for 30 seconds at most.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    XWindowAttributes attributes{};
    bool shown = false;
    while (!shown && Clock::now() < deadline)
    {
        shown = XGetWindowAttributes(display, window, &attributes) != 0 &&
                attributes.map_state == IsViewable;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The members keep their defaults here: isMoving() is false, drag() does nothing and the
    // destructor finds neither a thread nor a connection.
    if (!shown)
    {
        XCloseDisplay(display);
        return;
    }
    // Set before the thread starts, because run() reads both without a lock.
    connection = display;
    moved = window;
    moving = true;
    thread = std::thread([this] { run(); });
}

WindowMover::~WindowMover()
{
    // The thread must be joined before the window and connection go, since run() uses them up to
    // its last step.
    stop = true;
    if (thread.joinable())
        thread.join();
    if (connection != nullptr)
    {
        XDestroyWindow(connection, moved);
        XCloseDisplay(connection);
    }
}

void WindowMover::drag(int steps)
{
    if (connection == nullptr)
        return;
    // Positions wrap around: step 0 goes to (1000, 800), step 199 to (1199, 899) and step 200 back
    // to (1000, 800).
    for (int step = 0; step < steps; ++step)
        XMoveWindow(connection, moved, 1000 + step % 200, 800 + step % 100);
    XFlush(connection);
    moveCount.fetch_add(steps);
}

void WindowMover::run()
{
    // The pace of the load this makes, not a wait for anything.
    constexpr auto pace = std::chrono::milliseconds(3);
    for (int step = 0; !stop.load(); ++step)
    {
        // Alternates x between 1100 and 1200, so successive steps ask for different places.
        XMoveWindow(connection, moved, 1100 + (step % 2) * 100, 900);
        XFlush(connection);
        moveCount.fetch_add(1);
        std::this_thread::sleep_for(pace);
    }
}

Window showLibrarianByHand(const Desktop& desktop, const HostWindow& window, VstTestHost& host)
{
    Window librarian = 0;
    for (int attempt = 0; attempt < 3 && librarian == 0; ++attempt)
    {
        window.mouseButton(23, 22, true);
        window.mouseButton(23, 22, false);
        // The result of idleUntil is not needed: the condition stores the window it finds in
        // `librarian`, which the loop tests before pressing again.
        host.idleUntil(
            [&] { return (librarian = ownShownTopLevel(desktop.display(), "Bank Librarian")) != 0; });
    }
    return librarian;
}

} // namespace velmora::test
