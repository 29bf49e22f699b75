/*
 * Runs an event thread against a real event manager and checks when it calls a handler. Tests post
 * into the worker category, the thread passes each event to the TimedHandler, and the answer
 * decides whether the event is finished (1) or stays queued for a later retry (3). The test thread
 * polls atomic counts and reads the recorded call times, so the checks concern pacing, stopping
 * and waking. In the fixture, category, handler and active state are set up before the thread
 * starts.
 */
#include "engine/VLEventThread.h"
#include "foundation/VLEventManager.h"
#include "foundation/VLSleep.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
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

/** Answers 3 for as many calls as an event's int argument 1 asks, sleeping int argument 2
    milliseconds in each call; records when it was called. */
class TimedHandler : public VLEventHandler
{
public:
    explicit TimedHandler(VLEventHandler* parent) : VLEventHandler(parent) {}

    std::int32_t handleEvent(VLEvent* event) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            callTimes.push_back(Clock::now());
        }
        // Raised after the time is stored, so a test that has seen n calls finds at least n
        // entries in times().
        calls.fetch_add(1);
        if (event->getIntArg(2) > 0)
            sleepMilliseconds(static_cast<std::int32_t>(event->getIntArg(2)));
        const std::int64_t left = event->getIntArg(1);
        if (left > 0)
        {
            // The remaining count lives in the event itself, so each redelivery takes one off: a
            // count of 3 gives the answers 3, 3, 3 and then 1.
            event->setIntArg(1, static_cast<std::int32_t>(left - 1));
            return 3;
        }
        return 1;
    }

    std::vector<Clock::time_point> times()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return callTimes;
    }

    std::atomic<int> calls{0};

private:
    std::mutex mutex;
    std::vector<Clock::time_point> callTimes;
};

class EventThreadRig : public ::testing::Test
{
protected:
    EventThreadRig() : handler(&events), thread(&events, nullptr)
    {
        events.addThreadCategory(kWorkerThreadCategory);
        events.registerHandler(&handler);
        events.setActive(true);
    }
    // Ends the thread before any member is destroyed, also when a failed ASSERT left the test
    // early.
    ~EventThreadRig() override { thread.stop(); }

    void post(std::int32_t retries, std::int32_t busyMilliseconds = 0)
    {
        // A failed ASSERT here leaves only post(); the calling test goes on and fails at its own
        // wait.
        VLEvent* event = events.allocEvent();
        ASSERT_NE(event, nullptr);
        event->setMessageId(5);
        event->setQueuePolicy(kQueuePolicyOrdered);
        event->setIntArg(1, retries);
        event->setIntArg(2, busyMilliseconds);
        events.postEvents(kWorkerThreadCategory, 1, &event);
    }

    bool waitForCalls(int count)
    {
        return test::eventually([&] { return handler.calls.load() >= count; });
    }

    // Declared first because the handler and the thread both take its address; destruction runs in
    // reverse, so it also outlives them.
    VLEventManager events;
    TimedHandler handler;
    VLEventThread thread;
};

TEST_F(EventThreadRig, PostWakesTheThreadAtOnceAndRetriesArePaced)
{
    ASSERT_TRUE(thread.start());
    // The post finds the thread in its wait for work.
    ASSERT_TRUE(test::eventually([&] { return thread.getPassCount() > 0; }));
    post(3);
    ASSERT_TRUE(waitForCalls(4));
    const auto calls = handler.times();
    ASSERT_EQ(calls.size(), 4u);
    for (std::size_t i = 1; i < calls.size(); ++i)
    {
        const double gap =
            std::chrono::duration<double, std::milli>(calls[i] - calls[i - 1]).count();
        // Only a lower bound, since a busy machine can stretch a gap.
        EXPECT_GE(gap, 90.0);
    }
    // Leaves time for a fifth call to show up if the final answer 1 had not taken the event off
    // the queue.
    sleepMilliseconds(150);
    EXPECT_EQ(handler.calls.load(), 4);
    EXPECT_EQ(events.queuedEventCount(kWorkerThreadCategory), 0);
}

TEST_F(EventThreadRig, StopEndsARetryPauseAtOnceAndLeavesTheEventQueued)
{
    ASSERT_TRUE(thread.start());
    post(1000);
    ASSERT_TRUE(waitForCalls(1));
    // The handler does not sleep here, so after 20 ms the thread should be in the pause before its
    // first retry.
    sleepMilliseconds(20);
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(events.queuedEventCount(kWorkerThreadCategory), 1);
    const int calls = handler.calls.load();
    sleepMilliseconds(150);
    EXPECT_EQ(handler.calls.load(), calls);
}

TEST_F(EventThreadRig, StartAndStopRightAwayLeaveNoThreadAndCanRepeat)
{
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(thread.start());
        thread.stop();
        EXPECT_FALSE(thread.isRunning());
    }
    // A thread started after all that still serves posts.
    ASSERT_TRUE(thread.start());
    post(0);
    EXPECT_TRUE(waitForCalls(1));
}

TEST_F(EventThreadRig, AnOverrunningHandlerIsLoggedAndStillJoined)
{
    test::LogCapture log;
    ASSERT_TRUE(thread.start());
    post(0, 2600);
    ASSERT_TRUE(waitForCalls(1));
    // The call is counted before the handler sleeps, so the clock starts while it is still busy.
    // Of its 2600 ms, 600 may pass before this point and stop() would still block for the 2000
    // expected below.
    const auto start = Clock::now();
    thread.stop();
    EXPECT_GE(millisecondsSince(start), 2000.0);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(log.text().find("[ERROR] VLEventThread::stop"), std::string::npos);
}

TEST(VLEventThread, EachManagerWakesOnlyItsOwnThread)
{
    VLEventManager first;
    VLEventManager second;
    TimedHandler firstHandler(&first);
    TimedHandler secondHandler(&second);
    VLEventThread firstThread(&first, nullptr);
    VLEventThread secondThread(&second, nullptr);
    for (auto* manager : {&first, &second})
    {
        manager->addThreadCategory(kWorkerThreadCategory);
        manager->setActive(true);
    }
    first.registerHandler(&firstHandler);
    second.registerHandler(&secondHandler);
    ASSERT_TRUE(firstThread.start());
    ASSERT_TRUE(secondThread.start());
    ASSERT_TRUE(test::eventually([&] { return secondThread.getPassCount() > 0; }));
    const auto start = Clock::now();
    const std::int64_t secondPasses = secondThread.getPassCount();
    for (int i = 0; i < 5; ++i)
    {
        VLEvent* event = first.allocEvent();
        event->setMessageId(5);
        first.postEvents(kWorkerThreadCategory, 1, &event);
        ASSERT_TRUE(test::eventually([&] { return firstHandler.calls.load() == i + 1; }));
    }
    // The clock starts before the first count and is read after this one, so elapsed covers the
    // whole span counted. With 600 ms elapsed the bound is 1 + 2 = 3 passes.
    const std::int64_t extraPasses = secondThread.getPassCount() - secondPasses;
    const double elapsed = millisecondsSince(start);
    EXPECT_EQ(secondHandler.calls.load(), 0);
    // Unwoken, the second thread keeps to its 250 ms rhythm: one pass may begin right after
    // the first count and one after each full wait, however long a busy machine made this.
    EXPECT_LE(extraPasses, 1 + static_cast<std::int64_t>(elapsed / 240.0));
    firstThread.stop();
    secondThread.stop();
}

} // namespace
} // namespace velmora
