#include "widgets/VLWindowPlacement.h"

#include <algorithm>
#include <vector>

namespace velmora
{

namespace
{

/** Holds a window just put on the desktop to its place while the window manager frames it.
    Framing, a manager has the window in the screen's corner for a moment; on a busy machine
    JUCE may read the corner then and miss the report of the window's true place, so that it
    takes the corner for the window's place and later writes it back (whenever it makes its
    window image afresh, every few seconds of rest): the window jumps there. A window JUCE
    still has in the corner a moment after such a report is therefore put back, until it was seen
    elsewhere, the person pressed a button in it, it hides or goes, or it is put on the
    desktop again. Owns itself; message thread only. */
class PlacementGuard final : private juce::ComponentListener,
                             private juce::MouseListener,
                             private juce::Timer
{
public:
    static void watch(juce::Component& window, juce::Rectangle<int> placed)
    {
        for (PlacementGuard* guard : guards())
            if (&guard->window == &window)
            {
                guard->end();
                break;
            }
        guards().push_back(new PlacementGuard(window, placed));
    }

    static bool holds(const juce::Component& window)
    {
        return std::any_of(guards().begin(), guards().end(),
                           [&](PlacementGuard* guard) { return &guard->window == &window; });
    }

private:
    PlacementGuard(juce::Component& w, juce::Rectangle<int> placed) : window(w), intended(placed)
    {
        window.addComponentListener(this);
        window.addMouseListener(this, true);
    }

    // JUCE's listener lists allow a listener to leave, and to go, inside its own call.
    void end()
    {
        window.removeComponentListener(this);
        window.removeMouseListener(this);
        std::vector<PlacementGuard*>& all = guards();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        delete this;
    }

    static std::vector<PlacementGuard*>& guards()
    {
        static std::vector<PlacementGuard*> watching;
        return watching;
    }

    bool atCorner(juce::Point<int> at) const
    {
        const juce::Displays::Display* display =
            juce::Desktop::getInstance().getDisplays().getDisplayForPoint(at);
        if (display == nullptr)
            return false;
        juce::BorderSize<int> frame;
        if (juce::ComponentPeer* peer = window.getPeer())
            if (const auto known = peer->getFrameSizeIfPresent())
                frame = *known;
        const juce::Point<int> corner = display->totalArea.getPosition();
        return at.x - corner.x <= frame.getLeft() && at.y - corner.y <= frame.getTop();
    }

    void componentMovedOrResized(juce::Component&, bool wasMoved, bool) override
    {
        if (!wasMoved || !window.isVisible())
            return;
        // Once the window was seen anywhere but the corner, the manager has placed it, and a
        // later move is the person's (a drag may well end in the corner). A place of its own in
        // the corner is left to the manager, which may frame it a little off: putting it back
        // would only start the same report again.
        const juce::Point<int> at = window.getScreenPosition();
        if (!atCorner(at) || atCorner(intended.getPosition()))
        {
            end();
            return;
        }
        // The report of the true place usually follows at once; only a window JUCE still
        // has in the corner a while later is put back, before JUCE could write the corner back.
        startTimer(settleMilliseconds);
    }

    void timerCallback() override
    {
        stopTimer();
        if (window.isVisible() && window.getScreenPosition() != intended.getPosition())
            window.setTopLeftPosition(intended.getPosition());
    }

    void componentVisibilityChanged(juce::Component&) override
    {
        if (!window.isVisible())
            end();
    }

    void componentBeingDeleted(juce::Component&) override { end(); }

    void mouseDown(const juce::MouseEvent&) override { end(); }

    static constexpr int settleMilliseconds = 1000;
    juce::Component& window;
    const juce::Rectangle<int> intended;
};

} // namespace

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
    PlacementGuard::watch(window, bounds);
}

bool isHeldToItsPlace(const juce::Component& window)
{
    return PlacementGuard::holds(window);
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
