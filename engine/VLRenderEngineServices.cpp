// The render engine's services for the shell: posts, part settings, accessors, listeners,
// meters and MIDI mappings. The block path and the lifecycle are in VLRenderEngine.cpp.

#include "engine/VLRenderEngine.h"

#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLPolyPatch_proxy.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLEventManager.h"
#include "foundation/VLLocker.h"

#include <algorithm>
#include <new>

namespace velmora
{

namespace
{

// The only upper bound on the index into inputPeaks in getSignalLevel, so it must not exceed the
// length of that array.
constexpr std::int32_t kInputPeakChannels = 8;

/** A part operation's answer, or 12 for an absent part, with a null output refused first. */
template <class Operation> std::int32_t withOutput(const void* out, Operation operation)
{
    // The null test comes first, so an operation may write through the output without testing it
    // again, and a null output is reported even when the part is absent too.
    return out == nullptr ? VLRenderEngine::kServiceNullOutput : operation();
}

/** A free event for the part manager with the message id, served in posting order; null when
    the pool is empty. */
VLEvent* partManagerEvent(VLEventManager& events, std::int32_t messageId)
{
    // The event is only prepared here: callers add their arguments and then post it, choosing the
    // thread category themselves.
    VLEvent* event = events.allocEvent();
    if (event == nullptr)
        return nullptr;
    event->setMessageId(messageId);
    event->setQueuePolicy(kQueuePolicyOrdered);
    return event;
}

} // namespace

// ---- Posting work ----

std::int32_t VLRenderEngine::postResetAllParts()
{
    VLEvent* event = partManagerEvent(*eventManager, VLRendererManager::kEventResetAll);
    if (event == nullptr)
        return kServiceNoEvent;
    // The code returned after this says that the event was posted, not that the parts have already
    // been reset.
    eventManager->postEvents(kAudioThreadCategory, 1, &event);
    return kServiceDone;
}

std::int32_t VLRenderEngine::postTriggerPart(std::int64_t partId)
{
    // Tested before an event is taken, so an unknown id uses nothing from the pool.
    if (!rendererManager->hasPart(partId))
        return kServiceAbsent;
    VLEvent* event = partManagerEvent(*eventManager, VLRendererManager::kEventTrigger);
    if (event == nullptr)
        return kServiceNoEvent;
    event->setLongArg(0, partId);
    eventManager->postEvents(kAudioThreadCategory, 1, &event);
    return kServiceQueued;
}

// Packs a patch into an event for the part manager and posts it to the worker category. Long
// argument 0 is the part and 1 the load serial, integer argument 1 is the fade in blocks, and the
// payload is the data block. The tests that can fail all come before the post, so an error code
// means that nothing was queued and serial was not written.
std::int32_t VLRenderEngine::postPatchLoad(const void* bytes, std::int32_t length,
                                           std::int64_t partId, double fadeSeconds, void* context,
                                           std::int64_t* serial)
{
    if (bytes == nullptr || length < 1)
        return kServiceNoData;
    // Held by a smart pointer from the start, so the early returns below need no clean-up; nothrow
    // turns a failed allocation of the block object into the null tested next.
    VLSmartPtr<VLObject> data(new (std::nothrow) VLDataBlock(bytes, length));
    if (data.isNull())
        return kServiceOutOfMemory;
    if (!rendererManager->hasPart(partId))
        return kServiceNotDone;
    const std::int32_t fadeBlocks =
        VLRendererManager::fadeBlocksFor(fadeSeconds, attributes.getSampleRate());
    VLEvent* event = partManagerEvent(*eventManager, VLRendererManager::kEventLoadLayer);
    if (event == nullptr)
        return kServiceNoEvent;
    event->setLongArg(0, partId);
    // Drawn only once an event is in hand, so a call that fails earlier uses up no serial. The
    // caller passes this number to waitForPatchLoad to wait for this very load.
    const std::int64_t loadSerial = rendererManager->nextLoadSerial();
    event->setLongArg(1, loadSerial);
    event->setIntArg(0, 0);
    event->setIntArg(1, fadeBlocks);
    event->setPayload(data);
    VLEventCompletion completion;
    completion.userData = context;
    completion.value1 = static_cast<std::intptr_t>(partId);
    event->setCompletion(completion);
    eventManager->postEvents(kWorkerThreadCategory, 1, &event);
    if (serial != nullptr)
        *serial = loadSerial;
    return kServiceQueued;
}

bool VLRenderEngine::waitForPatchLoad(std::int64_t serial, std::int32_t milliseconds)
{
    return rendererManager->waitForLoadTakenUp(serial, milliseconds);
}

// ---- The part and its settings ----

std::int32_t VLRenderEngine::createPart(std::int64_t* partId)
{
    if (partId == nullptr)
        return kServiceNullOutput;
    VLScopedLock guard(attributes.getEngineLock());
    // Count and creation share one hold of the engine lock, so two callers cannot both pass the
    // test for the last place. A full manager answers with the same code as an empty event pool.
    if (rendererManager->getPartCount() >= rendererManager->getMaxPartCount())
        return kServiceNoEvent;
    // Asks for a polyphony of one, inclusion in the preset, no given id (0) and a notice to the
    // part-list listeners, who therefore run while the engine lock is held.
    const std::int64_t id = rendererManager->createPart(1, true, 0, true);
    if (id == 0)
        return kServiceNotDone;
    *partId = id;
    return kServiceDone;
}

std::int32_t VLRenderEngine::getPartParameterCount(std::int64_t partId, std::int32_t* count)
{
    return withOutput(count,
                      [&]
                      {
                          if (!rendererManager->hasPart(partId))
                              return kServiceAbsent;
                          *count = rendererManager->getPartParameterCount(partId);
                          return kServiceDone;
                      });
}

std::int32_t VLRenderEngine::getPartPreCompressionVolume(std::int64_t partId, double* value)
{
    return withOutput(value,
                      [&] { return rendererManager->getPartPreCompressionVolume(partId, value); });
}

std::int32_t VLRenderEngine::setPartPreCompressionVolume(std::int64_t partId, double value)
{
    return rendererManager->setPartPreCompressionVolume(partId, value);
}

std::int32_t VLRenderEngine::getPartCompressorRollOff(std::int64_t partId, double* value)
{
    return withOutput(value,
                      [&] { return rendererManager->getPartCompressorRollOff(partId, value); });
}

std::int32_t VLRenderEngine::setPartCompressorRollOff(std::int64_t partId, double value)
{
    return rendererManager->setPartCompressorRollOff(partId, value);
}

std::int32_t VLRenderEngine::getPartCompressorThreshold(std::int64_t partId, double* value)
{
    return withOutput(value,
                      [&] { return rendererManager->getPartCompressorThreshold(partId, value); });
}

std::int32_t VLRenderEngine::setPartCompressorThreshold(std::int64_t partId, double value)
{
    return rendererManager->setPartCompressorThreshold(partId, value);
}

std::int32_t VLRenderEngine::noteOnAll(std::int32_t note, double velocity)
{
    // Keeps parts from being added or removed under this lock while the note is handed out;
    // noteOffAll does the same.
    VLScopedLock guard(attributes.getEngineLock());
    rendererManager->noteOnAll(note, velocity);
    return kServiceDone;
}

std::int32_t VLRenderEngine::noteOffAll(std::int32_t note)
{
    VLScopedLock guard(attributes.getEngineLock());
    rendererManager->noteOffAll(note);
    return kServiceDone;
}

std::int32_t VLRenderEngine::setControlValue(std::uint16_t id, double value)
{
    // A free slot keeps nothing: its next owner would start from the stray value.
    if (!controlManager->isControlValueInUse(id))
        return kServiceAbsent;
    return controlManager->setControlValue(id, value) ? kServiceDone : kServiceAbsent;
}

std::int32_t VLRenderEngine::processMidiData(const std::uint8_t* bytes, std::int32_t length)
{
    midiManager->processMidiDataBuffer(bytes, length);
    return kServiceMidiHandedOn;
}

// ---- Accessors ----

std::int32_t VLRenderEngine::openPatchAccessor(std::int64_t proxyId, VLPatchAccessorProxy** out)
{
    if (out == nullptr)
        return kServiceNullOutput;
    VLScopedLock guard(attributes.getEngineLock());
    // Each successful open acquires the proxy once and needs one closePatchAccessor to match;
    // opening the same id twice makes two records.
    VLPolyPatch_proxy* proxy = rendererManager->acquirePatchProxy(proxyId);
    if (proxy == nullptr)
        return kServiceAbsent;
    auto* record = new (std::nothrow) VLPatchAccessorProxy();
    if (record == nullptr)
    {
        // Gives back what was just acquired, as no record will exist to release it on closing.
        rendererManager->releasePatchProxy(proxyId);
        return kServiceOutOfMemory;
    }
    record->proxy = proxy;
    record->proxyId = proxyId;
    accessors.append(record);
    *out = record;
    return kServiceDone;
}

void VLRenderEngine::closePatchAccessor(std::int64_t proxyId)
{
    VLScopedLock guard(attributes.getEngineLock());
    for (std::int32_t i = 0; i < accessors.size(); ++i)
    {
        VLPatchAccessorProxy* record = accessors.itemAt(i);
        // One call closes one record: after two opens of an id, the first close removes the
        // earlier record and the second close the other. An id without a record is ignored.
        if (record->proxyId != proxyId)
            continue;
        accessors.removeAt(i);
        // A view taken over from a removed part goes with its last record.
        if (record->keeper.isNull())
            rendererManager->releasePatchProxy(proxyId);
        // Freed last, because the keeper test above still reads the record. The pointer handed out
        // by openPatchAccessor must not be used after this.
        delete record;
        return;
    }
}

std::int32_t VLRenderEngine::getOpenAccessorCount()
{
    VLScopedLock guard(attributes.getEngineLock());
    return accessors.size();
}

void VLRenderEngine::onPartRemoved(void* context, VLPatchRenderer* part)
{
    // Engine lock held by whoever removes the part. The part deletes its proxies with it:
    // the views of open accessors are taken over first, so they stay valid until closed.
    auto* engine = static_cast<VLRenderEngine*>(context);
    // Say records A and B share a view of this part, and C has a view of another. At A the view is
    // detached and both A and B get the keeper; B is then skipped because it has one, and C is
    // passed over when detachProxy gives null.
    for (std::int32_t i = 0; i < engine->accessors.size(); ++i)
    {
        VLPatchAccessorProxy* record = engine->accessors.itemAt(i);
        if (!record->keeper.isNull())
            continue;
        VLPolyPatch_proxy* proxy = part->detachProxy(record->proxyId);
        if (proxy == nullptr)
            continue;
        const VLSmartPtr<VLPolyPatch_proxy> keeper(proxy);
        // Starts at i, since an earlier record with this proxy would have had its own turn
        // already. The records share one keeper, so closing one of them leaves the view to the
        // others.
        for (std::int32_t j = i; j < engine->accessors.size(); ++j)
            if (engine->accessors.itemAt(j)->proxy == proxy)
                engine->accessors.itemAt(j)->keeper = keeper;
    }
}

void VLRenderEngine::closeAllAccessors()
{
    // Closing goes by id and takes the first record that has it, which is the one at index 0, so
    // each pass shortens the list by one.
    while (!accessors.isEmpty())
        closePatchAccessor(accessors.itemAt(0)->proxyId);
}

// ---- Listeners, taps and meters ----

std::int32_t VLRenderEngine::addPatchChangeListener(std::int64_t partId,
                                                    VLPatchChangeFunction function, void* context)
{
    VLScopedLock guard(attributes.getEngineLock());
    return rendererManager->addPatchChangeListener(partId, function, context);
}

std::int32_t VLRenderEngine::addControlListener(std::uint16_t id, VLControlValueListener function,
                                                void* context)
{
    // Checked under the engine lock, where parts take and give back their values.
    VLScopedLock guard(attributes.getEngineLock());
    if (!controlManager->isControlValueInUse(id))
        return kServiceAbsent;
    return controlManager->addControlListener(id, function, context) ? kServiceDone
                                                                     : kServiceAbsent;
}

std::int32_t VLRenderEngine::removeControlListener(std::uint16_t id,
                                                   VLControlValueListener function, void* context)
{
    // Test and removal share one hold of the lock, so the id cannot pass to another part between
    // them.
    VLScopedLock guard(attributes.getEngineLock());
    if (!controlManager->isControlValueInUse(id))
        return kServiceAbsent;
    return controlManager->removeControlListener(id, function, context) ? kServiceDone
                                                                        : kServiceAbsent;
}

std::int32_t VLRenderEngine::addDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                        void* context)
{
    return rendererManager->addDataTap(partId, function, context);
}

