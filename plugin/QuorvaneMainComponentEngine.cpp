#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFileManager.h"
#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLLocker.h"
#include "foundation/VLRiffPacker.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "network/operators/VLOperatorRegistry.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLSlider.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace velmora
{

namespace
{
constexpr std::int32_t resultDone = 1;
} // namespace

// ---------------------------------------------------------------------------------------------
// Build and release

struct QuorvaneMainComponent::KeptTables
{
    VLSmartPtr<VLRiffPacker> midiMap;
    VLSmartPtr<VLRiffPacker> parameterMap;
    /** The control values the tables name: the 16 parameter values, then the part volume. */
    std::vector<std::uint16_t> ids;
    bool muteOutput = false;
    bool muteInput = false;
};

void QuorvaneMainComponent::buildEngine(const VLAudioConfig& configuration)
{
    const juce::ScopedLock lock(uiLock);
    // Hosts prepare again at every suspend and resume, block-size or rate change: the instance
    // goes on as it was. A restore still waiting for its widgets brings its own state instead.
    std::unique_ptr<KeptTables> kept;
    if (engine != nullptr && !restorePending)
    {
        // A bank patch whose refresh is still to come has not yet handed its own compressor
        // values to the window: they are taken as it plays them once it has switched in, but
        // for what the restore that loaded it sets.
        if (fromBank && loadedPatchPlays)
        {
            const QuorvaneStateRecord::CompressorValues settled = settledCompressor();
            keptThreshold = settled.threshold;
            keptRollOff = settled.rollOff;
            keptPreCompression = settled.preCompression;
        }
        gatherStateRecord();
        kept = std::make_unique<KeptTables>();
        kept->midiMap = engine->getMidiManager()->saveMidiMap();
        kept->parameterMap = engine->getParameterManager()->saveParameterMap();
        for (const auto& id : controlIds)
            kept->ids.push_back(id.load());
        kept->ids.push_back(partVolumeId);
        kept->muteOutput = engine->isOutputMuted();
        kept->muteInput = engine->isInputMuted();
    }
    else if (engine != nullptr)
    {
        // The restore is in this engine already, and what the host wrote since (Audacity
        // sends every parameter after the state, then sets its rate) overrides it.
        gatherParameterValues();
    }
    releaseEngine();
    audioConfig = configuration;

    auto newEngine = std::make_unique<VLRenderEngine>();
    // A configuration the engine refuses leaves the instance without an engine: silence
    // rather than audio at a rate the host did not ask for.
    if (newEngine->configureAudio(configuration) != resultDone)
        return;
    // The part is made before the engine starts its event thread: that thread walks the
    // handler tree without the lock a new part registers under.
    std::int64_t newPart = 0;
    newEngine->createPart(&newPart);
    newEngine->setPassInputWhileIdle(passInputWithoutPatch);
    newEngine->setActive(true);
    VLRendererManager& renderers = *newEngine->getRendererManager();
    partVolumeId = renderers.getPartVolumeValueId(newPart);
    newEngine->setControlValue(partVolumeId, 1.0);

    std::int32_t count = 0;
    newEngine->getPartParameterCount(newPart, &count);
    for (int i = 0; i < numParameterSliders; ++i)
    {
        std::uint16_t id = 0;
        if (i < count)
        {
            VLScopedLock engineLock(newEngine->getAttributes().getEngineLock());
            id = renderers.getPartParameterValueId(newPart, i);
        }
        if (id != 0)
            newEngine->addControlListener(id, &controlValueChangedCallback, this);
        controlIds[static_cast<size_t>(i)].store(id);
    }

    newEngine->setControlValue(static_cast<std::uint16_t>(newEngine->getEngineControlValueId()),
                               1.0);
    newEngine->mapPartDefaults(newPart);
    newEngine->setMeteringEnabled(true);
    newEngine->setPartMetering(newPart, true);
    newEngine->addPatchChangeListener(newPart, &patchChangedCallback, this);

    partId = newPart;
    loadedPatchSerial = 0; // the build loads the patch itself
    learnAdapter.engine = newEngine.get();
    setEngine(std::move(newEngine));
    if (kept != nullptr)
        giveInstanceToEngine(*kept);
    else if (restorePending)
    {
        // The restore's patch (or, when its record names none or a bank the window has still
        // to find, the one the instance played) plays from the first block, with the restored
        // values; the host reads them before the window follows.
        loadPatchIntoNewEngine();
        applyRestoreToEngine();
    }
    startPartVoice();

    // Widgets belong to the message thread: when the host prepares from another thread, the
    // message thread hooks them a moment later.
    if (juce::MessageManager::existsAndIsCurrentThread())
        hookWidgetsToEngine();
    queueEngineWork(pendingEngineRebuilt);
}

void QuorvaneMainComponent::loadPatchIntoNewEngine()
{
    // No block runs yet and the part has no voice: the patch switches in at once, so the
    // first block after the resume plays it.
    if (engine == nullptr || loadedPatch.getSize() == 0)
        return;
    VLSmartPtr<VLObject> data(
        new VLDataBlock(loadedPatch.getData(), static_cast<std::int32_t>(loadedPatch.getSize())));
    engine->getRendererManager()->loadPartLayer(partId, 0, data);
}

void QuorvaneMainComponent::giveInstanceToEngine(const KeptTables& kept)
{
    loadPatchIntoNewEngine();
    applyRestoreToEngine();
    std::vector<std::uint16_t> ids;
    for (const auto& id : controlIds)
        ids.push_back(id.load());
    ids.push_back(partVolumeId);
    // The tables name control values by id: a new engine numbers them as the old one did, and
    // only then do the learnt mappings carry over whole.
    if (ids == kept.ids)
    {
        engine->getMidiManager()->loadMidiMap(kept.midiMap);
        engine->getParameterManager()->loadParameterMap(kept.parameterMap);
    }
    engine->setMuteOutput(kept.muteOutput);
    engine->setMuteInput(kept.muteInput);
}

void QuorvaneMainComponent::startPartVoice()
{
    // Started here rather than on the first block, the voice runs before any load can reach
    // the part: a restore's patch that the event thread brings in ahead of the first block
    // then finds it running, as every later load does, and never sees the start.
    // The start hands the voice key 0 at full velocity. A patch kept from the old engine is
    // in the voice already and would take that for a held key (a keyed patch would sound
    // with no key down): the key is let go at once, so the patch waits for keys as before.
    VLRendererManager& renderers = *engine->getRendererManager();
    VLScopedLock engineLock(engine->getAttributes().getEngineLock());
    renderers.triggerPart(partId);
    renderers.noteOff(partId, 0, 0.0);
}

void QuorvaneMainComponent::setEngine(std::unique_ptr<VLRenderEngine> newEngine)
{
    engineForAudio.store(newEngine.get());
    engine = std::move(newEngine);
}

void QuorvaneMainComponent::hookWidgetsToEngine()
{
    const juce::ScopedLock lock(uiLock);
    if (hookedEngine == engine.get() && engine != nullptr)
        return;
    // The audio thread skips learning while the records change, instead of waiting.
    learnRecordsBusy.store(true);
    while (learnUsers.load() > 0)
        std::this_thread::yield();
    clearChildCCReceivers();
    if (engine != nullptr)
    {
        for (int i = 0; i < numParameterSliders; ++i)
        {
            const std::uint16_t id = controlIds[static_cast<size_t>(i)].load();
            if (id != 0)
                registerChildCCReceiver(id, &getParameterSlider(i), {});
        }
    }
    setLearnEngine(engine != nullptr ? &learnAdapter : nullptr);
    learnRecordsBusy.store(false);
    hookedEngine = engine.get();
    if (engine != nullptr)
        loadPresetList();
    showEngineValues();
}

void QuorvaneMainComponent::releaseEngine()
{
    const juce::ScopedLock lock(uiLock);
    if (engine == nullptr)
        return;
    // The record outlives the engine: a host that saves while none runs gets its last values.
    if (!restorePending)
        gatherStateRecord();
    // Learning must not reach the engine from here on.
    setLearnEngine(nullptr);
    engine->addPatchChangeListener(partId, nullptr, nullptr);
    engine->setMeteringEnabled(false);
    engine->setPartMetering(partId, false);
    for (auto& slot : controlIds)
    {
        const std::uint16_t id = slot.exchange(0);
        if (id != 0)
            engine->removeControlListener(id, &controlValueChangedCallback, this);
    }
    changedSliders.store(0);
    // No patch-changed call is running or can start once the event thread has stopped.
    engine->setRunning(false);
    {
        const juce::ScopedLock accessor(accessorLock);
        if (patchAccessor != nullptr)
            engine->closePatchAccessor(patchAccessor->proxyId);
        patchAccessor = nullptr;
    }
    learnAdapter.engine = nullptr;
    hookedEngine = nullptr;
    engineForAudio.store(nullptr);
    engine.reset();
    partId = 0;
    partVolumeId = 0;
}

// ---------------------------------------------------------------------------------------------
// The host block

void QuorvaneMainComponent::performMappingFromMidiData(const std::uint8_t* bytes,
                                                       int count) noexcept
{
    learnUsers.fetch_add(1);
    if (!learnRecordsBusy.load())
        VLMidiMappingComponent::performMappingFromMidiData(bytes, count);
    learnUsers.fetch_sub(1);
}

void QuorvaneMainComponent::processMidiDataBuffer(const std::uint8_t* bytes, int count) noexcept
{
    if (VLRenderEngine* e = engineForAudio.load())
        e->processMidiData(bytes, count);
}

void QuorvaneMainComponent::pushInput(const float* const* channels, int numChannels,
                                      int numFrames) noexcept
{
    VLRenderEngine* e = engineForAudio.load();
    if (e == nullptr || numFrames <= 0 || numChannels < audioConfig.inputChannels)
        return;
    std::int32_t framesLeft = 0;
    e->pushInput(channels, numChannels, numFrames, framesLeft);
}

void QuorvaneMainComponent::renderOutput(float* const* channels, int numChannels,
                                         int numFrames) noexcept
{
    if (numFrames <= 0)
        return;
    VLRenderEngine* e = engineForAudio.load();
    std::int32_t written = 0;
    // The engine writes every configured channel: fewer host channels than that get silence.
    if (e != nullptr && numChannels >= audioConfig.outputChannels &&
        e->renderOutput(const_cast<float**>(channels), numFrames, written) !=
            VLRenderEngine::kResultNotRunning)
        return;
    for (int channel = 0; channel < numChannels; ++channel)
        if (channels[channel] != nullptr)
            juce::FloatVectorOperations::clear(channels[channel], numFrames);
}

// ---------------------------------------------------------------------------------------------
// Engine callbacks

void QuorvaneMainComponent::patchChangedCallback(void* context, std::int64_t, std::int64_t proxyId,
                                                 std::int32_t)
{
    if (context == nullptr)
        return;
    auto* self = static_cast<QuorvaneMainComponent*>(context);
    VLRenderEngine* e = self->engineForAudio.load();
    if (e == nullptr)
        return;
    {
        const juce::ScopedLock lock(self->accessorLock);
        if (self->patchAccessor != nullptr)
            e->closePatchAccessor(self->patchAccessor->proxyId);
        self->patchAccessor = nullptr;
        VLPatchAccessorProxy* opened = nullptr;
        if (proxyId != 0 && e->openPatchAccessor(proxyId, &opened) == resultDone)
            self->patchAccessor = opened;
    }
    self->queueEngineWork(pendingPatchChanged);
}

void QuorvaneMainComponent::controlValueChangedCallback(void* context, int id, const double*, int)
{
    // Often the audio thread under the engine lock: a bit per slider, no lock, no message.
    if (context == nullptr || id <= 0)
        return;
    auto* self = static_cast<QuorvaneMainComponent*>(context);
    std::uint32_t bits = 0;
    for (int k = 0; k < numParameterSliders; ++k)
        if (self->controlIds[static_cast<size_t>(k)].load(std::memory_order_relaxed) == id)
            bits |= 1u << k;
    if (bits == 0)
        return;
    self->changedSliders.fetch_or(bits);
    self->pendingWork.fetch_or(pendingControlValues);
}

double QuorvaneMainComponent::signalLevelCallback(void* context, std::int64_t source,
                                                  std::int32_t channel, std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    auto* self = static_cast<QuorvaneMainComponent*>(context);
    // A meter never stalls its thread behind an engine build.
    const juce::ScopedTryLock lock(self->uiLock);
    if (!lock.isLocked() || self->engine == nullptr)
        return 0.0;
    const std::int64_t from = source == outputMeterSource ? self->partId : source;
    double level = 0.0;
    if (self->engine->getSignalLevel(from, channel, &level) != resultDone)
        return 0.0;
    return level;
}

double QuorvaneMainComponent::midiActivityLevelCallback(void* context, std::int64_t, std::int32_t,
                                                        std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    const int bytes = static_cast<QuorvaneMainComponent*>(context)->midiByteCount.exchange(0);
    return std::min(bytes / 50.0, 1.2);
}

void QuorvaneMainComponent::handleControlValuesChanged()
{
    const std::uint32_t changed = changedSliders.exchange(0);
    const juce::ScopedLock lock(uiLock);
    if (engine == nullptr || changed == 0)
        return;
    const VLControlManager& controls = *engine->getControlManager();
    for (int k = 0; k < numParameterSliders; ++k)
    {
        if ((changed & (1u << k)) == 0)
            continue;
        const std::uint16_t id = controlIds[static_cast<size_t>(k)].load();
        if (id == 0)
            continue;
        const double value = controls.isControlValueInUse(id) ? controls.getControlValue(id) : 0.0;
        getParameterSlider(k).setValue(value, juce::dontSendNotification);
    }
}

// ---------------------------------------------------------------------------------------------
// Work for the message thread, and the window's truth

void QuorvaneMainComponent::queueEngineWork(std::uint32_t work)
{
    pendingWork.fetch_or(work);
    engineWork.triggerAsyncUpdate();
}

void QuorvaneMainComponent::drainPendingWork()
{
    if (!isReady())
        return;
    const std::uint32_t work = pendingWork.exchange(0);
    if (work != 0)
        drainFoundWorkAt = juce::Time::getMillisecondCounter();
    if ((work & pendingEngineRebuilt) != 0)
    {
        refreshBankDirectory();
        hookWidgetsToEngine();
        if (librarianWindow != nullptr)
            librarianWindow->getLibrarian().postCommandMessage(commandHelpButtonsChanged);
        handleEngineRebuilt();
    }
    // Slider moves serve only the window: a hidden one catches up when it shows.
    if ((work & pendingControlValues) != 0 && isShowing())
        handleControlValuesChanged();
    if ((work & pendingPatchChanged) != 0)
        refreshAfterPatchChange();
    // A patch switch that was still finishing is looked at again at the next tick, and
    // work found has the timer look at the busy rate.
    if (work != 0 || (pendingWork.load() & pendingPatchChanged) != 0)
        updateDrainTimer();
}

void QuorvaneMainComponent::updateDrainTimer()
{
    watchWindow(isShowing());
    if (isShowing() || (pendingWork.load() & pendingPatchChanged) != 0)
    {
        const std::uint32_t now = juce::Time::getMillisecondCounter();
        // The window comes up busy, until nothing was drained for a while.
        if (!isTimerRunning() && !drainAtRest)
            drainFoundWorkAt = now;
        // What the audio thread marks reaches the window only through this timer or the window
        // watch. Each tick is what an editor left alone costs a host's message thread: at rest
        // the timer looks five times less often while a tooltip may still come, and then stops.
        // Host blocks arriving keep nothing busy here: the watch polls the meters.
        const bool quiet = now - drainFoundWorkAt > drainRestMilliseconds &&
                           (pendingWork.load() & pendingPatchChanged) == 0;
        if (quiet && tooltipWindow == nullptr && isShowing())
        {
            restDrain();
            return;
        }
        drainAtRest = false;
        watchArmed.store(false);
        const int interval = quiet ? restingDrainIntervalMilliseconds : drainIntervalMilliseconds;
        if (!isTimerRunning() || getTimerInterval() != interval)
            startTimer(interval);
    }
    else
    {
        stopTimer();
        drainAtRest = false;
        watchArmed.store(false);
    }
}

void QuorvaneMainComponent::restDrain()
{
    stopTimer();
    drainAtRest = true;
    watchArmed.store(true);
}

void QuorvaneMainComponent::watchWindow(bool on)
{
    if (watching.load() == on)
        return;
    watching.store(on);
    if (!on)
        return;
    if (windowWatch == nullptr)
    {
        windowWatch = std::make_unique<WindowWatch>(*this);
        windowWatch->startThread();
    }
    windowWatch->notify();
}

VLSignalMeterComponent& QuorvaneMainComponent::polledMeter(int index) const
{
    if (index == midiLightIndex)
        return *midiMeter;
    const auto channel = static_cast<size_t>(index % 2);
    return index < 2 ? *inputMeters[channel] : *outputMeters[channel];
}

void QuorvaneMainComponent::showMeterValues()
{
    const std::uint32_t fresh = freshMeterValues.exchange(0);
    for (int i = 0; i < static_cast<int>(meterValues.size()); ++i)
        if ((fresh & (1u << i)) != 0)
            polledMeter(i).showPolledValue(meterValues[static_cast<size_t>(i)].load());
}

void QuorvaneMainComponent::WindowWatch::run()
{
    std::uint32_t blocksSeen = owner.hostBlocks.load(std::memory_order_relaxed);
    int pace = meterPollMilliseconds;
    while (!threadShouldExit())
    {
        if (!owner.watching.load())
        {
            // What the meters show is for the window to say again when it comes back.
            handedKnown = false;
            recentLevels = {};
            recentAt = {};
            wait(-1);
            continue;
        }
        juce::Thread::sleep(pace);
        if (!owner.watching.load())
            continue;
        const std::uint32_t blocks = owner.hostBlocks.load(std::memory_order_relaxed);
        const bool blocksArrived = blocks != blocksSeen;
        blocksSeen = blocks;
        // Levels move only with host blocks, and a meter that still shows one (or has one to
        // show) falls once they stop; otherwise the meters are left alone.
        const bool levelsShown = handOverWaits ||
                                 std::any_of(handedValues.begin(), handedValues.end(),
                                             [](double v) { return v != 0.0; });
        bool wake = (blocksArrived || levelsShown || !handedKnown) && pollMeters();
        if (handOverWaits)
        {
            // The waiting bar is handed over when its pace allows, not at the next poll after
            // (a due already past: the poll found the UI lock busy).
            const auto due = static_cast<std::int32_t>(handOverDue -
                                                       juce::Time::getMillisecondCounter());
            pace = due > 0 ? std::min(due, meterPollMilliseconds) : meterPollMilliseconds;
        }
        else if (levelsShown)
            pace = meterPollMilliseconds;
        else
            pace = blocksArrived ? quietPollMilliseconds : restingDrainIntervalMilliseconds;
        wake = owner.displayArea.hasSoundArrived() || wake;
        bool armed = true;
        if (owner.pendingWork.load() != 0 && owner.watchArmed.compare_exchange_strong(armed, false))
            wake = true;
        if (wake)
            owner.engineWork.triggerAsyncUpdate();
    }
}

bool QuorvaneMainComponent::WindowWatch::pollMeters()
{
    constexpr int count = polledMeterCount;
    std::array<double, count> levels{};
    std::array<bool, count> polled{};
    {
        // Never waits: an engine build, or a handler on the message thread, costs a frame.
        const juce::ScopedTryLock lock(owner.uiLock);
        if (!lock.isLocked())
            return false;
        for (std::int32_t channel = 0; channel < 2; ++channel)
        {
            levels[static_cast<size_t>(channel)] = signalLevelCallback(&owner, 0, channel, 0);
            // The part reports the peak gathered up to its previous reading: read again at
            // once, it gives the peak since the last poll.
            signalLevelCallback(&owner, outputMeterSource, channel, 0);
            levels[static_cast<size_t>(2 + channel)] =
                signalLevelCallback(&owner, outputMeterSource, channel, 0);
            polled[static_cast<size_t>(channel)] = true;
            polled[static_cast<size_t>(2 + channel)] = true;
        }
    }
    const std::uint32_t now = juce::Time::getMillisecondCounter();
    if (!handedKnown || now - lightPolledAt >= midiLightMilliseconds)
    {
        levels[midiLightIndex] = midiActivityLevelCallback(&owner);
        polled[midiLightIndex] = true;
        lightPolledAt = now;
    }
    // A bar shows the largest level of its window: a level held for a moment stays, a steady
    // tone's peaks (one a period) all fall within it, and a fall shows once the window has
    // passed.
    recentIndex = (recentIndex + 1) % recentPolls;
    recentAt[static_cast<size_t>(recentIndex)] = now;
    for (size_t bar = 0; bar < recentLevels.size(); ++bar)
    {
        auto& recent = recentLevels[bar];
        recent[static_cast<size_t>(recentIndex)] = levels[bar];
        // Each poll read the peak since the one before: those made within the window cover
        // it, back to the poll before the oldest of them.
        for (size_t k = 0; k < recent.size(); ++k)
            if (now - recentAt[k] < meterWindowMilliseconds)
                levels[bar] = std::max(levels[bar], recent[k]);
    }
    // The meters whose picture moved go over together, in one turn of the message thread and
    // one paint, once one of them may: each turn and paint costs as much as the few bars it
    // redraws.
    std::array<VLSignalMeterComponent::Picture, count> pictures{};
    std::uint32_t moved = 0;
    bool anyMayGo = false;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (!polled[k])
            continue;
        pictures[k] = owner.polledMeter(i).pictureFor(levels[k]);
        if (handedKnown && pictures[k] == handed[k])
            continue;
        moved |= 1u << i;
        anyMayGo = anyMayGo || !handedKnown || i == midiLightIndex ||
                   now - handedAt[k] >= meterRedrawMilliseconds;
    }
    std::uint32_t fresh = 0;
    handOverWaits = false;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if ((moved & (1u << i)) == 0)
            continue;
        if (!anyMayGo)
        {
            const std::uint32_t due = handedAt[k] + meterRedrawMilliseconds;
            if (!handOverWaits || static_cast<std::int32_t>(due - handOverDue) < 0)
                handOverDue = due;
            handOverWaits = true;
            continue;
        }
        owner.meterValues[k].store(levels[k]);
        fresh |= 1u << i;
        handed[k] = pictures[k];
        handedValues[k] = levels[k];
        handedAt[k] = now;
    }
    owner.freshMeterValues.fetch_or(fresh);
    handedKnown = true;
    return fresh != 0;
}

