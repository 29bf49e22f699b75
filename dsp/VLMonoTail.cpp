#include "dsp/VLMonoTail.h"

namespace velmora
{

VLMonoTail::VLMonoTail(const double* signal, double* limiterInput, double mixFrom, double mixTo,
                       std::int32_t frames, VLCompressor& limiter, double* left, double* right,
                       VLDcFilter& leftFilter, VLDcFilter& rightFilter, double* leftSum,
                       double* rightSum, double sumGain)
    : signal(signal), limiterInput(limiterInput),
      mixStep(mixFrom != mixTo ? (mixTo - mixFrom) / frames : 0.0), frames(frames),
      limiter(&limiter), left(left), right(right), leftFilter(&leftFilter),
      rightFilter(&rightFilter), pole(leftFilter.getCoefficient()), leftSum(leftSum),
      rightSum(rightSum), sumGain(sumGain), state{0, mixFrom, 1.0, leftFilter.getLastInput(),
                                                  leftFilter.getLastOutput()}
{
    // Built every block: the ring is read in place when it starts at its first slot, as
    // whole blocks leave it, and copied from its start otherwise.
    const double* line = limiter.delayLine();
    const std::int32_t start = limiter.delayStart() & (kPiece - 1);
    oldest = line;
    if (start != 0)
    {
        for (std::int32_t k = 0; k < kPiece; ++k)
            delayed[k] = line[(start + k) & (kPiece - 1)];
        oldest = delayed;
    }
    outgoing = oldest;
}

void VLMonoTail::closePiece()
{
    const std::int32_t piece = state.frame / kPiece - 1;
    double* const block = limiterInput + piece * kPiece;
    sendNext(piece, peakGiven ? limiter->takeBlock(block, piecePeak) : limiter->takeBlock(block));
}

void VLMonoTail::closePiece(double peak)
{
    const std::int32_t piece = state.frame / kPiece - 1;
    sendNext(piece, limiter->takeBlock(limiterInput + piece * kPiece, peak));
}

void VLMonoTail::sendNext(std::int32_t piece, VLCompressor::BlockGain gain)
{
    peakGiven = false;
    state.outGain = gain.start;
    outStep = gain.step;
    outgoing = piece == 0 ? oldest : limiterInput + (piece - 1) * kPiece;
}

void VLMonoTail::flush()
{
    Carry c = state;
    const Piece p = piece();
    // Whether the channel blocks are written is decided once, not frame by frame: the loop
    // waits on the filter's recursion, and every instruction in it holds a place in the
    // processor's window that the work after it could use.
    if (left != nullptr)
        for (std::int32_t j = frames - kPiece; j < frames; ++j)
            p.sendOutTo<true>(c, j);
    else
        for (std::int32_t j = frames - kPiece; j < frames; ++j)
            p.sendOutTo<false>(c, j);
    state = c;
}

void VLMonoTail::finish()
{
    limiter->keepBlock(limiterInput + frames - kPiece);
    leftFilter->finishBlock(state.lastInput, state.lastOutput);
    rightFilter->finishBlock(state.lastInput, state.lastOutput);
}

} // namespace velmora
