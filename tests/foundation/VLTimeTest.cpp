/*
 * Pins down the clock's arithmetic and its movable base. A reading is whole seconds plus a
 * millisecond part computed in single precision, so the tests first fix that part alone and then
 * take a real reading apart with it. The base is shared by all readings: resetting moves it to
 * now, and constructing any clock moves it back, so the order of these calls decides what
 * clockNanoseconds() returns.
 */
#include "foundation/VLTime.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace velmora
{
namespace
{

constexpr std::int64_t nanosecondsPerSecond = 1000000000;

TEST(VLTimeTest, MillisecondPartIsComputedInSinglePrecision)
{
    struct Case
    {
        std::int64_t milliseconds;
        std::int64_t expected;
    };
    // The float product lands slightly above the exact value; truncation keeps that excess.
    const Case cases[] = {
        {0, 0},           {1, 1000000},     {11, 11000001},   {19, 19000002},   {137, 137000016},
        {273, 273000032}, {500, 500000032}, {539, 539000064}, {777, 777000000}, {999, 999000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(millisecondPartNanoseconds(c.milliseconds), c.expected) << c.milliseconds;

    // Starts below zero so that the part for 0 ms, which is 0, passes the strict comparison.
    std::int64_t previous = -1;
    for (std::int64_t ms = 0; ms < 1000; ++ms)
    {
        const std::int64_t part = millisecondPartNanoseconds(ms);
        EXPECT_GE(part - ms * 1000000, 0) << ms;
        // Below 2^30 neighbouring floats lie at most 64 apart, so the excess is at most one such
        // step: 539 ms gives 539000064.
        EXPECT_LE(part - ms * 1000000, 64) << ms;
        EXPECT_GT(part, previous) << ms;
        previous = part;
    }
}

TEST(VLTimeTest, ClockReadsWholeSecondsPlusTheMillisecondPart)
{
    // Fetched before the reading, since constructing a clock sets the base that readings count
    // from.
    VLTime::getInstance();
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::int64_t reading = clockNanoseconds();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();

    // The excess stays far below one millisecond, so plain division recovers the parts: 273000032
    // / 1000000 is 273.
    const std::int64_t seconds = reading / nanosecondsPerSecond;
    const std::int64_t part = reading % nanosecondsPerSecond;
    const std::int64_t milliseconds = part / 1000000;
    EXPECT_EQ(part, millisecondPartNanoseconds(milliseconds));
    const std::int64_t readingMilliseconds = seconds * 1000 + milliseconds;
    EXPECT_GE(readingMilliseconds, before);
    EXPECT_LE(readingMilliseconds, after);
}

TEST(VLTimeTest, ResetBaseCountsFromNowUntilAClockIsConstructed)
{
    auto clock = VLTime::getInstance();
    EXPECT_STREQ(clock->getClassName(), "VLTime");
    EXPECT_EQ(VLTime::getInstance().get(), clock.get());

    clock->resetBase();
    const std::int64_t sinceReset = clockNanoseconds();
    EXPECT_GE(sinceReset, 0);
    // Ten seconds is slack for a slow machine; a reading counted from 1970 would be far above it.
    EXPECT_LT(sinceReset, 10 * nanosecondsPerSecond);

    clock->reset();
    EXPECT_LT(clockNanoseconds(), 10 * nanosecondsPerSecond);

    // Constructing a clock puts the base back to 1970.
    {
        // The base outlives this object: the reading below is taken after it is destroyed and
        // still counts from 1970.
        VLTime another;
    }
    EXPECT_GT(clockNanoseconds(), std::int64_t{1600000000} * nanosecondsPerSecond);
}

// The checks of the test below, while the process's time zone is UTC.
void expectLocalTimeInUtc()
{
    // 1970 has 365 days, so this is the first day of 1971, and 3661 s is one hour, one minute and
    // one second. tm_year counts from 1900, hence 71.
    const std::tm epochPlusOneYear = localTimeOf(365 * 86400 + 3661);
    EXPECT_EQ(epochPlusOneYear.tm_year, 71);
    EXPECT_EQ(epochPlusOneYear.tm_yday, 0);
    EXPECT_EQ(epochPlusOneYear.tm_hour, 1);
    EXPECT_EQ(epochPlusOneYear.tm_min, 1);
    EXPECT_EQ(epochPlusOneYear.tm_sec, 1);

    const std::int64_t now = calendarSeconds();
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 2.0);
    EXPECT_GE(currentLocalTime().tm_year, 124);
}

TEST(VLTimeTest, LocalTimeIsTheBrokenDownCalendarTime)
{
    {
        // The variable must be set before the zone is reloaded, and this scope must end before the
        // last reload, or that reload would read UTC again.
        const test::os::ScopedEnvironment utc("TZ", "UTC0");
        test::os::reloadTimeZone();
        expectLocalTimeInUtc();
    }
    // Back to the zone the process had.
    test::os::reloadTimeZone();
}

} // namespace
} // namespace velmora
