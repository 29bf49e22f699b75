/*
 * Checks that a thread object nobody started answers and stops at once, that sleep times are cut
 * to whole milliseconds, and that a spin lock guard gives back its count on every exit from its
 * scope. CountingThread counts stop requests, so a test can tell that stopping an idle object
 * sends none.
 */
#include "foundation/VLThread.h"

#include "foundation/VLSleep.h"
#include "foundation/VLSpinLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>

namespace velmora
{
namespace
{

using Clock = std::chrono::steady_clock;

class CountingThread : public VLThread
{
public:
    // Stops here, not in the base destructor, because a virtual call made from there would no
    // longer reach this class's requestStop().
    ~CountingThread() override { stopThread(0.0); }
    void requestStop() override
    {
        ++stopRequests;
        VLThread::requestStop();
    }
    int stopRequests = 0;
};

TEST(VLThread, IdleObjectAnswersAtOnce)
{
    CountingThread thread;
    EXPECT_STREQ(thread.getClassName(), "VLThread");
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isStopRequested());

    // Limits no run outlasts: an idle object that waited them out would hang the suite.
    EXPECT_TRUE(thread.waitForExit(3600.0));
    thread.stopThread(3600.0);
    EXPECT_EQ(thread.stopRequests, 0);
    EXPECT_FALSE(thread.isStopRequested());
}

TEST(VLThread, SleepSecondsSleepsWholeMillisecondsAndIgnoresBadValues)
{
    const auto start = Clock::now();
    // 20.9 ms is cut to 20 ms, hence the lower bound below.
    VLThread::sleepSeconds(0.0209);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));

    // Bad values sleep nothing; one read as a long sleep would hang the suite.
    for (double seconds : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 0.0009})
        VLThread::sleepSeconds(seconds);
    sleepMilliseconds(-3);
}

TEST(VLSpinLock, GuardReleasesAlsoWhenAnExceptionLeaves)
{
    VLSpinCounter counter{0};
    try
    {
        VLSpinLockGuard guard(counter);
        EXPECT_EQ(counter.load(), 1);
        throw std::runtime_error("leave");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(counter.load(), 0);

    {
        // Both guards live at once on one thread, so countIn must add to the count and not wait
        // for zero: 0, 1, 2, then back to 0.
        VLSpinLockGuard first(counter, VLSpinLockGuard::Mode::countIn);
        VLSpinLockGuard second(counter, VLSpinLockGuard::Mode::countIn);
        EXPECT_EQ(counter.load(), 2);
    }
    releaseSpinLock(nullptr);
    EXPECT_EQ(counter.load(), 0);
}

} // namespace
} // namespace velmora
