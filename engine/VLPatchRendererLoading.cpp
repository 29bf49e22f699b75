/*
 * Replaces, stops and clears patches across a group of voices while audio may be running, and
 * reports changes to listeners. A load reserves a target layer, fills the spare layer of the
 * voices, swaps the two under the engine lock and lets the old patch, now in the spare, fade out
 * before it is cleared. loadTarget and switchState carry that progress between calls, so after
 * kResultSwitching the caller has to call switchToLoadedPatch again. Locks nest in the order load
 * lock, voice list lock, engine lock; code already holding a later one just tries an earlier one.
 * Listeners receive ids of proxies kept under use counts.
 */
#include "engine/VLPatchRenderer.h"

#include "engine/VLEngineForms.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatch_proxy.h"
#include "foundation/VLLog.h"

#include <cstdio>
#include <vector>

namespace velmora
{

namespace
{

/** Tries a VLLocker for a scope; owns it only when it was taken. */
class TryLock
{
public:
    // A failed try leaves taken false, and the destructor then leaves the lock alone. Code that
    // depends on holding the lock has to ask owns() first.
    explicit TryLock(VLLocker& locker) : lock(locker), taken(locker.tryLock()) {}
    ~TryLock()
    {
        if (taken)
            lock.unlock();
    }
    // A copy would unlock the same locker a second time.
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    bool owns() const { return taken; }

private:
    VLLocker& lock;
    bool taken;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Layers

bool VLPatchRenderer::isLayerRunning(std::int32_t layer) const
{
    if (!isLayerSlot(layer))
        return false;
    // One voice is enough: a fade still going on in a single voice keeps the layer running for the
    // whole renderer, and so keeps it from being cleared.
    for (const VLPolyPatch* voice : voices)
        if (voice->getLayerState(layer) != PS_STOPPED)
            return true;
    return false;
}

bool VLPatchRenderer::isPlayingPatch() const
{
    // Looks just at voices that have a record, since the others are not sounding. The bound
    // includes the spare layer, so an old patch that is still fading out there counts as playing.
    for (std::int32_t i = 0; i < voiceRecords.size(); ++i)
    {
        const VLPolyPatch* voice =
            voices.itemAt(voiceRecords.itemPointer(i)->get()->getVoiceIndex());
        for (std::int32_t layer = 0; layer <= spareLayer; ++layer)
            if (voice->getLayerState(layer) != PS_STOPPED)
                return true;
    }
    return false;
}

bool VLPatchRenderer::isLayerLoaded(std::int32_t layer)
{
    if (!isLayerSlot(layer))
        return false;
    VLScopedLock list(voiceListLock);
    // A load can stop at a voice that fails, so one voice without operators makes the answer false
    // for the layer.
    for (const VLPolyPatch* voice : voices)
        if (!voice->isLayerLoaded(layer))
            return false;
    return true;
}

std::int32_t VLPatchRenderer::getLayerOperatorCount(std::int32_t layer)
{
    if (!isLayerSlot(layer))
        return 0;
    VLScopedLock list(voiceListLock);
    // Voice 0 stands for the others, because a load puts the same payload into each of them. At
    // least one voice must exist.
    return voices.itemAt(0)->getNodeCount(layer);
}

std::int32_t VLPatchRenderer::getLoadedLayerCount()
{
    VLScopedLock list(voiceListLock);
    std::int32_t count = 0;
    // The spare layer is left out: during a switch it holds the incoming or the outgoing patch and
    // would be counted as one more.
    for (std::int32_t layer = 0; layer < spareLayer; ++layer)
        if (voices.itemAt(0)->getNodeCount(layer) > 0)
            ++count;
    return count;
}

VLSmartPtr<VLString> VLPatchRenderer::getLayerName(std::int32_t layer)
{
    if (voices.isEmpty())
        return VLSmartPtr<VLString>();
    // The longest text is 10 + 11 + 9 + 11 = 41 characters and a terminator, so 64 is enough.
    char text[64];
    // Keeps the low 32 bits of the id and reads them as signed: an id of 0x100000005 is shown as
    // 5.
    std::snprintf(text, sizeof(text), "Sub patch %d - Layer %d",
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(getId() & 0xFFFFFFFF)),
                  layer);
    return VLSmartPtr<VLString>(new VLString(text));
}

VLSmartPtr<VLRiffPacker> VLPatchRenderer::saveLayerPatch(std::int32_t layer)
{
    if (!isLayerSlot(layer))
        return VLSmartPtr<VLRiffPacker>();
    VLScopedLock list(voiceListLock);
    return voices.itemAt(0)->saveLayerPatch(layer);
}

void VLPatchRenderer::setLayerRunningFromEvent(std::int32_t layer, std::int32_t fadeBlocks,
                                               bool running)
{
    setLayerRunning(layer, fadeBlocks, running);
}

// Starts or stops a layer in the voices; a negative layer means the usable layers 0 to spareLayer
// - 1. The spare is reached by naming it, so stopping everything usable does not cut off an old
// patch that is fading out.
void VLPatchRenderer::setLayerRunning(std::int32_t layer, std::int32_t fadeBlocks, bool running)
{
    if (layer > spareLayer)
        return;
    const std::int32_t first = layer < 0 ? 0 : layer;
    const std::int32_t last = layer < 0 ? spareLayer - 1 : layer;
    // Held across the whole loop so that no block is rendered with some voices changed and others
    // not.
    VLEngineLockScope engine(attributes);
    for (std::int32_t v = 0; v < voices.size(); ++v)
    {
        VLPolyPatch* voice = voices.itemAt(v);
        // Only a sounding voice is rendered, so only it can play a fade to its end; an idle
        // one stops at once instead of holding the layer "running" for ever.
        const std::int32_t fade = isVoiceSounding(v) ? fadeBlocks : 0;
        // A voice already in the wanted state is skipped. A fading layer is not stopped yet, so a
        // second stop request still reaches it and can shorten the fade or end it at once.
        for (std::int32_t l = first; l <= last; ++l)
            if ((voice->getLayerState(l) != PS_STOPPED) != running)
                voice->setLayerRunning(l, fade, running);
    }
}

bool VLPatchRenderer::isVoiceSounding(std::int32_t voiceIndex) const
{
    for (std::int32_t i = 0; i < voiceRecords.size(); ++i)
        if (voiceRecords.itemPointer(i)->get()->getVoiceIndex() == voiceIndex)
            return true;
    return false;
}

void VLPatchRenderer::setMonitoring(bool flag)
{
    // Besides the voices' own taps, this flag gates notifyPatchChange and dispatchDataTaps.
    listenersEnabled.store(flag, std::memory_order_release);
    VLScopedLock list(voiceListLock);
    for (VLPolyPatch* voice : voices)
        voice->setMonitoring(flag);
}

void VLPatchRenderer::renumberSpareLayerParameters()
{
    {
        VLScopedLock list(voiceListLock);
        // Voice 0 alone is changed. The inner scope gives the list lock back before the used flags
        // are refreshed.
        voices.itemAt(0)->renumberLayerParameters(spareLayer);
    }
    refreshParameterUsedFlags();
}

void VLPatchRenderer::unmapSpareLayerControl(std::int32_t controlIndex)
{
    {
        VLScopedLock list(voiceListLock);
        voices.itemAt(0)->unmapControl(spareLayer, controlIndex);
    }
    refreshParameterUsedFlags();
}

// Leaves the spare out, so a patch fading out there does not count.
bool VLPatchRenderer::anyUsableLayerRunning() const
{
    for (std::int32_t layer = 0; layer < spareLayer; ++layer)
        if (isLayerRunning(layer))
            return true;
    return false;
}

bool VLPatchRenderer::anyLayerHoldsOperators() const
{
    for (std::int32_t layer = 0; layer < spareLayer; ++layer)
        if (voices.itemAt(0)->getNodeCount(layer) > 0)
            return true;
    return false;
}

// Gives the voices one execution list for a layer, worked out once on voice 0. The caller holds
// the voice list lock, and the layer must be stopped, since its list is being replaced.
void VLPatchRenderer::installSpareExecution(std::int32_t layer)
{
    VLPolyPatch* first = voices.itemAt(0);
    const std::int32_t output = first->findOutputOperator(layer);
    if (output < 0)
    {
        // Without an output operator nothing can be heard, so the lists are cleared rather than
        // left describing operators that may be gone.
        for (VLPolyPatch* voice : voices)
            voice->clearExecutionList(layer);
        return;
    }
    const VLSmartPtr<VLNetworkInfo> list = first->buildExecutionList(layer, output);
    // Starts at 1 because voice 0 built the list.
    for (std::int32_t v = 1; v < voices.size(); ++v)
        voices.itemAt(v)->setExecutionList(layer, list);
}

void VLPatchRenderer::synchronizeWithAudioThread()
{
    // The block that stopped a layer wrote its fade record under the engine lock; taking the
    // lock once orders those writes before the edits of the stopped layer that follow. A
    // stopped layer is not written by the audio thread again.
    VLEngineLockScope engine(attributes);
}

// The caller must have made sure that the layer is stopped in the voices:
// synchronizeWithAudioThread orders earlier writes but stops nothing.
void VLPatchRenderer::clearLayerInVoices(std::int32_t layer)
{
    VLScopedLock list(voiceListLock);
    synchronizeWithAudioThread();
    for (std::int32_t v = voices.size() - 1; v >= 0; --v)
        voices.itemAt(v)->clearLayer(layer);
    installSpareExecution(layer);
}

// ---------------------------------------------------------------------------------------------
// Patch loading

std::int32_t VLPatchRenderer::beginLoad(std::int32_t layer)
{
    if (!isUsableLayer(layer))
        return kResultBadLayer;
    // loadPatch calls this while it holds the same lock, so the scheme relies on the locker
    // letting its owning thread in again.
    VLScopedLock load(loadLock);
    // Done before the test below, so that a load given up earlier does not make this one fail with
    // kResultLoadInProgress.
    settleAbandonedLoad();
    if (loadTarget.load(std::memory_order_acquire) >= 0)
        return kResultLoadInProgress;
    // The spare is where the new patch is built, so it must not be sounding.
    if (isLayerRunning(spareLayer))
        return kResultBusy;
    loadTarget.store(layer, std::memory_order_release);
    switchState.store(kSwitchIdle, std::memory_order_release);
    return kResultDone;
}

std::int32_t VLPatchRenderer::loadPatch(std::int32_t layer, VLSmartPtr<VLObject> payload)
{
    if (!isUsableLayer(layer))
        return kResultBadLayer;
    // Held from the reservation to the switch, so no other load or clear can come between them.
    VLScopedLock load(loadLock);
    const std::int32_t begun = beginLoad(layer);
    if (begun != kResultDone)
        return begun;
    {
        VLScopedLock list(voiceListLock);
        synchronizeWithAudioThread();
        std::int32_t failedVoice = -1;
        std::int32_t failure = kResultDone;
        // Stops at the first voice that fails. The voices before it hold the new patch by then,
        // which is why the spare is cleared in all of them below.
        for (std::int32_t v = 0; v < voices.size() && failedVoice < 0; ++v)
        {
            failure = voices.itemAt(v)->loadLayer(payload, spareLayer);
            if (failure != kResultDone)
                failedVoice = v;
        }
        if (failedVoice >= 0)
        {
            logMessage("LOAD", "VLPatchRenderer::loadPatch",
                       "Error:  voice %d could not load the patch for layer %d (result %d); "
                       "the layer is left empty.",
                       failedVoice, layer, failure);
            for (VLPolyPatch* voice : voices)
                voice->clearLayer(spareLayer);
        }
        else
        {
            std::int32_t holding = 0;
            for (std::int32_t l = 0; l < spareLayer; ++l)
                if (voices.itemAt(0)->getNodeCount(l) > 0)
                    ++holding;
            if (holding == 1)
                resetDcFilters();
        }
    }
    // After a failure the switch still runs and puts the emptied spare in the target's place. An
    // enabled renderer asks for a fade of one block, a disabled one for none.
    const std::int32_t result = switchToLoadedPatch(isEnabled() ? 1 : 0, true);
    // An abandonLoad on another thread may have found the load lock taken and left its request;
    // this is the way out on which it is settled.
    settleAbandonedLoad();
    return result;
}

// Moves the load one stage on. The first call swaps the layers; when that starts a fade it returns
// kResultSwitching, and later calls return the same until the old patch has stopped, then clear it
// and return kResultDone. Without an open load the answer is kResultNotRunning.
std::int32_t VLPatchRenderer::switchToLoadedPatch(std::int32_t fadeBlocks, bool notify)
{
    VLScopedLock load(loadLock);
    settleAbandonedLoad();
    const std::int32_t target = loadTarget.load(std::memory_order_acquire);
    if (target < 0)
        return kResultNotRunning;
    switch (switchState.load(std::memory_order_acquire))
    {
    case kSwitchIdle:
    {
        // With no active voice no block would count the fade down, so the switch is finished in
        // this call.
        const std::int32_t fade = getActiveVoiceCount() > 0 ? fadeBlocks : 0;
        {
            VLScopedLock list(voiceListLock);
            // The execution list and the preparation are done before the engine lock is taken,
            // which keeps that work out of the time the audio thread may have to wait.
            installSpareExecution(spareLayer);
            for (VLPolyPatch* voice : voices)
                voice->prepareLayer(spareLayer);
            // One engine-lock section: no block sees half-swapped voices, or the new patch
            // and the old one both at full level.
            VLEngineLockScope engine(attributes);
            // Has to be read before the swap: afterwards the target is running and the answer
            // would be no silence.
            const bool silentBefore = !anyUsableLayerRunning();
            // The swap carries the play states along: the target takes over the stopped state of
            // the spare, and the spare the running old patch. The two calls below then start one
            // and fade the other.
            for (VLPolyPatch* voice : voices)
                voice->swapParts(target, spareLayer);
            setLayerRunning(target, fade, true);
            setLayerRunning(spareLayer, fade, false);
            // Coming after silence (a part's first patch, a restored one), the new patch
            // plays at full level from its first block, as it would have had it been in the
            // voice when the voice started; its output stage rises from silence only where
            // it takes over from a patch that sounded, the fade-in half of the cross-fade.
            if (silentBefore)
                for (VLPolyPatch* voice : voices)
                    voice->resetLayerLevel(target);
        }
        refreshParameterUsedFlags();
        if (fade > 0)
        {
            // The starting point for stopFadeThatNoBlockPlays, stored before the state says that a
            // fade is on.
            fadeBlocksSeen = renderedBlocks.load(std::memory_order_acquire);
            fadeBlocksMoved = std::chrono::steady_clock::now();
            switchState.store(kSwitchFading, std::memory_order_release);
            const std::int32_t result = kResultSwitching;
            settleAbandonedLoad();
            return result;
        }
        finishSwitch(notify);
        return kResultDone;
    }
    case kSwitchFading:
        if (isLayerRunning(spareLayer) && !stopFadeThatNoBlockPlays())
            return kResultSwitching;
        // Marks the time in which listeners run: a listener that calls back into this method lands
        // in the default case instead of finishing the switch twice.
        switchState.store(kSwitchFinishing, std::memory_order_release);
        finishSwitch(notify);
        return kResultDone;
    default:
        return kResultBadSwitchState;
    }
}

// Ends the fade of the spare when no block has been rendered for kUnrenderedFadeMilliseconds.
// Returns true once the old patch is stopped, and false while the caller should go on waiting.
bool VLPatchRenderer::stopFadeThatNoBlockPlays()
{
    // A host may hold an instance without rendering for as long as it likes (an effect dialog
    // between its previews): the switch, the patch-change listeners and every load after it
    // would wait for it. Nothing is heard meanwhile, so stopping the old patch at once is
    // unheard too.
    const std::uint32_t blocks = renderedBlocks.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    // Tested for inequality, not for greater, so the counter may wrap around. Any progress starts
    // the waiting time afresh.
    if (blocks != fadeBlocksSeen)
    {
        fadeBlocksSeen = blocks;
        fadeBlocksMoved = now;
        return false;
    }
    if (now - fadeBlocksMoved < std::chrono::milliseconds(kUnrenderedFadeMilliseconds))
        return false;
    setLayerRunning(spareLayer, 0, false);
    if (isLayerRunning(spareLayer))
        return false;
    // The next block starts a render (a preview after a patch was chosen in the window): the
    // new patch plays it at full level, as one coming after silence does.
    const std::int32_t target = loadTarget.load(std::memory_order_acquire);
    VLScopedLock list(voiceListLock);
    VLEngineLockScope engine(attributes);
    for (VLPolyPatch* voice : voices)
        voice->resetLayerLevel(target);
    return true;
}

// After the swap the spare holds the old patch, so clearing it is what frees that patch.
void VLPatchRenderer::finishSwitch(bool notify)
{
    const std::int32_t target = loadTarget.load(std::memory_order_acquire);
    clearLayerLocked(spareLayer, false);
    if (notify)
        notifyPatchChange(target);
    // The target is given up after the listeners have run; until then a listener that calls
    // beginLoad is told that a load is in progress.
    switchState.store(kSwitchIdle, std::memory_order_release);
    loadTarget.store(-1, std::memory_order_release);
    refreshParameterUsedFlags();
}

std::int32_t VLPatchRenderer::clearLayer(std::int32_t layer, bool notify)
{
    if (layer >= spareLayer)
        return kResultBadLayer;
    // Tried, not waited for: a caller that meets a load on another thread gets kResultBusy at
    // once.
    TryLock load(loadLock);
    if (!load.owns())
        return kResultBusy;
    settleAbandonedLoad();
    return clearLayerLocked(layer, notify);
}

// The caller holds the load lock. A negative layer clears the usable layers in turn and stops at
// the first one still running: with layer 1 running, layer 0 is already cleared and reported when
// kResultLayerRunning is returned.
std::int32_t VLPatchRenderer::clearLayerLocked(std::int32_t layer, bool notify)
{
    // With no active voice no block would ever bring a layer to its stop, so it is stopped here
    // and the test below can pass.
    if (getActiveVoiceCount() == 0)
        setLayerRunning(layer, 0, false);
    const std::int32_t first = layer < 0 ? 0 : layer;
    const std::int32_t last = layer < 0 ? spareLayer - 1 : layer;
    for (std::int32_t l = first; l <= last; ++l)
    {
        if (isLayerRunning(l))
            return kResultLayerRunning;
        clearLayerInVoices(l);
        if (notify)
            notifyPatchChange(l);
    }
    bool empty;
    {
        VLScopedLock list(voiceListLock);
        empty = !anyLayerHoldsOperators();
    }
    // With no operators left in the usable layers, the filters' history belongs to a signal that
    // has ended.
    if (empty)
        resetDcFilters();
    return kResultDone;
}

void VLPatchRenderer::abandonLoad()
{
    if (loadTarget.load(std::memory_order_acquire) < 0)
        return;
    // Stopping needs only the engine lock, which the caller holds: the old patch is silent
    // from the next block on, whatever happens to the rest.
    setLayerRunning(spareLayer, 0, false);
    // Raised before the lock is tried, so that a pass holding the lock can see the request when it
    // leaves.
    abandonRequested.store(true, std::memory_order_release);
    // The locks are only tried: the caller holds the engine lock, which comes after them.
    // When a pass is running on another thread, it settles the load on its way out.
    TryLock load(loadLock);
    if (load.owns())
        settleAbandonedLoad();
}

// Empties the spare and closes the load that abandonLoad gave up. Callers hold the load lock;
// without a request it does nothing, so it can be called at any stage.
void VLPatchRenderer::settleAbandonedLoad()
{
    if (!abandonRequested.load(std::memory_order_acquire))
        return;
    TryLock list(voiceListLock);
    // The request stays raised, and a later call settles it.
    if (!list.owns())
        return;
    abandonRequested.store(false, std::memory_order_release);
    setLayerRunning(spareLayer, 0, false);
    synchronizeWithAudioThread();
    for (std::int32_t v = voices.size() - 1; v >= 0; --v)
        voices.itemAt(v)->clearLayer(spareLayer);
    installSpareExecution(spareLayer);
    switchState.store(kSwitchIdle, std::memory_order_release);
    // The state goes idle before the target is released, so a new load cannot start on a stage
    // left over from this one.
    loadTarget.store(-1, std::memory_order_release);
    VLPolyPatch* first = voices.itemAt(0);
    // The flags are taken from voice 0 right here, under the list lock already held.
    for (std::int32_t i = 0; i < parameterCount; ++i)
        parameterUsed[i].store(first->isParameterUsed(i) ? 1 : 0, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Listeners and proxies

std::int32_t VLPatchRenderer::addPatchChangeListener(VLPatchChangeFunction function, void* context)
{
    // A null function empties the whole list. A pair of function and context that is already there
    // is not added again, so it is called once per change.
    std::lock_guard<std::mutex> guard(listenerLock);
    if (function == nullptr)
    {
        patchListeners.removeAll();
        return kResultDone;
    }
    for (const ListenerList::Node* node = patchListeners.firstNode(); node != nullptr;
         node = node->next)
        if (node->value.function == function && node->value.context == context)
            return kResultDone;
    VLCallbackInfo<VLPatchChangeFunction> entry;
    entry.function = function;
    entry.context = context;
    // The tag is the layer the entry listens to: notifyPatchChange passes over entries whose tag
    // differs from the changed layer. The flag asks for a proxy.
    entry.tag = 0;
    entry.flag = true;
    patchListeners.prepend(entry);
    return kResultDone;
}

void VLPatchRenderer::notifyPatchChange(std::int32_t layer)
{
    if (!listenersEnabled.load(std::memory_order_acquire))
        return;
    // A copy, so that no listener runs under the list's lock.
    std::vector<VLCallbackInfo<VLPatchChangeFunction>> listeners;
    {
        std::lock_guard<std::mutex> guard(listenerLock);
        for (const ListenerList::Node* node = patchListeners.firstNode(); node != nullptr;
             node = node->next)
            listeners.push_back(node->value);
    }
    const std::int32_t first = layer < 0 ? 0 : layer;
    const std::int32_t last = layer < 0 ? spareLayer - 1 : layer;
    for (std::int32_t l = first; l <= last; ++l)
    {
        std::int64_t proxyId = 0;
        bool built = false;
        for (const auto& listener : listeners)
        {
            if (listener.tag != l || listener.function == nullptr)
                continue;
            std::int64_t argument = 0;
            if (listener.flag)
            {
                // The proxy is built when the first listener wants one, and its id is shared by
                // the other listeners of that layer.
                if (!built)
                {
                    proxyId = buildProxy(l);
                    built = true;
                }
                argument = proxyId;
            }
            listener.function(listener.context, getId(), argument, 0);
        }
    }
}

// Makes a proxy from voice 0 and returns its id. Each build also removes older proxies without
// users, so a listener that wants to keep one has to acquire it before the next build.
std::int64_t VLPatchRenderer::buildProxy(std::int32_t layer)
{
    TryLock load(loadLock);
    VLPolyPatch_proxy* proxy = nullptr;
    {
        VLScopedLock list(voiceListLock);
        proxy = new VLPolyPatch_proxy(voices.itemAt(0), layer);
    }
    const std::int64_t id = proxy->getId();
    std::vector<VLPolyPatch_proxy*> unused;
    {
        std::lock_guard<std::mutex> guard(proxyLock);
        // Backwards, because removeAt shifts the entries behind the removed one. The new proxy is
        // appended after the sweep and so survives it.
        for (std::int32_t i = proxies.size() - 1; i >= 0; --i)
        {
            if (proxies.itemPointer(i)->users <= 0)
            {
                unused.push_back(proxies.itemPointer(i)->proxy);
                proxies.removeAt(i);
            }
        }
        ProxyEntry entry;
        entry.proxy = proxy;
        entry.id = id;
        proxies.append(entry);
    }
    // Deleted after proxyLock is released, so no proxy destructor runs under it.
    for (VLPolyPatch_proxy* old : unused)
        delete old;
    return id;
}

// The proxy stays in the list's ownership; the use count keeps buildProxy from deleting it. Each
// successful call needs a releaseProxy with the same id, and an unknown id gives null.
VLPolyPatch_proxy* VLPatchRenderer::acquireProxy(std::int64_t id)
{
    std::lock_guard<std::mutex> guard(proxyLock);
    for (ProxyEntry& entry : proxies)
    {
        if (entry.id == id)
        {
            ++entry.users;
            entry.proxy->setInUse(true);
            return entry.proxy;
        }
    }
    return nullptr;
}

bool VLPatchRenderer::releaseProxy(std::int64_t id)
{
    std::lock_guard<std::mutex> guard(proxyLock);
    for (ProxyEntry& entry : proxies)
    {
        if (entry.id == id)
        {
            // The count stops at 0, so a release too many cannot cancel a later acquire. The proxy
            // itself stays until the next build sweeps it.
            if (entry.users > 0)
                --entry.users;
            entry.proxy->setInUse(entry.users > 0);
            return true;
        }
    }
    return false;
}

// Takes the entry out whatever its use count and hands the proxy to the caller, who then owns it.
// A later releaseProxy for that id returns false.
VLPolyPatch_proxy* VLPatchRenderer::detachProxy(std::int64_t id)
{
    std::lock_guard<std::mutex> guard(proxyLock);
    for (std::int32_t i = 0; i < proxies.size(); ++i)
    {
        if (proxies.itemPointer(i)->id == id)
        {
            VLPolyPatch_proxy* proxy = proxies.itemPointer(i)->proxy;
            proxies.removeAt(i);
            return proxy;
        }
    }
    return nullptr;
}

std::int32_t VLPatchRenderer::getProxyCount() const
{
    std::lock_guard<std::mutex> guard(proxyLock);
    // Includes proxies without users that no build has swept yet.
    return proxies.size();
}

} // namespace velmora
