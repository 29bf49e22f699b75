#pragma once

#include <cstdint>

namespace velmora
{

/** A range of real values as a minimum and a width; the maximum is minimum + width.

    Built from (minimum, maximum): the width is maximum - minimum in double when the maximum is
    at least the minimum, otherwise 0 (also for a maximum that is not a number). Parameter-range
    constants are made with constexpr, so they exist before any code runs; single-precision
    bounds such as 0.001f keep their float value widened to double.

    A plain value type; any thread. */
class VLFRange
{
public:
    constexpr VLFRange() = default;
    constexpr VLFRange(double minimumValue, double maximumValue)
        : minimum(minimumValue),
          width(maximumValue >= minimumValue ? maximumValue - minimumValue : 0.0)
    {
    }

    constexpr double getMinimum() const { return minimum; }
    constexpr double getWidth() const { return width; }
    constexpr double getMaximum() const { return minimum + width; }

    constexpr void setMinimum(double value) { minimum = value; }
    constexpr void setWidth(double value) { width = value; }

private:
    double minimum = 0.0;
    double width = 0.0;
};

/** A range of 64-bit integers as a minimum and a width; the maximum is minimum + width.

    Built from (minimum, maximum): the width is maximum - minimum when the maximum is at least
    the minimum, otherwise 0; a width beyond the 64-bit range saturates. A plain value type;
    any thread. */
class VLIRange
{
public:
    constexpr VLIRange() = default;
    constexpr VLIRange(std::int64_t minimumValue, std::int64_t maximumValue)
        : minimum(minimumValue), width(widthOf(minimumValue, maximumValue))
    {
    }

    constexpr std::int64_t getMinimum() const { return minimum; }
    constexpr std::int64_t getWidth() const { return width; }

    /** minimum + width, wrapping in 64 bits. */
    constexpr std::int64_t getMaximum() const
    {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(minimum) +
                                         static_cast<std::uint64_t>(width));
    }

    constexpr void setMinimum(std::int64_t value) { minimum = value; }
    constexpr void setWidth(std::int64_t value) { width = value; }

private:
    static constexpr std::int64_t widthOf(std::int64_t low, std::int64_t high)
    {
        if (high < low)
            return 0;
        const std::uint64_t difference =
            static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
        constexpr std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
        return static_cast<std::int64_t>(difference > largest ? largest : difference);
    }

    std::int64_t minimum = 0;
    std::int64_t width = 0;
};

} // namespace velmora
