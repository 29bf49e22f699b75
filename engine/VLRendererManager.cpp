#include "engine/VLRendererManager.h"

#include "dsp/VLBlockMath.h"
#include "network/VLControlValue.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLRenderEngine.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLEvent.h"
#include "foundation/VLEventManager.h"
#include "foundation/VLException.h"
#include "foundation/VLLocker.h"
#include "foundation/VLLog.h"
#include "network/VLOperatorChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{


// Event types.
constexpr std::int32_t kEventLoadLayer = 5;
constexpr std::int32_t kEventClearLayer = 6;
constexpr std::int32_t kEventFullPreset = 7;
constexpr std::int32_t kEventTrigger = 8;
constexpr std::int32_t kEventStopVoices = 9;
constexpr std::int32_t kEventNoteOn = 10;
constexpr std::int32_t kEventNoteOff = 11;
constexpr std::int32_t kEventStopVoicesToo = 12;
constexpr std::int32_t kEventRemovePart = 13;
constexpr std::int32_t kEventStopAll = 14;
constexpr std::int32_t kEventResetPart = 15;
constexpr std::int32_t kEventResetAll = 16;
constexpr std::int32_t kEventSetMode = 17;
constexpr std::int32_t kEventFinishSwitch = 18;
constexpr std::int32_t kEventOperatorValue = 19;

// Result codes of the event answers.
constexpr std::int32_t kAnswerSwitching = 2;
constexpr std::int32_t kAnswerFading = 5;
constexpr std::int32_t kAnswerSuperseded = 9;
constexpr std::int32_t kAnswerNoData = 14;
constexpr std::int32_t kAnswerTooManyParts = 22;

// Chunk ids of the full-preset form.
constexpr std::int32_t kIdRndm = makeChunkId("rndm");
constexpr std::int32_t kIdRndr = makeChunkId("rndr");
constexpr std::int32_t kIdPartId = makeChunkId("id  ");
constexpr std::int32_t kIdSubc = makeChunkId("subc");
constexpr std::int32_t kIdMaxp = makeChunkId("maxp");
constexpr std::int32_t kIdPtch = makeChunkId("ptch");
constexpr std::int32_t kIdXfid = makeChunkId("xfid");
constexpr std::int32_t kIdVrid = makeChunkId("vrid");
constexpr std::int32_t kIdVmid = makeChunkId("vmid");
constexpr std::int32_t kIdMode = makeChunkId("mode");

constexpr const char* kPresetLocation = "VLRendererManager::loadFullPresetRiff";

/** A little-endian integer of up to 8 bytes from a payload that may be shorter than the
    field: the bytes that are there, zero above them. */
