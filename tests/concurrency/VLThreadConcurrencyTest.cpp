#include "foundation/VLSleep.h"
#include "foundation/VLThread.h"
#include "foundation/VLThreadEvent.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void waitUntil(const std::atomic<bool>& flag)
{
    ASSERT_TRUE(test::eventually([&] { return flag.load(); }));
}

/** Sleeps on its own thread event between rounds and wakes it to stop, as the event thread
    does. Follows the rule: its destructor stops the thread. A wait that ran out, longer than
    any test here takes, says that a stop did not wake it. */
class SleepingThread : public VLThread
{
public:
    explicit SleepingThread(std::atomic<int>& waitsRunOut) : waitsRunOut(waitsRunOut) {}
    ~SleepingThread() override { stopThread(static_cast<double>(0.1f)); }

    void run() override
    {
        started = true;
        while (!isStopRequested())
        {
            rounds.push_back(rounds.size()); // member state of the subclass, used until the end
            if (wake.waitFor(60000) == VLThreadEvent::kTimedOut)
                waitsRunOut.fetch_add(1);
        }
    }

    void requestStop() override
    {
        stopRequests.fetch_add(1);
        VLThread::requestStop();
        wake.signal();
    }

    std::atomic<bool> started{false};
    std::atomic<int> stopRequests{0};
    std::vector<std::size_t> rounds;
    VLThreadEvent wake;

private:
    std::atomic<int>& waitsRunOut;
};

TEST(VLThreadConcurrency, StartsStopsAndRestarts)
{
    std::atomic<int> waitsRunOut{0};
    SleepingThread thread(waitsRunOut);
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        thread.started = false;
        ASSERT_TRUE(thread.startThread());
        EXPECT_TRUE(thread.isRunning());
        EXPECT_FALSE(thread.isStopRequested()) << "each start clears the stop flag";
        EXPECT_FALSE(thread.startThread()) << "a running thread is not started twice";
        waitUntil(thread.started);

        // stopThread(0) requests the stop through the subclass, which wakes the thread, and
        // joins without polling.
        thread.stopThread(0.0);
        EXPECT_EQ(waitsRunOut.load(), 0);
        EXPECT_FALSE(thread.isRunning());
        EXPECT_TRUE(thread.isStopRequested());
        EXPECT_EQ(thread.stopRequests.load(), cycle + 1);
    }
    EXPECT_FALSE(thread.rounds.empty());
}

class BriefThread : public VLThread
{
public:
    ~BriefThread() override { stopThread(static_cast<double>(0.1f)); }
    void run() override { ran = true; }
    void requestStop() override
    {
        stopRequests.fetch_add(1);
        VLThread::requestStop();
    }
    std::atomic<bool> ran{false};
    std::atomic<int> stopRequests{0};
};

TEST(VLThreadConcurrency, ThreadThatEndedByItselfIsJoinedWithoutAStopRequest)
{
    BriefThread thread;
    ASSERT_TRUE(thread.startThread());
    EXPECT_TRUE(thread.waitForExit(20.0));
    EXPECT_TRUE(thread.ran.load());
    thread.stopThread(static_cast<double>(0.1f));
    EXPECT_EQ(thread.stopRequests.load(), 0);

    thread.ran = false;
    ASSERT_TRUE(thread.startThread()) << "an ended thread is joined and started again";
    EXPECT_TRUE(thread.waitForExit(20.0));
    EXPECT_TRUE(thread.ran.load());
}

/** Ignores the stop flag until the test lets it go. */
class StubbornThread : public VLThread
{
public:
    ~StubbornThread() override
    {
        letGo = true;
        stopThread(0.0);
    }
    void run() override
    {
        while (!letGo.load())
            sleepMilliseconds(2);
    }
    std::atomic<bool> letGo{false};
};

TEST(VLThreadConcurrency, WaitForExitGivesUpAfterItsPolls)
{
    StubbornThread thread;
    ASSERT_TRUE(thread.startThread());
    const auto start = Clock::now();
    EXPECT_FALSE(thread.waitForExit(static_cast<double>(0.1f)));
    EXPECT_GE(millisecondsSince(start), 100.0) << "two polls of 50 ms";
    EXPECT_TRUE(thread.isRunning());
    thread.letGo = true;
    EXPECT_TRUE(thread.waitForExit(20.0));
}

