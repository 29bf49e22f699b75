/*
 * Mixes one mono input and up to three panned groups into the output channels, applying a rise and
 * release level, a volume and one compressor per channel. A block runs through planMix, mixPlanned
 * and endMix in that order: the plan advances the controls and fixes the gains, the middle step
 * does the audio work, and the last commits the new level. process adds to the output blocks,
 * while processReplacing overwrites them. Volume, roll-off and threshold exist twice, as
 * fixed-point fields in the attribute block and as atomic working values, and applyAttributes
 * brings the two into line.
 */
#include "network/operators/VLOpOutput.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLCompressor.h"
#include "dsp/VLSurroundMixer.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

namespace velmora
{

namespace
{

// Each group takes four inputs after the mono one, so three groups make 4 * 3 + 1 = 13 inputs.
constexpr std::int32_t kMaxGroups = 3;

/** The two time ranges share one constant; the single-precision bounds are kept as they are. */
constexpr VLFRange kTimeRange(static_cast<double>(0.05f), 10.0);
constexpr VLFRange kVolumeRange(static_cast<double>(0.001f), 1.0);
constexpr VLFRange kRollOffRange(0.0, 4.0);
constexpr VLFRange kThresholdRange(0.1, static_cast<double>(0.99f));

// The position in this table is the parameter number used by the switches in getRealValue and
// setRealValue. The two times have an offset and are read by the base; the last three have none
// because their fields hold fixed point and must be decoded.
const VLParameterEntry kParameters[] = {
    realParameter("Rise time in seconds",
                  "The time in seconds for this output to rise to full volume.", kTimeRange,
                  offsetof(VLOutputAttributes, riseTime)),
    realParameter("Release time in seconds",
                  "The time in seconds for this output to decay to zero.", kTimeRange,
                  offsetof(VLOutputAttributes, releaseTime)),
    realParameter("Pre-compressed volume", "Volume scaling factor before compression and mixdown.",
                  kVolumeRange),
    realParameter("Compressor Roll-off", "Length of time for peak ducking to smooth out.",
                  kRollOffRange),
    realParameter("Compressor threshold", "Threshold at which compression becomes active.",
                  kThresholdRange),
};

/** The labels of a panned group's four inputs, after "CH <g> ". */
constexpr const char* kGroupLabels[4] = {"Panned Mix Input", "Left-Right Pan Pos", "Unused",
                                         "Unused"};

/** 1.0 in fixed point: the top of a range. */
constexpr double kFixedOne = 2147483647.0;

/** The block's level steps assume one internal block per call. */
constexpr double kBlockFrames = 256.0;

// Maps 0 to the bottom of the range and 2147483647 to the top. A stored value outside that span
// decodes to a number outside the range, so applyAttributes folds the result.
double decodeFixed(double stored, const VLFRange& range)
{
    return stored / kFixedOne * range.getWidth() + range.getMinimum();
}

// The inverse of decodeFixed. Saturation keeps a value at or beyond the top from overflowing the
// 32-bit field.
std::int32_t encodeFixed(double value, const VLFRange& range)
{
    return saturateToInt32((value - range.getMinimum()) / range.getWidth() * kFixedOne);
}

// Used for values that come from an attribute block; the direct setters clamp with limitToRange
// instead.
double foldIntoRange(double value, const VLFRange& range)
{
    return wrapIntoRange(value, range.getMinimum(), range.getMaximum());
}

double limitToRange(double value, const VLFRange& range)
{
    // NaN fails both comparisons and would otherwise be returned unchanged, so it is tested
    // explicitly and becomes the minimum.
    if (std::isnan(value) || value < range.getMinimum())
        return range.getMinimum();
    if (value > range.getMaximum())
        return range.getMaximum();
    return value;
}

/** The block an old 24-byte record becomes (time and group count taken from it). */
VLOpOutput::Attributes upgradedBlock(double time, std::int32_t groups)
{
    VLOpOutput::Attributes block{};
    // The old record holds a single time, which serves for both the rise and the release.
    block.riseTime = time;
    block.releaseTime = time;
    block.groupCount = groups;
    block.volume = 0x7FFFFFFF;
    block.reserved = 0x7FFFFFFF;
    // Through decodeFixed this is 0.95 of the roll-off range, about 3.8, and the threshold below
    // is 0.7 of its range, about 0.723.
    block.rollOff = 0x79999980u;
    block.threshold = 0x59999980u;
    block.flag = 1;
    return block;
}

} // namespace

// No port names are listed, since the number of inputs follows the group count; getPortName builds
// the names.
const VLOperatorTable VLOpOutput::kTable =
    VLOperatorTable().withParameters(kParameters).withNoIntValue(0, VLIRange(-1, -1));

VLOpOutput::Attributes VLOpOutput::defaultAttributes()
{
    Attributes block{};
    block.riseTime = kTimeRange.getMinimum();
    block.releaseTime = kTimeRange.getMinimum();
    block.groupCount = 1;
    block.volume = -1; // 0xFFFFFFFF: folds to just below the top of the range
    block.reserved = -1;
    block.rollOff = 0x79999980u;
    // Lies above the top of the fixed-point range: it decodes to about 1.4 * 0.89 + 0.1 = 1.346,
    // which applyAttributes folds by one width of 0.89 to about 0.456.
    block.threshold = 0xB3333300u;
    block.flag = 1;
    return block;
}

VLOpOutput::VLOpOutput(VLRenderEngineAttributes* owner) : VLOperatorKind(owner)
{
    const Attributes block = defaultAttributes();
    applyAttributes(&block);
    // The mix goes straight into the blocks passed to process, so the operator offers no output
    // ports. With the default single group it has 4 * 1 + 1 = 5 inputs.
    setOperatorPortCount(kOutputPort, 0);
    setOperatorPortCount(kInputPort, 4 * attributes.groupCount + 1);
}

VLOpOutput::VLOpOutput(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    // The block starts all zeros (G 0, no inputs yet), so the one block applied below sizes
    // the per-input vectors once, keeping the loaded entries below the final count.
    const std::uint32_t version = readOperatorVersion(chunk.get()).value();
    // Chunks older than 0.9.3 match neither branch below and keep these defaults.
    Attributes block = defaultAttributes();
    bool upgraded = false;
    if (version >= versionValue(1, 0, 1))
    {
        readAttributeBlock(chunk.get(), block);
    }
    else if (version >= versionValue(0, 9, 3))
    {
        std::uint8_t old[24];
        // Versions from 0.9.3 up to, but not including, 1.0.1 hold the 24-byte record. If it
        // cannot be read, upgraded stays false and the defaults are applied instead.
        upgraded = readAttributeBlock(chunk.get(), old, static_cast<std::int32_t>(sizeof old));
        if (upgraded)
            upgradeAttributes(old);
    }
    chunk.release();
    if (!upgraded)
        applyAttributes(&block);
    setOperatorPortCount(kOutputPort, 0);
    setOperatorPortCount(kInputPort, 4 * attributes.groupCount + 1);
}

// The working values are read through the getters because atomics cannot be copied, and because a
// direct setter may have moved them away from the attribute block. Buffers, compressors and
// control records are not taken from the other object; setActive creates or binds them.
VLOpOutput::VLOpOutput(const VLOpOutput& other)
    : VLOperatorKind(other), riseStep(other.riseStep), releaseStep(other.releaseStep),
      level(other.level), releaseCount(other.releaseCount), rollOff(other.getCompressorRollOff()),
      threshold(other.getCompressorThreshold()), volume(other.getPreCompressionVolume())
{
}

VLOpOutput::~VLOpOutput()
{
    freeChannels();
}

void VLOpOutput::reset()
{
    // Forgets the control history of each group, so the next block does not ramp from a value of
    // the previous run. The level is left alone.
    for (std::int32_t r = 0; r < kRecordCount; ++r)
    {
        positionRecords[r].clearValues();
        gainRecords[r].clearValues();
    }
    releaseCount = 0;
}

void VLOpOutput::setActive(bool active)
{
    VLOperator::setActive(active);
    // Activation starts from silence, and planMix then raises the level step by step unless noteOn
    // sets it to full.
    level = 0.0;
    releaseCount = 0;
    for (std::int32_t r = 0; r < kRecordCount; ++r)
    {
        // Cleared on deactivation too, so no record keeps pointing at a control after the operator
        // stops.
        positionRecords[r].control = nullptr;
        gainRecords[r].control = nullptr;
    }
    const double rate = ownerSampleRate(*this);
    // The level changes once per block. At 48000 Hz a rise of 0.05 seconds covers 2400 frames, so
    // the step is 256 / 2400, about 0.107, and full level is reached in ten blocks. The steps are
    // computed only here, so a changed time counts from the next activation.
    riseStep = kBlockFrames / (rate * attributes.riseTime);
    releaseStep = kBlockFrames / (rate * attributes.releaseTime);
    // Frees the channels before the early return, so deactivating releases them and reactivating
    // starts with new ones.
    freeChannels();
    if (!active)
        return;

    // More channels than the buffers can serve stay silent rather than unguarded.
    const std::int32_t channels =
        getOwner() != nullptr ? std::clamp(getOwner()->getOutputChannelCount(), 0, kMaxChannels)
                              : 0;
    for (std::int32_t c = 0; c < channels; ++c)
    {
        channelBuffers[c] = std::make_unique<double[]>(kInternalBlockFrames);
        compressors[c] = std::make_unique<VLCompressor>();
    }
    // Must be set before prepareCompressors, which loops up to this count.
    preparedChannels = channels;
    prepareCompressors();
    // The shared mixer is made here, never first on the audio thread.
    VLSurroundMixer::getInstance();
    bindRecords();
}

void VLOpOutput::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    // The records hold plain pointers into the previous set of controls, so they are looked up
    // again. While inactive this can wait, because setActive binds them.
    if (isActive())
        bindRecords();
}

