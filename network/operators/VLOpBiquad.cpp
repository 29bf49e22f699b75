/*
 * Filters a signal with a biquad whose frequency and Q are read from control inputs once per
 * block. Every way of rendering, whether process, processFrom with a chosen source, or the
 * beginPieces and finishPieces pair, first goes through takeSettings, so the settings are handled
 * alike. Activation, reset and newly applied attributes restart a countdown of settling blocks,
 * which takeSettings uses up.
 */
#include "network/operators/VLOpBiquad.h"

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "dsp/VLOscillator.h"
#include "dsp/VLSampleSource.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"

#include <cstddef>

namespace velmora
{

namespace
{
// Q given to the filter on activation and on a reset while active; takeSettings replaces it once
// input 1 yields another value.
constexpr double kActiveQ = 0.5;

// The values must stay 1 to 5 without gaps, because applyAttributes folds the stored type into
// exactly that range.
const VLParameterChoice kFilterTypes[] = {
    {"Lowpass", 1}, {"Highpass", 2}, {"Bandpass", 3}, {"Notch", 4}, {"Allpass", 5},
};

const VLParameterEntry kParameters[] = {
    choiceParameter("Filter Type", "Filter Type", kFilterTypes,
                    offsetof(VLBiquadAttributes, filterType)),
};

const char* const kInputs[] = {"Center Frequency ", "Q", "Unused", "Input Signal"};
const char* const kOutputs[] = {"Output Signal"};
} // namespace

const VLOperatorTable VLOpBiquad::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs, 0x7).withNoChoiceCount(0);

VLOpBiquad::VLOpBiquad(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // Builds the filter that reset, setActive and takeSettings use without testing for null.
    applyAttributes(nullptr);
}

// The copy gets its own filter, duplicated with its current state, so rendering one operator does
// not disturb the other.
VLOpBiquad::VLOpBiquad(const VLOpBiquad& other)
    : VLOperatorKind(other), filter(new VLBiquadFilter(*other.filter)),
      settlingBlocks(other.settlingBlocks)
{
}

VLOpBiquad::~VLOpBiquad() = default;

void VLOpBiquad::reset()
{
    filter->reset();
    settlingBlocks = kSettlingBlocks;
    if (isActive())
    {
        filter->setGlideRate(1.0 / ownerSampleRate(*this));
        filter->setQ(kActiveQ);
    }
}

void VLOpBiquad::setActive(bool active)
{
    VLOperator::setActive(active);
    const double rate = ownerSampleRate(*this);
    filter->prepare(active, rate);
    settlingBlocks = kSettlingBlocks;
    if (active)
    {
        filter->setGlideRate(1.0 / rate);
        filter->setQ(kActiveQ);
    }
}

void VLOpBiquad::applyAttributes(const void* record)
{
    adoptRecord(record);
    attributes.filterType = wrapIntoRange(attributes.filterType, 1, 5);

    // Even an unchanged type gets a fresh filter, which drops the signal history. This must not
    // happen between beginPieces and finishPieces, or the pass would be finished on a different
    // filter.
    filter.reset(new VLBiquadFilter());
    filter->setFilterType(attributes.filterType);
    filter->prepare(isActive(), ownerSampleRate(*this));
    settlingBlocks = kSettlingBlocks;
}

// A null result tells the caller not to filter this block; the settling countdown is then left as
// it was.
double* VLOpBiquad::takeSettings(std::int32_t inputCount, const double* const* inputs,
                                 std::int32_t outputCount, double* const* outputs, std::int32_t n)
{
    double* out = activeOutputOrZeros(*this, outputCount, outputs, n);
    if (out == nullptr)
        return nullptr;
    // Only the first sample counts for the whole block: scale 1.0, bound value 0.5 and input 2000
    // give 1000.
    const double frequency =
        getInputScale(0) * boundFactor(*this, 0) * inputOrZeros(inputCount, inputs, 0)[0];
    const double q =
        getInputScale(1) * boundFactor(*this, 1) * inputOrZeros(inputCount, inputs, 1)[0];
    // Settings usually hold from block to block: the setters' own test for an unchanged
    // value, without their calls.
    if (frequency != filter->getFrequency())
        filter->setFrequency(frequency);
    if (q != filter->getQ())
        filter->setQ(q);
    // Comes after the setters so that it settles the values just set for this block, not those of
    // the block before.
    if (settlingBlocks > 0)
    {
        --settlingBlocks;
        filter->settlePendingSettings();
    }
    return out;
}

// True obliges the caller to call finishPieces with the same pieces; after false no pass was begun
// and there is nothing to finish.
bool VLOpBiquad::beginPieces(std::int32_t inputCount, const double* const* inputs,
                             std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                             Pieces& pieces)
{
    const std::int32_t n = clampBlockFrames(frames);
    pieces.out = takeSettings(inputCount, inputs, outputCount, outputs, n);
    if (pieces.out == nullptr)
        return false;
    pieces.pass = filter->beginPass(n, true);
    return true;
}

void VLOpBiquad::finishPieces(Pieces& pieces)
{
    filter->finishPass(pieces.pass);
}

template <class Source>
bool VLOpBiquad::processFrom(std::int32_t inputCount, const double* const* inputs,
                             std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                             Source& source)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = takeSettings(inputCount, inputs, outputCount, outputs, n);
    if (out == nullptr)
        return false;
    filter->processFrom(out, source, n, true);
    return true;
}

// The template body is visible only in this source file, so a further source type needs its own
// line here or callers will not link.
template bool VLOpBiquad::processFrom(std::int32_t, const double* const*, std::int32_t,
                                      double* const*, std::int32_t, VLBlockSource&);
template bool VLOpBiquad::processFrom(std::int32_t, const double* const*, std::int32_t,
                                      double* const*, std::int32_t, VLSteadyTone&);
template bool VLOpBiquad::processFrom(std::int32_t, const double* const*, std::int32_t,
                                      double* const*, std::int32_t, VLScaledSource<VLSteadyTone>&);

void VLOpBiquad::process(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                         VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    VLBlockSource signal{inputOrZeros(inputCount, inputs, kSignalInput)};
    // The result can be ignored, since the base call below follows in either case; processFrom and
    // the pieces pair do not make that call themselves.
    processFrom(inputCount, inputs, outputCount, outputs, n, signal);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
