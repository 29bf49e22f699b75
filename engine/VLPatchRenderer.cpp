/*
 * Plays one part: turns notes into sounding voices, renders them block by block, filters and
 * meters the result and mixes it into the engine's blocks. A note pops a voice index from
 * freeVoices and puts that voice's pooled record into voiceRecords; renderBlocks walks those
 * records, moves their states on and pushes the index back when a voice has ended. Both render
 * entry points lead to renderBlocks, which hands the summed blocks to filterBlocks unless a voice
 * has already filtered and mixed them itself. Notes, rendering and mode changes share these lists
 * without a lock of their own, so they depend on the engine lock.
 */
#include "engine/VLPatchRenderer.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLDcFilter.h"
#include "dsp/VLMonoTail.h"
#include "engine/VLEngineForms.h"
#include "engine/VLPartMix.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatch_proxy.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>

namespace velmora
{

VLPatchRenderer::VLPatchRenderer(VLEventHandler* parent, VLRenderEngineAttributes* engine,
                                 VLControlManager* controls, std::int32_t polyphony)
    : VLEventHandler(parent), controlManager(controls), maxPolyphony(std::max(polyphony, 1)),
      attributes(engine)
{
    // Without attributes the part falls back to 4 layer slots and 16 parameters. The spare is the
    // last slot: 4 slots give spareLayer 3 and leave 0..2 usable.
    const std::int32_t slots = attributes != nullptr ? attributes->getLayerSlotCount() : 4;
    spareLayer = std::max(slots - 1, 0);
    parameterCount = attributes != nullptr ? attributes->getPatchParameterCount() : 16;

    layerFadeIds.setSize(slots);
    layerFadeValues.setSize(slots);
    parameterIds.setSize(parameterCount);
    parameterValues.setSize(parameterCount);
    // At least one flag is allocated, so the array exists even when the parameter count is 0.
    parameterUsed.reset(
        new std::atomic<std::uint8_t>[static_cast<std::size_t>(std::max(parameterCount, 1))]);
    for (std::int32_t i = 0; i < std::max(parameterCount, 1); ++i)
        parameterUsed[i].store(0);

    // Room for the whole pool is reserved now because startVoice and renderBlocks append to these
    // lists on the audio thread, where an append must not allocate.
    voices.reserve(maxPolyphony);
    recordPool.reserve(maxPolyphony);
    freeVoices.reserve(maxPolyphony);
    voiceRecords.reserve(maxPolyphony);
    // Voice i, record i and stack entry i belong together, which lets startVoice find the record
    // by the voice index alone. A pool of 4 leaves 0, 1, 2, 3 on the stack, so the first note
    // takes voice 3.
    for (std::int32_t i = 0; i < maxPolyphony; ++i)
    {
        voices.append(new VLPolyPatch(attributes));
        recordPool.append(VLSmartPtr<VLRendererPartDesc>(new VLRendererPartDesc(0, 0.0, i)));
        freeVoices.append(i);
    }
    for (std::int32_t c = 0; c < kMaxTapChannels; ++c)
    {
        reportedPeaks[c].store(0.0);
        accumulatedPeaks[c].store(0.0);
        freshFlags[c].store(0);
    }
    // Registration comes last, so the parent's tree receives the part only when its voices,
    // records and meters exist.
    if (parent != nullptr)
        registerWithParent();
}

VLPatchRenderer::~VLPatchRenderer()
{
    // Parts come and go while the event thread walks the handler tree.
    leaveParent();
    // The abandon stops the spare layer inside the voices, so it has to run before they are
    // deleted below.
    abandonLoad();
    releaseAllControlValues();
    {
        std::lock_guard<std::mutex> guard(proxyLock);
        for (ProxyEntry& entry : proxies)
            delete entry.proxy;
        proxies.clear();
    }
    voiceRecords.clear();
    for (std::int32_t i = voices.size() - 1; i >= 0; --i)
        delete voices.itemAt(i);
    voices.clear();
    for (VLDcFilter* filter : dcFilters)
        delete filter;
    dcFilters.clear();
}

VLObject* VLPatchRenderer::clone() const
{
    return nullptr;
}

const char* VLPatchRenderer::getClassName() const
{
    return "VLPatchRenderer";
}

void VLPatchRenderer::reset()
{
    // The loading thread marks the load before it waits for the engine lock and fills the
    // spare layer, and the caller holds that lock: a load not seen here has not begun to
    // fill, and a load seen here keeps its layer to itself until it ends.
    const std::int32_t untouched = loadingLayer();
    // Without a load untouched is -1, which is no layer's index, so nothing is left out of the
    // reset.
    for (VLPolyPatch* voice : voices)
        voice->resetExcept(untouched);
}

std::int32_t VLPatchRenderer::loadingLayer() const
{
    return loadTarget.load(std::memory_order_acquire) >= 0 ? spareLayer : -1;
}

std::int32_t VLPatchRenderer::handleEvent(VLEvent*)
{
    return kResultNotHandled;
}

void VLPatchRenderer::handleThreadMessage(std::int32_t) {}

// ---------------------------------------------------------------------------------------------
// Voices, notes and rendering

VLPolyPatch* VLPatchRenderer::getVoice(std::int32_t index) const
{
    return index >= 0 && index < voices.size() ? voices.itemAt(index) : nullptr;
}

VLSmartPtr<VLRendererPartDesc> VLPatchRenderer::getVoiceRecord(std::int32_t index) const
{
    if (index < 0 || index >= voiceRecords.size())
        return VLSmartPtr<VLRendererPartDesc>();
    return voiceRecords.itemAt(index);
}

void VLPatchRenderer::setVoicesActive(bool active)
{
    VLEngineLockScope engine(attributes);
    // The abandon goes first, so that an old patch still fading in the spare layer is stopped
    // before saveLayerStates runs on the voices.
    if (!active)
        abandonLoad();
    for (VLPolyPatch* voice : voices)
        voice->saveLayerStates(active);
}

// Takes the smallest of the request, the voices' limit and the attributes' output count, and never
// less than 0. A negative request therefore gives 0 channels.
std::int32_t VLPatchRenderer::outputChannelLimit(std::int32_t requested) const
{
    std::int32_t n = std::min(requested, VLPolyPatch::kMaxOutputChannels);
    if (attributes != nullptr)
        n = std::min(n, attributes->getOutputChannelCount());
    return std::max(n, 0);
}

// Both places that drop a single record come through here, which keeps recordCount equal to the
// list's size for readers on other threads. The caller must put the voice index back on freeVoices
// itself, before the record is gone.
void VLPatchRenderer::removeRecord(std::int32_t index)
{
    voiceRecords.removeAt(index);
    recordCount.store(voiceRecords.size(), std::memory_order_release);
}

namespace
{
void clearBlocks(std::int32_t count, double* const* blocks, std::int32_t frames)
{
    for (std::int32_t c = 0; c < count; ++c)
        if (blocks[c] != nullptr)
            vecFill(frames, blocks[c], 0.0);
}
} // namespace

void VLPatchRenderer::render(std::int32_t inputChannelCount, const double* const* inputs,
                             std::int32_t outputChannelCount, double* const* outputs,
                             std::int32_t frames, void*)
{
    renderBlocks(inputChannelCount, inputs, outputChannelCount, outputs, frames, nullptr);
}

void VLPatchRenderer::renderMixing(std::int32_t inputChannelCount, const double* const* inputs,
                                   std::int32_t outputChannelCount, double* const* outputs,
                                   std::int32_t frames, const VLPartMix& mix)
{
    renderBlocks(inputChannelCount, inputs, outputChannelCount, outputs, frames, &mix);
}

void VLPatchRenderer::renderBlocks(std::int32_t inputChannelCount, const double* const* inputs,
                                   std::int32_t outputChannelCount, double* const* outputs,
                                   std::int32_t frames, const VLPartMix* mix)
{
    // Only the block path writes the count, under the engine lock: a plain store is enough,
    // and costs the block no locked instruction.
    renderedBlocks.store(renderedBlocks.load(std::memory_order_relaxed) + 1,
                         std::memory_order_release);
    // A null outputs array gives 0 channels, so the loops over the part's own blocks below do not
    // touch it.
    const std::int32_t channels = outputs != nullptr ? outputChannelLimit(outputChannelCount) : 0;
    // A longer request is cut to kInternalBlockFrames, and the frames beyond that are not written.
    frames = std::clamp(frames, 0, kInternalBlockFrames);
    // The blocks are the sum of the voices: the first voice's Output writes them, and they are
    // cleared only if no voice did. Blocks a caller also hands over as inputs are cleared
    // first, as the voices' Inputs have always read them.
    bool unwritten = true;
    // Once a shared block has been found the inner loop no longer runs, so a later channel cannot
    // turn unwritten back to true.
    for (std::int32_t c = 0; c < channels && inputs != nullptr; ++c)
        for (std::int32_t i = 0; i < inputChannelCount && unwritten; ++i)
            unwritten = outputs[c] == nullptr || outputs[c] != inputs[i];
    if (!unwritten)
        clearBlocks(channels, outputs, frames);
    // One voice into the two channels of one DC filter pair that mixes them into the engine's
    // blocks: the voice may run the pair inside its own loops (VLPolyPatch::renderStreaming).
    VLDcFilter* const* const pair = dcFilters.begin();
    // The order of the tests matters: the record count is checked before record 0 is read, and the
    // filter count before pair[0] and pair[1]. The gain must be steady and the mix must not add,
    // because renderStreaming is given only mix->to. A gain of 0.5 to 0.5 qualifies, while 0.5 to
    // 0.6 takes the ordinary path through filterBlocks.
    const bool streamable =
        voiceRecords.size() == 1 && unwritten && mix != nullptr && !mix->adding &&
        mix->from == mix->to && channels == 2 && mix->channels == 2 && dcFilters.size() == 2 &&
        voices.itemAt(voiceRecords.itemPointer(0)->get()->getVoiceIndex())->hasStreamingLayer() &&
        outputs[0] != nullptr && outputs[1] != nullptr && outputs[0] != outputs[1] &&
        !pair[0]->hasClearedState() && VLMonoTail::twins(*pair[0], *pair[1]);
    // Read once for the whole block: where no meter and no tap looks at the blocks, a
    // streaming voice leaves them unwritten (a tap added meanwhile waits for the next block).
    const bool metered = metering.load(std::memory_order_acquire);
    bool tapped = false;
    if (listenersEnabled.load(std::memory_order_acquire))
        for (std::int32_t c = 0; c < channels && c < kMaxTapChannels; ++c)
            tapped = tapped || !dataTaps[c].isEmpty();
    const bool blocksRead = metered || tapped;
    bool streamed = false;
    bool voiced = false;
    // Walking from the newest record down lets removeRecord(i) shift only entries that were
    // already visited.
    for (std::int32_t i = voiceRecords.size() - 1; i >= 0; --i)
    {
        VLRendererPartDesc* record = voiceRecords.itemPointer(i)->get();
        const std::int32_t voiceIndex = record->getVoiceIndex();
        VLPolyPatch* voice = voices.itemAt(voiceIndex);
        switch (record->getState())
        {
        case 0:
        case 3:
            // Ended records are retired here, when a later block meets their state, not where
            // markFinished is called. The voice goes on top of the free stack, so the next note
            // reuses it first. A spare layer that is being loaded is left out of the reset.
            voice->resetVoice(loadingLayer());
            freeVoices.append(voiceIndex);
            removeRecord(i);
            break;
        case 1:
        case 2:
        case 4:
        {
            // There are three outcomes. kNothing means that the voice has not rendered yet and
            // must do so below; kWithFilters means that filtering and mixing are done too; with
            // any other value the voice has rendered, but filterBlocks still has to run.
            VLPolyPatch::Streamed how = VLPolyPatch::Streamed::kNothing;
            if (streamable)
                how = voice->renderStreaming(inputChannelCount, inputs, channels, outputs, frames,
                                             &unwritten, *pair[0], *pair[1], mix->blocks, mix->to,
                                             blocksRead);
            streamed = how == VLPolyPatch::Streamed::kWithFilters;
            streamedBlocks += streamed ? 1 : 0;
            if (how == VLPolyPatch::Streamed::kNothing)
                voice->render(inputChannelCount, inputs, channels, outputs, frames, &unwritten);
        }
            voiced = true;
            // noteOff only marks the record, so the voice itself hears of the release here, after
            // it has rendered this block. The release is repeated in each block while the state
            // lasts, until isFinished lets the record end.
            if (record->getState() == VLRendererPartDesc::kStateReleased)
            {
                voice->releaseNote(loadingLayer());
                if (voice->isFinished(loadingLayer()))
                    record->markFinished();
            }
            else if (mode == kModeOneBlock)
            {
                // In this mode the first block doubles as the note-off. From the next block on the
                // record takes the released branch above.
                voice->releaseNote(loadingLayer());
                record->markReleased();
            }
            break;
        default:
            break;
        }
    }

    // Still true only when no voice wrote the blocks, which would otherwise keep the samples of an
    // earlier block.
    if (unwritten)
        clearBlocks(channels, outputs, frames);

    // Streamed, the voice has filtered the blocks and mixed them into the engine's already.
    const std::uint32_t mixed =
        streamed ? 3u : filterBlocks(channels, outputs, frames, voiced, mix);
    // Meters and taps see the blocks after the DC filter but before the part's volume, since the
    // gain is applied only on the way into the engine's blocks.
    for (std::int32_t c = 0; blocksRead && c < channels; ++c)
    {
        double* block = outputs[c];
        if (block == nullptr)
            continue;
        if (metered)
            updateMeter(c, block, frames);
        if (tapped && c < kMaxTapChannels && !dataTaps[c].isEmpty())
            dispatchDataTaps(c, block, frames);
    }
    // Picks up the channels whose bit is clear, so that none is mixed twice. The mix may name only
    // channels for which outputs holds a block.
    for (std::int32_t c = 0; mix != nullptr && c < mix->channels; ++c)
        if ((mixed >> c & 1u) == 0)
            mix->mixChannel(c, outputs[c], frames);
}

// Bit c of the answer means that channel c is already in the engine's blocks. Pairing 0 with 1 and
// 2 with 3 gives 3 | 12 = 15 when both pairs are mixed. With three filters, channel 2 is filtered
// alone, its bit stays clear and renderBlocks mixes it afterwards.
std::uint32_t VLPatchRenderer::filterBlocks(std::int32_t channels, double* const* outputs,
                                            std::int32_t frames, bool voiced, const VLPartMix* mix)
{
    std::uint32_t mixed = 0;
    // Two channels at a time: the filter is bound by its recursion's latency, which a second
    // recursion in the same loop hides, and which leaves time to mix both into the engine's
    // blocks on the way.
    const std::int32_t filtered = std::min(channels, dcFilters.size());
    for (std::int32_t c = 0; c < filtered; ++c)
    {
        double* block = outputs[c];
        if (block == nullptr)
            continue;
        // Without a voice the block still holds the +0 written above, which a filter with a
        // cleared state passes unchanged: an idle part need not look at it.
        if (!voiced && dcFilters.itemAt(c)->hasClearedState())
            continue;
        if (c + 1 < filtered && outputs[c + 1] != nullptr)
        {
            VLDcFilter& first = *dcFilters.itemAt(c);
            VLDcFilter& second = *dcFilters.itemAt(c + 1);
            if (mix != nullptr && c + 1 < mix->channels)
            {
                double* left = mix->blocks[c];
                double* right = mix->blocks[c + 1];
                // One ramp serves both channels and advances once per frame, after both were
                // mixed, so left and right get the same gain. From 0.0 to 1.0 over 4 frames the
                // gains are 0.0, 0.25, 0.5 and 0.75; the next block then begins at 1.0.
                VLPartMix::Ramp ramp(*mix, frames);
                const auto mixFrame = [&](std::int32_t i, double y, double v)
                {
                    const double gain = ramp.current();
                    mix->mixFrame(left, i, y, gain);
                    mix->mixFrame(right, i, v, gain);
                    ramp.advance();
                };
                // When the combined loop declines, the pair is only filtered and its bits stay
                // clear, which leaves the mixing to renderBlocks.
                if (first.processPairWith(block, second, outputs[c + 1], frames, mixFrame))
                    mixed |= 3u << c;
                else
                    first.processPair(block, second, outputs[c + 1], frames);
            }
            else
                first.processPair(block, second, outputs[c + 1], frames);
            // The partner channel was filtered along with this one; without this step it would go
            // through its filter twice.
            ++c;
        }
        else
            dcFilters.itemAt(c)->process(block, frames);
    }
    return mixed;
}

// The caller must have checked that freeVoices is not empty. This only does the bookkeeping: the
// callers read the same top index beforehand and start the voice's sound themselves afterwards.
void VLPatchRenderer::startVoice(std::int32_t note, double velocity)
{
    const std::int32_t last = freeVoices.size() - 1;
    const std::int32_t voiceIndex = freeVoices.itemAt(last);
    freeVoices.removeAt(last);
    VLSmartPtr<VLRendererPartDesc> record = recordPool.itemAt(voiceIndex);
    record->restart(note, velocity);
    voiceRecords.append(record);
    recordCount.store(voiceRecords.size(), std::memory_order_release);
}

// In the free-running mode a note retunes the one voice already sounding, and without that voice
// it is dropped. In the other modes the DC filters are reset only when nothing sounds, because
// they carry state from block to block and a reset under sounding voices would make the signal
// jump.
void VLPatchRenderer::noteOn(std::int32_t note, double velocity)
{
    if (mode == kModeFreeRunning)
    {
        if (voiceRecords.isEmpty())
            return;
        VLRendererPartDesc* record = voiceRecords.itemPointer(0)->get();
        record->setVelocity(velocity);
        record->setNote(note);
        voices.itemAt(record->getVoiceIndex())->noteOn(note, velocity);
        return;
    }
    // The caller already holds the engine lock (or is the audio thread).
    if (voiceRecords.isEmpty())
        for (VLDcFilter* filter : dcFilters)
            filter->reset();
    // No voice stealing: a note without a free voice is dropped.
    if (freeVoices.isEmpty())
        return;
    // The index is read first because startVoice pops it off the stack.
    const std::int32_t voiceIndex = freeVoices.itemAt(freeVoices.size() - 1);
    startVoice(note, velocity);
    voices.itemAt(voiceIndex)->noteOn(note, velocity);
}

void VLPatchRenderer::noteOff(std::int32_t note, double velocity)
{
    if (mode == kModeFreeRunning)
    {
        if (voiceRecords.isEmpty())
            return;
        VLRendererPartDesc* record = voiceRecords.itemPointer(0)->get();
        // Only the note played last counts. With 60 and then 62 pressed, letting go of 60 changes
        // nothing, and 62 keeps sounding.
        if (record->getNote() != note)
            return;
        // The record stays in the list with note 0 and velocity 0.0, so the free-running voice
        // goes on being rendered after the key is up.
        record->setVelocity(0.0);
        record->setNote(0);
        voices.itemAt(record->getVoiceIndex())->noteOn(0, velocity);
        return;
    }
    for (std::int32_t i = voiceRecords.size() - 1; i >= 0; --i)
    {
        VLRendererPartDesc* record = voiceRecords.itemPointer(i)->get();
        if (record->getNote() == note)
        {
            record->markReleased();
            return;
        }
    }
}

void VLPatchRenderer::triggerVoice()
{
    // An existing record ends the call, so repeated triggers never start a second free-running
    // voice.
    if (mode != kModeFreeRunning || !voiceRecords.isEmpty() || freeVoices.isEmpty())
        return;
    const std::int32_t voiceIndex = freeVoices.itemAt(freeVoices.size() - 1);
    // The record holds velocity 0.0 although the voice starts at 1.0, so getMonoNote reports no
    // played note until noteOn fills the record.
    startVoice(0, 0.0);
    voices.itemAt(voiceIndex)->noteOn(0, 1.0);
}

// Going from the newest record to the oldest restores the stack's order when the voices were taken
// one after another. With a pool of 4 and voices 3 and 2 sounding, 2 is pushed before 3, and the
// stack is 0, 1, 2, 3 again.
void VLPatchRenderer::stopAllVoices()
{
    for (std::int32_t i = voiceRecords.size() - 1; i >= 0; --i)
    {
        freeVoices.append(voiceRecords.itemPointer(i)->get()->getVoiceIndex());
        removeRecord(i);
    }
}

// Sounding voices are dropped because the free-running mode looks only at record 0 and would not
// reach further records left by a polyphonic mode.
void VLPatchRenderer::setMode(std::int32_t newMode)
{
    mode = newMode;
    stopAllVoices();
}

std::int32_t VLPatchRenderer::getMode() const
{
    return mode;
}

std::int32_t VLPatchRenderer::getActiveVoiceCount() const
{
    // Reads the atomic mirror, since other threads may ask while the audio thread edits
    // voiceRecords itself.
    return recordCount.load(std::memory_order_acquire);
}

std::int32_t VLPatchRenderer::getMonoNote(std::int32_t index, std::int32_t* note, double* velocity)
{
    // The answer is the same whether or not the outputs were filled, so a caller should preset
    // them.
    if (index == 0 && mode == kModeFreeRunning && !voiceRecords.isEmpty())
    {
        const VLRendererPartDesc* record = voiceRecords.itemPointer(0)->get();
        if (note != nullptr)
            *note = record->getNote();
        if (velocity != nullptr)
            *velocity = record->getVelocity();
    }
    return kResultDone;
}

void VLPatchRenderer::setInputsSilenced(bool silenced)
{
    inputsSilenced.store(silenced);
}

void VLPatchRenderer::setAlternateOutput(bool alternate)
{
    alternateOutput.store(alternate);
}

bool VLPatchRenderer::areInputsSilenced() const
{
    return inputsSilenced.load();
}

bool VLPatchRenderer::usesAlternateOutput() const
{
    return alternateOutput.load();
}

std::int32_t VLPatchRenderer::getLayerCount() const
{
    // The spare's index equals the number of layers in front of it: 3 for four slots.
    return spareLayer;
}

std::int32_t VLPatchRenderer::getMaxPolyphony() const
{
    return maxPolyphony;
}

void VLPatchRenderer::setEnabled(bool flag)
{
    enabled.store(flag);
}

bool VLPatchRenderer::isEnabled() const
{
    return enabled.load();
}

void VLPatchRenderer::setIncludedInPreset(bool included)
{
    includedInPreset.store(included);
}

bool VLPatchRenderer::isIncludedInPreset() const
{
    return includedInPreset.load();
}

void VLPatchRenderer::resetDcFilters()
{
    // Takes the engine lock itself because render runs the same filters; noteOn resets them in its
    // own loop, under the lock its caller holds.
    VLEngineLockScope engine(attributes);
    for (VLDcFilter* filter : dcFilters)
        filter->reset();
}

} // namespace velmora