void VLOpOutput::bindRecords()
{
    for (std::int32_t g = 0; g < kMaxGroups; ++g)
    {
        // Within a group, the control on the signal input drives the gain and the one on the pan
        // input drives the position. Group 1 therefore uses inputs 5 and 6, the same numbering as
        // in planMix.
        gainRecords[g].control = boundControl(*this, 4 * g + 1);
        positionRecords[g].control = boundControl(*this, 4 * g + 2);
    }
}

void VLOpOutput::freeChannels()
{
    for (std::int32_t c = 0; c < kMaxChannels; ++c)
    {
        channelBuffers[c].reset();
        compressors[c].reset();
    }
    // With a count of zero, planMix serves no channels and getCompressor answers null, so neither
    // touches the pointers just cleared.
    preparedChannels = 0;
    compressorsInStep = false;
}

void VLOpOutput::prepareCompressors()
{
    const double rate = ownerSampleRate(*this);
    // Read once before the loop, so every channel gets the same pair even if a setter stores a new
    // value meanwhile. Sharing one compressor pass between channels depends on identical settings.
    const double working[2] = {getCompressorRollOff(), getCompressorThreshold()};
    for (std::int32_t c = 0; c < preparedChannels; ++c)
    {
        VLCompressor& compressor = *compressors[c];
        compressor.prepare(true, rate);
        compressor.setThresholdScale(1.0);
        compressor.setRollOff(working[0]);
        compressor.setThreshold(working[1]);
    }
    // All compressors now have equal settings and have seen no audio since, which is what planMix
    // needs to let one stand in for the rest.
    compressorsInStep = true;
}

