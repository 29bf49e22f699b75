#pragma once

#include "dsp/VLMonoTail.h"
#include "dsp/VLOscillator.h"
#include "dsp/VLSampleSource.h"
#include "network/operators/VLOpBiquad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora
{

class VLOpExecDesc;
class VLOpOscillator;
class VLOpPassThrough;

/** An oscillator feeding a biquad's signal input, directly or through one pass-through, run
    as one step of a voice.

    A biquad's loop waits on its recursion for most of every frame. When the oscillator's
    block is a steady tone and the pass-through's gain does not ramp, the chain takes the
    tone's frames inside the biquad's loop (VLBiquadFilter::processFrom), where they cost
    almost nothing, instead of in passes of their own. Every block that is read still holds
    what the three operators would have written one after the other, bit for bit: the walk
    stores each frame as it goes. The one exception is the oscillator's block where the
    pass-through takes the tone: nothing but the oscillator's taps reads it, so it is written
    (by a second walk of the same tone) only when they listen. Any other block runs the three
    as usual. The taps of all three are served once the chain's blocks are written.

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

    /** A block of the chain run in pieces: what process does, with the biquad's frames taken
        piece by piece (VLOpBiquad::runPieces) and the way out of its signal (VLMonoTail)
        carried inside its loop. */
    struct Pieces
    {
        std::int32_t half = 0;
        std::int32_t frames = 0;
        /** Where the biquad takes its frames from. */
        std::int32_t source = 0;
        bool walking = false;
        bool filtering = false;
        VLSteadyTone tone{};
        /** The pass-through's frames, the tone's own not stored (see toneFrom). */
        VLScaledSource<VLSteadyTone> scaled{};
        /** The tone as the block began, which writes the oscillator's block if asked. */
        VLSteadyTone toneFrom{};
        VLBlockSource block{};
        VLOpBiquad::Pieces filter;
    };
    /** Opens a block: the oscillator's and the pass-through's blocks that the biquad does not
        take from inside its loop are written, the biquad's settings read. */
    void beginPieces(std::int32_t half, std::int32_t frames, Pieces& pieces);
    /** Every frame of the biquad's block, a piece at a time with the tail's closePiece after
        each (VLOpBiquad::runPieces). A biquad that renders nothing still runs the tail. */
    void runPieces(Pieces& pieces, VLMonoTail& tail);
    /** Closes the block and serves the three operators' taps. */
    void finishPieces(Pieces& pieces);
    /** The biquad at the chain's end. */
    VLOpBiquad* getFilter() const { return filter; }

private:
    enum : std::int32_t
    {
        kFromBlock,
        kFromTone,
        kFromScaledTone
    };
    /** Writes what the biquad does not take from inside its loop (a walk it does not take,
        the pass-through's gain applied) and picks its source. */
    void chooseSource(std::int32_t half, std::int32_t frames, Pieces& pieces);
    /** The tone's end and the three operators' taps. */
    void endBlock(Pieces& pieces);

    VLOpExecDesc* oscillatorStep;
    VLOpExecDesc* scaleStep;
    VLOpExecDesc* filterStep;
    VLOpOscillator* oscillator;
    VLOpPassThrough* scale;
    VLOpBiquad* filter;
};

} // namespace velmora
