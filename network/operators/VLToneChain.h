#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora
{

class VLOpBiquad;
class VLOpExecDesc;
class VLOpOscillator;
class VLOpPassThrough;

/** An oscillator feeding a biquad's signal input, directly or through one pass-through, run
    as one step of a voice.

    A biquad's loop waits on its recursion for most of every frame. When the oscillator's
    block is a steady tone and the pass-through's gain does not ramp, the chain takes the
    tone's frames inside the biquad's loop (VLBiquadFilter::processFrom), where they cost
    almost nothing, instead of in passes of their own. Every block still holds what the three
    operators would have written one after the other, bit for bit: the walk stores each
    frame as it goes. Any other block runs the three as usual. The taps of all three are
    served once the chain's blocks are written.

    find picks the chains out of a bound render order. It takes only operators of exactly
    these kinds (a derived kind may render differently), and only where the links' blocks
    are read by nothing else and written by nothing else, and no operator the chain moves
    past writes a block the oscillator or the pass-through reads: the chain then renders
    where the biquad stood, and the voice leaves the other two out of its order.

    Threads: found and built on the thread that binds the voice; process on the audio thread
    (no allocation, no lock). */
class VLToneChain
{
public:
    /** Positions in a render order: the oscillator, the pass-through (kNone when the
        oscillator feeds the biquad itself) and the biquad. */
    struct Link
    {
        std::size_t oscillator = 0;
        std::size_t scale = 0;
        std::size_t filter = 0;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    /** The chains of a render order whose descriptors are bound (VLOpExecDesc), in the
        order of their biquads. No two share an operator. */
    static std::vector<Link> find(const std::vector<VLOpExecDesc*>& order);

    /** The chain of a Link's descriptors (scale null when there is no pass-through). */
    VLToneChain(VLOpExecDesc* oscillator, VLOpExecDesc* scale, VLOpExecDesc* filter);

    /** Renders the three operators' blocks of parity `half` for `frames` frames, then
        serves their taps. */
    void process(std::int32_t half, std::int32_t frames);

private:
    VLOpExecDesc* oscillatorStep;
    VLOpExecDesc* scaleStep;
    VLOpExecDesc* filterStep;
    VLOpOscillator* oscillator;
    VLOpPassThrough* scale;
    VLOpBiquad* filter;
};

} // namespace velmora
