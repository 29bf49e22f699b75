// Our VST host on X11 systems: dlopen and an X window.

#include "tests/vsthost/VstHostPlatform.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// The X library's interface for extensions (XESetWireToError), read last: it defines min and
// max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <dlfcn.h>
#include <unistd.h>

namespace velmora::test
{
namespace vsthost
{

void prepare()
{
    // As hosts do before any X call: the plug-in's interface may run on a thread of its own.
    static const bool xThreads = XInitThreads() != 0;
    (void)xThreads;
}

void* loadLibrary(const std::string& path, std::string& error)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        error = "dlopen failed: " + std::string(reason != nullptr ? reason : "?");
    }
    return library;
}

void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void unloadLibrary(void* library)
{
    dlclose(library);
}

void pumpMessages()
{
}

} // namespace vsthost

namespace
{
// Like hosts, we keep X errors from ending the process (JUCE asks for properties a window
// manager would have set).
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// What our own connection meets when a window it asks about is gone meanwhile (a window
// manager's frame, a plug-in's box): dropped on this connection alone, as hosts trap the
// errors of such questions, whatever handler the process has.
Bool dropGoneWindowError(Display*, XErrorEvent*, xError*)
{
    return False;
}
} // namespace

struct HostWindow::Native
{
    Display* display = nullptr;
    Window window = 0;
};

HostWindow::HostWindow() : native(std::make_unique<Native>())
{
    // A display server that has just dropped a plug-in's connections can turn the next one
    // away for a moment: like a host, we try again for a while before giving up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((native->display = XOpenDisplay(nullptr)) == nullptr &&
           std::getenv("DISPLAY") != nullptr && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Display* display = native->display;
    if (display == nullptr)
        return;
    XSetErrorHandler(&ignoreXError);
    for (const int code : {BadWindow, BadDrawable})
        XESetWireToError(display, code, &dropGoneWindowError);
    // Like a window manager, we make sure the window-state atom exists (Xvfb alone has none).
    XInternAtom(display, "WM_STATE", False);
    native->window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 300, 0, 0, 0);
    XMapWindow(display, native->window);
    XSync(display, False);
}

HostWindow::~HostWindow()
{
    if (native->display == nullptr)
        return;
    XDestroyWindow(native->display, native->window);
    XCloseDisplay(native->display);
}

bool HostWindow::isOpen() const
{
    return native->display != nullptr;
}

void* HostWindow::handle() const
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(native->window));
}

namespace
{

/** The plug-in's window in ours (the first child), or 0 without one. */
Window firstChild(Display* display, Window window)
{
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window child = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && count > 0)
        child = children[0];
    if (children != nullptr)
        XFree(children);
    return child;
}

} // namespace

Size HostWindow::childSize() const
{
    XWindowAttributes attributes;
    const Window child = firstChild(native->display, native->window);
    if (child != 0 && XGetWindowAttributes(native->display, child, &attributes) != 0)
        return {attributes.width, attributes.height};
    return {0, 0};
}

bool HostWindow::mouseButton(int x, int y, bool press) const
{
    const Window child = firstChild(native->display, native->window);
    if (child == 0)
        return false;
    XEvent event{};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = native->display;
    event.xbutton.window = child;
    event.xbutton.root = DefaultRootWindow(native->display);
    event.xbutton.subwindow = None;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.x_root = x;
    event.xbutton.y_root = y;
    event.xbutton.state = press ? 0 : Button1Mask;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    const long mask = press ? ButtonPressMask : ButtonReleaseMask;
    const bool sent = XSendEvent(native->display, child, True, mask, &event) != 0;
    XSync(native->display, False);
    return sent;
}

bool HostWindow::mouseDrag(int x, int y) const
{
    const Window child = firstChild(native->display, native->window);
    if (child == 0)
        return false;
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = native->display;
    event.xmotion.window = child;
    event.xmotion.root = DefaultRootWindow(native->display);
    event.xmotion.subwindow = None;
    event.xmotion.time = CurrentTime;
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.x_root = x;
    event.xmotion.y_root = y;
    event.xmotion.state = Button1Mask;
    event.xmotion.is_hint = NotifyNormal;
    event.xmotion.same_screen = True;
    const bool sent =
        XSendEvent(native->display, child, True, ButtonMotionMask | PointerMotionMask, &event) != 0;
    XSync(native->display, False);
    return sent;
}