std::int32_t VLRenderEngine::removeDataTap(std::int64_t partId, VLPartDataTapFunction function,
                                           void* context)
{
    return rendererManager->removeDataTap(partId, function, context);
}

std::int32_t VLRenderEngine::setPartMetering(std::int64_t partId, bool on)
{
    return rendererManager->setPartMetering(partId, on);
}

// The source selects the meter: the engine's own id gives a constant 0.0, any other non-zero id is
// passed to the part manager, and 0 reads the peak of one engine input channel. Reading an input
// peak also resets it, so two readers of the same channel take peaks away from each other.
std::int32_t VLRenderEngine::getSignalLevel(std::int64_t source, std::int32_t channel,
                                            double* level)
{
    if (level == nullptr)
        return kServiceNullOutput;
    if (source == getId())
    {
        // The engine keeps no output level of its own.
        if (!isMeteringEnabled())
            return kServiceMeterOff;
        *level = 0.0;
        return kServiceDone;
    }
    if (source != 0)
        return rendererManager->getPartSignalLevel(source, channel, level);
    if (!isMeteringEnabled())
        return kServiceDone;
    if (channel < 0 || channel >= kInputPeakChannels)
        return kServiceOutOfRange;
    std::atomic<std::int32_t>& peak = inputPeaks[channel];
    // The peak is a 32-bit integer with 2147483647 as full scale: a stored 1073741824 reads as
    // about 0.5.
    std::int32_t seen = peak.load(std::memory_order_acquire);
    *level = seen / 2147483647.0;
    // Resets the peak only if it still holds the value just read. If another value was stored in
    // between, the exchange fails and that value stays for the next reading.
    peak.compare_exchange_strong(seen, 0, std::memory_order_acq_rel);
    return kServiceDone;
}

