#include "widgets/VLWindowPlacement.h"

namespace velmora
{

void putOnDesktopAt(juce::TopLevelWindow& window, juce::Rectangle<int> bounds)
{
    if (window.isOnDesktop())
        window.removeFromDesktop();
    window.setBounds(bounds);
    window.addToDesktop();
    // JUCE's X11 peer writes the component's bounds back to its window at its first paint. Done
    // here, before the window is mapped, that is the size and place just set; left to a paint
    // after mapping, it can write back where the window manager had the window for a moment
    // while framing it (its corner), and the window stays there.
    if (juce::ComponentPeer* peer = window.getPeer())
    {
        peer->repaint(window.getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
}

void putOnDesktopCentred(juce::TopLevelWindow& window, juce::Component* owner)
{
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    juce::Rectangle<int> placed = window.getBounds().withZeroOrigin();
    if (owner != nullptr && owner->isShowing())
        placed.setCentre(owner->getScreenBounds().getCentre());
    else if (const juce::Displays::Display* primary = displays.getPrimaryDisplay())
        placed.setCentre(primary->userArea.getCentre());
    if (const juce::Displays::Display* display = displays.getDisplayForRect(placed))
        placed = placed.constrainedWithin(display->userArea);
    putOnDesktopAt(window, placed);
}

} // namespace velmora
