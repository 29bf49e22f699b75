/*
 * Delays the input by writing it into a ring per channel and reading it back `latency` frames
 * behind. For each slice write() comes first and moves writeAt past the slice; mixInto() steps
 * back from there to find the slice's start, so both need the same numFrames. prepare() must run
 * before either, as it gives the wrap a capacity above 0.
 */
#include "plugin/model/QuorvaneDryDelay.h"

#include <algorithm>
#include <cstddef>

namespace velmora
{

void QuorvaneDryDelay::prepare(int latencyFrames, int blockFrames)
{
    latency = std::max(latencyFrames, 0);
    capacity = latency + std::max(blockFrames, 1);
    for (auto& ring : rings)
        ring.assign(static_cast<std::size_t>(capacity), 0.0f);
    writeAt = 0;
}

void QuorvaneDryDelay::write(const float* const* inputs, int numFrames) noexcept
{
    // With capacity 10, writeAt 8 and 5 frames, 2 go to the end of the ring, 3 to its start, and
    // writeAt becomes 3.
    const int first = std::min(numFrames, capacity - writeAt);
    for (std::size_t channel = 0; channel < rings.size(); ++channel)
    {
        float* ring = rings[channel].data();
        const float* input = inputs[channel];
        if (input == nullptr)
        {
            std::fill(ring + writeAt, ring + writeAt + first, 0.0f);
            std::fill(ring, ring + (numFrames - first), 0.0f);
            continue;
        }
        std::copy(input, input + first, ring + writeAt);
        std::copy(input + first, input + numFrames, ring);
    }
    writeAt = (writeAt + numFrames) % capacity;
}

void QuorvaneDryDelay::mixInto(float* const* outputs, int numOutputs, int numFrames,
                               bool bypassed) noexcept
{
    // write() still runs in this state, so the delayed input is ready when bypass is switched on.
    if (!bypassed && mix.isSettled(false))
        return;
    const int channels = std::min(numOutputs, static_cast<int>(rings.size()));
    // The frame written `latency` frames before each frame of this slice.
    int read = ((writeAt - numFrames - latency) % capacity + capacity) % capacity;
    // With capacity 10, latency 6, writeAt 3 and 4 frames, 3 - 4 - 6 is -7; the remainder stays
    // negative in C++, and adding the capacity gives 3.
    for (int frame = 0; frame < numFrames; ++frame)
    {
        // One step per frame, outside the channel loop, so both channels share the same fade.
        const float amount = mix.next(bypassed);
        for (int channel = 0; channel < channels; ++channel)
        {
            float& out = outputs[channel][frame];
            const float dry =
                rings[static_cast<std::size_t>(channel)][static_cast<std::size_t>(read)];
            // At full mix the input is copied outright, so neither rounding nor a NaN in the
            // engine's output gets through.
            out = amount >= 1.0f ? dry : out + amount * (dry - out);
        }
        read = read + 1 == capacity ? 0 : read + 1;
    }
}

} // namespace velmora
