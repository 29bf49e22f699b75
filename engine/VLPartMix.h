#pragma once

#include "dsp/VLBlockMath.h"

#include <cstdint>

namespace velmora
{

/** Where a part's blocks go after it rendered them: into the engine's blocks, each channel
    times the part's volume ramp (from the gain of the last block to the current one). The
    first part mixed writes the engine's blocks over, with the bits of clearing them and then
    adding; the others add. The renderer manager hands this to the part, so that the part can
    mix a channel in the same loop that makes its last pass over it. */
struct VLPartMix
{
    double* const* blocks = nullptr;
    std::int32_t channels = 0;
    double from = 1.0;
    double to = 1.0;
    bool adding = false;

    /** Mixes one channel's block in a pass of its own. */
    void mixChannel(std::int32_t channel, const double* source, std::int32_t frames) const
    {
        if (adding)
            vecAddScaledRamp(frames, blocks[channel], source, from, to);
        else
            vecClearAddScaledRamp(frames, blocks[channel], source, from, to);
    }

    /** The gain for each frame in turn, as the ramp functions step it: a steady gain stays
        exactly itself, a moving one adds the same step after every frame. */
    class Ramp
    {
    public:
        Ramp(const VLPartMix& mix, std::int32_t frames)
            : gain(mix.from), step(mix.from == mix.to ? 0.0 : (mix.to - mix.from) / frames),
              moving(mix.from != mix.to)
        {
        }
        double current() const { return gain; }
        void advance()
        {
            if (moving)
                gain += step;
        }

    private:
        double gain;
        double step;
        bool moving;
    };

    /** One frame of a channel, with the bits mixChannel gives it. */
    void mixFrame(double* block, std::int32_t i, double sample, double gain) const
    {
        block[i] = (adding ? block[i] : 0.0) + gain * sample;
    }
};

} // namespace velmora
