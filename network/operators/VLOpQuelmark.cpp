/*
 * Shapes a source signal, or a glottal pulse it generates itself, into vowel-like sound with four
 * band-pass filters. Activation builds the filters, generators and buffers, and process does
 * nothing but write zeros until they exist. Each block then reads its controls, picks the source,
 * updates glide, formants and quaver, runs the filters, and lets the follower match the output to
 * the source's level. The stored attribute block is the master copy of the settings;
 * applyAttributes derives from it the values that process reads.
 */
#include "network/operators/VLOpQuelmark.h"

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "dsp/VLNoiseGenerator.h"
#include "dsp/VLPowerFollower.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"

#include <cmath>
#include <cstddef>

namespace velmora
{

namespace
{
constexpr std::int32_t kShiftInput = 5;
/** Chunks written before 1.2.0 stored the settings in another way. */
constexpr std::uint32_t kFirstStoredVersion = versionValue(1, 2, 0);
// Full scale of the stored depth and breathiness. Storing truncates, so a depth of 0.5 becomes
// 16383 (from 16383.5) and reads back as about 0.49998.
constexpr double kFieldScale = 32767.0;
constexpr double kRateFieldScale = 0.0625;
constexpr std::int32_t kSeries = 1;
constexpr std::int32_t kParallel = 2;
constexpr std::int32_t kRestingVowel = 6;
constexpr std::int32_t kGlottalTable = 10;
constexpr std::int32_t kBufferFrames = kInternalBlockFrames;

// Single-precision constants used in double arithmetic.
constexpr double kGlottalWidth = static_cast<double>(0.6f);
constexpr double kGlottalShape = static_cast<double>(0.4f);
constexpr double kFormantQ = static_cast<double>(0.35f);
constexpr double kFormantGlide = static_cast<double>(0.01f);
constexpr double kGlideFloor = static_cast<double>(0.07f);
// Just under 32, so that a coordinate of exactly 1.0 gives 31, the last cell; a factor of 32 would
// wrap it round to cell 0.
constexpr double kMapScale = static_cast<double>(31.999f);
constexpr double kQuaverThreshold = static_cast<double>(0.01f);

// Hz, one row per vowel index returned by vowelAt, one column per filter. Columns 0 and 1 also
// define the midpoint that reduction pulls towards, so their order matters.
constexpr double kFormants[VLOpQuelmark::kVowels][VLOpQuelmark::kFilters] = {
    {400, 2050, 2600, 3500}, {530, 1900, 2500, 3500}, {670, 1750, 2500, 3500},
    {720, 1380, 2500, 3500}, {700, 1110, 2500, 3500}, {590, 980, 2500, 3500},
    {450, 950, 2300, 3400},  {320, 900, 2200, 3200},  {250, 1250, 2100, 3150},
    {320, 1650, 2200, 3150}, {270, 2050, 2300, 3250}, {290, 2150, 2800, 3500},
};

/** Clamped to [0, high]; NaN gives 0. */
double clampControl(double value, double high)
{
    // NaN needs its own test: it fails both comparisons and would otherwise be returned unchanged.
    if (std::isnan(value) || value < 0.0)
        return 0.0;
    return value > high ? high : value;
}

/** The low five bits of trunc(coordinate × 31.999): a coordinate outside 0..1 wraps around
    the map. */
std::int32_t mapIndex(double coordinate)
{
    const std::int64_t whole = saturateToInt64(coordinate * kMapScale);
    // The unsigned cast makes negative values wrap as well: -0.1 gives -3, which becomes 29, and
    // 1.5 gives 47, which becomes 15.
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(whole) & 31u);
}

/** The slow sweep of filter i's quaver rate: its step per block in sine-table entries, and
    where it starts. Single precision, as the sweep has always been computed. */
double quaverIncrement(std::int32_t i, double sampleRate)
{
    // Filter 0 steps about 1092.27 / sampleRate entries per block and filter 3 four times as far,
    // so the four sweeps drift against each other.
    const float step = static_cast<float>(i + 1) / 3.0f * 0.1f * 32768.0f;
    return static_cast<double>(step) / sampleRate;
}

double quaverStart(std::int32_t i)
{
    // Starts lie 6553.6 entries apart: 0, 6553.6, 13107.2 and 19660.8.
    return static_cast<double>(static_cast<float>(i) * 0.2f * 32768.0f);
}

const VLParameterChoice kTopologies[] = {{"Series", kSeries}, {"Parallel", kParallel}};

// The real parameters are stored as scaled unsigned fields: the kind answers them.
const VLParameterEntry kParameters[] = {
    choiceParameter("Filter Topology", "Arrangement of formant filters", kTopologies,
                    offsetof(VLQuelmarkAttributes, topology)),
    realParameter("Quaver Depth", "Vocal quaver depth", realRange(0.0, 1.0)),
    realParameter("Quaver Rate", "Vocal quaver rate", realRange(0.0, 16.0)),
    realParameter("Breathniess", "Breathy glottal noise level", realRange(0.0, 1.0)),
};

const char* const kInputs[] = {
    "Glottal Source", "Formant Map X", "Formant Map Y",
    "Articulation",   "Reduction",     "Formant Shift",
};
const char* const kOutputs[] = {"Vocalized Signal"};
} // namespace

