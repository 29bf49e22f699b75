#pragma once

// A display of a test's own, and a person's mouse and keys on it (X11 systems; the window
// suites that use it add support/platform/PrivateDisplayX11.cpp and PrivateXServerX11.cpp and
// link X11 with its XTest extension, tests/CMakeLists.txt).
//
// The suites run side by side on one virtual display. A test that moves the real pointer, types
// real keys or needs a window manager takes a display of its own, so that it neither disturbs
// nor is disturbed by the others.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora::test
{

/** An Xvfb server of its own, with openbox managing its windows when asked. For the object's
    life DISPLAY names it, so a JUCE session made after this object (and ended before it)
    draws there. The servers are stopped by their process ids when it goes.

    Input is real: the pointer moves and the buttons and keys go down through the XTest
    extension, as the server reports a person's hands to every client, the window manager
    included. The test's thread only. */
class PrivateDisplay
{
public:
    explicit PrivateDisplay(bool withWindowManager);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /** False, with the reason in whyNot(), when the display could not be had. */
    bool isReady() const;
    std::string whyNot() const;

    /** A top-level window of the test's, as a host makes one to open an editor in, at the
        screen's top left: shown (and framed by the window manager, when there is one) before
        it returns. Its native
        handle, for Component::addToDesktop; it lives as long as this object. */
    void* makeHostWindow(int width, int height);

    /** Where the point of the component (in its own coordinates) is on the screen, asked of
        the server: a window manager moves windows without JUCE knowing at once. */
    juce::Point<int> screenPosition(juce::Component& component, juce::Point<int> local) const;

    /** Clicks the first button `count` times at the point of the component, as a hand does:
        the pointer goes there, then the button goes down and up. */
    void click(juce::Component& component, juce::Point<int> local, int count = 1) const;
    void clickCentre(juce::Component& component, int count = 1) const
    {
        click(component, component.getLocalBounds().getCentre(), count);
    }
    /** Moves the pointer to the point of the component, pressing nothing. */
    void movePointer(juce::Component& component, juce::Point<int> local) const
    {
        click(component, local, 0);
    }

    /** Presses or releases the key that types the X key symbol ("a", "period", ...). */
    void key(const std::string& keysym, bool down) const;
    /** Presses and releases, one after the other, the keys that type the text (letters,
        digits and "."). */
    void type(const std::string& text) const;

    /** Runs JUCE's message loop until the condition holds; false when it still does not
        after the limit. JUCE reads the server's events when its connection turns readable,
        and events that one of its own requests happened to read meanwhile wait for the next
        one to arrive: a person's hand keeps sending them, and so this sends a message its
        windows ignore while it waits. */
    bool pumpUntil(const std::function<bool()>& condition, int limitMilliseconds = 20000) const;

    /** Whether the peer's window is on screen (mapped, and placed when a window manager runs). */
    bool isViewable(juce::ComponentPeer& peer) const;

    /** The peer's window as the server has it: its inside (without a window manager's
        frame), in screen coordinates. */
    juce::Rectangle<int> windowArea(juce::ComponentPeer& peer) const;

    /** Moves the peer's window from another client, as a window manager does while it frames
        a window: the point is where its inside goes, in screen coordinates. */
    void moveWindow(juce::ComponentPeer& peer, juce::Point<int> at) const;

    /** Asks the peer's window to close as a window manager does when its close button is
        clicked: the WM_DELETE_WINDOW message of the window's WM_PROTOCOLS. */
    void closeWindow(juce::ComponentPeer& peer) const;

    /** Whether the server's keyboard focus is the peer's window or one inside it. */
    bool hasKeyboardFocus(juce::ComponentPeer& peer) const;

    /** Types the text without clicking anywhere, once the field has the keyboard both in
        JUCE and at the server; whether the field then holds exactly the text (it is told on
        standard error when not). A window manager on a loaded machine may take the server's
        keyboard from a box that has just come up and give it back as the box settles: keys
        typed meanwhile go elsewhere, and a person types them again, so this does, once, when
        none arrived, over what the field showed at first. A field that never gets the
        keyboard of itself fails. */
    bool typeWithoutClicking(juce::TextEditor& field, const std::string& text) const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace velmora::test
