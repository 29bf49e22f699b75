#pragma once

#include "dsp/VLBlockMath.h"
#include "network/VLControlValue.h"

#include <algorithm>
#include <cstdint>

namespace velmora
{

/** The gain across one block: from `start` at its first frame to `end` at its last. */
struct VLGainRamp
{
    double start = 0.0;
    double end = 0.0;
};

/** What an operator keeps of the control value bound to one of its inputs (or of another
    control it follows, such as a pitch-bend source): the control (not owned; null while
    nothing is bound or the operator is inactive) and the value it had in this block and in
    the block before, so that a gain can ramp from one to the other across the block. Every
    kind that follows a control from block to block keeps one of these.

    The operator owns its records by value, so a copy of the operator has records of its own.

    Threads: bound on the thread that activates the operator or hands it its control values;
    advanced once per block on the audio thread (no allocation, no lock). */
struct VLOpControlRecord
{
    VLControlValue* control = nullptr;
    double current = 0.0;
    double previous = 0.0;

    /** Once per block: the start and end of the ramped gain for an input of scale `scale`.
        A bound record moves on (previous := current, current := the control's value) and
        gives scale × previous to scale × current; an unbound one gives `scale` throughout and
        keeps its values. */
    void rampGain(double scale, double& start, double& end)
    {
        if (!advance())
        {
            start = scale;
            end = scale;
            return;
        }
        start = scale * previous;
        end = scale * current;
    }

    /** rampGain, answered as one value. */
    VLGainRamp rampGain(double scale)
    {
        VLGainRamp gain;
        rampGain(scale, gain.start, gain.end);
        return gain;
    }

    /** Once per block: the first `frames` frames of `out` := `in` times the ramped gain for an
        input of scale `scale` (rampGain), or zeros when there is no input (`in` null). */
    void scaleInto(double scale, const double* in, double* out, std::int32_t frames)
    {
        const VLGainRamp gain = rampGain(scale);
        if (in != nullptr)
            vecScaleRamp(frames, out, in, gain.start, gain.end);
        else
            std::fill(out, out + frames, 0.0);
    }

    /** Once per block, for a record read without a scale: moves a bound record on and answers
        true; an unbound one answers false and keeps its values. */
    bool advance()
    {
        if (control == nullptr)
            return false;
        previous = current;
        current = control->getCurrentValue();
        return true;
    }

    /** current and previous := 0, so a bound gain ramps up from 0 in the next block. */
    void clearValues()
    {
        current = 0.0;
        previous = 0.0;
    }
};

} // namespace velmora