std::int64_t readLittleEndian(const VLRiffPacker& chunk, std::int32_t width)
{
    const std::uint8_t* bytes = chunk.getPayload();
    const std::int32_t n = std::min(chunk.getPayloadLength(), width);
    std::uint64_t value = 0;
    for (std::int32_t i = 0; i < n; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    if (width == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

std::uint16_t idAt(const VLRiffPacker& chunk, std::int32_t i)
{
    const std::uint8_t* bytes = chunk.getPayload() + 2 * i;
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

VLSmartPtr<VLRiffPacker> intLeaf(std::int32_t id, std::int64_t value, std::int32_t width)
{
    std::uint8_t bytes[8];
    for (std::int32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, width));
}

VLSmartPtr<VLRiffPacker> idLeaf(std::int32_t id, const VLVector<std::uint16_t>& ids)
{
    VLVector<std::uint8_t> bytes;
    for (std::int32_t i = 0; i < ids.size(); ++i)
    {
        bytes.append(static_cast<std::uint8_t>(ids.itemAt(i) & 0xFF));
        bytes.append(static_cast<std::uint8_t>(ids.itemAt(i) >> 8));
    }
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(id, bytes.isEmpty() ? nullptr : bytes.itemPointer(0), bytes.size()));
}

/** The version rule of the stored ids: a "ver " child whose first three numbers give at most
    1.4.0. The fourth number takes no part, so 12 bytes are enough. */
bool storedIdsApply(const VLRiffPacker& form)
{
    const VLSmartPtr<VLRiffPacker> record = form.findChild(kChunkIdVersion);
    if (record.isNull() || record->getPayloadLength() < 12)
        return false;
    const std::uint8_t* bytes = record->getPayload();
    return versionValue(loadInt32LE(bytes), loadInt32LE(bytes + 4), loadInt32LE(bytes + 8)) <=
           kCurrentVersionValue;
}

} // namespace

VLRendererManager::VLRendererManager(VLEventHandler* parent, VLRenderEngineAttributes* attributes,
                                     VLControlManager* controls)
    : VLEventHandler(parent), controls(controls), attributes(attributes)
{
    slots.autoExtend = true;
    lastGains.autoExtend = true;
    registerWithParent();
}

VLRendererManager::~VLRendererManager()
{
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
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->reset();
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        lastGains.setItem(i, 0.0);
    if (mixerScratch)
        std::fill(mixerScratch.get(), mixerScratch.get() + mixerScratchSize, 0.0);
}

void VLRendererManager::setActive(bool active)
{
    setupScratchBuffers(false);
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->setActive(active);
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        lastGains.setItem(i, 0.0);
    VLObject::setActive(active);
}

std::int32_t VLRendererManager::handleEvent(VLEvent* event)
{
    if (event == nullptr)
        return kResultDone;
    const std::int64_t partId = event->getLongArg(0);
    const auto intArg = [event](std::int32_t i)
    { return static_cast<std::int32_t>(event->getIntArg(i)); };
    switch (event->getMessageId())
    {
    case kEventLoadLayer:
        return handleLoadLayer(event);
    case kEventClearLayer:
        return handleClearLayer(event);
    case kEventFullPreset:
        return handleFullPreset(event);
    case kEventTrigger:
        triggerPart(partId);
        return kResultDone;
    case kEventStopVoices:
    case kEventStopVoicesToo:
        stopPartVoices(partId);
        return kResultDone;
    case kEventNoteOn:
        noteOn(partId, intArg(0), event->getDoubleArg(0));
        return kResultDone;
    case kEventNoteOff:
        noteOff(partId, intArg(0), event->getDoubleArg(0));
        return kResultDone;
    case kEventRemovePart:
        return handleRemovePart(event);
    case kEventStopAll:
        stopAllVoices();
        return kResultDone;
    case kEventResetPart:
        resetPart(partId);
        return kResultDone;
    case kEventResetAll:
        resetAllParts();
        return kResultDone;
    case kEventSetMode:
        setPartMode(partId, intArg(0));
        return kResultDone;
    case kEventFinishSwitch:
        return handleFinishSwitch(event);
    case kEventOperatorValue:
        return handleOperatorValue(event);
    default:
        return VLEventHandler::handleEvent(event);
    }
}

bool VLRendererManager::isLoadSuperseded(const VLEvent& event) const
{
    if (event.getLongArg(1) <= 0)
        return false;
    const auto* events = dynamic_cast<const VLEventManager*>(getParent());
    if (events == nullptr)
        return false;
    const auto newer = [](const VLEvent& queued, const void* context)
    {
        const auto& load = *static_cast<const VLEvent*>(context);
        return queued.getMessageId() == kEventLoadLayer &&
               queued.getLongArg(0) == load.getLongArg(0) &&
               queued.getIntArg(0) == load.getIntArg(0) &&
               queued.getLongArg(1) > load.getLongArg(1);
    };
    return events->hasQueuedEvent(kWorkerThreadCategory, newer, &event);
}

std::int32_t VLRendererManager::handleLoadLayer(VLEvent* event)
{
    const std::int64_t partId = event->getLongArg(0);
    const auto layer = static_cast<std::int32_t>(event->getIntArg(0));
    const auto fadeBlocks = static_cast<std::int32_t>(event->getIntArg(1));
    const std::int64_t serial = event->getLongArg(1);
    const std::pair<std::int64_t, std::int32_t> target(partId, layer);
    // A load older than one that has already begun would only undo it.
    const auto started = startedLoads.find(target);
    if (serial > 0 && started != startedLoads.end() && serial < started->second)
    {
        event->fireCompletion(kAnswerSuperseded);
        return kAnswerSuperseded;
    }
    const VLSmartPtr<VLObject> payload = event->getPayload();
    const std::int32_t result =
        payload.isNull() ? clearPartLayer(partId, layer) : loadPartLayer(partId, layer, payload);
    const bool waits = result == VLPatchRenderer::kResultBusy ||
                       result == VLPatchRenderer::kResultLoadInProgress;
    if (serial > 0 && !waits)
        startedLoads[target] = serial;
    // A waiting load that a newer one of the same layer follows gives way to it.
    if (waits && isLoadSuperseded(*event))
    {
        event->fireCompletion(kAnswerSuperseded);
        return kAnswerSuperseded;
    }
    switch (result)
    {
    case VLPatchRenderer::kResultLayerRunning:
        if (VLPatchRenderer* part = findPart(partId))
            part->setLayerRunningFromEvent(layer, fadeBlocks, false);
        return kResultCallAgain;
    case VLPatchRenderer::kResultSwitching:
        event->setMessageId(kEventFinishSwitch);
        event->setQueuePolicy(kQueuePolicyOrdered);
        event->setIntArg(1, 1);
        return kResultCallAgain;
    case VLPatchRenderer::kResultBusy:
    // Another load of this part is still switching: wait for it, so that loads posted one
    // after the other run in the order posted.
    case VLPatchRenderer::kResultLoadInProgress:
        return kResultCallAgain;
    default:
        event->fireCompletion(result);
        return result;
    }
}

std::int32_t VLRendererManager::handleClearLayer(VLEvent* event)
{
    const std::int64_t partId = event->getLongArg(0);
    const auto layer = static_cast<std::int32_t>(event->getIntArg(0));
    const std::int32_t result = clearPartLayer(partId, layer);
    if (result == VLPatchRenderer::kResultLayerRunning)
    {
        if (VLPatchRenderer* part = findPart(partId))
            part->setLayerRunningFromEvent(layer, static_cast<std::int32_t>(event->getIntArg(1)),
                                           false);
        return kResultCallAgain;
    }
    if (result == VLPatchRenderer::kResultBusy)
        return kResultCallAgain;
    // A refused clear (absent part, bad layer) reports its own code, not success.
    event->fireCompletion(result);
    return result;
}

std::int32_t VLRendererManager::handleFullPreset(VLEvent* event)
{
    const VLSmartPtr<VLObject> payload = event->getPayload();
    if (payload.isNull())
        return kResultDone;
    if (!payload->isClass("VLRiffPacker"))
    {
        logMessage("LOAD", "VLRendererManager::handleEvent",
                   "loadFullPreset riff check reports garbage in.");
        event->fireCompletion(kAnswerNoData);
        return kAnswerNoData;
    }
    const VLSmartPtr<VLRiffPacker> form = payload.dynamicCast<VLRiffPacker>();
    // The same event carries the other managers' forms; only an "rndm" root is ours, and
    // nothing is touched before the root is known.
    if (form->getChunkId() != kIdRndm)
        return kResultDone;

    const std::int32_t fadeBlocks = fadeBlocksFor(
        event->getDoubleArg(0), attributes != nullptr ? attributes->getSampleRate() : 0.0);
    std::int32_t answer = kResultDone;
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr)
            continue;
        const std::int32_t cleared = part->clearLayer(-1, true);
        if (cleared == VLPatchRenderer::kResultLayerRunning)
        {
            part->setLayerRunningFromEvent(-1, fadeBlocks, false);
            answer = kResultCallAgain;
        }
        else if (cleared == VLPatchRenderer::kResultBusy)
        {
            answer = kResultCallAgain;
        }
    }
    if (answer == kResultCallAgain)
        return kResultCallAgain; // the completion runs once, when the event ends

    {
        // The old parts hold nothing any more (every layer was cleared above); they go first,
        // so that the new ones take the control values they free.
        VLScopedLock guard(attributes->getEngineLock());
        removeAllPartsUnlocked(false);
    }
    // Patches are read and their operators made while the audio thread goes on; it waits only
    // while the finished parts are put in place.
    std::vector<VLPatchRenderer*> built;
    answer = buildPresetParts(form, built);
    {
        VLScopedLock guard(attributes->getEngineLock());
        for (VLPatchRenderer* part : built)
            placePart(part);
    }
    postThreadMessage(0, kWorkerThreadCategory, 3);
    logMessage("LOAD", "VLRendererManager::handleEvent",
               answer == kResultDone ? "loadFullPresetRiff succeeded."
                                     : "loadFullPresetRiff failed.");
    event->fireCompletion(answer);
    return answer;
}

