#include "dsp/VLMonoTail.h"

#include <cstring>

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
    // The ring from its start: two contiguous runs.
    const double* line = limiter.delayLine();
    const std::int32_t start = limiter.delayStart() & (kPiece - 1);
    std::memcpy(delayed, line + start, sizeof(double) * (kPiece - start));
    std::memcpy(delayed + kPiece - start, line, sizeof(double) * start);
}

bool VLMonoTail::twins(const VLDcFilter& a, const VLDcFilter& b)
{
    const double first[3] = {a.getCoefficient(), a.getLastInput(), a.getLastOutput()};
    const double second[3] = {b.getCoefficient(), b.getLastInput(), b.getLastOutput()};
    return std::memcmp(first, second, sizeof first) == 0;
}

void VLMonoTail::closePiece()
{
    const std::int32_t piece = state.frame / kPiece - 1;
    double* const block = limiterInput + piece * kPiece;
    const VLCompressor::BlockGain gain =
        peakGiven ? limiter->takeBlock(block, piecePeak) : limiter->takeBlock(block);
    peakGiven = false;
    state.outGain = gain.start;
    outStep = gain.step;
    outgoing = piece == 0 ? delayed : limiterInput + (piece - 1) * kPiece;
}

void VLMonoTail::flush()
{
    Carry c = state;
    const Piece p = piece();
    for (std::int32_t j = frames - kPiece; j < frames; ++j)
        p.sendOut(c, j);
    state = c;
}

void VLMonoTail::finish()
{
    limiter->keepBlock(limiterInput + frames - kPiece);
    leftFilter->finishBlock(state.lastInput, state.lastOutput);
    rightFilter->finishBlock(state.lastInput, state.lastOutput);
}

} // namespace velmora
