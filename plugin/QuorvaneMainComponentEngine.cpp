#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFileManager.h"
#include "engine/VLControlManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLSlider.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

// ---------------------------------------------------------------------------------------------
// Build and release

void QuorvaneMainComponent::buildEngine(const VLAudioConfig& configuration)
{
    const juce::ScopedLock lock(engineHost.lock());
    // Hosts prepare again at every suspend and resume, block-size or rate change: the instance
    // goes on as it was. A restore still waiting for its widgets brings its own state instead.
    std::unique_ptr<QuorvaneEngineHost::KeptTables> kept;
    if (engineHost.hasEngine() && !restorePending)
    {
        // A bank patch whose refresh is still to come has not yet handed its own compressor
        // values to the window: they are taken as it plays them once it has switched in, but
        // for what the restore that loaded it sets.
        compressor.keepWhatPlays();
        gatherStateRecord();
        kept = engineHost.keepTables();
    }
    else if (engineHost.hasEngine())
    {
        // The restore is in this engine already, and what the host wrote since (Audacity
        // sends every parameter after the state, then sets its rate) overrides it.
        gatherParameterValues();
    }
    releaseEngine();
    if (!engineHost.build(configuration))
        return;
    playingPatch.forgetSerial(); // the build loads the patch itself
    if (kept != nullptr)
        giveInstanceToEngine(*kept);
    else if (restorePending)
    {
        // The restore's patch (or, when its record names none or a bank the window has still
        // to find, the one the instance played) plays from the first block, with the restored
        // values; the host reads them before the window follows.
        playingPatch.loadIntoNewEngine();
        applyRestoreToEngine();
    }
    engineHost.startPartVoice();

    // Widgets belong to the message thread: when the host prepares from another thread, the
    // message thread hooks them a moment later.
    if (juce::MessageManager::existsAndIsCurrentThread())
        hookWidgetsToEngine();
    work.markEngineRebuilt();
}

void QuorvaneMainComponent::giveInstanceToEngine(const QuorvaneEngineHost::KeptTables& kept)
{
    playingPatch.loadIntoNewEngine();
    applyRestoreToEngine();
    engineHost.giveTables(kept);
}

void QuorvaneMainComponent::hookWidgetsToEngine()
{
    const juce::ScopedLock lock(engineHost.lock());
    VLRenderEngine* engine = engineHost.engine();
    if (hookedEngine == engine && engine != nullptr)
        return;
    {
        // The audio thread skips learning while the records change, instead of waiting.
        const QuorvaneBlockPath::ScopedLearnPause pause(blockPath);
        clearChildCCReceivers();
        if (engine != nullptr)
        {
            for (int i = 0; i < numParameterSliders; ++i)
            {
                const std::uint16_t id = engineHost.parameterControlId(i);
                if (id != 0)
                    registerChildCCReceiver(id, &getParameterSlider(i), {});
            }
        }
        setLearnEngine(engineHost.learnEngine());
    }
    hookedEngine = engine;
    if (engine != nullptr)
        loadPresetList();
    showEngineValues();
}

void QuorvaneMainComponent::releaseEngine()
{
    const juce::ScopedLock lock(engineHost.lock());
    if (!engineHost.hasEngine())
        return;
    // The record outlives the engine: a host that saves while none runs gets its last values.
    if (!restorePending)
        gatherStateRecord();
    // Learning must not reach the engine from here on.
    setLearnEngine(nullptr);
    hookedEngine = nullptr;
    engineHost.release();
}

// ---------------------------------------------------------------------------------------------
// MIDI learn's target

void QuorvaneMainComponent::learnFromMidi(const std::uint8_t* bytes, int count) noexcept
{
    VLMidiMappingComponent::performMappingFromMidiData(bytes, count);
}

// ---------------------------------------------------------------------------------------------
// Engine callbacks

double QuorvaneMainComponent::signalLevelCallback(void* context, std::int64_t source,
                                                  std::int32_t channel, std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    const auto* self = static_cast<QuorvaneMainComponent*>(context);
    return self->engineControls.signalLevel(
        source == outputMeterSource ? QuorvaneEngineControls::partSource : source, channel);
}

