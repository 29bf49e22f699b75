#pragma once

#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"

#include <cstdint>

namespace velmora
{

class VLControlValue;
class VLOperator;

/** Safe access to what process is handed, and to what a kind reads from its engine, shared by
    the filter, delay, vocal colour and router kinds.

    A voice always hands over as many blocks as the kind has ports, each of 256 frames; these
    helpers keep a kind well-behaved when a caller hands over fewer (a short count, a null
    array or a null block) or claims more frames than a block holds.

    Everything except portName is audio-thread safe: no allocation, no lock, no logging. */
namespace opblock
{

/** The frame count process works with: `frames` clamped to 0 .. 256 (the engine's internal
    block, the most a voice ever hands over). */
std::int32_t frameCount(std::int32_t frames);

/** Input `index`, or a block of 256 zeros when the call has no such input: a kind reads a
    missing input as silence. */
const double* input(std::int32_t inputCount, const double* const* inputs, std::int32_t index);

/** Output `index`, or null when the call has no such output. */
double* output(std::int32_t outputCount, double* const* outputs, std::int32_t index);

/** Zeros the first `frames` frames of every output block (null blocks skipped). */
void zeroOutputs(std::int32_t outputCount, double* const* outputs, std::int32_t frames);

/** The engine rate of the operator's owner in Hz (44100.0 without an owner). */
double sampleRate(const VLOperator& op);

/** The control value bound to input `index` through the operator's control map, or null when
    none is bound or the engine has no such control value. */
VLControlValue* boundControl(const VLOperator& op, std::int32_t index);

/** The current value of the control value bound to input `index`, or 1.0 when there is none:
    the factor an unbound input is read with. */
double boundFactor(const VLOperator& op, std::int32_t index);

/** A real range given as {minimum, width}, the width kept exactly as given. */
constexpr VLFRange realRange(double minimum, double width)
{
    VLFRange range;
    range.setMinimum(minimum);
    range.setWidth(width);
    return range;
}

/** An integer range given as {minimum, width}. */
constexpr VLIRange intRange(std::int64_t minimum, std::int64_t width)
{
    VLIRange range;
    range.setMinimum(minimum);
    range.setWidth(width);
    return range;
}

/** Whether a parameter setter takes `value`: minimum <= value < minimum + width, in double
    arithmetic; NaN is refused. */
constexpr bool inHalfOpenRange(const VLFRange& range, double value)
{
    return value >= range.getMinimum() && value < range.getMinimum() + range.getWidth();
}

/** A new byte string holding a port name (editing thread; allocates). */
VLSmartPtr<VLString> portName(const char* text);

} // namespace opblock

} // namespace velmora
