/*
 * Keeps the parts in a list of slots and mixes their output into the engine's channels block by
 * block. A removed part leaves an empty slot that a later one reuses, so loops must skip nulls;
 * lastGains holds, under the same index, the gain at which the slot's part ended its last mixed
 * block. Until setupScratchBuffers(true) has run, render only clears the outputs. Parts are owned
 * here and deleted in removeSlot or the destructor. Apart from removeAllParts, adding and removing
 * take no engine lock themselves; VLRenderEngine::createPart, for one, holds it around the call.
 */
#include "engine/VLRendererManager.h"

#include "dsp/VLBlockMath.h"
#include "engine/VLPartMix.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLRenderEngine.h"
#include "foundation/VLLocker.h"
#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

VLRendererManager::VLRendererManager(VLEventHandler* parent, VLRenderEngineAttributes* attributes,
                                     VLControlManager* controls)
    : VLEventHandler(parent), controls(controls), attributes(attributes)
{
    // Both lists must grow on demand, because placePart writes at index size() when no slot is
    // free.
    slots.autoExtend = true;
    lastGains.autoExtend = true;
    registerWithParent();
}

VLRendererManager::~VLRendererManager()
{
    // Calls the base version only, so the scratch handling in this class's setActive does not run.
    // The parts are then deleted without a call to the removal or part-list listeners.
    VLObject::setActive(false);
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr)
            continue;
        part->setActive(false);
        delete part;
        slots.setItem(i, nullptr);
    }
}

const char* VLRendererManager::getClassName() const
{
    return "VLRendererManager";
}

void VLRendererManager::reset()
{
    resetAllParts();
    if (mixerScratch)
        std::fill(mixerScratch.get(), mixerScratch.get() + mixerScratchSize, 0.0);
}

void VLRendererManager::setActive(bool active)
{
    // Passes false whatever active is, so the buffers are gone afterwards and
    // setupScratchBuffers(true) has to follow before render mixes parts again.
    setupScratchBuffers(false);
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->setActive(active);
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        lastGains.setItem(i, kUnmixedGain);
    VLObject::setActive(active);
}

void VLRendererManager::setupScratchBuffers(bool on)
{
    // The old buffer goes and the channel pointers are nulled before anything new is made, so a
    // call with false leaves no pointer into freed memory.
    mixerScratch.reset();
    mixerScratchSize = 0;
    std::fill(std::begin(scratchOutputs), std::end(scratchOutputs), nullptr);
    std::fill(std::begin(discardOutputs), std::end(discardOutputs), nullptr);
    std::fill(std::begin(silentInputs), std::end(silentInputs), nullptr);
    if (on)
    {
        const std::int32_t outputs =
            std::clamp(attributes->getOutputChannelCount(), 0, kMaxOutputChannels);
        const std::int32_t inputs =
            std::clamp(attributes->getInputChannelCount(), 0, kMaxInputChannels);
        // One allocation serves all channels: with 2 outputs, channel 0 starts at 0 and channel 1
        // at kInternalBlockFrames. With 0 outputs the pointer is still non-null, so render keeps
        // running the parts although it mixes no channel.
        mixerScratchSize = outputs * kInternalBlockFrames;
        mixerScratch.reset(new double[static_cast<std::size_t>(mixerScratchSize)]());
        for (std::int32_t c = 0; c < outputs; ++c)
        {
            scratchOutputs[c] = mixerScratch.get() + c * kInternalBlockFrames;
            discardOutputs[c] = attributes->getDiscardBlock();
        }
        for (std::int32_t c = 0; c < inputs; ++c)
            silentInputs[c] = attributes->getZeroBlock();
    }
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->setVoicesActive(on);
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        lastGains.setItem(i, kUnmixedGain);
}

std::int32_t VLRendererManager::firstFreeSlot() const
{
    // With slots A, empty, C the answer is 1; with three filled slots it is 3, one past the end,
    // which the auto-extending list accepts.
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (slots.itemAt(i) == nullptr)
            return i;
    return slots.size();
}

std::int64_t VLRendererManager::createPart(std::int32_t maxPolyphony, bool includedInPreset,
                                           std::int64_t givenId, bool notify)
{
    auto* part = new VLPatchRenderer(this, attributes, controls, maxPolyphony);
    // Set before the part is placed, so that it is listed under its final id from the start; 0
    // keeps the id the part already has.
    if (givenId != 0)
        part->setId(givenId);
    part->setIncludedInPreset(includedInPreset);
    placePart(part);
    part->setActive(true);
    // A part made while the engine runs renders at once; its voices need their buffers.
    if (mixerScratch)
        part->setVoicesActive(true);
    if (notify)
        notifyPartListListeners();
    return part->getId();
}

