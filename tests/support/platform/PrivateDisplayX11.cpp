// A display of a test's own on X11: an Xvfb server, openbox, and input through XTest.

#include "tests/support/PrivateDisplay.h"

#include "tests/support/GuiTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::test
{

namespace
{

using Clock = std::chrono::steady_clock;

Window windowOf(juce::ComponentPeer& peer)
{
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(peer.getNativeHandle()));
}

/** Starts the program with DISPLAY set to `displayName` (left out when null), its output
    dropped and `keepFd` as its descriptor 3; 0 when it could not be started. */
pid_t spawn(const std::vector<std::string>& arguments, int keepFd, const char* displayName)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*e);
    if (displayName != nullptr)
        environment.push_back(std::string("DISPLAY=") + displayName);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : 0;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

struct PrivateDisplay::Native
{
    std::string previousDisplay;
    std::string name;
    std::string problem;
    pid_t server = 0;
    pid_t windowManager = 0;
    Display* display = nullptr;
    bool ready = false;

    bool startServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            problem = "no pipe";
            return false;
        }
        // The server picks a free display number and says which on descriptor 3.
        server =
            spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                  fds[1], nullptr);
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (server > 0 && Clock::now() < deadline)
        {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
        {
            problem = server > 0 ? "Xvfb named no display" : "Xvfb could not be started";
            return false;
        }
        name = ":" + number;
        return true;
    }

    /** A bare server lacks the atoms a window manager makes, which JUCE needs. */
    void makeWindowManagerAtoms()
    {
        for (const char* atomName :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
              "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, atomName, False);
        XSync(display, False);
    }

    /** Openbox names itself before it has finished starting, and drops the requests to map a
        window that reach it until then: a probe window is mapped, again and again, until it
        shows. */
    bool waitUntilManaging()
    {
        const Window probe =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        bool managed = false;
        while (!managed && Clock::now() < deadline)
        {
            XMapWindow(display, probe);
            XSync(display, False);
            const auto retry = Clock::now() + std::chrono::milliseconds(250);
            XWindowAttributes attributes{};
            while (!managed && Clock::now() < retry)
            {
                managed = XGetWindowAttributes(display, probe, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
                if (!managed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
        if (!managed)
            problem = "openbox never mapped a window";
        return managed;
    }

    bool startWindowManager()
    {
        windowManager = spawn({"openbox", "--sm-disable"}, -1, name.c_str());
        if (windowManager <= 0)
        {
            problem = "openbox could not be started (scripts/install-deps.sh installs it)";
            return false;
        }
        // Ready once it names itself on the root window; polled, with a deadline.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(windowManager, &status, WNOHANG) == windowManager)
            {
                windowManager = 0;
                problem = "openbox ended at once (scripts/install-deps.sh installs it)";
                return false;
            }
            const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
            if (check != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, left = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &items, &left, &data);
                if (data != nullptr)
                    XFree(data);
                if (items == 1)
                    return waitUntilManaging();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        problem = "openbox did not start managing the display";
        return false;
    }
};

PrivateDisplay::PrivateDisplay(bool withWindowManager) : native(std::make_unique<Native>())
{
    // The shared display's window-manager atoms are made before DISPLAY moves away.
    WindowManagerAtoms sharedAtoms;
    (void)sharedAtoms;
    if (const char* previous = std::getenv("DISPLAY"))
        native->previousDisplay = previous;
    if (!native->startServer())
        return;
    native->display = XOpenDisplay(native->name.c_str());
    if (native->display == nullptr)
    {
        native->problem = "cannot connect to " + native->name;
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(native->display, &event, &error, &major, &minor))
    {
        native->problem = "the server has no XTest extension";
        return;
    }
    if (withWindowManager)
    {
        if (!native->startWindowManager())
            return;
    }
    else
    {
        native->makeWindowManagerAtoms();
    }
    setenv("DISPLAY", native->name.c_str(), 1);
    native->ready = true;
}

PrivateDisplay::~PrivateDisplay()
{
    if (native->previousDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", native->previousDisplay.c_str(), 1);
    if (native->display != nullptr)
        XCloseDisplay(native->display);
    stop(native->windowManager);
    stop(native->server);
}

bool PrivateDisplay::isReady() const
{
    return native->ready;
}

std::string PrivateDisplay::whyNot() const
{
    return native->problem;
}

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
    hints.flags = USPosition | USSize;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, window, &hints);
    XMapWindow(display, window);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    XWindowAttributes attributes{};
    while (Clock::now() < deadline && (XGetWindowAttributes(display, window, &attributes) == 0 ||
                                       attributes.map_state != IsViewable))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

juce::Point<int> PrivateDisplay::screenPosition(juce::Component& component,
                                                juce::Point<int> local) const
{
    juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    const juce::Point<int> inPeer = peer->getComponent().getLocalPoint(&component, local);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(native->display, windowOf(*peer), DefaultRootWindow(native->display),
                          inPeer.x, inPeer.y, &x, &y, &child);
    return {x, y};
}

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
        const std::string symbol = c == '.' ? std::string("period") : std::string(1, c);
        key(symbol, true);
        key(symbol, false);
    }
}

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

} // namespace velmora::test