/** Stops itself from inside its own run. */
class SelfStoppingThread : public VLThread
{
public:
    ~SelfStoppingThread() override { stopThread(static_cast<double>(0.1f)); }
    void run() override
    {
        // Must neither join nor wait for itself: the owner waits for its end for less.
        stopThread(3600.0);
        sawStop = isStopRequested();
        startRefused = !startThread();
    }
    std::atomic<bool> sawStop{false};
    std::atomic<bool> startRefused{false};
};

TEST(VLThreadConcurrency, StopFromInsideDoesNotJoinItself)
{
    SelfStoppingThread thread;
    ASSERT_TRUE(thread.startThread());
    EXPECT_TRUE(thread.waitForExit(20.0));
    EXPECT_TRUE(thread.sawStop.load());
    EXPECT_TRUE(thread.startRefused.load());
    thread.stopThread(0.0);
    EXPECT_FALSE(thread.isRunning());
}

TEST(VLThreadConcurrency, DestroyingARunningThreadEndsItFirst)
{
    std::atomic<int> waitsRunOut{0};
    auto* thread = new SleepingThread(waitsRunOut);
    ASSERT_TRUE(thread->startThread());
    waitUntil(thread->started);
    delete thread; // the subclass stops and joins while its members still exist
    EXPECT_EQ(waitsRunOut.load(), 0);
}

/** Breaks the rule (no stopThread in its destructor), but its run touches only the base. */
class CarelessThread : public VLThread
{
public:
    CarelessThread(std::atomic<bool>& started, std::atomic<bool>& ended)
        : started_(started), ended_(ended)
    {
    }
    void run() override
    {
        std::atomic<bool>& ended = ended_;
        started_ = true;
        while (!isStopRequested())
            sleepMilliseconds(1);
        ended = true;
    }

private:
    std::atomic<bool>& started_;
    std::atomic<bool>& ended_;
};

TEST(VLThreadConcurrency, BaseDestructorStillJoinsAsALastResort)
{
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    auto* thread = new CarelessThread(started, ended);
    ASSERT_TRUE(thread->startThread());
    waitUntil(started);
    delete thread;
    EXPECT_TRUE(ended.load()) << "the worker ended before the object was gone";
}

/** Deletes itself at the end of its own run. */
class SelfDeletingThread : public VLThread
{
public:
    explicit SelfDeletingThread(std::atomic<bool>& done) : done_(done) {}
    ~SelfDeletingThread() override { stopThread(static_cast<double>(0.1f)); }
    void run() override
    {
        std::atomic<bool>& done = done_;
        delete this; // the destructor detaches instead of joining its own thread
        done = true;
    }

private:
    std::atomic<bool>& done_;
};

TEST(VLThreadConcurrency, ThreadMayDeleteItsOwnObject)
{
    std::atomic<bool> done{false};
    auto* thread = new SelfDeletingThread(done);
    ASSERT_TRUE(thread->startThread());
    waitUntil(done);
    sleepMilliseconds(10); // let the detached worker finish its last steps
}

TEST(VLThreadEventConcurrency, SignalFromAnotherThreadReleasesTheWaiter)
{
    VLThreadEvent event;
    VLThreadEvent other;
    std::atomic<int> result{-1};

    // Signal before the waiter arrives: kept for it.
    event.signal();
    std::thread([&] { result = event.waitFor(5000); }).join();
    EXPECT_EQ(result.load(), VLThreadEvent::kSignalled);

    // Signal while it waits.
    std::thread waiter([&] { result = event.waitFor(60000); });
    sleepMilliseconds(20);
    event.signal();
    waiter.join();
    EXPECT_EQ(result.load(), VLThreadEvent::kSignalled);

    // An unbounded wait, released by a signal from another thread.
    std::thread signaller(
        [&]
        {
            sleepMilliseconds(10);
            event.signal();
        });
    event.wait();
    signaller.join();

    // Signalling one event does not release a wait on another.
    std::thread stranger([&] { result = other.waitFor(60); });
    event.signal();
    stranger.join();
    EXPECT_EQ(result.load(), VLThreadEvent::kTimedOut);
    EXPECT_EQ(event.waitFor(0), VLThreadEvent::kSignalled);
}

} // namespace
} // namespace velmora