void QuorvaneMainComponent::visibilityChanged()
{
    if (isShowing())
        showEngineValues();
    updateDrainTimer();
    // A tooltip window polls the mouse from its making: it lives only while the window shows.
    if (!isShowing())
        tooltipWindow.reset();
    else
        pointerMoved();
}

void QuorvaneMainComponent::pointerMoved()
{
    pointerMovedAt = juce::Time::getMillisecondCounter();
    if (tooltipWindow == nullptr && isShowing())
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow>();
        // The drain's tick lets the tooltip window rest again.
        updateDrainTimer();
    }
}

void QuorvaneMainComponent::restTooltips()
{
    // A tip comes only after the pointer moved onto what has one, which wakes the window
    // again; a tip still up stays.
    if (tooltipWindow != nullptr && !tooltipWindow->isVisible() &&
        juce::Time::getMillisecondCounter() - pointerMovedAt > tooltipRestMilliseconds)
        tooltipWindow.reset();
}

void QuorvaneMainComponent::showEngineValues()
{
    const juce::ScopedLock lock(uiLock);
    changedSliders.store(0);
    double volume = stateRecord.getOutputVolume();
    if (engine != nullptr)
    {
        const VLControlManager& controls = *engine->getControlManager();
        if (controls.isControlValueInUse(partVolumeId))
            volume = controls.getStoredControlValue(partVolumeId);
        for (int k = 0; k < numParameterSliders; ++k)
            if (const std::uint16_t id = controlIds[static_cast<size_t>(k)].load(); id != 0)
                getParameterSlider(k).setValue(controls.getStoredControlValue(id),
                                               juce::dontSendNotification);
        getButton(muteOutputButton)
            .setToggleState(engine->isOutputMuted(), juce::dontSendNotification);
    }
    outputVolumeSlider->setValue(volume, juce::dontSendNotification);
    showKeptCompressor();
}

