#pragma once

#include "dsp/VLWaveforms.h"

#include <cstdint>
#include <limits>

// What the tests of the wavetable players (oscillator, pulse-width modulator) share: the
// hostile inputs, the single-precision tenth their phase steps in, and the stock tables.
namespace velmora::wavetabletest
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kOneTenthF = 0.10000000149011612; // 0.1 in single precision

inline const double* table(std::int32_t number)
{
    return VLWaveforms::getInstance()->getTable(number);
}

} // namespace velmora::wavetabletest
