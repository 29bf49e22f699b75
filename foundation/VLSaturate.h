#pragma once

#include <cstdint>

namespace velmora
{

/** Converts a double to a 32-bit integer the way the C cast does for values in range
    (truncation toward zero), but saturates values beyond the range and gives 0 for NaN.

    Every conversion from a double that can be hostile (a stored setting, an input
    sample, a parameter from a host) goes through these helpers: the plain cast is
    undefined behaviour outside the target range.

    Any thread; lock-free and allocation-free. */
std::int32_t saturateToInt32(double value) noexcept;

/** As saturateToInt32, for a 64-bit target. */
std::int64_t saturateToInt64(double value) noexcept;

/** As saturateToInt32, for an unsigned 32-bit target (negative values give 0). */
std::uint32_t saturateToUInt32(double value) noexcept;

} // namespace velmora