std::int32_t VLRendererManager::handleFinishSwitch(VLEvent* event)
{
    VLPatchRenderer* part = findPart(event->getLongArg(0));
    if (part == nullptr)
    {
        // Removed since the load began: there is nothing left to switch.
        event->fireCompletion(kResultAbsentPart);
        return kResultAbsentPart;
    }
    const std::int32_t result = part->switchToLoadedPatch(
        static_cast<std::int32_t>(event->getIntArg(0)), event->getIntArg(1) != 0);
    if (result == kAnswerSwitching || result == VLPatchRenderer::kResultLayerRunning ||
        result == kAnswerFading)
        return kResultCallAgain;
    const std::int32_t answer = result == VLPatchRenderer::kResultNotRunning ? result : kResultDone;
    event->fireCompletion(answer);
    return answer;
}

std::int32_t VLRendererManager::handleOperatorValue(VLEvent* event)
{
    const auto type = static_cast<std::int32_t>(event->getIntArg(2));
    const auto whole = static_cast<std::int32_t>(event->getIntArg(3));
    const double real = event->getDoubleArg(0);
    const auto flag = static_cast<std::uint8_t>(whole & 0xFF);
    const void* value = nullptr;
    VLSmartPtr<VLDataBlock> data;
    switch (type)
    {
    case 1:
        value = &real;
        break;
    case 2:
    case 3:
    case 6:
    case 7:
        value = &whole;
        break;
    case 4:
        value = &flag;
        break;
    default:
        break;
    }
    if (type == 6 || type == 7)
    {
        const VLSmartPtr<VLObject> payload = event->getPayload();
        if (!payload.isNull() && payload->isClass("VLDataBlock"))
            data = payload.dynamicCast<VLDataBlock>();
    }
    setPartOperatorValue(event->getLongArg(0), event->getLongArg(1),
                         static_cast<std::int32_t>(event->getIntArg(0)),
                         static_cast<std::int32_t>(event->getIntArg(1)), type, value, data);
    return kResultDone;
}

