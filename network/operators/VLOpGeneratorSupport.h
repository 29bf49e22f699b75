#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"

#include <cstdint>

namespace velmora
{

class VLControlValue;
class VLOperator;

/** Small helpers shared by the source kinds (oscillator, pulse-width modulator, noise,
    constant, MIDI key input and sampler): port names, the gain ramp of a bound control value,
    and safe access to the blocks that process is handed.

    Everything here except makePortName is audio-thread safe: no allocation, no lock. */

/** The ramp of the control value bound to one input. Each block the gain moves from the
    scale times the previous block's value to the scale times the current one; the first block
    after a reset starts from 0. Owned by value by its operator, so a clone gets its own copy. */
struct VLControlRamp
{
    /** Bound control value (not owned), or null. */
    VLControlValue* control = nullptr;
    double current = 0.0;
    double previous = 0.0;

    /** With a control: previous := current, current := its current value, start := scale ×
        previous, end := scale × current. Without one: start = end = scale. Audio thread. */
    void advance(double scale, double& start, double& end);

    /** Current and previous values back to 0 (the binding stays). */
    void clear()
    {
        current = 0.0;
        previous = 0.0;
    }
};

/** A new byte string holding the port's name (message thread; allocates). */
VLSmartPtr<VLString> makePortName(const char* text);

/** The frame count process works with: the count clamped to 0 .. 256 (the engine's internal
    block, the most a voice ever hands over). */
std::int32_t clampBlockFrames(std::int32_t frames);

/** Input `index` of a process call, or a block of 256 zeros when the call has no such input
    (a short count, a null array or a null block): kinds read a missing input as silence. */
const double* inputOrZeros(std::int32_t inputCount, const double* const* inputs,
                           std::int32_t index);

/** Output `index` of a process call, or null when the call has no such output. */
double* outputOrNull(std::int32_t outputCount, double* const* outputs, std::int32_t index);

/** Writes zeros into the first `frames` frames of every output block (null blocks skipped). */
void zeroOutputs(std::int32_t outputCount, double* const* outputs, std::int32_t frames);

/** The first sample of input `index` (0.0 for a missing input). */
double firstSample(std::int32_t inputCount, const double* const* inputs, std::int32_t index);

/** The engine sample rate of the operator's owner (44100.0 without an owner). */
double ownerSampleRate(const VLOperator& op);

/** The control value bound to input `index` through its control map, or null. */
VLControlValue* boundControl(const VLOperator& op, std::int32_t index);

} // namespace velmora
