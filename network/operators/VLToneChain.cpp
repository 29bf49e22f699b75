/*
 * Renders an oscillator, an optional pass-through and a biquad as one step, so that the filter can
 * take the tone directly instead of reading it back from a block. find looks through the execution
 * order for such links and keeps those whose blocks nobody else uses and whose rendering can be
 * put off until the biquad's turn. For each block chooseSource picks what the filter reads, the
 * filter runs, and endBlock settles the oscillator and makes the base calls. process does all this
 * in one go; beginPieces, runPieces and finishPieces do it in stages, in that order, with Pieces
 * carrying the state between them.
 */
#include "network/operators/VLToneChain.h"

#include "dsp/VLOscillator.h"
#include "dsp/VLSampleSource.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorBlocks.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpPassThrough.h"

#include <typeinfo>

namespace velmora
{

namespace
{

// Compares the dynamic type itself, so a class derived from Kind is refused: it could override
// process, which the chain goes around. A null step or operator gives null.
template <class Kind> Kind* exactly(const VLOpExecDesc* step)
{
    VLOperator* op = step != nullptr ? step->getOperator() : nullptr;
    return op != nullptr && typeid(*op) == typeid(Kind) ? static_cast<Kind*>(op) : nullptr;
}

// The position before `end` of the step whose only output is the block pair (first, second).
std::size_t writerOf(const std::vector<VLOpExecDesc*>& order, std::size_t end, const double* first,
                     const double* second)
{
    // Searching only before end means the writer has already run when the reader's turn comes; a
    // source standing later would hand over the previous block. Steps with several outputs are
    // passed over.
    for (std::size_t k = 0; k < end; ++k)
    {
        VLOpExecDesc* step = order[k];
        if (step != nullptr && step->getOutputCount() == 1 &&
            step->getOutputBlocks(0)[0] == first && step->getOutputBlocks(1)[0] == second)
            return k;
    }
    return VLToneChain::kNone;
}

// How many ports of the order, of either parity, are bound to one of the two blocks.
std::int32_t portsOn(const std::vector<VLOpExecDesc*>& order, bool inputs, const double* first,
                     const double* second)
{
    // One port bound to the pair counts once per parity, thus 2 in all, which is the number
    // heldByTheLink asks for on each side. A second reader would bring the inputs to 4 and rule
    // the link out.
    std::int32_t count = 0;
    for (VLOpExecDesc* step : order)
    {
        if (step == nullptr)
            continue;
        const std::int32_t ports = inputs ? step->getInputCount() : step->getOutputCount();
        for (std::int32_t parity = 0; parity < 2; ++parity)
        {
            double* const* blocks =
                inputs ? step->getInputBlocks(parity) : step->getOutputBlocks(parity);
            for (std::int32_t k = 0; k < ports; ++k)
                count += blocks[k] == first || blocks[k] == second ? 1 : 0;
        }
    }
    return count;
}

// Whether the pair of blocks a link hands on is the producer's alone and the reader's alone:
// only then may the chain keep it to itself.
bool heldByTheLink(const std::vector<VLOpExecDesc*>& order, const double* first,
                   const double* second)
{
    return first != nullptr && second != nullptr && first != second &&
           portsOn(order, false, first, second) == 2 && portsOn(order, true, first, second) == 2;
}

// Whether `writer` writes, in some parity, a block `reader` reads in that parity.
bool writesInto(VLOpExecDesc* writer, VLOpExecDesc* reader)
{
    for (std::int32_t parity = 0; parity < 2; ++parity)
    {
        double* const* outputs = writer->getOutputBlocks(parity);
        double* const* inputs = reader->getInputBlocks(parity);
        for (std::int32_t k = 0; k < writer->getOutputCount(); ++k)
        {
            for (std::int32_t i = 0; i < reader->getInputCount(); ++i)
            {
                if (outputs[k] == inputs[i])
                    return true;
            }
        }
    }
    return false;
}

} // namespace

std::vector<VLToneChain::Link> VLToneChain::find(const std::vector<VLOpExecDesc*>& order)
{
    std::vector<Link> links;
    for (std::size_t c = 0; c < order.size(); ++c)
    {
        VLOpExecDesc* filterStep = order[c];
        if (exactly<VLOpBiquad>(filterStep) == nullptr ||
            filterStep->getInputCount() <= VLOpBiquad::kSignalInput)
            continue;
        const double* signal0 = filterStep->getInputBlocks(0)[VLOpBiquad::kSignalInput];
        const double* signal1 = filterStep->getInputBlocks(1)[VLOpBiquad::kSignalInput];
        const std::size_t b = writerOf(order, c, signal0, signal1);
        // A further reader of this block would miss its samples, since the chain may leave the
        // block unwritten or write it later than its old place in the order.
        if (b == kNone || !heldByTheLink(order, signal0, signal1))
            continue;
        Link link;
        link.filter = c;
        if (exactly<VLOpOscillator>(order[b]) != nullptr)
        {
            link.oscillator = b;
            link.scale = kNone;
        }
        else if (exactly<VLOpPassThrough>(order[b]) != nullptr && order[b]->getInputCount() >= 1)
        {
            // Input 0 of the pass-through is the signal it scales, so the search goes one link
            // further back from there, under the same conditions.
            const double* tone0 = order[b]->getInputBlocks(0)[0];
            const double* tone1 = order[b]->getInputBlocks(1)[0];
            const std::size_t a = writerOf(order, b, tone0, tone1);
            if (a == kNone || exactly<VLOpOscillator>(order[a]) == nullptr ||
                !heldByTheLink(order, tone0, tone1))
                continue;
            link.oscillator = a;
            link.scale = b;
        }
        else
        {
            continue;
        }
        // The chain renders where the biquad stands: nothing it moves past may write what the
        // oscillator or the pass-through reads.
        bool movable = true;
        // With the oscillator at 2 and the biquad at 5, steps 3 and 4 are looked at, less the
        // pass-through, which moves along. A step writing into the oscillator's inputs would
        // otherwise have it read this block's values where it read the earlier ones.
        for (std::size_t s = link.oscillator + 1; s < c && movable; ++s)
        {
            if (s == link.scale || order[s] == nullptr)
                continue;
            movable = !writesInto(order[s], order[link.oscillator]) &&
                      (link.scale == kNone || !writesInto(order[s], order[link.scale]));
        }
        if (movable)
            links.push_back(link);
    }
    return links;
}

// In the initialisers the bare names mean the parameters, which hide the members. scale may be
// null and then stays null, which the methods take as a direct link; oscillator and filter have to
// be of the exact kinds, as they are used without a test.
VLToneChain::VLToneChain(VLOpExecDesc* oscillator, VLOpExecDesc* scale, VLOpExecDesc* filter)
    : oscillatorStep(oscillator), scaleStep(scale), filterStep(filter),
      oscillator(exactly<VLOpOscillator>(oscillator)), scale(exactly<VLOpPassThrough>(scale)),
      filter(exactly<VLOpBiquad>(filter))
{
}

// half selects the parity whose blocks are read and written, and has to be the same for all the
// steps of the link.
void VLToneChain::process(std::int32_t half, std::int32_t frames)
{
    Pieces p;
    chooseSource(half, frames, p);
    VLOpExecDesc* const f = filterStep;
    const std::int32_t inputCount = f->getInputCount();
    double* const* inputs = f->getInputBlocks(half);
    const std::int32_t outputCount = f->getOutputCount();
    double* const* outputs = f->getOutputBlocks(half);
    // A filter with nothing to render (its outputs zeroed) takes no frame: the walk still
    // writes the tone's blocks.
    switch (p.source)
    {
    case kFromTone:
        if (!filter->processFrom(inputCount, inputs, outputCount, outputs, p.frames, p.tone))
            p.tone.walk(p.frames);
        break;
    case kFromScaledTone:
        if (!filter->processFrom(inputCount, inputs, outputCount, outputs, p.frames, p.scaled))
            p.scaled.walk(p.frames);
        break;
    default:
        filter->processFrom(inputCount, inputs, outputCount, outputs, p.frames, p.block);
        break;
    }
    endBlock(p);
}

// Starts the tone and decides how the filter gets its signal: straight from the tone, from the
// tone times a steady gain, or from the block. In the last case the steps ahead of the filter have
// finished their blocks on return.
void VLToneChain::chooseSource(std::int32_t half, std::int32_t frames, Pieces& p)
{
    const std::int32_t n = clampBlockFrames(frames);
    p.half = half;
    p.frames = n;
    p.source = kFromBlock;
    p.filtering = false;
    VLOpExecDesc* const o = oscillatorStep;
    VLOpExecDesc* const f = filterStep;
    const double* signal =
        inputOrZeros(f->getInputCount(), f->getInputBlocks(half), VLOpBiquad::kSignalInput);
    p.block = VLBlockSource{signal};

    p.walking = oscillator->startTone(o->getInputCount(), o->getInputBlocks(half),
                                      o->getOutputCount(), o->getOutputBlocks(half), n, o, p.tone);
    if (scale == nullptr)
    {
        // The tone can stand in for the block only if the filter reads the very block the tone is
        // bound to. Otherwise it is written out now, before the filter reads its signal.
        if (p.walking && signal == p.tone.out)
            p.source = kFromTone;
        else if (p.walking)
            p.tone.walk(n);
        return;
    }
    VLOpExecDesc* const s = scaleStep;
    double* const* scaleInputs = s->getInputBlocks(half);
    double* const* scaleOutputs = s->getOutputBlocks(half);
    VLGainRamp gain;
    const bool scaling = scale->takeGain(s->getOutputCount(), scaleOutputs, n, gain);
    // The scaled source carries a single factor, so a gain still ramping, say from 0.5 to 1.0, has
    // to go through applyGain and the block.
    if (p.walking && scaling && gain.start == gain.end && s->getInputCount() >= 1 &&
        scaleInputs[0] == p.tone.out && signal == scaleOutputs[0])
    {
        p.source = kFromScaledTone;
        p.scaled = VLScaledSource<VLSteadyTone>{p.tone, gain.start, scaleOutputs[0]};
        // The scaled source advances its own copy of the tone. This second copy stays at the
        // block's first frame, so that endBlock can write the same samples again for the taps.
        p.toneFrom = p.tone;
        return;
    }
    // The tone has to be in its block before applyGain reads it; the other way round the
    // pass-through would scale old samples.
    if (p.walking)
        p.tone.walk(n);
    if (scaling)
        scale->applyGain(s->getInputCount(), scaleInputs, scaleOutputs, n, gain);
}

// Opens a block that is rendered in pieces. p.filtering records whether the filter has anything to
// do, and both later calls go by it.
void VLToneChain::beginPieces(std::int32_t half, std::int32_t frames, Pieces& p)
{
    chooseSource(half, frames, p);
    VLOpExecDesc* const f = filterStep;
    p.filtering =
        filter->beginPieces(f->getInputCount(), f->getInputBlocks(half), f->getOutputCount(),
                            f->getOutputBlocks(half), p.frames, p.filter);
    // A filter with nothing to render (its outputs zeroed) takes no frame: the walk still
    // writes the tone's blocks.
    if (!p.filtering && p.source == kFromTone)
        p.tone.walk(p.frames);
    else if (!p.filtering && p.source == kFromScaledTone)
        p.scaled.walk(p.frames);
}

void VLToneChain::runPieces(Pieces& p, VLMonoTail& tail)
{
    if (!p.filtering)
    {
        // The tail still has its own frames to render when the filter has none, so it runs by
        // itself here.
        tail.runPieces();
        return;
    }
    switch (p.source)
    {
    case kFromTone:
        filter->runPieces(p.filter, p.tone, tail);
        break;
    case kFromScaledTone:
        filter->runPieces(p.filter, p.scaled, tail);
        break;
    default:
        filter->runPieces(p.filter, p.block, tail);
        break;
    }
}

void VLToneChain::finishPieces(Pieces& p)
{
    // The filter is closed before endBlock, whose base call for the filter's step comes last and
    // is handed the finished outputs.
    if (p.filtering)
        filter->finishPieces(p.filter);
    endBlock(p);
}

void VLToneChain::endBlock(Pieces& p)
{
    const std::int32_t half = p.half;
    const std::int32_t n = p.frames;
    // The loop took the tone's frames without storing them where the pass-through scaled
    // them: a block only the oscillator's taps read (the link holds it), written for them
    // alone, and a store a frame fewer in the loop. Asked once, so that a tap added meanwhile
    // is not handed a block left unwritten.
    const bool unstored = p.source == kFromScaledTone;
    const bool tapped = oscillator->hasTapsListening();
    if (unstored)
    {
        // p.tone still stands at the start of the block, as the loop advanced the copy inside
        // p.scaled. Without taking that copy back, finishTone would be given the old position and
        // the next block would repeat the tone.
        p.tone = p.scaled.inner;
        if (tapped)
            p.toneFrom.walk(n);
    }
    if (p.walking)
        oscillator->finishTone(p.tone);

    VLOpExecDesc* const o = oscillatorStep;
    VLOpExecDesc* const f = filterStep;
    // The qualified calls bypass virtual dispatch: a plain process would render each operator a
    // second time. They follow the order of the signal, oscillator, pass-through, biquad, and the
    // first is left out when its block holds no samples of this turn.
    if (!unstored || tapped)
        oscillator->VLOperator::process(o->getInputCount(), o->getInputBlocks(half),
                                        o->getOutputCount(), o->getOutputBlocks(half), n, o);
    if (scale != nullptr)
        scale->VLOperator::process(scaleStep->getInputCount(), scaleStep->getInputBlocks(half),
                                   scaleStep->getOutputCount(), scaleStep->getOutputBlocks(half), n,
                                   scaleStep);
    filter->VLOperator::process(f->getInputCount(), f->getInputBlocks(half), f->getOutputCount(),
                                f->getOutputBlocks(half), n, f);
}

} // namespace velmora
