/*
 * Checks an event that lets one wait through per signal and then resets itself. Most waits use a
 * timeout of zero, which polls the state without blocking, so one thread is enough to run every
 * case.
 */
#include "foundation/VLThreadEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace velmora
{
namespace
{

using Clock = std::chrono::steady_clock;

TEST(VLThreadEvent, AutoResetsAfterOneWait)
{
    VLThreadEvent event;
    EXPECT_TRUE(event.isClass("VLThreadEvent"));
    EXPECT_FALSE(event.isActive());
    EXPECT_EQ(event.waitFor(0), VLThreadEvent::kTimedOut);

    event.signal();
    event.signal(); // twice before a wait releases one wait only
    EXPECT_EQ(event.waitFor(0), VLThreadEvent::kSignalled);
    EXPECT_EQ(event.waitFor(0), VLThreadEvent::kTimedOut);

    event.signal();
    event.clearSignal(); // does not cancel the signal
    // This wait has no timeout, so the test would hang here if the call above had cancelled the
    // signal.
    event.wait();        // returns at once
    // A negative time acts as a poll and not as an endless wait.
    EXPECT_EQ(event.waitFor(-5), VLThreadEvent::kTimedOut);

    event.reset(); // the same as signal
    EXPECT_EQ(event.waitFor(0), VLThreadEvent::kSignalled);
}

TEST(VLThreadEvent, WaitForTimesOutAfterTheGivenTime)
{
    VLThreadEvent event;
    const auto start = Clock::now();
    EXPECT_EQ(event.waitFor(30), VLThreadEvent::kTimedOut);
    // The steady clock never goes backwards, so a change of the system time cannot upset this
    // check.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

TEST(VLThreadEvent, EventsAndClonesAreIndependent)
{
    VLThreadEvent first;
    VLThreadEvent second;
    first.setActive(true);
    first.signal();
    EXPECT_EQ(second.waitFor(0), VLThreadEvent::kTimedOut);

    std::unique_ptr<VLObject> clone(first.clone());
    auto* cloned = dynamic_cast<VLThreadEvent*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned->getId(), first.getId());
    // The active flag is copied, but the id and the pending signal are not.
    EXPECT_TRUE(cloned->isActive());
    EXPECT_EQ(cloned->waitFor(0), VLThreadEvent::kTimedOut) << "a clone starts unsignalled";
    EXPECT_EQ(first.waitFor(0), VLThreadEvent::kSignalled);
}

} // namespace
} // namespace velmora