const VLCompressor* VLOpOutput::getCompressor(std::int32_t channel) const
{
    if (channel < 0 || channel >= preparedChannels)
        return nullptr;
    return compressors[channel].get();
}

VLSmartPtr<VLString> VLOpOutput::getPortName(std::int32_t direction, std::int32_t index) const
{
    if (direction != kInputPort || index < 0 || index >= 4 * attributes.groupCount + 1)
        return VLSmartPtr<VLString>();
    if (index == 0)
        return makePortName("Mono Mix Input");
    char text[64];
    // Input 6 gives (6 - 1) / 4 = 1 and (6 - 1) % 4 = 1, so its name is "CH 1 Left-Right Pan Pos".
    // Groups are numbered from 0.
    std::snprintf(text, sizeof text, "CH %d %s", static_cast<int>((index - 1) / 4),
                  kGroupLabels[(index - 1) % 4]);
    return makePortName(text);
}

bool VLOpOutput::setPortCount(std::int32_t direction, std::int32_t count)
{
    const std::int32_t current = getPortCount(kInputPort);
    if (direction != kInputPort || count < 0 || count >= kMaxPortCount || count == current)
        return false;
    // Rounds up to the next count of the form 4G + 1, so that no group is left incomplete: 2 to 5
    // become 5, 6 to 9 become 9, and both 0 and 1 become 1. Asking for 8 while there are 9 inputs
    // rounds back to 9 and is refused as no change.
    const std::int32_t raised = count == 0 ? 1 : (count + 2) / 4 * 4 + 1;
    if (raised >= kMaxPortCount || raised == current)
        return false;
    if (!setOperatorPortCount(kInputPort, raised))
        return false;
    // Updated only after the ports have really changed, so the attribute block and the port count
    // stay in agreement.
    attributes.groupCount = (raised - 1) / 4;
    return true;
}

