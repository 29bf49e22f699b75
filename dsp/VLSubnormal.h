#pragma once

#include <cmath>
#include <limits>

namespace velmora
{

/** Returns 0 for a value in the subnormal range and the value itself otherwise (NaN and
    infinities included). Recursive primitives apply it to their state once per block, so a
    decaying state never lingers at subnormal magnitudes, which many processors handle
    orders of magnitude more slowly. Results of normal magnitude are never changed.

    Any thread; no side effects. */
inline double flushSubnormal(double value) noexcept
{
    return std::fabs(value) < std::numeric_limits<double>::min() ? 0.0 : value;
}

} // namespace velmora