// ---------------------------------------------------------------------------------------------
// MIDI learn

std::int32_t QuorvaneMainComponent::LearnAdapter::mapMidiContinousControllerFromData(
    std::uint16_t id, const std::uint8_t* bytes, std::int32_t length, std::int32_t* marker,
    std::int32_t* channel, std::int32_t* controller, std::int32_t* bytesUsed)
{
    return engine->mapMidiContinousControllerFromData(id, bytes, length, marker, channel,
                                                      controller, bytesUsed);
}

std::int32_t QuorvaneMainComponent::LearnAdapter::midiMapAddCCToControlValue(
    std::uint16_t id, std::int32_t channel, std::int32_t controller)
{
    return engine->midiMapAddCCToControlValue(id, channel, controller);
}

std::int32_t QuorvaneMainComponent::LearnAdapter::mapMidiKeyRangeFromData(std::int64_t part,
                                                                          const std::uint8_t* bytes,
                                                                          std::int32_t length)
{
    return engine->mapMidiKeyRangeFromData(part, bytes, length);
}

std::int32_t QuorvaneMainComponent::LearnAdapter::unmapControlValue(std::uint16_t id)
{
    return engine->unmapControlValue(id);
}

std::int32_t QuorvaneMainComponent::LearnAdapter::unmapPartKeys(std::int64_t part)
{
    return engine->unmapPartKeys(part);
}

std::int32_t QuorvaneMainComponent::LearnAdapter::noteOnAll(std::int32_t note, double velocity)
{
    return engine->noteOnAll(note, velocity);
}

} // namespace velmora
