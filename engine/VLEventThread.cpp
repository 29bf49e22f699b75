/*
 * Runs the worker loop and its shutdown. run dispatches queued events, retries while a handler
 * asks for it, then runs the thread messages. stop relies on requestStop to wake the loop from
 * either of its two waits before it joins the thread.
 */
#include "engine/VLEventThread.h"

#include "foundation/VLEventManager.h"
#include "foundation/VLLog.h"
#include "foundation/VLSleep.h"

#include <chrono>

namespace velmora
{

VLEventThread::VLEventThread(VLEventManager* events, VLRenderEngine* engine)
    : events(events), engine(engine)
{
}

VLEventThread::~VLEventThread()
{
    stop();
}

void VLEventThread::run()
{
    worker.store(std::this_thread::get_id());
    // A signal left over from an earlier stop must not cut the first retry pause short.
    retryWake.waitFor(0);
    while (!isStopRequested())
    {
        passes.fetch_add(1, std::memory_order_acq_rel);
        std::int32_t answer = events->processEvents(kWorkerThreadCategory, true);
        while (answer == kResultCallAgain && !isStopRequested())
        {
            retryWake.waitFor(kRetryMilliseconds);
            // Without this look, a stop that cut the pause short would still dispatch once more.
            if (isStopRequested())
                break;
            answer = events->processEvents(kWorkerThreadCategory, false);
        }
        if (isStopRequested())
            break;
        events->processThreadMessages(kWorkerThreadCategory);
    }
    // Thread ids can be reused, so a stale one could make stop take another thread for the worker
    // and skip the join.
    worker.store(std::thread::id());
}

void VLEventThread::requestStop()
{
    // The flag is set before both signals, because a woken loop tests it at once and would
    // otherwise go back to waiting.
    VLThread::requestStop();
    retryWake.signal();
    events->postEvents(kWorkerThreadCategory, 0, nullptr);
}

bool VLEventThread::start()
{
    if (isRunning())
        return true;
    return startThread();
}

void VLEventThread::stop()
{
    // A thread cannot join itself.
    if (onWorker())
    {
        requestStop();
        return;
    }
    if (isRunning())
    {
        requestStop();
        // Short polls: a thread that only has to leave its wait ends within a millisecond.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(static_cast<int>(kOverrunSeconds * 1000));
        while (isRunning() && std::chrono::steady_clock::now() < deadline)
            sleepMilliseconds(1);
        if (isRunning())
            logMessage("ERROR", "VLEventThread::stop",
                       "event handler still busy after %.1f s; waiting for it to finish",
                       kOverrunSeconds);
    }
    stopThread(0.0);
}

} // namespace velmora
