#pragma once

#include "foundation/VLObject.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora
{

/** An auto-reset wake-up event: one thread signals, another waits on it, with or without a
    time limit.

    A signal releases one waiting thread, or, when none waits, the next wait; the event then
    resets itself. Signalling twice before a wait releases one wait only. Every VLThreadEvent
    owns its own event: signalling one never releases a wait on another.

    The event manager owns one to wake the render engine's event thread.

    Threads: signal (and reset) from any thread; wait and waitFor from one waiting thread
    at a time. Nothing here allocates after construction, logs or throws. */
class VLThreadEvent : public VLObject
{
public:
    /** Results of waitFor. */
    static constexpr std::int32_t kSignalled = 1;
    static constexpr std::int32_t kTimedOut = 0;

    /** New object id, inactive, not signalled. */
    VLThreadEvent();

    /** New id, the source's active flag and an event of its own (not signalled). */
    VLThreadEvent(const VLThreadEvent& other);

    ~VLThreadEvent() override;

    VLThreadEvent& operator=(const VLThreadEvent&) = delete;

    VLObject* clone() const override { return new VLThreadEvent(*this); }
    const char* getClassName() const override { return "VLThreadEvent"; }

    /** The same as signal(). */
    void reset() override { signal(); }

    /** Sets the event: one thread that waits, or the next that will wait, is released. Any
        thread. */
    virtual void signal();

    /** Waits without a time limit until the event is set, then resets it. */
    virtual void wait();

    /** Waits at most the given milliseconds (0 or less: only tests the event). Answers
        kSignalled when the event was set (and resets it), kTimedOut when the time ran out. */
    virtual std::int32_t waitFor(std::int32_t milliseconds);

    /** Does nothing: the event resets itself when a wait ends, so a pending signal is kept. */
    virtual void clearSignal() {}

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool signalled_ = false;
};

} // namespace velmora