std::int32_t VLRendererManager::handleRemovePart(VLEvent* event)
{
    const std::int64_t partId = event->getLongArg(0);
    // Monitoring takes the voice-list lock, which comes before the engine lock.
    setPartMonitoring(partId, false);
    VLScopedLock guard(attributes->getEngineLock());
    stopPartVoices(partId);
    resetPart(partId);
    removePart(partId, true);
    return kResultDone;
}

void VLRendererManager::handleThreadMessage(std::int32_t messageId)
{
    if (messageId == 0)
        notifyPartListListeners();
}

void VLRendererManager::setupScratchBuffers(bool on)
{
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
        lastGains.setItem(i, 0.0);
}

std::int32_t VLRendererManager::firstFreeSlot() const
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (slots.itemAt(i) == nullptr)
            return i;
    return slots.size();
}

std::int64_t VLRendererManager::createPart(std::int32_t maxPolyphony, bool includedInPreset,
                                           std::int64_t givenId, bool notify)
{
    auto* part = new VLPatchRenderer(this, attributes, controls, maxPolyphony);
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
    lastGains.setItem(slot, 0.0);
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
    if (removalListener != nullptr)
        removalListener(removalContext, part);
    part->setActive(false);
    slots.setItem(slot, nullptr);
    lastGains.setItem(slot, 0.0);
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
    const std::int32_t n = std::clamp(frames, 0, kInternalBlockFrames);
    const std::int32_t outCount = std::clamp(outputCount, 0, kMaxOutputChannels);
    const std::int32_t inCount = std::clamp(inputCount, 0, kMaxInputChannels);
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
        double* const* partOutputs = part->usesAlternateOutput() ? discardOutputs : scratchOutputs;
        part->render(inCount, partInputs, mixCount, partOutputs, n, flag);

        const VLControlValue* volume = part->getVolumeValue();
        const double gain = volume != nullptr ? volume->getCurrentValue() : 1.0;
        const double last = lastGains.itemAt(i);
        for (std::int32_t c = 0; c < mixCount; ++c)
        {
            if (cleared)
                vecAddScaledRamp(n, outputs[c], scratchOutputs[c], last, gain);
            else
                vecClearAddScaledRamp(n, outputs[c], scratchOutputs[c], last, gain);
        }
        cleared = true;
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
    if (part->isEnabled())
        return kResultPartEnabled;
    part->render(inputCount, inputs, outputCount, outputs, frames, flag);
    return kResultDone;
}

