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
    const juce::Rectangle<int> size = window.getBounds().withZeroOrigin();
    juce::Rectangle<int> area;
    if (owner != nullptr && owner->isShowing())
    {
        area = owner->getScreenBounds();
        if (const juce::Displays::Display* display =
                juce::Desktop::getInstance().getDisplays().getDisplayForRect(area))
            area = size.withCentre(area.getCentre()).constrainedWithin(display->userArea);
    }
    else if (const juce::Displays::Display* display =
                 juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        area = size.withCentre(display->userArea.getCentre());
    }
    else
    {
        area = size;
    }
    putOnDesktopAt(window, area);
}

} // namespace velmora
