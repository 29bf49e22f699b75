#include "foundation/VLSaturate.h"

#include <limits>

namespace velmora
{

namespace
{

template <typename Int> Int saturate(double value) noexcept
{
    if (value != value)
        return 0;
    // The limits as doubles: the lower one is exact; the upper one is compared with >=
    // because max() + 1 is the first double that no longer fits.
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
    constexpr double upperExclusive = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    if (value <= lowest)
        return std::numeric_limits<Int>::lowest();
    if (value >= upperExclusive)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

} // namespace

std::int32_t saturateToInt32(double value) noexcept { return saturate<std::int32_t>(value); }

std::int64_t saturateToInt64(double value) noexcept { return saturate<std::int64_t>(value); }

std::uint32_t saturateToUInt32(double value) noexcept { return saturate<std::uint32_t>(value); }

} // namespace velmora
