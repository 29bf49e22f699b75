#pragma once

// How far the output of a patch that passes its input (Clean at no boost) strays from a steady
// sine it was given: the level of its first 10 ms and of its worst 5 ms, in dB against the
// sine's own level.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora::test
{

/** Level in dB (RMS) of `count` frames from `from` (fewer at the end). */
inline double levelDb(const std::vector<float>& x, std::size_t from, std::size_t count)
{
    const std::size_t end = std::min(x.size(), from + count);
    double sum = 0.0;
    for (std::size_t i = from; i < end; ++i)
        sum += double(x[i]) * double(x[i]);
    const double n = double(std::max<std::size_t>(end - std::min(from, end), 1));
    return 20.0 * std::log10(std::sqrt(sum / n) + 1e-15);
}

/** The first 10 ms and the worst 5 ms of `heard` from frame `from`, in dB off the level of a
    sine of `amplitude`. */
struct SineDeparture
{
    double first = 0.0;
    double worst = 0.0;
};

inline SineDeparture departureFromSine(const std::vector<float>& heard, std::size_t from,
                                       double sampleRate, double amplitude)
{
    const auto fiveMs = static_cast<std::size_t>(sampleRate / 200);
    const double level = 20.0 * std::log10(amplitude / std::sqrt(2.0));
    SineDeparture d;
    for (std::size_t t = from; t + fiveMs <= heard.size(); t += fiveMs)
    {
        const double off = levelDb(heard, t, fiveMs) - level;
        if (std::fabs(off) > std::fabs(d.worst))
            d.worst = off;
    }
    d.first = levelDb(heard, from, 2 * fiveMs) - level;
    return d;
}

} // namespace velmora::test
