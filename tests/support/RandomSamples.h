#pragma once

// Reproducible random signals for the tests: the same seed gives the same samples everywhere.

#include <cstddef>
#include <random>
#include <vector>

namespace velmora::test
{

/** `count` samples drawn uniformly from [low, high) by a Mersenne twister seeded with `seed`. */
template <typename Sample>
std::vector<Sample> uniformNoise(std::size_t count, unsigned seed, Sample low, Sample high)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<Sample> value(low, high);
    std::vector<Sample> samples(count);
    for (Sample& s : samples)
        s = value(random);
    return samples;
}

} // namespace velmora::test
