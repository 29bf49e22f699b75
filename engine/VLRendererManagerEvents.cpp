/*
 * Carries out the part events that reach the manager through its event queue. Each handler unpacks
 * the event's arguments, asks the part for the change and turns the part's answer into either a
 * final code or kResultCallAgain, which keeps the event alive for another pass. Slow work such as
 * a fade or a patch switch is therefore spread over several passes, with any progress kept in the
 * event itself or in the part. Layer loads also share startedLoads and takenUpLoads, which let a
 * newer load displace an older one and let another thread wait for a load to be taken up.
 */
#include "engine/VLRendererManager.h"

#include "engine/VLPatchRenderer.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLEvent.h"
#include "foundation/VLEventManager.h"
#include "foundation/VLLocker.h"
#include "foundation/VLLog.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmora
{

// Dispatches on the message id. The load, clear, preset, switch, operator and remove handlers
// choose their own answer; the short requests finish in one pass, so they answer kResultDone even
// when the id matches no part.
std::int32_t VLRendererManager::handleEvent(VLEvent* event)
{
    if (event == nullptr)
        return kResultDone;
    // Read before the type is known; the engine-wide cases, such as kEventStopAll, do not use it.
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

// Looks through the queued worker events for a load of the same part and layer with a larger
// serial. With serial 5 waiting, a queued 7 for the same target answers true, while a queued 4, or
// a 7 for another layer, does not.
bool VLRendererManager::isLoadSuperseded(const VLEvent& event) const
{
    if (event.getLongArg(1) <= 0)
        return false;
    const auto* events = dynamic_cast<const VLEventManager*>(getParent());
    if (events == nullptr)
        return false;
    // Captures nothing; the waiting load reaches it through the context pointer, which is the
    // event handed to hasQueuedEvent below.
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

// Runs once per pass until the load ends or becomes a finish-switch event. The order matters:
// stale serials are dropped first, then the load is tried, then its serial is recorded, and only
// then is the part's answer translated.
std::int32_t VLRendererManager::handleLoadLayer(VLEvent* event)
{
    const std::int64_t partId = event->getLongArg(0);
    const auto layer = static_cast<std::int32_t>(event->getIntArg(0));
    const auto fadeBlocks = static_cast<std::int32_t>(event->getIntArg(1));
    const std::int64_t serial = event->getLongArg(1);
    const std::pair<std::int64_t, std::int32_t> target(partId, layer);
    // A load older than one that has already begun would only undo it.
    const auto started = startedLoads.find(target);
    // The comparison is strict because a load that found its layer running comes back with the
    // serial it has already recorded. If 8 has begun, a late 6 is dropped, but 8 itself passes on
    // its next try.
    if (serial > 0 && started != startedLoads.end() && serial < started->second)
    {
        markLoadTakenUp(serial);
        event->fireCompletion(kResultSuperseded);
        return kResultSuperseded;
    }
    const VLSmartPtr<VLObject> payload = event->getPayload();
    const std::int32_t result =
        payload.isNull() ? clearPartLayer(partId, layer) : loadPartLayer(partId, layer, payload);
    // kResultLayerRunning is not a wait: the load then starts fading its own target, so it counts
    // as begun.
    const bool waits =
        result == VLPatchRenderer::kResultBusy || result == VLPatchRenderer::kResultLoadInProgress;
    // Refusals are recorded too, so a thread in waitForLoadTakenUp is released whatever the
    // outcome.
    if (serial > 0 && !waits)
    {
        startedLoads[target] = serial;
        markLoadTakenUp(serial);
    }
    // A waiting load that a newer one of the same layer follows gives way to it.
    if (waits && isLoadSuperseded(*event))
    {
        markLoadTakenUp(serial);
        event->fireCompletion(kResultSuperseded);
        return kResultSuperseded;
    }
    switch (result)
    {
    // The event keeps its id and payload, so the next pass tries the whole load again. If the part
    // has vanished meanwhile, that pass gets the absent-part code and ends.
    case VLPatchRenderer::kResultLayerRunning:
        if (VLPatchRenderer* part = findPart(partId))
            part->setLayerRunningFromEvent(layer, fadeBlocks, false);
        return kResultCallAgain;
    // The same event continues as a finish-switch. Part id and layer stay in place, while int
    // argument 1, until now the fade length, becomes the flag handed to switchToLoadedPatch. The
    // completion is not fired here; handleFinishSwitch does that.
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

void VLRendererManager::markLoadTakenUp(std::int64_t serial)
{
    {
        const std::lock_guard<std::mutex> guard(takenUpLock);
        // The maximum keeps the mark from going back: after 7, a late 5 leaves it at 7.
        takenUpLoads = std::max(takenUpLoads, serial);
    }
    // Wakes every waiter, since each may be waiting for a different serial, and does so after the
    // lock is released so that they can take it at once.
    takenUpChanged.notify_all();
}

bool VLRendererManager::waitForLoadTakenUp(std::int64_t serial, std::int32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(takenUpLock);
    // The condition is tested before sleeping, so a serial already taken up returns true
    // immediately. A negative time becomes 0, which makes the call a plain test.
    return takenUpChanged.wait_for(guard, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                   [&] { return takenUpLoads >= serial; });
}

// Follows the load's retry pattern without serials: a running layer is told to fade, a busy part
// is left alone, and both bring the event back.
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

// Works in two stages. Passes repeat the clearing until no part is running or busy; the final pass
// then removes the old parts, builds the new ones and places them.
std::int32_t VLRendererManager::handleFullPreset(VLEvent* event)
{
    const VLSmartPtr<VLObject> payload = event->getPayload();
    if (payload.isNull())
        return kResultDone;
    if (!payload->isClass("VLRiffPacker"))
    {
        logMessage("LOAD", "VLRendererManager::handleEvent",
                   "loadFullPreset riff check reports garbage in.");
        event->fireCompletion(kResultNoData);
        return kResultNoData;
    }
    const VLSmartPtr<VLRiffPacker> form = payload.dynamicCast<VLRiffPacker>();
    // The same event carries the other managers' forms; only an "rndm" root is ours, and
    // nothing is touched before the root is known.
    if (form->getChunkId() != kChunkIdFullPreset)
        return kResultDone;

    // Seconds become blocks of 256 frames, rounded up: 0.1 s at 48000 Hz is 4800 frames, 18.75
    // blocks, so 19. Without attributes the rate is 0, which gives no fade.
    const std::int32_t fadeBlocks = fadeBlocksFor(
        event->getDoubleArg(0), attributes != nullptr ? attributes->getSampleRate() : 0.0);
    std::int32_t answer = kResultDone;
    // Goes on past a part that is still running, so that all parts fade during the same passes
    // instead of one after another.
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
    // On failure built stays empty, so the placing loop below does nothing; the old parts are
    // already gone by then.
    answer = buildPresetParts(form, built);
    {
        VLScopedLock guard(attributes->getEngineLock());
        for (VLPatchRenderer* part : built)
            placePart(part);
    }
    // Sent after a failure as well, because the old parts were removed without notification and
    // the list has changed either way.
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
    // These three answers mean the switch is still under way; the event returns unchanged and asks
    // again.
    if (result == VLPatchRenderer::kResultSwitching ||
        result == VLPatchRenderer::kResultLayerRunning || result == kResultFading)
        return kResultCallAgain;
    // Only kResultNotRunning is passed on as it is; any other final answer is reported as done.
    const std::int32_t answer = result == VLPatchRenderer::kResultNotRunning ? result : kResultDone;
    event->fireCompletion(answer);
    return answer;
}

// Rebuilds a typed value from the event's plain arguments. The pointer refers to locals of this
// function, so it is valid only during the setPartOperatorValue call; a type outside the listed
// cases passes null.
std::int32_t VLRendererManager::handleOperatorValue(VLEvent* event)
{
    const auto type = static_cast<std::int32_t>(event->getIntArg(2));
    const auto whole = static_cast<std::int32_t>(event->getIntArg(3));
    const double real = event->getDoubleArg(0);
    // Keeps the low 8 bits only: 257 becomes 1 and 256 becomes 0.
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
    // A missing payload or one of another class leaves data null, and the call is still made.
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
    // Held over all three steps, so no block is rendered between silencing the part and deleting
    // it.
    VLScopedLock guard(attributes->getEngineLock());
    stopPartVoices(partId);
    resetPart(partId);
    removePart(partId, true);
    return kResultDone;
}

// Receives the message 0 that handleFullPreset posts, so the listeners run on the event thread
// after the engine lock has been released. Other ids are ignored.
void VLRendererManager::handleThreadMessage(std::int32_t messageId)
{
    if (messageId == 0)
        notifyPartListListeners();
}

} // namespace velmora
