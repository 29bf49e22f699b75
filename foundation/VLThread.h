#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora
{

/** An object that owns one worker thread, runs its virtual run() on that thread and stops
    it cooperatively through a stop flag. A thread is never ended by force.

    Subclasses override run() with a loop that ends once isStopRequested() is true, and
    override requestStop() when their loop sleeps on something that must be woken (calling
    the base version to set the flag).

    Rule for subclasses: a subclass whose thread may still run when it is destroyed must
    call stopThread() in its own destructor. By the time the base destructor runs, the
    subclass's part of the object is gone while its run() may still be executing on the
    worker; the base destructor therefore only sets the stop flag and joins (or, when
    called on the worker itself, detaches) as a last resort.

    Threads: startThread, stopThread, waitForExit and the destructor belong to the owner's
    thread. requestStop, isStopRequested and isRunning may be called from any thread; the
    stop flag and the running state are atomic. stopThread called on the worker thread
    itself requests the stop and returns without waiting: a thread never joins itself.

    Failures: when the system cannot create a thread, the object stays idle. Nothing here
    logs or throws. */
class VLThread
{
public:
    VLThread();
    virtual ~VLThread();

    VLThread(const VLThread&) = delete;
    VLThread& operator=(const VLThread&) = delete;

    virtual const char* getClassName() const { return "VLThread"; }

    /** The thread's body; empty in the base. Runs on the worker thread. */
    virtual void run() {}

    /** Sets the stop flag. Any thread. */
    virtual void requestStop();

    /** True once a stop was requested since the last start. Any thread. */
    bool isStopRequested() const;

    /** True from startThread() until run() has returned. Any thread. */
    bool isRunning() const;

    /** Joins a thread that ended by itself, clears the stop flag and starts a new thread
        that runs run(). Refused (returns false) while a thread still runs, when called from
        the worker thread, or when the system cannot create the thread; true when started.
        Owner's thread. */
    bool startThread();

    /** Checks the running state every 50 ms, at most int(seconds / 0.05) times; true when
        no thread runs (at once on an idle object). Owner's thread. */
    bool waitForExit(double seconds);

    /** When a thread runs: requestStop(), then, unless seconds is 0, polls every 50 ms
        while it runs, at most int(seconds / 0.05) times; then joins it, however long that
        takes. A thread that already ended is joined without a stop request; an object
        without a started thread returns at once. On the worker thread itself it only
        requests the stop. */
    void stopThread(double seconds);

    /** Suspends the calling thread for int(seconds * 1000) milliseconds. */
    static void sleepSeconds(double seconds);

private:
    struct State
    {
        std::atomic<bool> running{false};
        std::atomic<std::thread::id> worker{};
        std::mutex startGate;
    };

    bool onWorkerThread() const;
    void joinWorker();

    std::atomic<bool> stopRequested_{false};
    // Shared with the worker so that it can record its end even when the object was
    // destroyed from inside run().
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace velmora