const VLOperatorTable VLOpQuelmark::kTable = VLOperatorTable(kParameters, kInputs, kOutputs, 0x18)
                                                 .withNoChoiceCount(0)
                                                 .withNoIntValue(-1, VLIRange());

std::int32_t VLOpQuelmark::vowelAt(std::int32_t row, std::int32_t column)
{
    // The low four bits give the position inside a 16 × 16 quadrant and bit 16 tells which
    // quadrant it is. Row 2, column 10 lies in the low/low quadrant, and 10 > 2 + 3 gives vowel 1.
    const std::int32_t r = row & 15;
    const std::int32_t c = column & 15;
    const bool lowRow = (row & 16) == 0;
    const bool lowColumn = (column & 16) == 0;
    if (lowRow == lowColumn)
    {
        // Diagonal quadrants: split along the main diagonal.
        const std::int32_t below = lowRow ? 11 : 7;
        const std::int32_t above = lowRow ? 1 : 5;
        const std::int32_t middle = lowRow ? 0 : 6;
        return c < r - 3 ? below : (c > r + 3 ? above : middle);
    }
    // The other two quadrants split along the anti-diagonal, again with a middle band seven cells
    // wide. Row 2, column 28 has r = 2 and c = 12, which lies within 10..16 and gives vowel 3.
    const std::int32_t before = lowRow ? 2 : 10;
    const std::int32_t after = lowRow ? 4 : 8;
    const std::int32_t middle = lowRow ? 3 : 9;
    return c < 12 - r ? before : (c > 18 - r ? after : middle);
}

double VLOpQuelmark::formantFrequency(std::int32_t vowel, std::int32_t filter)
{
    if (vowel < 0 || vowel >= kVowels || filter < 0 || filter >= kFilters)
        return 0.0;
    return kFormants[vowel][filter];
}

// The remembered articulation starts at 1 / rate and not at 0, so on a new operator a first
// reading of exactly 0 still counts as a change and sets the glide rate.
VLOpQuelmark::VLOpQuelmark(VLRenderEngineAttributes* owner)
    : VLOperatorKind(owner), lastArticulation(1.0 / ownerSampleRate(*this)),
      sineTable(VLWaveforms::getInstance()->getTable(0)), sineLength(VLWaveforms::kTableLength)
{
    const Attributes defaults;
    applyAttributes(&defaults);
}

VLOpQuelmark::VLOpQuelmark(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk), lastArticulation(1.0 / ownerSampleRate(*this)),
      sineTable(VLWaveforms::getInstance()->getTable(0)), sineLength(VLWaveforms::kTableLength)
{
    Attributes stored;
    // The version is tested first, so an older chunk's payload is never read as this layout. If
    // either test fails, the member defaults stand, and the derived values of 0 already agree with
    // them.
    if (readOperatorVersion(chunk.get()).value() >= kFirstStoredVersion &&
        readAttributeBlock(chunk.get(), stored))
        applyAttributes(&stored);
}

