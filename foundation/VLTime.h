#pragma once

#include "foundation/VLSmartPtr.h"

#include <cstdint>
#include <ctime>

namespace velmora
{

/** The process-wide clock: wall-clock time in nanoseconds with millisecond resolution, used
    for object ids and random seeds, and the calendar time for metadata.

    There is one VLTime per process, created by the first getInstance call and held until
    process exit. Readings count from a process-wide base that is 0 (so from 1970-01-01 UTC)
    unless resetBase is called; constructing a VLTime sets the base to 0.

    Threads: getInstance, clockNanoseconds and the calendar helpers may be called from any
    thread; the first getInstance calls may race safely. */
class VLTime final
{
public:
    /** Sets the process-wide base to 0. Use getInstance rather than making clocks. */
    VLTime();
    virtual ~VLTime();

    VLTime(const VLTime&) = delete;
    VLTime& operator=(const VLTime&) = delete;

    /** "VLTime". */
    virtual const char* getClassName() const;

    /** base := the current reading, so that clockNanoseconds counts from now. */
    virtual void resetBase();

    /** Same as resetBase. */
    virtual void reset();

    /** The process-wide clock, created on the first call. Never replaced. */
    static VLSmartPtr<VLTime> getInstance();
};

/** Nanoseconds since the clock base, millisecond resolution: whole seconds × 1000000000 plus
    millisecondPartNanoseconds of the milliseconds, minus the base. Any thread. */
std::int64_t clockNanoseconds();

/** The nanosecond part of a clock reading for 0..999 milliseconds. Computed in single
    precision (milliseconds × 1000000000 as a float, times the float 0.001, truncated), so it
    is milliseconds × 1000000 plus at most 64; ids and seeds made by earlier versions used this
    arithmetic. */
std::int64_t millisecondPartNanoseconds(std::int64_t milliseconds);

/** Seconds since 1970-01-01 UTC, as the C library's time call gives them. Any thread. */
std::int64_t calendarSeconds();

/** The local broken-down time of a calendar time in seconds. Thread-safe (does not share the
    C library's static result). A time that cannot be converted gives an all-zero record. */
std::tm localTimeOf(std::int64_t seconds);

/** The local broken-down time of now. Any thread. */
std::tm currentLocalTime();

} // namespace velmora