bool VLOpOutput::canAddPorts(std::int32_t direction)
{
    return direction == kInputPort && attributes.groupCount < 4;
}

void VLOpOutput::applyAttributes(const void* record)
{
    // Taken before the record is adopted, so the ports are resized only when the group count
    // really changes.
    const std::int32_t groupsBefore = attributes.groupCount;
    if (!adoptRecord(record))
        attributes = Attributes{};

    attributes.groupCount = wrapIntoRange(attributes.groupCount, 0, kMaxGroups);
    attributes.riseTime = foldIntoRange(attributes.riseTime, kTimeRange);
    attributes.releaseTime = foldIntoRange(attributes.releaseTime, kTimeRange);
    if (attributes.groupCount != groupsBefore)
        setOperatorPortCount(kInputPort, 4 * attributes.groupCount + 1);

    // Decoding, folding and encoding again leaves the stored field and the working value
    // describing the same volume. Roll-off and threshold below follow the same steps. A value put
    // in place by a direct setter is overwritten here.
    const double newVolume =
        foldIntoRange(decodeFixed(attributes.volume, kVolumeRange), kVolumeRange);
    attributes.volume = encodeFixed(newVolume, kVolumeRange);
    volume.store(newVolume, std::memory_order_relaxed);

    if (getEvolFlag() != 0)
        attributes.flag = 1;

    const double newRollOff =
        foldIntoRange(decodeFixed(attributes.rollOff, kRollOffRange), kRollOffRange);
    attributes.rollOff = static_cast<std::uint32_t>(encodeFixed(newRollOff, kRollOffRange));
    rollOff.store(newRollOff, std::memory_order_relaxed);

    const double newThreshold =
        foldIntoRange(decodeFixed(attributes.threshold, kThresholdRange), kThresholdRange);
    attributes.threshold = static_cast<std::uint32_t>(encodeFixed(newThreshold, kThresholdRange));
    threshold.store(newThreshold, std::memory_order_relaxed);

    // The compressors receive roll-off and threshold only through this call, whereas planMix loads
    // the volume afresh for each block.
    if (isActive())
        prepareCompressors();
}