std::uint16_t VLRendererManager::getPartActivatorValueId(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getActivatorValueId() : 0;
}

std::uint16_t VLRendererManager::getPartVolumeValueId(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getVolumeValueId() : 0;
}

std::uint16_t VLRendererManager::getPartLayerFadeValueId(std::int64_t partId,
                                                         std::int32_t layer) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getLayerFadeValueId(layer) : 0;
}

std::int32_t VLRendererManager::getPartParameterCount(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getParameterCount() : 0;
}

std::uint16_t VLRendererManager::getPartParameterValueId(std::int64_t partId, std::int32_t i) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getParameterValueId(i) : 0;
}

bool VLRendererManager::isPartParameterUsed(std::int64_t partId, std::int32_t i) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr && part->isParameterUsed(i);
}

void VLRendererManager::renumberPartSpareLayerParameters(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->renumberSpareLayerParameters();
}

void VLRendererManager::unmapPartSpareLayerControl(std::int64_t partId, std::int32_t controlIndex)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->unmapSpareLayerControl(controlIndex);
}

void VLRendererManager::stopAllVoices()
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->stopAllVoices();
}

bool VLRendererManager::isPartLayerLoaded(std::int64_t partId, std::int32_t layer) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr && part->isLayerLoaded(layer);
}

void VLRendererManager::noteOn(std::int64_t partId, std::int32_t note, double velocity)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->noteOn(note, velocity);
}

void VLRendererManager::noteOff(std::int64_t partId, std::int32_t note, double velocity)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->noteOff(note, velocity);
}

void VLRendererManager::triggerPart(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->triggerVoice();
}

void VLRendererManager::stopPartVoices(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->stopAllVoices();
}

void VLRendererManager::noteOnAll(std::int32_t note, double velocity)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->noteOn(note, velocity);
}

void VLRendererManager::noteOffAll(std::int32_t note)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->noteOff(note, 0.0);
}

void VLRendererManager::setPartMonitoring(std::int64_t partId, bool on)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->setMonitoring(on);
}

void VLRendererManager::resetPart(std::int64_t partId)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->reset();
}

void VLRendererManager::resetAllParts()
{
    for (std::int32_t i = slots.size() - 1; i >= 0; --i)
        if (VLPatchRenderer* part = slots.itemAt(i))
            part->reset();
    for (std::int32_t i = 0; i < lastGains.size(); ++i)
        lastGains.setItem(i, 0.0);
}

