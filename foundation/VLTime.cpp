/*
 * Turns the system wall clock into a nanosecond count that moves in millisecond steps, measured
 * from one atomic base shared by the process. A reading is split into seconds and milliseconds,
 * joined again in wrapping arithmetic and reduced by the base on each query. The calendar helpers
 * bypass the base and use the C library's time.
 */
#include "foundation/VLTime.h"

#include "foundation/VLPlatform.h"
#include "foundation/VLSaturate.h"

#include <atomic>
#include <chrono>

namespace velmora
{

namespace
{

std::atomic<std::int64_t> clockBase{0};

/** The wall clock as whole seconds and milliseconds 0..999 (floored for times before 1970). */
void readWallClock(std::int64_t& seconds, std::int64_t& milliseconds)
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t total =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    seconds = total / 1000;
    milliseconds = total % 1000;
    // Division truncates toward zero: a total of -1 gives 0 seconds and -1 ms, which becomes
    // second -1 with 999 ms.
    if (milliseconds < 0)
    {
        milliseconds += 1000;
        seconds -= 1;
    }
}

std::int64_t currentReading()
{
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
    readWallClock(seconds, milliseconds);
    // Unsigned arithmetic: readings and differences wrap instead of overflowing.
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(seconds) * 1000000000u +
        static_cast<std::uint64_t>(millisecondPartNanoseconds(milliseconds)));
}

} // namespace

VLTime::VLTime()
{
    // The base is shared, so constructing another clock also discards a base set through the first
    // one.
    clockBase.store(0, std::memory_order_relaxed);
}

VLTime::~VLTime() = default;

const char* VLTime::getClassName() const
{
    return "VLTime";
}

void VLTime::resetBase()
{
    clockBase.store(currentReading(), std::memory_order_relaxed);
}

void VLTime::reset()
{
    resetBase();
}

VLSmartPtr<VLTime> VLTime::getInstance()
{
    static const VLSmartPtr<VLTime> holder(new VLTime());
    return holder;
}

std::int64_t millisecondPartNanoseconds(std::int64_t milliseconds)
{
    const auto scaled = static_cast<std::int64_t>(static_cast<std::uint64_t>(milliseconds) *
                                                  std::uint64_t{1000000000});
    // For 1 ms the float product lands slightly above 1000000 and is cut to 1000000.
    const float product = static_cast<float>(scaled) * 0.001f;
    return saturateToInt64(static_cast<double>(product));
}

std::int64_t clockNanoseconds()
{
    // The difference is taken unsigned, so a wall clock set back behind the base gives a negative
    // result.
    return static_cast<std::int64_t>(
        static_cast<std::uint64_t>(currentReading()) -
        static_cast<std::uint64_t>(clockBase.load(std::memory_order_relaxed)));
}

std::int64_t calendarSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::tm localTimeOf(std::int64_t seconds)
{
    std::tm result{};
    // Whatever a failed conversion wrote is discarded here.
    if (!VLPlatform::localTime(seconds, result))
        result = std::tm{};
    return result;
}

std::tm currentLocalTime()
{
    return localTimeOf(calendarSeconds());
}

} // namespace velmora
