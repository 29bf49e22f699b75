#pragma once

#include "dsp/VLCompressor.h"
#include "dsp/VLDcFilter.h"

#include <cstdint>
#include <cstring>

namespace velmora
{

/** The way out of a mono signal, carried frame by frame inside the loop of the recursion that
    makes the signal (a companion of VLBiquadFilter::runPass), so that the way out's own
    recursion, the DC filter's, runs side by side with it instead of after it.

    Each frame of the signal is scaled by a ramped gain into a limiter's input. One limiter
    block (32 frames) later the limiter's output goes into both blocks of a channel pair,
    through a pair of twin DC filters (filters in the same state, which the same samples keep
    alike: one recursion serves both) and, at a steady gain, into a pair of sums written as
    cleared blocks. The bits are those of the steps run one after the other over the whole
    block: vecClearAddScaledRamp (signal, from the first gain to the last) into the limiter's
    input, VLCompressor::processReplacing into the first channel block and a copy into the
    second, then the filters over both blocks (VLDcFilter::processPairWith), each frame mixed
    into the sums. (Every sample the limiter
    takes is finite: the gains are, and so is the signal, which the recursion writes through
    its test for unfit outputs. A finite sample times a unit gain is the sample itself, so
    the limiter's unity and steady blocks need no path of their own here.) The channel
    blocks may be left out (`left` and `right` both null) where nothing reads them after the
    block: the sums, the filters and the limiter come out the same.

    A block of `frames` frames (a whole number of limiter blocks) goes as follows: for each
    32-frame piece of the signal, in order, the recursion writes the piece's frames, calling
    the step() of its copy of piece() after each frame is written (or run() when it writes
    them without a companion; or, writing the whole piece at once, it does for the piece what
    the steps would do, with the same bits, and keep()s the carry they would leave), then
    closePiece(); after the last piece, flush() sends the
    last piece on its way alone and finish() stores the limiter's delay and the DC filters'
    states.

    What changes from frame to frame is a Carry, which the loop that carries the tail holds in
    a local of its own so that it stays in registers: carry() hands it out, the piece's step()
    takes the next frame with it, keep() takes it back. Audio thread; allocates nothing. */
class VLMonoTail
{
public:
    static constexpr std::int32_t kPiece = VLCompressor::kBlockSize;
    static_assert((kPiece & (kPiece - 1)) == 0, "frames are taken modulo the piece by a mask");

    struct Carry
    {
        std::int32_t frame;
        double mixGain;
        double outGain;
        double lastInput;
        double lastOutput;
    };

    /** The sums are written as cleared blocks would be: 0.0 + sumGain x the filtered frame. */
    VLMonoTail(const double* signal, double* limiterInput, double mixFrom, double mixTo,
               std::int32_t frames, VLCompressor& limiter, double* left, double* right,
               VLDcFilter& leftFilter, VLDcFilter& rightFilter, double* leftSum, double* rightSum,
               double sumGain);

    /** Whether two filters are twins: the same pole and state, bit for bit. Asked every block. */
    static bool twins(const VLDcFilter& a, const VLDcFilter& b)
    {
        return sameBits(a.getCoefficient(), b.getCoefficient()) &&
               sameBits(a.getLastInput(), b.getLastInput()) &&
               sameBits(a.getLastOutput(), b.getLastOutput());
    }

    /** What stays the same through a piece: the blocks, the gains' steps, the pole. A loop
        that carries the tail takes a copy of its own, which it keeps in registers where the
        processor has enough of them (stores into the blocks cannot change a copy). */
    struct Piece
    {
        const double* signal;
        double* limiterInput;
        double mixStep;
        /** Where the piece being sent out comes from (indexed by frame modulo kPiece). */
        const double* outgoing;
        double outStep;
        double* left;
        double* right;
        double pole;
        double* leftSum;
        double* rightSum;
        double sumGain;

        /** The next frame, `value` being the signal's frame just written. Sending: whether
            the piece before is on its way out, as it is in every piece but the first of a
            block (sendsOut), decided once per piece so that the frame's work has no branch.
            Inlined, so that the loop that carries the tail keeps the carry in registers. */
        template <bool Sending>
        [[gnu::always_inline]] inline void step(Carry& c, double value) const;
        [[gnu::always_inline]] inline void sendOut(Carry& c, std::int32_t j) const;
        /** sendOut where the caller knows whether the channel blocks are written. */
        template <bool Channels>
        [[gnu::always_inline]] inline void sendOutTo(Carry& c, std::int32_t j) const;
    };