std::int32_t VLRendererManager::getPartMaxPolyphony(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getMaxPolyphony() : 0;
}

void VLRendererManager::setPartMode(std::int64_t partId, std::int32_t mode)
{
    if (VLPatchRenderer* part = partForQuery(partId))
        part->setMode(mode);
}

std::int32_t VLRendererManager::getPartMode(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getMode() : 0;
}

std::int32_t VLRendererManager::getActiveVoiceCount(std::int64_t partId) const
{
    VLPatchRenderer* part = partForQuery(partId);
    return part != nullptr ? part->getActiveVoiceCount() : 0;
}

bool VLRendererManager::getPartLayerInfo(std::int64_t partId, std::int32_t layer, VLString& name,
                                         std::int32_t& operatorCount) const
{
    VLPatchRenderer* part = partForQuery(partId);
    if (part == nullptr || !part->isLayerLoaded(layer))
        return false;
    VLSmartPtr<VLString> text = part->getLayerName(layer);
    if (text.isNull() || text->length() == 0)
        return false;
    name = *text;
    operatorCount = part->getLayerOperatorCount(layer);
    return true;
}

VLSmartPtr<VLRiffPacker> VLRendererManager::savePartLayer(std::int64_t partId, std::int32_t layer)
{
    VLPatchRenderer* part = partId != 0 && layer >= 0 ? partForQuery(partId) : nullptr;
    if (part == nullptr || layer >= part->getLayerCount())
        return VLSmartPtr<VLRiffPacker>();
    return part->saveLayerPatch(layer);
}

std::int32_t VLRendererManager::loadPartLayer(std::int64_t partId, std::int32_t layer,
                                              VLSmartPtr<VLObject> chunk)
{
    VLPatchRenderer* part = partForQuery(partId);
    if (part == nullptr)
        return kResultAbsentPart;
    if (layer >= part->getLayerCount())
        return VLPatchRenderer::kResultBadLayer;
    return part->loadPatch(layer, chunk);
}

std::int32_t VLRendererManager::clearPartLayer(std::int64_t partId, std::int32_t layer)
{
    VLPatchRenderer* part = partForQuery(partId);
    if (part == nullptr)
        return kResultAbsentPart;
    if (layer >= part->getLayerCount())
        return VLPatchRenderer::kResultBadLayer;
    return part->clearLayer(layer, true);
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
    if (!(blocks > 0.0))
        return 0;
    if (blocks >= 2147483647.0)
        return 2147483647;
    return static_cast<std::int32_t>(std::ceil(blocks));
}

VLSmartPtr<VLRiffPacker> VLRendererManager::saveFullPresetRiff()
{
    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(kIdRndm));
    addVersionRecord(*form);
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr || !part->isIncludedInPreset())
            continue;
        VLSmartPtr<VLRiffPacker> rndr(new VLRiffPacker(kIdRndr));
        const std::int32_t layers = part->getLayerCount();
        rndr->addChild(intLeaf(kIdPartId, part->getId(), 8));
        rndr->addChild(intLeaf(kIdSubc, layers, 4));
        rndr->addChild(intLeaf(kIdMaxp, part->getMaxPolyphony(), 4));
        for (std::int32_t layer = 0; layer < layers; ++layer)
        {
            VLSmartPtr<VLRiffPacker> patch = part->saveLayerPatch(layer);
            rndr->addChild(patch.isNull() ? VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kIdPtch))
                                          : patch);
        }
        VLVector<std::uint16_t> ids;
        for (std::int32_t layer = 0; layer < layers; ++layer)
            ids.append(part->getLayerFadeValueId(layer));
        rndr->addChild(idLeaf(kIdXfid, ids));
        ids.clear();
        for (std::int32_t p = 0; p < part->getParameterCount(); ++p)
            ids.append(part->getParameterValueId(p));
        rndr->addChild(idLeaf(kIdVrid, ids));
        ids.clear();
        ids.append(part->getVolumeValueId());
        rndr->addChild(idLeaf(kIdVmid, ids));
        rndr->addChild(intLeaf(kIdMode, part->getMode(), 4));
        form->addChild(rndr);
    }
    return form;
}