// Decides everything about a block before any audio is mixed. It advances the control records, so
// it must run exactly once per block, and it leaves the level unchanged until endMix.
inline VLOpOutput::MixPlan VLOpOutput::planMix(bool replacing, std::int32_t inputCount,
                                               const double* const* inputs,
                                               std::int32_t outputCount, double* const* outputs,
                                               std::int32_t n)
{
    MixPlan plan;
    plan.replacing = replacing;
    plan.frames = n;
    plan.old = level;
    plan.next = level;
    // A release takes precedence over a rise that has not finished. The clamps make the level land
    // exactly on 0.0 or 1.0, which isFinished relies on.
    if (releaseCount > 0)
    {
        if (plan.next > 0.0)
            plan.next = std::max(plan.next - releaseStep, 0.0);
    }
    else if (plan.next < 1.0)
    {
        plan.next = std::min(plan.next + riseStep, 1.0);
    }
    // Loaded once, so the mono ramp and the groups use the same volume even if a setter runs
    // during the block.
    const double gainVolume = volume.load(std::memory_order_relaxed);
    plan.gainVolume = gainVolume;

    plan.channels = outputs != nullptr ? std::clamp(outputCount, 0, preparedChannels) : 0;
    // Blocks this Output does not serve get nothing added: when replacing, they are cleared.
    if (replacing)
        zeroOutputs(outputCount, outputs, n, plan.channels);
    const std::int32_t count = inputs != nullptr ? std::clamp(inputCount, 0, kMaxPortCount) : 0;
    plan.mono = count > 0 ? inputs[0] : nullptr;
    // The division drops an incomplete group at the end: 8 inputs give (8 - 1) / 4 = 1 group.
    const std::int32_t groups = count > 0 ? std::min((count - 1) / 4, kMaxGroups) : 0;

    // The panned groups first: only those that add something to the sums are mixed.
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    // Unconnected inputs read the engine's shared block of zeros.
    const double* zeros = getOwner() != nullptr ? getOwner()->getZeroBlock() : nullptr;
    plan.mixCount = 0;
    for (std::int32_t g = 0; g < groups; ++g)
    {
        VLOpControlRecord& position = positionRecords[g];
        VLOpControlRecord& gain = gainRecords[g];
        // Advanced before the group is tested, so a group that is skipped in this block still
        // keeps its control history up to date.
        const bool positionBound = position.advance();
        const bool gainBound = gain.advance();
        // Each gain runs from the old control value and level to the new ones. With a control
        // going from 0.5 to 0.8, a level from 0.2 to 0.3 and a volume of 1.0, the ramp goes from
        // 0.1 to 0.24. An unbound control counts as 1.0.
        GroupMix mix{inputs[4 * g + 1],
                     inputs[4 * g + 2],
                     inputs[4 * g + 3],
                     positionBound ? position.previous : 1.0,
                     positionBound ? position.current : 1.0,
                     (gainBound ? gain.previous : 1.0) * plan.old * gainVolume,
                     (gainBound ? gain.current : 1.0) * plan.next * gainVolume};
        if (plan.channels > 0 && mix.signal != nullptr && mix.pan != nullptr &&
            mix.secondPan != nullptr &&
            !mixer->addsNothingToSums(plan.channels, mix.signal, n, mix.pan, mix.g0, mix.g1, zeros))
            plan.mixes[plan.mixCount++] = mix;
    }

    // Without a group adding to them, every channel's block is the mono mix; while the
    // compressors have also seen the same blocks since they were prepared, one pass serves
    // them all.
    if (plan.mixCount > 0 || plan.channels != preparedChannels)
        compressorsInStep = false;
    // Once the flag is cleared it stays false until prepareCompressors runs again, since
    // compressors that have seen different audio cannot stand in for each other. A single channel
    // gains nothing from sharing.
    plan.shared = compressorsInStep && plan.channels > 1;
    for (std::int32_t c = 0; c < (plan.shared ? 1 : plan.channels); ++c)
        plan.buffers[c] = channelBuffers[c].get();
    // Finds the first output block that exists, which will receive the limited signal directly. It
    // stays null when adding, when not shared, or when every output is null.
    plan.first = nullptr;
    for (std::int32_t c = 0; replacing && plan.shared && plan.first == nullptr && c < plan.channels;
         ++c)
        plan.first = outputs[c];
    plan.limiter = plan.shared ? compressors[0].get() : nullptr;
    plan.rampFrom = gainVolume * plan.old;
    plan.rampTo = gainVolume * plan.next;
    return plan;
}

inline void VLOpOutput::mixPlanned(MixPlan& plan, double* const* outputs)
{
    const std::int32_t n = plan.frames;
    for (std::int32_t c = 0; c < (plan.shared ? 1 : plan.channels); ++c)
    {
        double* buffer = plan.buffers[c];
        // The ramped copy overwrites the first n frames, and the fill clears the rest up to the
        // full internal block. Without a mono input the whole buffer is cleared, so nothing from
        // the previous block remains under the groups.
        const std::int32_t added = plan.mono != nullptr ? n : 0;
        if (plan.mono != nullptr)
            vecClearAddScaledRamp(n, buffer, plan.mono, plan.rampFrom, plan.rampTo);
        std::fill(buffer + added, buffer + kInternalBlockFrames, 0.0);
    }
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    // A plan with groups is never shared, because planMix clears the flag for it; the mixer
    // therefore finds a prepared buffer for each channel.
    for (std::int32_t m = 0; m < plan.mixCount; ++m)
    {
        const GroupMix& mix = plan.mixes[m];
        mixer->mix(plan.buffers, plan.channels, mix.signal, n, mix.pan, mix.p0, mix.p1,
                   mix.secondPan, mix.g0, mix.g1);
    }

    if (plan.shared)
    {
        // The same input and state give the same output: limit once and add it to every
        // channel; the other compressors take the state they would have reached at the end.
        // Replacing, the first served block takes the limited output straight from the delay
        // and the others copy its bits.
        double* first = plan.first;
        // With no direct target the limiter works in place on buffer 0, which the loop below then
        // adds to the outputs.
        if (first != nullptr)
            compressors[0]->processReplacing(plan.buffers[0], first, n);
        else
            compressors[0]->process(plan.buffers[0], n);
        for (std::int32_t c = 0; c < plan.channels; ++c)
        {
            // When replacing, a null first means that every output is null, so this test also
            // keeps the copy below from reading a null pointer.
            if (outputs[c] == nullptr || outputs[c] == first)
                continue;
            if (plan.replacing)
                std::copy(first, first + n, outputs[c]);
            else
                vecAdd(n, outputs[c], plan.buffers[0]);
        }
        return;
    }
    // A channel without an output block still runs its compressor, so that its state follows the
    // signal.
    for (std::int32_t c = 0; c < plan.channels; ++c)
    {
        // Limited straight into the part's block: one pass, no copy back into the buffer.
        if (outputs[c] == nullptr)
            compressors[c]->process(plan.buffers[c], n);
        else if (plan.replacing)
            compressors[c]->processReplacing(plan.buffers[c], outputs[c], n);
        else
            compressors[c]->processAdding(plan.buffers[c], outputs[c], n);
    }
}

