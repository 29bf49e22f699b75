/*
 * Checks a lock that its holder may enter repeatedly, and its locked flag, which can differ from
 * the real state.
 */
#include "foundation/VLLocker.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

TEST(VLLocker, FlagIsAHintThatAnyUnlockClears)
{
    VLLocker locker;
    EXPECT_STREQ(locker.getClassName(), "VLLocker");
    EXPECT_FALSE(locker.isLocked());
    locker.lock();
    locker.lock();
    EXPECT_TRUE(locker.isLocked());
    locker.unlock();
    EXPECT_FALSE(locker.isLocked()) << "still held once, yet the hint is clear";
    EXPECT_TRUE(locker.tryLock()) << "the holder may enter again";
    EXPECT_FALSE(locker.isLocked()) << "tryLock leaves the hint alone";
    // Two holds remain: one from the second lock call and one from tryLock.
    locker.unlock();
    locker.unlock();
}

TEST(VLLocker, UnlockWithoutAHoldIsIgnored)
{
    VLLocker locker;
    locker.unlock();
    locker.lock();
    locker.unlock();
    locker.unlock(); // one too many
    // The surplus unlock must not have upset the lock, which can still be taken.
    EXPECT_TRUE(locker.tryLock());
    locker.unlock();
}

TEST(VLScopedLock, HoldsForTheScope)
{
    VLLocker locker;
    {
        VLScopedLock guard(locker);
        EXPECT_TRUE(locker.isLocked());
    }
    EXPECT_FALSE(locker.isLocked());
}

} // namespace
} // namespace velmora