std::int32_t VLRendererManager::loadFullPresetRiff(const VLSmartPtr<VLRiffPacker>& form)
{
    std::vector<VLPatchRenderer*> built;
    const std::int32_t result = buildPresetParts(form, built);
    for (VLPatchRenderer* part : built)
        placePart(part);
    postThreadMessage(0, kWorkerThreadCategory, 3);
    return result;
}

std::int32_t VLRendererManager::buildPresetParts(const VLSmartPtr<VLRiffPacker>& form,
                                                 std::vector<VLPatchRenderer*>& built)
{
    if (form.isNull() || form->getChunkId() != kIdRndm)
        return kAnswerNoData;
    const bool applyIds = storedIdsApply(*form);
    std::int32_t result = kResultDone;
    for (std::int32_t i = 0; i < form->childCount() && result == kResultDone; ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = form->childAt(i);
        if (child->getChunkId() == kIdRndr)
            result = loadPresetPart(*child, applyIds, built);
    }
    if (result != kResultDone)
    {
        // Never placed, so no other thread has seen them.
        for (auto it = built.rbegin(); it != built.rend(); ++it)
        {
            (*it)->setActive(false);
            delete *it;
        }
        built.clear();
    }
    return result;
}

std::int32_t VLRendererManager::loadPresetPart(const VLRiffPacker& rndr, bool applyIds,
                                               std::vector<VLPatchRenderer*>& built)
{
    const VLSmartPtr<VLRiffPacker> subc = rndr.findChild(kIdSubc);
    const VLSmartPtr<VLRiffPacker> maxp = rndr.findChild(kIdMaxp);
    if (subc.isNull() || maxp.isNull() || subc->getPayloadLength() == 0 ||
        maxp->getPayloadLength() == 0)
        return kAnswerNoData;
    // Every voice is built at once: a stored polyphony is trusted only within reason.
    const auto polyphony = static_cast<std::int32_t>(readLittleEndian(*maxp, 4));
    if (polyphony > kMaxPresetPolyphony)
        return kAnswerNoData;
    if (getPartCount() + static_cast<std::int32_t>(built.size()) >= kMaxParts)
        return kAnswerTooManyParts;

    std::int64_t givenId = 0;
    const VLSmartPtr<VLRiffPacker> storedId = rndr.findChild(kIdPartId);
    if (!storedId.isNull())
        givenId = readLittleEndian(*storedId, 8);
    // Two parts under one id could not be told apart: a taken id is not given again.
    const bool taken = hasPart(givenId) ||
                       std::any_of(built.begin(), built.end(),
                                   [givenId](const VLPatchRenderer* p) { return p->getId() == givenId; });
    if (taken)
        givenId = 0;
    // Made as createPart makes a part, but kept out of the slots until the whole preset is
    // read.
    auto* part = new VLPatchRenderer(this, attributes, controls, polyphony);
    if (givenId != 0)
        part->setId(givenId);
    part->setIncludedInPreset(true);
    built.push_back(part);
    part->setActive(true);
    if (mixerScratch)
        part->setVoicesActive(true);

    if (applyIds)
    {
        const VLSmartPtr<VLRiffPacker> vrid = rndr.findChild(kIdVrid);
        if (!vrid.isNull())
            for (std::int32_t p = 0; p < vrid->getPayloadLength() / 2; ++p)
                part->bindParameterValue(p, idAt(*vrid, p));
        const VLSmartPtr<VLRiffPacker> vmid = rndr.findChild(kIdVmid);
        if (!vmid.isNull() && vmid->getPayloadLength() >= 2)
            part->bindVolumeValue(idAt(*vmid, 0));
    }
    const VLSmartPtr<VLRiffPacker> mode = rndr.findChild(kIdMode);
    part->setMode(mode.isNull() ? VLPatchRenderer::kModeFreeRunning
                                : static_cast<std::int32_t>(readLittleEndian(*mode, 4)));

    const VLSmartPtr<VLRiffPacker> xfid = applyIds ? rndr.findChild(kIdXfid) : nullptr;
    const std::int32_t fadeSlots = attributes != nullptr ? attributes->getLayerSlotCount() : 4;
    for (std::int32_t layer = 0, n = rndr.countChildren(kIdPtch); layer < n; ++layer)
    {
        const VLSmartPtr<VLRiffPacker> patch = rndr.findChild(kIdPtch, layer);
        if (patch->childCount() >= 2)
        {
            const std::int32_t loaded = layer < part->getLayerCount()
                                            ? part->loadPatch(layer, patch)
                                            : VLPatchRenderer::kResultBadLayer;
            if (loaded != kResultDone)
            {
                logMessage("LOAD", kPresetLocation, "Error:  Bad patch data in preset.");
                return loaded;
            }
        }
        if (!xfid.isNull() && layer < xfid->getPayloadLength() / 2 && layer < fadeSlots)
            part->bindLayerFadeValue(layer, idAt(*xfid, layer));
    }
    return kResultDone;
}