double QuorvaneMainComponent::midiActivityLevelCallback(void* context, std::int64_t, std::int32_t,
                                                        std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    const int bytes = static_cast<QuorvaneMainComponent*>(context)->blockPath.takeMidiBytes();
    return std::min(bytes / 50.0, 1.2);
}

void QuorvaneMainComponent::handleControlValuesChanged()
{
    const QuorvaneEngineControls::MovedValues taken = engineControls.takeMovedParameterValues();
    for (int k = 0; k < numParameterSliders; ++k)
        if ((taken.moved & (1u << k)) != 0)
            getParameterSlider(k).setValue(taken.values[static_cast<size_t>(k)],
                                           juce::dontSendNotification);
}

// ---------------------------------------------------------------------------------------------
// Work for the message thread, and the window's truth

void QuorvaneMainComponent::runEngineWork(bool engineRebuilt, bool patchChanged)
{
    if (!isReady())
        return;
    // Work found has the drain look at the busy rate.
    drainFoundWorkAt = juce::Time::getMillisecondCounter();
    if (engineRebuilt)
    {
        library->refreshDirectory();
        hookWidgetsToEngine();
        if (librarianWindow != nullptr)
            librarianWindow->getLibrarian().postCommandMessage(commandHelpButtonsChanged);
        handleEngineRebuilt();
    }
    // What the audio thread marked is drained before the refresh, as one drain did both.
    drainPendingWork();
    if (patchChanged)
        refreshAfterPatchChange();
    drainTick();
}

void QuorvaneMainComponent::drainPendingWork()
{
    if (!isReady())
        return;
    if (!engineControls.parametersMoved())
        return;
    drainFoundWorkAt = juce::Time::getMillisecondCounter();
    // Slider moves serve only the window: a hidden one catches up when it shows.
    if (isShowing())
        handleControlValuesChanged();
    // Work found has the timer look at the busy rate.
    updateDrainTimer();
}

void QuorvaneMainComponent::updateDrainTimer()
{
    watchWindow(isShowing());
    if (isShowing())
    {
        const std::uint32_t now = juce::Time::getMillisecondCounter();
        // The window comes up busy, until nothing was drained for a while.
        if (!isTimerRunning() && !drainAtRest)
            drainFoundWorkAt = now;
        // What the audio thread marks reaches the window only through this timer or the window
        // watch. Each tick is what an editor left alone costs a host's message thread: at rest
        // the timer looks five times less often while a tooltip may still come, and then stops.
        // Host blocks arriving keep nothing busy here: the watch polls the meters.
        const bool quiet = now - drainFoundWorkAt > drainRestMilliseconds;
        if (quiet && tooltipWindow == nullptr)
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
    std::uint32_t blocksSeen = owner.blockPath.hostBlockCount();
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
        const std::uint32_t blocks = owner.blockPath.hostBlockCount();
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
        if (owner.engineControls.parametersMoved() &&
            owner.watchArmed.compare_exchange_strong(armed, false))
            wake = true;
        if (wake)
            owner.drainWake.triggerAsyncUpdate();
    }
}

bool QuorvaneMainComponent::WindowWatch::pollMeters()
{
    constexpr int count = polledMeterCount;
    std::array<double, count> levels{};
    std::array<bool, count> polled{};
    {
        // Never waits: an engine build, or a handler on the message thread, costs a frame.
        const juce::ScopedTryLock lock(owner.engineHost.lock());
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
    const juce::ScopedLock lock(engineHost.lock());
    engineHost.takeMovedParameters();
    double volume = stateRecord.getOutputVolume();
    if (VLRenderEngine* engine = engineHost.engine())
    {
        const std::uint16_t partVolumeId = engineHost.partVolumeId();
        const VLControlManager& controls = *engine->getControlManager();
        if (controls.isControlValueInUse(partVolumeId))
            volume = controls.getStoredControlValue(partVolumeId);
        for (int k = 0; k < numParameterSliders; ++k)
            if (const std::uint16_t id = engineHost.parameterControlId(k); id != 0)
                getParameterSlider(k).setValue(controls.getStoredControlValue(id),
                                               juce::dontSendNotification);
        getButton(muteOutputButton)
            .setToggleState(engine->isOutputMuted(), juce::dontSendNotification);
    }
    outputVolumeSlider->setValue(volume, juce::dontSendNotification);
    showKeptCompressor();
}

} // namespace velmora