// The owned filters, generators, buffers and follower stay null in the copy, and process writes
// zeros until activation creates them. The sine table is not owned, so its pointer can be shared.
VLOpQuelmark::VLOpQuelmark(const VLOpQuelmark& other)
    : VLOperatorKind(other), currentVowel(other.currentVowel), lastShift(other.lastShift),
      lastArticulation(other.lastArticulation), lastReduction(other.lastReduction),
      settlingBlocks(other.settlingBlocks), quaverDepth(other.quaverDepth),
      quaverRate(other.quaverRate), breathiness(other.breathiness),
      quaverIncrements(other.quaverIncrements), sineTable(other.sineTable),
      sineLength(other.sineLength), quaverPhases(other.quaverPhases)
{
    // The copy starts inactive, so it keeps the values but not the binding.
    shift = other.shift;
    shift.control = nullptr;
}

VLOpQuelmark::~VLOpQuelmark() = default;

const VLBiquadFilter* VLOpQuelmark::getFilter(std::int32_t i) const
{
    return i >= 0 && i < kFilters ? filters[static_cast<std::size_t>(i)].get() : nullptr;
}

double VLOpQuelmark::sineAt(double phase) const
{
    // Truncates to the entry below without interpolating, so 6553.6 reads entry 6553. An index
    // outside the table reads entry 0.
    std::int32_t index = saturateToInt32(phase);
    if (index < 0 || index >= sineLength)
        index = 0;
    return sineTable[index];
}

void VLOpQuelmark::reset()
{
    for (std::int32_t i = 0; i < kFilters; ++i)
    {
        // The filters are null while inactive, and the phases are then left alone too. Here every
        // phase goes to 0, not to the spread starts that activation uses.
        if (filters[i] != nullptr)
        {
            filters[i]->reset();
            quaverPhases[i] = 0.0;
        }
    }
    shift.clearValues();
    settlingBlocks = kSettlingBlocks;
    if (follower != nullptr)
        follower->reset();
    if (glottal != nullptr)
        glottal->reset();
}

void VLOpQuelmark::releaseObjects()
{
    for (auto& filter : filters)
        filter.reset();
    shift.control = nullptr;
    glottal.reset();
    breathNoise.reset();
    scratch.reset();
    glottalBuffer.reset();
    follower.reset();
}

void VLOpQuelmark::setActive(bool active)
{
    VLOperator::setActive(active);
    currentVowel = kRestingVowel;
    // Runs on activation as well, so switching on twice starts from new objects and does not reuse
    // the old ones.
    releaseObjects();
    if (!active)
        return;

    const double rate = ownerSampleRate(*this);
    glottal.reset(new VLPulseWidthMod());
    glottal->prepare(true, rate);
    glottal->setTable(VLWaveforms::getInstance()->getTable(kGlottalTable),
                      VLWaveforms::kTableLength, VLPulseWidthMod::kPhaseDistorted);
    breathNoise.reset(new VLNoiseGenerator());

    for (std::int32_t i = 0; i < kFilters; ++i)
    {
        VLBiquadFilter* filter = new VLBiquadFilter();
        filters[i].reset(filter);
        filter->setFilterType(VLBiquadFilter::kBandPass);
        filter->prepare(true, rate);
        // The first frequency and Q are set under a glide rate of 1 / rate. The working rate
        // replaces it only afterwards and holds until process sees the articulation change.
        filter->setGlideRate(1.0 / rate);
        filter->setFrequency(kFormants[kRestingVowel][i]);
        filter->setQ(kFormantQ);
        filter->setGlideRate(kFormantGlide);
        quaverIncrements[i] = quaverIncrement(i, rate);
        quaverPhases[i] = quaverStart(i);
        // The second argument swings between half and one and a half times the quaver rate as the
        // sine goes from -1 to 1.
        filter->setLfo(quaverDepth * 0.05 * i,
                       quaverRate * 0.5 * sineAt(quaverPhases[i]) + quaverRate);
    }

    // process writes n frames into both buffers, so the count that clampBlockFrames returns must
    // not exceed kBufferFrames.
    scratch.reset(new double[kBufferFrames]());
    glottalBuffer.reset(new double[kBufferFrames]());
    follower.reset(new VLPowerFollower());
    shift.control = boundControl(*this, kShiftInput);
    settlingBlocks = kSettlingBlocks;
}

void VLOpQuelmark::setControlValues(VLVector<VLControlValue*>* values)
{
    // The lookup must follow the base call to see the new vector. While inactive the binding stays
    // null, and setActive makes it later.
    VLOperator::setControlValues(values);
    if (isActive())
        shift.control = boundControl(*this, kShiftInput);
}