// Closes the block after all its frames have been limited. Called earlier, it would hand the other
// compressors an unfinished state.
inline void VLOpOutput::endMix(const MixPlan& plan, std::int32_t inputCount,
                               const double* const* inputs, std::int32_t outputCount,
                               double* const* outputs, VLOpExecDesc* descriptor)
{
    for (std::int32_t c = 1; plan.shared && c < plan.channels; ++c)
        compressors[c]->followState(*compressors[0]);
    // The next plan starts from this level, so its gain ramps begin where the present ones end.
    level = plan.next;
    VLOperator::process(inputCount, inputs, outputCount, outputs, plan.frames, descriptor);
}

void VLOpOutput::process(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                         VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!isActive())
    {
        // Nothing to add: the part's blocks hold the other layers' mix.
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }
    MixPlan plan = planMix(false, inputCount, inputs, outputCount, outputs, n);
    mixPlanned(plan, outputs);
    endMix(plan, inputCount, inputs, outputCount, outputs, descriptor);
}

bool VLOpOutput::processReplacing(std::int32_t inputCount, const double* const* inputs,
                                  std::int32_t outputCount, double* const* outputs,
                                  std::int32_t frames, VLOpExecDesc* descriptor)
{
    // False means that the outputs were not touched and the base process was not called, so the
    // caller still has to deal with the block.
    if (!isActive())
        return false;
    const std::int32_t n = clampBlockFrames(frames);
    MixPlan plan = planMix(true, inputCount, inputs, outputCount, outputs, n);
    mixPlanned(plan, outputs);
    endMix(plan, inputCount, inputs, outputCount, outputs, descriptor);
    return true;
}

// Compares pointers and looks at no samples: zeros held in some other buffer count as a signal and
// give false. A missing mono input also gives false.
bool VLOpOutput::mixesOnlyMono(std::int32_t inputCount, const double* const* inputs) const
{
    if (inputs == nullptr || inputCount < 1 || inputs[0] == nullptr)
        return false;
    const double* zeros = getOwner() != nullptr ? getOwner()->getZeroBlock() : nullptr;
    const std::int32_t count = std::min(inputCount, kMaxPortCount);
    for (std::int32_t k = 1; k < count; ++k)
    {
        if (inputs[k] != nullptr && inputs[k] != zeros && inputs[k] != kSilentBlock)
            return false;
    }
    return true;
}

// Opens the three-step form of process, for a caller that does the audio work itself. The frame
// count is passed on without the clamp that process applies, so it must already fit an internal
// block. Each plan has to be closed by finishMix, or the level stays behind the controls.
VLOpOutput::MixPlan VLOpOutput::beginMix(bool replacing, std::int32_t inputCount,
                                         const double* const* inputs, std::int32_t outputCount,
                                         double* const* outputs, std::int32_t frames)
{
    return planMix(replacing, inputCount, inputs, outputCount, outputs, frames);
}

void VLOpOutput::mixWhole(MixPlan& plan, double* const* outputs)
{
    mixPlanned(plan, outputs);
}

void VLOpOutput::finishMix(const MixPlan& plan, std::int32_t inputCount,
                           const double* const* inputs, std::int32_t outputCount,
                           double* const* outputs, VLOpExecDesc* descriptor)
{
    endMix(plan, inputCount, inputs, outputCount, outputs, descriptor);
}

// A note begins at full level, so the rise applies only when the level was left below 1.0, as
// after activation.
void VLOpOutput::noteOn(std::int32_t, double)
{
    resetLevel();
}

void VLOpOutput::resetLevel()
{
    level = 1.0;
}

