#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** Puts a top-level window on the desktop at its final size and place, still hidden, so that
    a window manager maps it whole (setVisible or enterModalState then shows it). Call it each
    time before a window shows.

    Under a window manager, every size a native window is given before it is mapped is a
    request the manager carries out later, and while framing a window the manager has it in
    the screen's corner for a moment. JUCE reads the geometry whenever the manager reports
    one, and at the window's first paint writes what it read back to the window: a dialog
    then stayed squeezed into 128 x 128, or stuck in the corner. Here the native window is
    made afresh at the bounds given (a window JUCE put on the desktop while it was built is
    taken off first) and painted once before it is mapped. Until it was seen elsewhere or
    pressed in, a window JUCE still has in the screen's corner a moment after a report of it
    there is put back.

    Message thread only. */
void putOnDesktopAt(juce::TopLevelWindow& window, juce::Rectangle<int> bounds);

/** Whether a window put on the desktop is still held to its place (see putOnDesktopAt). */
bool isHeldToItsPlace(const juce::Component& window);

/** putOnDesktopAt, centred on `owner` while it shows, else on the screen (JUCE's own choice,
    the active window, may be a host's or another program's), and kept on that display. */
void putOnDesktopCentred(juce::TopLevelWindow& window, juce::Component* owner);

} // namespace velmora