// Uses the filters without a null check, so callers must make sure that they exist, as
// applyAttributes does.
void VLOpQuelmark::startQuaver()
{
    const double rate = ownerSampleRate(*this);
    for (std::int32_t i = 0; i < kFilters; ++i)
    {
        if (quaverDepth > 0.0)
        {
            quaverIncrements[i] = quaverIncrement(i, rate);
            quaverPhases[i] = quaverStart(i);
            filters[i]->setLfo(quaverDepth * 0.05 * i,
                               quaverRate * 0.5 * sineAt(quaverPhases[i]) + quaverRate);
        }
        else
        {
            quaverIncrements[i] = 0.0;
            quaverPhases[i] = 0.0;
            filters[i]->setLfo(0.0, 0.0);
        }
    }
}

void VLOpQuelmark::applyAttributes(const void* record)
{
    if (!adoptRecord(record))
        return;
    attributes.topology = wrapIntoRange(attributes.topology, kSeries, kParallel);
    quaverDepth = attributes.quaverDepth / kFieldScale;
    // Uses the same single-precision product as getRealValue, so the rate in use equals the rate
    // reported: a field of 16383 gives about 7.9998 Hz in both.
    quaverRate =
        static_cast<double>(static_cast<float>(attributes.quaverRate) * 16.0f) / kFieldScale;
    breathiness = attributes.breathiness / kFieldScale;
    if (isActive() && filters[0] != nullptr)
        startQuaver();
}