    Carry carry() const { return state; }
    Piece piece() const
    {
        return Piece{signal, limiterInput, mixStep, outgoing, outStep, left,
                     right,  pole,         leftSum, rightSum, sumGain};
    }
    /** Whether the piece about to be written sends the piece before it out. */
    bool sendsOut() const { return state.frame >= kPiece; }
    /** The signal block the tail reads. */
    const double* signalBlock() const { return signal; }
    void keep(const Carry& c) { state = c; }
    void run(std::int32_t count)
    {
        Carry c = state;
        const Piece p = piece();
        if (sendsOut())
            for (std::int32_t k = 0; k < count; ++k)
                p.step<true>(c, signal[c.frame]);
        else
            for (std::int32_t k = 0; k < count; ++k)
                p.step<false>(c, signal[c.frame]);
        state = c;
    }

    /** For a loop that writes a whole piece: the largest magnitude of the limiter input it
        wrote (NaNs passed over), which the limiter then need not read again. */
    void givePeak(double peak)
    {
        piecePeak = peak;
        peakGiven = true;
    }
    /** The limiter takes the piece just written; its gain sends the piece before it out
        while the next piece is written. Out of line: inlined into the loops that write the
        pieces, it takes registers their recursions need. */
    void closePiece();
    /** closePiece for the piece whose peak the loop gives here (as givePeak). */
    void closePiece(double peak);
    /** Every piece of the block taken from the signal's block as it stands (run, then
        closePiece, piece after piece), for a signal no loop writes. */
    void runPieces()
    {
        for (std::int32_t from = 0; from < frames; from += kPiece)
        {
            run(kPiece);
            closePiece();
        }
    }
    /** The last piece on its way out. */
    void flush();
    /** The limiter's delay and the filters' states, as the steps leave them. */
    void finish();

private:
    /** What closePiece leaves: piece `piece` taken with `gain`, the piece before it next out. */
    void sendNext(std::int32_t piece, VLCompressor::BlockGain gain);
    static bool sameBits(double a, double b)
    {
        std::uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }

    const double* signal;
    double* limiterInput;
    double mixStep;
    std::int32_t frames;
    VLCompressor* limiter;
    /** The limiter's delay, oldest sample first: what the first piece sends out. The
        limiter's own ring when it starts at its first slot (the ring does not change before
        finish), else the copy in `delayed`. */
    const double* oldest;
    double delayed[kPiece];
    /** Where the piece being sent out comes from (see Piece), and the step of its gain. */
    const double* outgoing;
    double outStep = 0.0;
    double* left;
    double* right;
    VLDcFilter* leftFilter;
    VLDcFilter* rightFilter;
    double pole;
    double* leftSum;
    double* rightSum;
    double sumGain;
    Carry state;
    double piecePeak = 0.0;
    bool peakGiven = false;
};

template <bool Channels> inline void VLMonoTail::Piece::sendOutTo(Carry& c, std::int32_t j) const
{
    const double limited = 0.0 + outgoing[j & (kPiece - 1)] * c.outGain;
    c.outGain += outStep;
    const double y = (limited - c.lastInput + c.lastOutput) * pole;
    c.lastInput = limited;
    c.lastOutput = y;
    if (Channels)
    {
        left[j] = y;
        right[j] = y;
    }
    const double mixed = 0.0 + sumGain * y;
    leftSum[j] = mixed;
    rightSum[j] = mixed;
}

inline void VLMonoTail::Piece::sendOut(Carry& c, std::int32_t j) const
{
    if (left != nullptr)
        sendOutTo<true>(c, j);
    else
        sendOutTo<false>(c, j);
}

template <bool Sending> inline void VLMonoTail::Piece::step(Carry& c, double value) const
{
    const std::int32_t i = c.frame++;
    limiterInput[i] = 0.0 + c.mixGain * value;
    // A steady gain's step is +0.0, which leaves every product the gain makes as it was.
    c.mixGain += mixStep;
    if (Sending)
        sendOut(c, i - kPiece);
}

} // namespace velmora