void VLRendererManager::placePart(VLPatchRenderer* part)
{
    const std::int32_t slot = firstFreeSlot();
    slots.setItem(slot, part);
    lastGains.setItem(slot, kUnmixedGain);
}

void VLRendererManager::removePart(std::int64_t partId, bool notify)
{
    const std::int32_t slot = indexOfPart(partId);
    if (slot >= 0)
        removeSlot(slot, notify);
}

void VLRendererManager::removeSlot(std::int32_t slot, bool notify)
{
    VLPatchRenderer* part = slots.itemAt(slot);
    if (part == nullptr)
        return;
    // Called while the part is still whole and in its slot, so that a listener such as
    // VLRenderEngine::onPartRemoved can detach proxies from it. After the delete below it would be
    // too late.
    if (removalListener != nullptr)
        removalListener(removalContext, part);
    part->setActive(false);
    slots.setItem(slot, nullptr);
    lastGains.setItem(slot, kUnmixedGain);
    // Leaves this manager's children (under the handler's own lock) as it is destroyed.
    delete part;
    if (notify)
        notifyPartListListeners();
}

void VLRendererManager::removeAllParts()
{
    VLScopedLock guard(attributes->getEngineLock());
    removeAllPartsUnlocked(true);
}

// Takes no lock, so the caller must already hold the engine lock. With notify set, the list
// listeners are called once for each part removed: three parts give three rounds.
void VLRendererManager::removeAllPartsUnlocked(bool notify)
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        removeSlot(i, notify);
}

std::int32_t VLRendererManager::getPartCount() const
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < slots.size(); ++i)
        count += slots.itemAt(i) != nullptr ? 1 : 0;
    return count;
}

std::int64_t VLRendererManager::getPartIdAt(std::int32_t n) const
{
    // n counts filled slots, not indexes: with slots A, empty, C, an n of 1 gives C. Past the last
    // part, or for a negative n, the answer is 0.
    std::int32_t seen = 0;
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr)
            continue;
        if (seen == n)
            return part->getId();
        ++seen;
    }
    return 0;
}

bool VLRendererManager::hasPart(std::int64_t partId) const
{
    return indexOfPart(partId) >= 0;
}

std::int32_t VLRendererManager::indexOfPart(std::int64_t partId) const
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part != nullptr && part->getId() == partId)
            return i;
    }
    return -1;
}

VLPatchRenderer* VLRendererManager::getPartInSlot(std::int32_t slot) const
{
    // Accepts the -1 of indexOfPart, which is how findPart comes to return null for an unknown id.
    return slot >= 0 && slot < slots.size() ? slots.itemAt(slot) : nullptr;
}

VLPatchRenderer* VLRendererManager::findPart(std::int64_t partId) const
{
    return getPartInSlot(indexOfPart(partId));
}

VLPatchRenderer* VLRendererManager::partForQuery(std::int64_t partId) const
{
    return findPart(partId);
}

void VLRendererManager::render(std::int32_t inputCount, const double* const* inputs,
                               std::int32_t outputCount, double* const* outputs,
                               std::int32_t frames, void* flag)
{
    // At most one internal block is produced; with a larger frames, the samples beyond it are not
    // written.
    const std::int32_t n = std::clamp(frames, 0, kInternalBlockFrames);
    const std::int32_t outCount = std::clamp(outputCount, 0, kMaxOutputChannels);
    const std::int32_t inCount = std::clamp(inputCount, 0, kMaxInputChannels);
    // Limited to the channels the scratch was built for: with room for 2 and 4 outputs to fill, 2
    // are mixed and the other 2 just cleared.
    const std::int32_t mixCount =
        mixerScratch ? std::min(outCount, mixerScratchSize / kInternalBlockFrames) : 0;
    // Channels that no part mixes into are cleared now; the first part mixed clears the others
    // as it adds (the same bits as clearing first), and they are cleared at the end when no
    // part played.
    for (std::int32_t c = mixCount; c < outCount; ++c)
        std::fill(outputs[c], outputs[c] + n, 0.0);
    bool cleared = false;
    for (std::int32_t i = slots.size() - 1; i >= 0 && mixerScratch; --i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr || !part->isActive() || !part->isEnabled())
            continue;
        const double* const* partInputs = part->areInputsSilenced() ? silentInputs : inputs;
        const VLControlValue* volume = part->getVolumeValue();
        const double gain = volume != nullptr ? volume->getCurrentValue() : 1.0;
        VLPartMix mix;
        mix.blocks = outputs;
        mix.channels = mixCount;
        // A part's first block has no earlier gain to move from: it starts at its volume.
        const double last = lastGains.itemAt(i);
        mix.from = last == kUnmixedGain ? gain : last;
        mix.to = gain;
        // False for the first part that plays, which replaces what the outputs held; true for
        // later ones, which add to it.
        mix.adding = cleared;
        if (part->usesAlternateOutput())
        {
            // The part renders into the sink, and its share of the mix is whatever the
            // scratch blocks hold.
            part->render(inCount, partInputs, mixCount, discardOutputs, n, flag);
            for (std::int32_t c = 0; c < mixCount; ++c)
                mix.mixChannel(c, scratchOutputs[c], n);
        }
        else
            part->renderMixing(inCount, partInputs, mixCount, scratchOutputs, n, mix);
        cleared = true;
        // The next block starts from this gain: if the volume goes from 0.5 to 0.8, that block
        // gets 0.5 as from and 0.8 as to.
        lastGains.setItem(i, gain);
    }
    for (std::int32_t c = 0; c < mixCount && !cleared; ++c)
        std::fill(outputs[c], outputs[c] + n, 0.0);
}

