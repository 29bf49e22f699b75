#pragma once

#include "widgets/VLLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <vector>

namespace juce
{
// One turn of JUCE's own message loop (its Linux and Windows messaging code). The system is
// built without JUCE's modal loops, so that none can ever run inside a host's call, and with
// them goes runDispatchLoopUntil: the tests run the loop one message at a time instead.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace velmora::test
{

/** Makes the window-manager atoms exist on a bare X server (Xvfb without a window manager).
    JUCE looks them up without creating them, and a desktop window then asks the server for a
    property named by atom 0, which the X library answers by ending the process. The
    connection stays open for the program's life, so the server keeps the atoms.

    And, as hosts do, it keeps X errors from ending the process: JUCE sets no handler of its
    own outside an application. The suites share one server, so a window JUCE asks about (the
    one with the focus) may be another suite's, gone a moment later. */
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        static const bool done = []
        {
            void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
            if (x11 == nullptr)
                return false;
            using ErrorHandler = int (*)(void*, void*);
            using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
            if (auto setErrorHandler =
                    reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler")))
                setErrorHandler([](void*, void*) { return 0; });
            using Open = void* (*)(const char*);
            using Intern = unsigned long (*)(void*, const char*, int);
            auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
            auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
            // Held in a static so that the leak checker sees the connection as still in use.
            static void* display = nullptr;
            display = open != nullptr ? open(nullptr) : nullptr;
            if (display == nullptr || intern == nullptr)
                return false;
            for (const char* name :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                  "_NET_WM_STATE_HIDDEN"})
                intern(display, name, 0);
            return true;
        }();
        (void)done;
    }
};

/** JUCE's message manager and desktop for one test; the test program runs under Xvfb. */
struct GuiSession
{
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;

    /** Lets posted messages, async calls and timers run for the given time. */
    static void pump(int milliseconds = 20)
    {
        const juce::int64 end = juce::Time::currentTimeMillis() + milliseconds;
        do
        {
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        } while (juce::Time::currentTimeMillis() < end);
    }

    /** Lets posted messages, async calls and timers run until the condition holds; false when
        it still does not after the time limit (generous: a loaded machine may be slow). */
    static bool pumpUntil(const std::function<bool()>& condition, int limitMilliseconds = 20000)
    {
        const juce::uint32 start = juce::Time::getMillisecondCounter();
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() - start >
                static_cast<juce::uint32>(limitMilliseconds))
                return false;
            pump(5);
        }
        return true;
    }
};

} // namespace velmora::test

namespace velmora::test
{

/** Installs a look and feel of the system as JUCE's default for the test's life. */
struct DefaultLookAndFeel
{
    VLLookAndFeel lookAndFeel;
    DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
};

/** A mouse event on the component at the position, as the desktop would deliver it. */
inline juce::MouseEvent mouseEventOn(juce::Component& target, juce::Point<float> position,
                                     juce::ModifierKeys mods, int clicks = 1)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, position, now, clicks, false);
}

/** The first component of the type below `parent` (depth first) that `match` accepts (any,
    without one); null when there is none. */
template <typename Child>
Child* findChild(juce::Component& parent, const std::function<bool(Child&)>& match = {})
{
    for (juce::Component* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Child*>(child);
            found != nullptr && (!match || match(*found)))
            return found;
        if (auto* found = findChild<Child>(*child, match))
            return found;
    }
    return nullptr;
}

/** The smallest rectangle around the pixels of `area` that `isInk` accepts (empty when none).
    A line of text is checked by where its ink lies against the size the font gives it, never
    by counting pixels: their number depends on the machine's font. */
inline juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Rectangle<int> area,
                                      const std::function<bool(juce::Colour)>& isInk)
{
    area = area.getIntersection(image.getBounds());
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk(data.getPixelColour(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int>(left, top, right - left, bottom - top)
                        : juce::Rectangle<int>();
}

/** Ink within `tolerance` of `colour` in each channel. */
inline std::function<bool(juce::Colour)> inkNear(juce::Colour colour, int tolerance = 40)
{
    return [colour, tolerance](juce::Colour c)
    {
        return std::abs(c.getRed() - colour.getRed()) <= tolerance &&
               std::abs(c.getGreen() - colour.getGreen()) <= tolerance &&
               std::abs(c.getBlue() - colour.getBlue()) <= tolerance;
    };
}

/** The alert boxes on the desktop. */
inline int alertBoxesOnDesktop()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*>(juce::Desktop::getInstance().getComponent(i)))
            ++count;
    return count;
}

inline const juce::ModifierKeys leftButton{juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys rightButton{juce::ModifierKeys::rightButtonModifier};
inline const juce::ModifierKeys middleButton{juce::ModifierKeys::middleButtonModifier};

/** A parent that records the mouse-downs, moves and command messages it gets. */
struct RecordingParent : juce::Component
{
    std::vector<juce::Point<float>> downs;
    std::vector<juce::Point<float>> moves;
    std::vector<int> commands;

    void mouseDown(const juce::MouseEvent& e) override { downs.push_back(e.position); }
    void mouseMove(const juce::MouseEvent& e) override { moves.push_back(e.position); }
    void handleCommandMessage(int id) override { commands.push_back(id); }
};

} // namespace velmora::test