void VLOpQuelmark::process(std::int32_t inputCount, const double* const* inputs,
                           std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                           VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive() || out == nullptr || filters[0] == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    auto controlInput = [&](std::int32_t index)
    { return inputOrZeros(inputCount, inputs, index)[0] * boundFactor(*this, index); };
    const double x = controlInput(1);
    const double y = controlInput(2);
    double articulation = controlInput(3);
    double reduction = controlInput(4);

    const double* shiftInput = inputOrZeros(inputCount, inputs, kShiftInput);
    double shiftValue = getInputScale(kShiftInput) * shiftInput[0];
    // Has to run once per block and before the pulse gain below, which reads shift.current as
    // well.
    if (shift.advance())
        shiftValue *= shift.current;

    const double* source = nullptr;
    if (isInputConnected(descriptor, 0))
    {
        source = inputOrZeros(inputCount, inputs, 0);
    }
    else
    {
        double g = getInputScale(kShiftInput);
        if (shift.control != nullptr)
            g *= shift.current;
        // Input 5 serves twice: all its samples set the pulse frequency here, while only its first
        // sample shifts the formants. Passing g as both start and end keeps the gain constant over
        // the block.
        glottal->process(glottalBuffer.get(), shiftInput, n, g, g, kGlottalWidth, kGlottalShape);
        // The noise is added onto the pulse, so the pulse must be written first. A connected
        // source gets no noise.
        if (breathiness > 0.0)
            breathNoise->addWhite(glottalBuffer.get(), breathiness, n);
        source = glottalBuffer.get();
    }

    articulation = clampControl(articulation, 1.0);
    if (articulation != lastArticulation)
    {
        lastArticulation = articulation;
        // The seventh power spreads the glide over a wide range: articulation 1 gives 1, 0.5 gives
        // about 0.0125 and 0 gives about 8e-9.
        const double glide = std::pow(0.93 * articulation + kGlideFloor, 7.0);
        for (auto& filter : filters)
            filter->setGlideRate(glide);
    }

    // Y picks the row and X the column: X = 0.5 and Y = 0.1 give column 15 and row 3, which is
    // vowel 1.
    const std::int32_t vowel = vowelAt(mapIndex(y), mapIndex(x));
    // Clamping comes before the comparison because a NaN differs from everything, itself included,
    // and would set the frequencies again in every block.
    reduction = clampControl(reduction, 1.0);
    shiftValue = clampControl(shiftValue, 4.0);
    if (reduction != lastReduction || vowel != currentVowel || shiftValue != lastShift)
    {
        lastReduction = reduction;
        currentVowel = vowel;
        lastShift = shiftValue;
        const double* formants = kFormants[vowel];
        const double middle = formants[0] + (formants[1] - formants[0]) * 0.5;
        for (std::int32_t i = 0; i < kFilters; ++i)
        {
            // For vowel 6 the midpoint of 450 and 950 is 700. With full reduction filter 0 moves
            // to 637.5 Hz and filter 1 to 762.5 Hz, at a shift of 0.25, where the last factor is
            // 1.
            filters[i]->setFrequency(((middle - formants[i]) * reduction * 0.75 + formants[i]) *
                                     (2.0 * shiftValue + 0.5));
        }
    }

    if (quaverDepth > kQuaverThreshold)
    {
        for (std::int32_t i = 0; i < kFilters; ++i)
        {
            // The offset of 0.3 gives filter 0 some quaver too: at depth 1 the four depths are
            // 0.015, 0.065, 0.115 and 0.165.
            const double offset = static_cast<double>(static_cast<float>(i) + 0.3f);
            filters[i]->setLfo(offset * quaverDepth * 0.05,
                               (sineAt(quaverPhases[i]) * 0.5 + 1.0) * quaverRate);
            double phase = quaverPhases[i] + quaverIncrements[i];
            if (phase >= sineLength)
                phase -= sineLength;
            // Written as a negated range test so that NaN is caught too. A finite stray phase is
            // folded back into the table, and a non-finite one restarts at 0.
            if (!(phase >= 0.0 && phase < sineLength))
                phase = std::isfinite(phase) ? std::fmod(std::fabs(phase), sineLength) : 0.0;
            quaverPhases[i] = phase;
        }
    }
    else
    {
        for (auto& filter : filters)
            filter->setLfo(0.0, 0.0);
    }

    // Must come after the glide, frequency and quaver updates and before the filters run, so that
    // this block already sounds with the settled values.
    if (settlingBlocks > 0)
    {
        --settlingBlocks;
        for (auto& filter : filters)
            filter->settlePendingSettings();
    }

    double* temp = scratch.get();
    // The parallel form sums the filters with alternating signs: 0 minus 1 plus 2 minus 3. Each
    // filter reads the untouched source.
    if (attributes.topology == kParallel)
    {
        filters[0]->process(out, source, n, false);
        filters[1]->process(temp, source, n, false);
        vecAddScaled(n, out, temp, -1.0);
        filters[2]->process(temp, source, n, false);
        vecAdd(n, out, temp);
        filters[3]->process(temp, source, n, false);
        vecAddScaled(n, out, temp, -1.0);
    }
    else
    {
        // The stages alternate between temp and out, so no filter works in place and the fourth
        // one ends in out.
        filters[0]->process(temp, source, n, false);
        filters[1]->process(out, temp, n, false);
        filters[2]->process(temp, out, n, false);
        filters[3]->process(out, temp, n, false);
    }
    // Needs the finished output together with the source, so it runs after the last filter.
    follower->processBlock(out, source, n);

    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

double VLOpQuelmark::getRealValue(std::int32_t parameter)
{
    switch (parameter)
    {
    case 1:
        return attributes.quaverDepth / kFieldScale;
    case 2:
        return static_cast<double>(static_cast<float>(attributes.quaverRate) * 16.0f) / kFieldScale;
    case 3:
        return attributes.breathiness / kFieldScale;
    default:
        return VLOperator::getRealValue(parameter);
    }
}

std::int32_t VLOpQuelmark::setRealValue(std::int32_t parameter, double value)
{
    if (parameter < 1 || parameter > 3)
        return VLOperator::setRealValue(parameter, value);
    // Checked before anything is stored, so a refused value leaves the block and the running
    // quaver as they were.
    if (!inHalfOpenRange(getRealRange(parameter), value))
        return kResultBadParameter;
    switch (parameter)
    {
    case 1:
        attributes.quaverDepth = saturateToUInt32(value * kFieldScale);
        break;
    case 2:
        // A rate of 8 is stored as 8 × 0.0625 × 32767 = 16383.5, truncated to 16383.
        attributes.quaverRate = saturateToUInt32(value * kRateFieldScale * kFieldScale);
        break;
    default:
        attributes.breathiness = saturateToUInt32(value * kFieldScale);
        break;
    }
    // Goes through the common path to refresh the derived values. While active this restarts the
    // quaver, even when only the breathiness changed.
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