// ---- MIDI learn and mappings ----

std::int32_t VLRenderEngine::mapMidiContinousControllerFromData(
    std::uint16_t id, const std::uint8_t* bytes, std::int32_t length, std::int32_t* marker,
    std::int32_t* channel, std::int32_t* controller, std::int32_t* bytesUsed)
{
    return midiManager->mapControllerFromData(id, bytes, length, marker, channel, controller,
                                              bytesUsed);
}

std::int32_t VLRenderEngine::midiMapAddCCToControlValue(std::uint16_t id, std::int32_t channel,
                                                        std::int32_t controller)
{
    return midiManager->mapControllerToValue(id, channel, controller);
}

std::int32_t VLRenderEngine::mapMidiKeyRangeFromData(std::int64_t partId, const std::uint8_t* bytes,
                                                     std::int32_t length)
{
    std::int32_t channel = -1, low = -1, high = -1;
    // Bytes that yield no key range end here, before mapKeyRangeToPart, so its held-key reset is
    // not reached on this path.
    if (midiManager->findKeyRangeFromData(bytes, length, channel, low, high) != kServiceDone)
        return kServiceNothingLearnt;
    return mapKeyRangeToPart(channel, low, high, partId);
}

// A high key below the low one is raised to it rather than refused: low 60 and high 48 become
// VLIRange(60, 60).
std::int32_t VLRenderEngine::mapKeyRangeToPart(std::int32_t channel, std::int32_t low,
                                               std::int32_t high, std::int64_t partId)
{
    // The tests run in order, so a bad channel or key is reported before an absent part. All three
    // outcomes pass through the held-key reset at the end, refused calls included.
    std::int32_t result = kServiceDone;
    if (!VLMidiManager::isChannelInRange(channel) || !VLMidiManager::isKeyInRange(low) ||
        !VLMidiManager::isKeyInRange(high))
        result = kServiceOutOfRange;
    else if (!rendererManager->hasPart(partId))
        result = kServiceAbsent;
    else
        midiManager->addKeyRangeMapping(channel, VLIRange(low, std::max(low, high)), partId);
    midiManager->resetHeldKeys();
    return result;
}

