#pragma once

#include <algorithm>
#include <cstdint>

namespace velmora
{

/** A gain that switches a signal on or off without a click: each frame it moves a fixed step
    (1 / the ramp's frames) toward 1 while on and toward 0 while off, and stays at the end it
    reached. The same ramp fades the host bypass in and out and mutes the engine's output.

    Single precision on purpose: the step of 1/256 and every value it reaches are exact, so the
    ramp lands on 0 and 1 exactly and a switched-off signal is exactly silent.

    Audio thread only; no allocation, no lock. */
class VLOnOffRamp
{
public:
    /** At `start` (0 off, 1 on), stepping over `frames` frames from one end to the other. */
    explicit VLOnOffRamp(std::int32_t frames, float start = 0.0f) noexcept
        : step(1.0f / static_cast<float>(frames)), gain(start)
    {
    }

    /** The gain of the next frame, moved one step toward `on`. */
    float next(bool on) noexcept
    {
        gain = on ? std::min(gain + step, 1.0f) : std::max(gain - step, 0.0f);
        return gain;
    }

    /** The gain of the last frame. */
    float current() const noexcept { return gain; }

    /** True when the gain rests at the end that `on` asks for: every further frame would be
        passed whole (on) or silenced (off). */
    bool isSettled(bool on) const noexcept { return gain == (on ? 1.0f : 0.0f); }

    /** Jumps to an end without ramping (before any frame was heard). */
    void settle(bool on) noexcept { gain = on ? 1.0f : 0.0f; }

private:
    float step;
    float gain;
};

} // namespace velmora
