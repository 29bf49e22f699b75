#include "widgets/VLVBlankFallback.h"

#include <algorithm>

namespace velmora
{

/** One window's vertical blanks. Listens from the first tick that finds the peer. */
struct VLVBlankFallback::Watch : juce::ComponentPeer::VBlankListener
{
    Watch(juce::ComponentPeer& watched, double now)
        : peer(&watched), id(watched.getUniqueID()), lastVBlank(now)
    {
    }

    void onVBlank() override { lastVBlank = juce::Time::getMillisecondCounterHiRes(); }

    /** True while JUCE still lists the peer under the identity it was first seen with: a new
        window may be given the address of one that went. */
    bool peerLives() const
    {
        return juce::ComponentPeer::isValidPeer(peer) && peer->getUniqueID() == id;
    }

    juce::ComponentPeer* peer;
    juce::uint32 id;
    /** When the last blank came (or the watch began), in JUCE's millisecond counter. */
    double lastVBlank;
    /** Whether the current tick found the peer. */
    bool listed = false;
};

VLVBlankFallback::VLVBlankFallback()
{
#if JUCE_WINDOWS
    std::optional<double> displayHz;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayHz = display->verticalFrequencyHz;
    startTimer(juce::roundToInt(1000.0 / flushRateHz(displayHz)));
#endif
}

VLVBlankFallback::~VLVBlankFallback()
{
    stopTimer();
    for (const auto& watch : watches)
        if (watch->peerLives())
            watch->peer->removeVBlankListener(watch.get());
}

double VLVBlankFallback::flushRateHz(std::optional<double> displayHz)
{
    if (displayHz.has_value() && *displayHz >= 24.0 && *displayHz <= 240.0)
        return *displayHz;
    return defaultRateHz;
}

VLVBlankFallback::Watch& VLVBlankFallback::watchOf(juce::ComponentPeer& peer, double now)
{
    for (const auto& watch : watches)
        if (watch->peer == &peer && watch->id == peer.getUniqueID())
            return *watch;
    watches.push_back(std::make_unique<Watch>(peer, now));
    peer.addVBlankListener(watches.back().get());
    return *watches.back();
}

void VLVBlankFallback::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    for (const auto& watch : watches)
        watch->listed = false;
    std::vector<Watch*> silent;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i))
        {
            Watch& watch = watchOf(*peer, now);
            watch.listed = true;
            if (now - watch.lastVBlank > silenceMs)
                silent.push_back(&watch);
        }
    // A peer JUCE no longer lists is gone, and its listeners with it: its watch goes untouched.
    watches.erase(std::remove_if(watches.begin(), watches.end(),
                                 [](const std::unique_ptr<Watch>& watch)
                                 { return !watch->listed; }),
                  watches.end());
    // Painting one window may run messages sent from other threads, which can take another
    // window away: each is looked up again before it is used.
    for (Watch* watch : silent)
        if (watch->peerLives())
            watch->peer->performAnyPendingRepaintsNow();
}

} // namespace velmora