std::int32_t VLRendererManager::getPartSignalLevel(std::int64_t partId, std::int32_t channel,
                                                   double* level)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getSignalLevel(channel, level) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartMetering(std::int64_t partId, bool on)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setMetering(on) : kResultAbsentPart;
}

std::int32_t VLRendererManager::addDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                           void* context)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->addDataTap(function, context) : kResultAbsentPart;
}

std::int32_t VLRendererManager::removeDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                              void* context)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->removeDataTap(function, context) : kResultAbsentPart;
}

std::int32_t VLRendererManager::addPatchChangeListener(std::int64_t partId,
                                                       VLPatchChangeFunction function,
                                                       void* context)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->addPatchChangeListener(function, context) : kResultAbsentPart;
}

std::int32_t VLRendererManager::getPartPreCompressionVolume(std::int64_t partId, double* value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getPreCompressionVolume(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartPreCompressionVolume(std::int64_t partId, double value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setPreCompressionVolume(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::getPartCompressorRollOff(std::int64_t partId, double* value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getCompressorRollOff(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartCompressorRollOff(std::int64_t partId, double value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setCompressorRollOff(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::getPartCompressorThreshold(std::int64_t partId, double* value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->getCompressorThreshold(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartCompressorThreshold(std::int64_t partId, double value)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setCompressorThreshold(value) : kResultAbsentPart;
}

std::int32_t VLRendererManager::setPartOperatorValue(std::int64_t partId, std::int64_t operatorId,
                                                     std::int32_t layer, std::int32_t parameter,
                                                     std::int32_t type, const void* value,
                                                     VLSmartPtr<VLDataBlock> data)
{
    VLPatchRenderer* part = findPart(partId);
    return part != nullptr ? part->setOperatorValue(layer, operatorId, parameter, type, value, data)
                           : kResultAbsentPart;
}

VLPolyPatch_proxy* VLRendererManager::acquirePatchProxy(std::int64_t proxyId,
                                                        std::int64_t* partIdOut)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part == nullptr)
            continue;
        if (VLPolyPatch_proxy* proxy = part->acquireProxy(proxyId))
        {
            if (partIdOut != nullptr)
                *partIdOut = part->getId();
            return proxy;
        }
    }
    return nullptr;
}

bool VLRendererManager::releasePatchProxy(std::int64_t proxyId)
{
    for (std::int32_t i = 0; i < slots.size(); ++i)
    {
        VLPatchRenderer* part = slots.itemAt(i);
        if (part != nullptr && part->releaseProxy(proxyId))
            return true;
    }
    return false;
}

void VLRendererManager::setPartRemovalListener(VLPartRemovalListener function, void* context)
{
    removalListener = function;
    removalContext = context;
}

void VLRendererManager::addPartListListener(VLPartListListener function, void* context)
{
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
