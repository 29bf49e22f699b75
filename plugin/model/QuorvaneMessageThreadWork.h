#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

namespace velmora
{

/** The work that host threads and the engine's event thread leave for the message thread, and
    what runs it there.

    Two async updaters, kept apart so that each runs its marks in the order they were posted
    (a restore during a build relies on it): the engine's work (an engine was built, the patch
    changed) and the state's work (the preset list to reload, the window's side of a restore).
    A third road, a 20 ms timer, runs only while a patch switch is still finishing: the refresh
    after a patch change looks again until the part has finished it, whether or not a window
    shows.

    Marks are atomics, taken with no lock; the Handler runs on the message thread, called with
    no lock held. The audio thread marks nothing here: it posts no message. */
class QuorvaneMessageThreadWork : private juce::Timer
{
public:
    /** Runs the work on the message thread; the owner of this object implements it. */
    class Handler
    {
    public:
        virtual ~Handler() = default;
        /** An engine was built since the last run, and/or the part's patch changed (or a switch
            still finishing is looked at again). */
        virtual void runEngineWork(bool engineRebuilt, bool patchChanged) = 0;
        /** The preset list is to be reloaded, and/or a restore's window side is to run, in
            that order. */
        virtual void runStateWork(bool presetReload, bool restoreFollowUp) = 0;
    };

    /** The handler must outlive this object. */
    explicit QuorvaneMessageThreadWork(Handler& handler);
    ~QuorvaneMessageThreadWork() override;

    /** An engine was built. Any thread but the audio thread. */
    void markEngineRebuilt();
    /** The part's patch changed. Event thread (any thread but the audio thread): an atomic
        and a request for a turn, no lock. */
    void markPatchChanged();
    /** The preset list is to be reloaded on the message thread. Any thread but the audio
        thread. */
    void presetReload();
    /** A restore's window side: at once on the message thread (a restore from the preset box
        finishes before it returns), else marked for the state updater. */
    void restoreFollowUp();
    /** The patch switch is still finishing: the patch change is looked at again in 20 ms.
        Message thread. */
    void lookAgainSoon();
    /** Nothing marked runs any more (the owner goes). Message thread. */
    void cancel();

    /** How soon a switch still finishing is looked at again. */
    static constexpr int lookAgainMilliseconds = 20;

private:
    struct EngineUpdater : juce::AsyncUpdater
    {
        explicit EngineUpdater(QuorvaneMessageThreadWork& o) : owner(o) {}
        void handleAsyncUpdate() override { owner.runEngineWork(); }
        QuorvaneMessageThreadWork& owner;
    };
    struct StateUpdater : juce::AsyncUpdater
    {
        explicit StateUpdater(QuorvaneMessageThreadWork& o) : owner(o) {}
        void handleAsyncUpdate() override { owner.runStateWork(); }
        QuorvaneMessageThreadWork& owner;
    };

    static constexpr std::uint32_t engineRebuilt = 1u << 0;
    static constexpr std::uint32_t patchChanged = 1u << 1;

    void timerCallback() override;
    void runEngineWork();
    void runStateWork();

    Handler& handler;
    std::atomic<std::uint32_t> engineWork{0};
    std::atomic<bool> presetReloadQueued{false};
    std::atomic<bool> restoreQueued{false};
    EngineUpdater engineUpdater{*this};
    StateUpdater stateUpdater{*this};
};

} // namespace velmora