void VLOpOutput::releaseNote()
{
    // Stops at the largest integer, because signed overflow is undefined; the code here only asks
    // whether the count is above zero.
    if (releaseCount < std::numeric_limits<std::int32_t>::max())
        ++releaseCount;
    VLOperator::releaseNote();
}

// Both conditions are needed: a level of zero before any release only means that the rise has not
// started.
bool VLOpOutput::isFinished()
{
    return releaseCount > 0 && level <= 0.0;
}

double VLOpOutput::getRealValue(std::int32_t parameter)
{
    // These three are decoded from the attribute block, so a change made through a direct setter
    // does not show here.
    switch (parameter)
    {
    case 2:
        return decodeFixed(attributes.volume, kVolumeRange);
    case 3:
        return decodeFixed(attributes.rollOff, kRollOffRange);
    case 4:
        return decodeFixed(attributes.threshold, kThresholdRange);
    default:
        return VLOperator::getRealValue(parameter);
    }
}

std::int32_t VLOpOutput::setRealValue(std::int32_t parameter, double value)
{
    const VLParameterEntry* entry = kTable.find(parameter);
    if (entry == nullptr)
        return kResultBadParameter;
    const VLFRange range = entry->realRange;
    // The upper bound itself is refused, so a volume of 1.0 is out of range here although
    // setPreCompressionVolume accepts it.
    if (!inHalfOpenRange(range, value))
        return kResultValueOutOfRange;
    // Scaled before the division here, unlike the re-encoding in applyAttributes, which then
    // settles the stored value.
    const std::int32_t stored =
        saturateToInt32((value - range.getMinimum()) * kFixedOne / range.getWidth());
    switch (parameter)
    {
    case 0:
        attributes.riseTime = value;
        break;
    case 1:
        attributes.releaseTime = value;
        break;
    case 2:
        attributes.volume = stored;
        break;
    case 3:
        attributes.rollOff = static_cast<std::uint32_t>(stored);
        break;
    // Only parameter 4 can arrive here, since numbers outside the table have already been turned
    // away.
    default:
        attributes.threshold = static_cast<std::uint32_t>(stored);
        break;
    }
    // Carries the new field into the working values and, while active, into the compressors.
    applyAttributes(&attributes);
    return kResultSuccess;
}

void VLOpOutput::upgradeAttributes(const void* oldRecord)
{
    // Starts as zeros, so a null record is handled like one with time 0 and no groups, which
    // applyAttributes then folds.
    std::uint8_t old[24] = {};
    if (oldRecord != nullptr)
        std::memcpy(old, oldRecord, sizeof old);
    // In this layout the group count is at byte 0 and the time at byte 16.
    const Attributes block = upgradedBlock(loadDoubleLE(old + 16), loadInt32LE(old));
    applyAttributes(&block);
}

void VLOpOutput::upgradeAttributesAlt(const void* oldRecord)
{
    std::uint8_t old[24] = {};
    if (oldRecord != nullptr)
        std::memcpy(old, oldRecord, sizeof old);
    // The second layout differs only in its offsets: the time is at byte 8 and the group count at
    // byte 16.
    const Attributes block = upgradedBlock(loadDoubleLE(old + 8), loadInt32LE(old + 16));
    applyAttributes(&block);
}

double VLOpOutput::getPreCompressionVolume() const
{
    // Relaxed order is enough, because each working value stands alone and no other data is
    // published with it.
    return volume.load(std::memory_order_relaxed);
}

double VLOpOutput::getCompressorRollOff() const
{
    return rollOff.load(std::memory_order_relaxed);
}

double VLOpOutput::getCompressorThreshold() const
{
    return threshold.load(std::memory_order_relaxed);
}

void VLOpOutput::setPreCompressionVolume(double value)
{
    // Clamps, so 2.0 becomes 1.0. The next plan uses the value, but the attribute block is not
    // changed and the next applyAttributes replaces it.
    volume.store(limitToRange(value, kVolumeRange), std::memory_order_relaxed);
}

void VLOpOutput::setCompressorRollOff(double value)
{
    // Only stores the value; setActive hands it to the compressors when it prepares them. The
    // threshold setter works the same way.
    rollOff.store(limitToRange(value, kRollOffRange), std::memory_order_relaxed);
}

void VLOpOutput::setCompressorThreshold(double value)
{
    threshold.store(limitToRange(value, kThresholdRange), std::memory_order_relaxed);
}

} // namespace velmora
