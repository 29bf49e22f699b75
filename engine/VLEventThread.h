#pragma once

#include "foundation/VLThread.h"
#include "foundation/VLThreadEvent.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace velmora
{

class VLEventManager;
class VLRenderEngine;

/** The render engine's worker thread: it serves thread category 5 of the engine's event
    manager, the work that must neither run on the audio thread nor block the user interface
    (loading a patch into a part's spare layer and finishing the switch to it, part-list and
    patch-state notifications, any other category-5 event).

    The loop, until a stop is requested:
    1. Dispatch the queued category-5 events, waiting up to 250 ms on the manager's wake
       event when there are none (every post to category 5 signals it).
    2. While that pass answers 3 (a handler asked to be called again; its event went back
       to the queue): sleep 100 ms and dispatch again without waiting. A cross-fade advances
       this way while the audio thread renders it.
    3. Run the category-5 thread messages of the whole handler tree, which catches messages
       posted while the pass ran.
    A stop request is looked at before every pass and before every retry, and it cuts a
    retry pause short, so a stop takes at most the time of the handler that is running.

    Each engine has its own event manager and so its own wake event: a post to one engine
    never wakes another engine's thread.

    Threads: start and stop belong to the owner's thread (the engine, under no engine lock:
    a handler may be waiting for that lock). requestStop from any thread. A stop joins the
    thread, however long its current handler takes; a handler still busy after
    kOverrunSeconds is logged under "ERROR" first. The thread is never killed. */
class VLEventThread : public VLThread
{
public:
    /** Pause between two passes while a handler asks to be called again. */
    static constexpr std::int32_t kRetryMilliseconds = 100;
    /** Longest wait for work in one pass. */
    static constexpr std::int32_t kWaitMilliseconds = 250;
    /** How long a stop waits before it reports a handler that overruns. */
    static constexpr double kOverrunSeconds = 2.0;

    /** Stop flag clear, no thread. The event manager is the engine's (not owned; it must
        outlive the thread); the engine may be null. */
    VLEventThread(VLEventManager* events, VLRenderEngine* engine);
    /** Stops the thread as stop() does. */
    ~VLEventThread() override;

    /** "VLEventThread". */
    const char* getClassName() const override { return "VLEventThread"; }

    /** The loop above; returns once a stop was requested. Worker thread. */
    void run() override;

    /** Sets the stop flag, ends a retry pause and signals the manager's wake event (through
        an empty post to category 5) so that a thread waiting for work returns at once. Any
        thread. */
    void requestStop() override;

    /** Starts the thread unless one runs; true when a thread runs afterwards. The stop flag
        is cleared before the body runs, so a stop requested right after start is kept. */
    bool start();

    /** requestStop, then waits until the thread has ended and joins it; logs a handler that
        is still busy after kOverrunSeconds. On the worker thread itself (a handler stopping
        its own engine) it only requests the stop. Returns at once when no thread runs. */
    void stop();

    /** Passes the loop has begun since construction (waits included). Any thread. */
    std::int64_t getPassCount() const { return passes.load(std::memory_order_acquire); }

    VLRenderEngine* getEngine() const { return engine; }

private:
    bool onWorker() const { return worker.load() == std::this_thread::get_id(); }

    VLEventManager* events;
    VLRenderEngine* engine;
    VLThreadEvent retryWake;
    std::atomic<std::thread::id> worker{};
    std::atomic<std::int64_t> passes{0};
};

} // namespace velmora