std::int32_t VLRenderEngine::unmapPartKeys(std::int64_t partId)
{
    if (!rendererManager->hasPart(partId))
        return kServiceAbsent;
    midiManager->unmapKeyValue(partId);
    return kServiceDone;
}

std::int32_t VLRenderEngine::unmapControlValue(std::uint16_t id)
{
    if (!controlManager->isControlValueInUse(id))
        return kServiceAbsent;
    midiManager->unmapControlValueId(id);
    return kServiceDone;
}

// Sets up a one-to-one layout: on each channel controller j is mapped to parameter j and keys 0 to
// 127 to the part, and host parameter j is mapped to parameter j as well. A part with three
// parameters thus gets controllers 0, 1 and 2 on every channel and host parameters 0, 1 and 2. It
// uses the adding calls and removes no mapping first.
std::int32_t VLRenderEngine::mapPartDefaults(std::int64_t partId)
{
    if (!rendererManager->hasPart(partId))
        return kServiceAbsent;
    const std::int32_t n = rendererManager->getPartParameterCount(partId);
    for (std::int32_t channel = 0; channel < VLMidiManager::kChannelCount; ++channel)
    {
        for (std::int32_t j = 0; j < n; ++j)
            midiManager->addMidiControlToValueId(
                channel, j, rendererManager->getPartParameterValueId(partId, j));
        midiManager->addKeyRangeMapping(channel, VLIRange(0, 127), partId);
    }
    for (std::int32_t j = 0; j < n; ++j)
        parameterManager->addParameterMapping(j,
                                              rendererManager->getPartParameterValueId(partId, j));
    return kServiceDone;
}

} // namespace velmora
