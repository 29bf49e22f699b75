#pragma once

#include "dsp/VLOnOffRamp.h"

#include <array>
#include <vector>

namespace velmora
{

/** What a bypassed instance plays: the input of channels 1 and 2 delayed by the engine's
    latency, so a bypassed track keeps its place in time, cross-faded with the engine's
    output whenever bypass is switched.

    One ring per channel of `latency + longest slice` frames. A slice is never longer than
    sliceFrames(), so the frames a slice reads back are never the ones it just wrote.

    Threads: prepare() on the host thread of prepare-to-play (it allocates; no block runs
    then); write() and mix() on the audio thread (no allocation, no lock). */
class QuorvaneDryDelay
{
public:
    static constexpr int numChannels = 2;

    /** `fadeFrames`: the length of the cross-fade when bypass is switched either way. */
    explicit QuorvaneDryDelay(int fadeFrames) noexcept : mix(fadeFrames) {}

    /** Sizes and clears the rings for slices of up to `blockFrames`: the engine starts from
        primed silence after a prepare, and so does the dry path. */
    void prepare(int latencyFrames, int blockFrames);
    /** The longest slice of a host block that write() and mix() take. */
    int sliceFrames() const noexcept { return capacity - latency; }

    /** The slice's input frames (before the engine overwrites them in place); a missing
        channel is written as silence. */
    void write(const float* const* inputs, int numFrames) noexcept;
    /** Moves the output of the frames just rendered toward the delayed input by the bypass
        mix, ramping the mix toward `bypassed`. Nothing while not bypassed and settled. */
    void mixInto(float* const* outputs, int numOutputs, int numFrames, bool bypassed) noexcept;

private:
    std::array<std::vector<float>, numChannels> rings;
    int capacity = 0;
    int latency = 0;
    int writeAt = 0;
    /** 0 plays the engine's output, 1 the delayed input; ramps per frame between. */
    VLOnOffRamp mix;
};

} // namespace velmora
