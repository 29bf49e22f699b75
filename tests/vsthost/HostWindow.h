#pragma once

// The host's side of the editor: a window of ours on the X display into which the plug-in
// puts its editor, as a Linux host embeds it.

#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <utility>

namespace velmora::test
{

using Size = std::pair<int, int>;

// Like hosts, we keep X errors from ending the process (JUCE asks for properties a window
// manager would have set), and like a window manager we make sure the window-state atom exists
// (Xvfb alone has none).
inline int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class HostWindow
{
public:
    HostWindow()
    {
        // The server may still be taking down the connections of an instance just closed:
        // a refused connection is tried again for a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((display = XOpenDisplay(nullptr)) == nullptr &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (display == nullptr)
            return;
        XSetErrorHandler(&ignoreXError);
        XInternAtom(display, "WM_STATE", False);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 300, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool isOpen() const { return display != nullptr; }
    Window handle() const { return window; }

    /** The size of the first child window, or 0 by 0 without one. */
    Size childSize() const
    {
        XWindowAttributes attributes;
        const Window child = firstChild();
        if (child != 0 && XGetWindowAttributes(display, child, &attributes) != 0)
            return {attributes.width, attributes.height};
        return {0, 0};
    }

    /** Presses (or releases) the first mouse button at (x, y) of the plug-in's window, as the
        X server reports a click to it. False without a plug-in window. */
    bool mouseButton(int x, int y, bool press) const
    {
        const Window child = firstChild();
        if (child == 0)
            return false;
        XEvent event{};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = child;
        event.xbutton.root = DefaultRootWindow(display);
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
        const bool sent = XSendEvent(display, child, True, mask, &event) != 0;
        XSync(display, False);
        return sent;
    }

private:
    Window firstChild() const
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

    Display* display = nullptr;
    Window window = 0;
};

} // namespace velmora::test
