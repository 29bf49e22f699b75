/*
 * Checks mutual exclusion and ownership of two locks by running short-lived threads against them.
 * The recursive locker is tested for counted holds, for refusing threads that don't hold it, and
 * for its destructor and waiting; the spin lock is tested for making a second thread wait. Threads
 * report through captured locals, which the test reads only after joining them, so plain variables
 * suffice there.
 */
#include "foundation/VLLocker.h"
#include "foundation/VLSleep.h"
#include "foundation/VLSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

TEST(VLLockerConcurrency, ExcludesOtherThreadsAndAllowsRecursion)
{
    VLLocker locker;
    long long shared = 0; // plain on purpose: the race detector watches it
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    locker.lock();
                    // Even rounds hold the lock twice, so the first unlock must leave it held and
                    // only the second may let another thread in.
                    if (i % 2 == 0)
                        locker.lock(); // the holder enters again
                    ++shared;
                    if (i % 2 == 0)
                        locker.unlock();
                    locker.unlock();
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    // A lost update would leave the sum below 4 x 2000 = 8000.
    EXPECT_EQ(shared, kThreads * kRounds);
}

TEST(VLLockerConcurrency, OtherThreadsCannotTakeOrReleaseAHeldLock)
{
    VLLocker locker;
    locker.lock();
    locker.lock();
    locker.unlock(); // still held once, although the hint is clear
    ASSERT_FALSE(locker.isLocked());

    // Starts true so that the check fails unless tryLock really returned false.
    bool tried = true;
    std::thread([&] { tried = locker.tryLock(); }).join();
    EXPECT_FALSE(tried);

    std::thread([&] { locker.unlock(); }).join(); // not the holder: ignored
    std::thread([&] { tried = locker.tryLock(); }).join();
    EXPECT_FALSE(tried);

    locker.unlock();
    std::thread(
        [&]
        {
            // A successful try is a real hold, so this thread must give it back before it ends.
            tried = locker.tryLock();
            if (tried)
                locker.unlock();
        })
        .join();
    EXPECT_TRUE(tried);
}

TEST(VLLockerConcurrency, DestructionGivesBackTheDestroyingThreadsHolds)
{
    // The destroying thread still holds the lock three times; the destructor gives back all
    // of them (and only them) before the system lock goes away.
    auto* locker = new VLLocker();
    // Holds belong to a thread, so the one that took them must also run the destructor.
    std::thread(
        [locker]
        {
            locker->lock();
            locker->lock();
            EXPECT_TRUE(locker->tryLock());
            delete locker;
        })
        .join();
}

TEST(VLLockerConcurrency, LockWaitsUntilTheHolderLeaves)
{
    VLLocker locker;
    std::atomic<bool> released{false};
    std::atomic<bool> enteredBeforeRelease{false};
    locker.lock();
    std::thread waiter(
        [&]
        {
            locker.lock();
            enteredBeforeRelease = !released.load();
            locker.unlock();
        });
    // Gives the waiter time to block; if it starts later, the test still passes but proves less.
    sleepMilliseconds(20);
    released = true;
    locker.unlock();
    waiter.join();
    EXPECT_FALSE(enteredBeforeRelease.load());
}

TEST(VLSpinLockConcurrency, SecondThreadWaitsForTheRelease)
{
    VLSpinCounter counter{0};
    std::atomic<bool> firstInside{false};
    std::atomic<bool> released{false};
    bool secondSawRelease = false;
    int guarded = 0;

    std::thread first(
        [&]
        {
            enterSpinLock(counter);
            firstInside = true;
            sleepMilliseconds(20);
            ++guarded;
            // Set before the release, so a second thread that enters properly must read true.
            released = true;
            releaseSpinLock(&counter);
        });
    std::thread second(
        [&]
        {
            while (!firstInside.load())
                sleepMilliseconds(1);
            enterSpinLock(counter);
            secondSawRelease = released.load();
            ++guarded;
            releaseSpinLock(&counter);
        });
    first.join();
    second.join();
    EXPECT_TRUE(secondSawRelease);
    EXPECT_EQ(guarded, 2);
    EXPECT_EQ(counter.load(), 0);
}

} // namespace
} // namespace velmora
