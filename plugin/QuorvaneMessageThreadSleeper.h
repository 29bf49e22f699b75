#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace velmora
{

/** Lets the message thread of JUCE's VST wrapper sleep while it has nothing to do.

    On Linux, while no editor is open, the wrapper runs its own message thread, which looks
    for work and, finding none, sleeps one millisecond and looks again: a thousand wake-ups a
    second for an instance that does nothing, several percent of a core on a busy machine.
    This object gives that loop something to wait on instead: a descriptor of its own that
    the loop finds ready, whose callback, on that thread only, waits (at most 250 ms) until
    any other descriptor of the loop is ready (posted messages, timers, the X connection) or
    the thread is asked to stop. The wrapper then dispatches what arrived as it always does.

    On any other thread (a host that drives the loop itself while an editor is open) the
    callback disarms the descriptor at once, so that loop ends as before; a one-second timer
    arms it again once it runs on the wrapper's thread. Nothing changes where there is no
    such thread (other systems, tests).

    One per process: hold it through juce::SharedResourcePointer from every processor.
    Message thread (or the message manager locked) for construction and destruction. */
class QuorvaneMessageThreadSleeper : private juce::Timer
{
public:
    QuorvaneMessageThreadSleeper();
    ~QuorvaneMessageThreadSleeper() override;

    /** The wait of one pass: until another descriptor of the loop is ready, a stop is asked
        for, or this long. */
    static constexpr int kLongestWaitMilliseconds = 250;
    /** How often the descriptor is armed again when a host's loop disarmed it. */
    static constexpr int kArmIntervalMilliseconds = 1000;

private:
    void timerCallback() override;

    struct Native;
    // Shared with the loop's callback: a pass of the loop may still hold the callback, and so
    // the state, after this object is gone.
    std::shared_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE(QuorvaneMessageThreadSleeper)
};

} // namespace velmora
