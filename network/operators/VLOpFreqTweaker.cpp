/*
 * Bridges short operator blocks to a processor with a fixed hop by way of three rings, then
 * matches the result's level to the input. setActive creates the processor and rings together and
 * dropProcessing releases them together, so process tests the processor pointer alone before it
 * uses the rings. Each rendered block goes through the same order: store the inputs, run a hop if
 * possible, fetch one block, level it. The output gain carries over from block to block and
 * softens level changes.
 */
#include "network/operators/VLOpFreqTweaker.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLCircularBuffer.h"
#include "dsp/VLFreqTweaker.h"
#include "dsp/VLPcmAnalyzer.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace velmora
{

namespace
{

constexpr std::int32_t kSampleBytes = static_cast<std::int32_t>(sizeof(double));
/** One hop of the processor, in bytes. */
constexpr std::int32_t kHopBytes = VLFreqTweaker::kHop * kSampleBytes;
// 16384 / 8 = 2048 samples, which is four hops of 512.
constexpr std::int32_t kRingSamples = VLOpFreqTweaker::kRingBytes / kSampleBytes;

// The values start at 1 and getPortName looks up row value - 1 of kAlgorithmInputs, so both tables
// must keep the same order and length.
const VLParameterChoice kAlgorithms[VLOpFreqTweaker::kAlgorithmCount] = {
    {"Stretched", 1},     {"Shifted", 2},     {"Convolved", 3}, {"Self-convolved", 4},
    {"Phase-swapped", 5}, {"Mag-swapped", 6}, {"Reversed", 7},  {"Wrapped", 8},
    {"Twisted", 9},       {"Attractor", 10},  {"Morph", 11},    {"Blur", 12},
};

/** The input names of each algorithm, in the order of kAlgorithms. */
constexpr const char* kAlgorithmInputs[VLOpFreqTweaker::kAlgorithmCount][3] = {
    {"Input Signal", "(Not Used)", "Stretch Factor"},
    {"Input Signal", "(Not Used)", "Shift Ratio"},
    {"First Convolved Signal", "Second Convolved Signal", "(Not Used)"},
    {"Self-convolved Signal", "Second Pre-Convolution Signal", "(Not Used)"},
    {"Phase Component Signal", "Magnitude Component Signal", "(Not Used)"},
    {"Magnitude Component Signal", "Phase Component Signal", "(Not Used)"},
    {"Input Signal", "(Not Used)", "(Not Used)"},
    {"Input Signal", "(Not Used)", "Wrap Frequency Ratio"},
    {"Input Signal", "Twist Center Frequency", "Twist Frequency Spread"},
    {"Input Signal", "Attraction Magnitude", "Center Attraction Position"},
    {"First Extreme Morphed Signal", "Second Extreme Morphed Signal", "Morph Balance"},
    {"Input Signal", "Blurring Direction", "Persistence Factor"},
};

const VLParameterEntry kParameters[] = {
    choiceParameter("Algorithm", "Signal alteration algorithm", kAlgorithms,
                    offsetof(VLFreqTweakerAttributes, algorithm)),
};

/** Appends n samples to a ring (as many as fit). */
void writeSamples(VLCircularBuffer& ring, const double* samples, std::int32_t n)
{
    // This count is both request and answer: the ring lowers it to what it can take. The copy and
    // the commit must use the granted number, and samples beyond it are dropped.
    std::int32_t bytes = n * kSampleBytes;
    std::uint8_t* at = ring.getWritePointer(bytes);
    if (bytes > 0)
    {
        std::memcpy(at, samples, static_cast<std::size_t>(bytes));
        ring.commitWrite(bytes);
    }
}

const double* asSamples(const std::uint8_t* bytes)
{
    return reinterpret_cast<const double*>(bytes);
}

} // namespace

// The table holds no port names, so the constructor sets the port counts itself and getPortName
// supplies the names. Flags 0x6 set bits 1 and 2, for inputs 1 and 2.
const VLOperatorTable VLOpFreqTweaker::kTable = VLOperatorTable()
                                                    .withParameters(kParameters)
                                                    .withInputFlags(0x6)
                                                    .withNoChoiceCount(kAlgorithmCount)
                                                    .withNoIntValue(-1, VLIRange());

VLOpFreqTweaker::VLOpFreqTweaker(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    applyAttributes(nullptr);
    setOperatorPortCount(kInputPort, 3);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpFreqTweaker::VLOpFreqTweaker(const VLOpFreqTweaker& other)
    : VLOperatorKind(other), outputGain(other.outputGain)
{
}

VLOpFreqTweaker::~VLOpFreqTweaker()
{
    VLOperator::setActive(false);
    dropProcessing();
}

void VLOpFreqTweaker::dropProcessing()
{
    processor.reset();
    firstInputRing.reset();
    secondInputRing.reset();
    outputRing.reset();
}

void VLOpFreqTweaker::reset()
{
    if (processor)
        processor->reset();
    for (VLCircularBuffer* ring : {firstInputRing.get(), secondInputRing.get(), outputRing.get()})
    {
        if (ring != nullptr)
            ring->clear();
    }
    if (isActive())
    {
        for (VLCircularBuffer* ring : {firstInputRing.get(), secondInputRing.get()})
        {
            // Half of an empty ring is 8192 bytes, or 1024 samples: two hops in hand. With blocks
            // of 256 the first block then finds 1280 samples, runs a hop at once and leaves 256
            // processed samples over for the next block.
            if (ring != nullptr)
                ring->prefill(ring->getFreeCount() / 2);
        }
    }
    outputGain = 1.0;
}

void VLOpFreqTweaker::setActive(bool active)
{
    VLOperator::setActive(active);
    // Dropping comes before the test of the flag, so activating an operator that is already active
    // also starts with fresh objects. The output gain is left alone here; process copes with a
    // stale one.
    dropProcessing();
    if (!active)
        return;
    processor = std::make_unique<VLFreqTweaker>();
    processor->setMode(attributes.algorithm);
    firstInputRing = std::make_unique<VLCircularBuffer>(kRingBytes, true);
    secondInputRing = std::make_unique<VLCircularBuffer>(kRingBytes, true);
    outputRing = std::make_unique<VLCircularBuffer>(kRingBytes, true);
    processor->setActive(true);
    firstInputRing->allocate(true);
    secondInputRing->allocate(true);
    outputRing->allocate(true);
}

VLSmartPtr<VLString> VLOpFreqTweaker::getPortName(std::int32_t direction, std::int32_t port) const
{
    const std::int32_t algorithm = attributes.algorithm;
    // The check protects the row lookup below. Algorithm 9, for example, reads row 8 and names
    // input 1 "Twist Center Frequency".
    if (algorithm < 1 || algorithm > kAlgorithmCount)
        return VLSmartPtr<VLString>();
    if (direction == kInputPort && port >= 0 && port < 3)
        return makePortName(kAlgorithmInputs[algorithm - 1][port]);
    if (direction == kOutputPort && port == 0)
        return makePortName("Tweaked Signal");
    return VLSmartPtr<VLString>();
}

void VLOpFreqTweaker::applyAttributes(const void* record)
{
    adoptRecord(record);
    attributes.algorithm = wrapIntoRange(attributes.algorithm, 1, kAlgorithmCount);
    // While inactive there is no processor to tell; setActive hands over the stored algorithm when
    // it creates one.
    if (processor)
        processor->setMode(attributes.algorithm);
}

void VLOpFreqTweaker::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (out == nullptr || n <= 0 || !processor || !hasBlocks(inputCount, inputs, 3))
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double control = inputs[2][0] * getInputScale(2) * boundFactor(*this, 2);
    // This is the level of the current input block, while the processed block it is compared with
    // stems from earlier input that waited in the rings.
    const double inputLevel = VLPcmAnalyzer::rms(inputs[0], n);

    // The clamp keeps a block within what a ring holds.
    static_assert(kRingSamples >= kInternalBlockFrames);
    // Both rings get the same number of samples and later give up the same hop, which keeps the
    // two signals aligned.
    writeSamples(*firstInputRing, inputs[0], n);
    writeSamples(*secondInputRing, inputs[1], n);

    std::int32_t hop = kHopBytes;
    const std::uint8_t* first = firstInputRing->getReadPointer(hop);
    // hop now holds what the first ring granted, and the second ring can only lower it further. It
    // therefore still equals kHopBytes only if both rings hold a full hop.
    const std::uint8_t* second = secondInputRing->getReadPointer(hop);
    std::int32_t room = kHopBytes;
    std::uint8_t* produced = outputRing->getWritePointer(room);
    // A full output ring would be overwritten by the hop: wait for room instead.
    if (hop == kHopBytes && room == kHopBytes)
    {
        processor->process(reinterpret_cast<double*>(produced), asSamples(first), asSamples(second),
                           control);
        // The commits wait until the processor is done, because its pointers lead straight into
        // ring memory that a commit releases for reuse.
        outputRing->commitWrite(room);
        firstInputRing->commitRead(kHopBytes);
        secondInputRing->commitRead(kHopBytes);
    }

    // Until the processor has delivered a whole block the block is dry. The ring never hands
    // over more than asked, so >= means a whole block; unlike ==, it gives the compiler no
    // upper bound, so the copy stays a library memcpy instead of a slower inlined string move.
    std::int32_t wanted = n * kSampleBytes;
    const std::uint8_t* ready = outputRing->getReadPointer(wanted);
    if (wanted >= n * kSampleBytes)
    {
        std::memcpy(out, ready, static_cast<std::size_t>(wanted));
        outputRing->commitRead(wanted);
    }
    else
    {
        // Nothing is committed on this path, so a partial block stays in the output ring and is
        // delivered later.
        std::copy_n(inputs[0], n, out);
    }

    const double outputLevel = VLPcmAnalyzer::rms(out, n);
    // An infinite input level may pass, since the cap below brings it to 4. An infinite or NaN
    // output level would spoil the gain and is muted; the next levelled block then ramps up from
    // 0.
    if (std::isnan(inputLevel) || !std::isfinite(outputLevel))
    {
        // No level to match: mute rather than let a NaN gain stick.
        std::fill_n(out, n, 0.0);
        outputGain = 0.0;
    }
    else if (outputLevel > 0.0)
    {
        // With input level 0.5 and output level 100 the target is 0.005; input level 8 counts as 4
        // and gives 0.04. A dry block with a level up to 4 has a ratio of 1, so its gain climbs
        // back to 1.
        const double target = std::min(std::min(inputLevel, kMaxLevel) / outputLevel, 1.0);
        // Never start above the target: a stale gain (1 after a reset, an activation, a dry
        // block or silence) would let the unscaled processed block burst out.
        vecApplyGainRamp(n, out, std::min(outputGain, target), target);
        outputGain = target;
    }
    zeroOutputs(outputCount, outputs, n, 1);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

} // namespace velmora