std::int32_t VLRendererManager::renderPart(std::int64_t partId, std::int32_t inputCount,
                                           const double* const* inputs, std::int32_t outputCount,
                                           double* const* outputs, std::int32_t frames, void* flag)
{
    VLPatchRenderer* part = findPart(partId);
    if (part == nullptr)
        return kResultAbsentPart;
    // Active enabled parts are rendered by render, and a second run would advance them twice for
    // one block, so only a disabled part can be rendered alone. Its output goes straight to the
    // caller, without the volume step that render applies.
    if (part->isEnabled())
        return kResultPartEnabled;
    part->render(inputCount, inputs, outputCount, outputs, frames, flag);
    return kResultDone;
}

bool VLRendererManager::isAnyPartPlaying() const
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        const VLPatchRenderer* part = slots.itemAt(i);
        if (part != nullptr && part->isActive() && part->isEnabled() && part->isPlayingPatch())
            return true;
    }
    return false;
}

std::int32_t VLRendererManager::getLatencyFrames() const
{
    // The layers of one part start and stop together with the part's patch; a part whose
    // running layer ends in an Output operator delays by its compressor's look-ahead.
    std::int32_t latency = 0;
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr || !part->isEnabled())
            continue;
        // Voice 0 answers for the whole part; a part without voices adds nothing. Taking the
        // maximum makes the result either 0 or kOutputLookAheadFrames, not a sum over parts or
        // layers.
        const VLPolyPatch* voice = part->getVoice(0);
        if (voice == nullptr)
            continue;
        for (std::int32_t layer = 0; layer < part->getLayerCount(); ++layer)
            if (part->isLayerRunning(layer) && voice->findOutputOperator(layer) >= 0)
                latency = std::max(latency, VLRenderEngine::kOutputLookAheadFrames);
    }
    return latency;
}

std::int32_t VLRendererManager::fadeBlocksFor(double seconds, double sampleRate)
{
    const double blocks = seconds * sampleRate / kInternalBlockFrames;
    // The negated test sends NaN to 0 as well, along with zero and negative times. Above that, 2.1
    // blocks are rounded up to 3, and the cap below keeps the cast within the 32-bit range.
    if (!(blocks > 0.0))
        return 0;
    if (blocks >= 2147483647.0)
        return 2147483647;
    return static_cast<std::int32_t>(std::ceil(blocks));
}

void VLRendererManager::setPartRemovalListener(VLPartRemovalListener function, void* context)
{
    // There is room for one removal listener: a second call replaces the first, and a null
    // function switches it off.
    removalListener = function;
    removalContext = context;
}

void VLRendererManager::addPartListListener(VLPartListListener function, void* context)
{
    // The two lists are read by the same index, so they must be appended together. A function
    // added twice is called twice.
    listenerFunctions.append(function);
    listenerContexts.append(context);
}

void VLRendererManager::notifyPartListListeners()
{
    for (std::int32_t i = 0; i < listenerFunctions.size(); ++i)
        if (VLPartListListener function = listenerFunctions.itemAt(i))
            function(listenerContexts.itemAt(i), 0, 0, 0);
}

} // namespace velmora