namespace
{
// Whether the window, or a window inside it (a window manager's frame holds the client), is
// marked as this process's: other suites and shards share the display and show windows too.
bool ownedByThisProcess(Display* display, Window window, int depth)
{
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    bool owned = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &value) == Success &&
        value != nullptr)
    {
        owned = format == 32 && items == 1 &&
                *reinterpret_cast<const unsigned long*>(value) ==
                    static_cast<unsigned long>(getpid());
        XFree(value);
        return owned;
    }
    if (depth == 0)
        return false;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return false;
    for (unsigned int i = 0; i < count && !owned; ++i)
        owned = ownedByThisProcess(display, children[i], depth - 1);
    if (children != nullptr)
        XFree(children);
    return owned;
}
} // namespace

int HostWindow::otherWindowsShown() const
{
    Display* display = native->display;
    if (display == nullptr)
        return 0;
    XSync(display, False);
    // A window manager puts our window into a frame of its own: that frame is ours too.
    Window ours = native->window;
    for (;;)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, ours, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree(children);
        if (parent == 0 || parent == root)
            break;
        ours = parent;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int shown = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            if (children[i] != ours && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
                ownedByThisProcess(display, children[i], 2))
                ++shown;
        }
    if (children != nullptr)
        XFree(children);
    return shown;
}

namespace
{
/** The titled window of this process that is the top-level window or lies inside it (a window
    manager's frame holds the window it frames), 0 when there is none. */
Window ownTitledWindow(Display* display, Window window, int depth)
{
    XTextProperty name{};
    if (XGetWMName(display, window, &name) != 0 && name.value != nullptr)
    {
        XFree(name.value);
        if (ownedByThisProcess(display, window, 0))
            return window;
    }
    if (depth == 0)
        return 0;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = ownTitledWindow(display, children[i], depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}

/** The title of each top-level window of this process and whether it is on the screen. */
template <typename Visit>
void forEachOwnTopLevel(Display* display, Visit visit)
{
    // The plug-in's connection creates and destroys its windows while the walk reads theirs:
    // a window gone between the tree and its properties would put a BadWindow of the walk's
    // own on the host's connection, whose handler ends the host. Holding the server keeps the
    // tree as read until the walk is done.
    XGrabServer(display);
    const auto release = [display]
    {
        XUngrabServer(display);
        XFlush(display);
    };
    XSync(display, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
    {
        release();
        return;
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        const Window window = ownTitledWindow(display, children[i], 2);
        // The name as stored, whatever its encoding (JUCE stores UTF-8).
        XTextProperty name{};
        XWindowAttributes attributes;
        if (window != 0 && XGetWMName(display, window, &name) != 0 && name.value != nullptr)
        {
            const std::string title(reinterpret_cast<const char*>(name.value),
                                    static_cast<size_t>(name.nitems));
            XFree(name.value);
            visit(title,
                  XGetWindowAttributes(display, window, &attributes) != 0 &&
                      attributes.map_state == IsViewable,
                  window);
        }
    }
    if (children != nullptr)
        XFree(children);
    release();
}
} // namespace

bool HostWindow::topLevelShowing(const std::string& title) const
{
    bool showing = false;
    forEachOwnTopLevel(native->display, [&](const std::string& name, bool viewable, Window)
                       { showing = showing || (viewable && name == title); });
    return showing;
}

Window ownShownTopLevel(Display* display, const std::string& title)
{
    Window found = 0;
    forEachOwnTopLevel(display,
                       [&](const std::string& name, bool viewable, Window window)
                       {
                           if (found == 0 && viewable && name == title)
                               found = window;
                       });
    return found;
}

std::string HostWindow::describeTopLevels() const
{
    std::string text = "this process's windows:";
    forEachOwnTopLevel(native->display, [&](const std::string& name, bool viewable, Window)
                       { text += " \"" + name + (viewable ? "\" shown;" : "\" hidden;"); });
    return text;
}

} // namespace velmora::test
