#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFileManager.h"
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
    if (engineHost.hasEngine() && !stateKeeper.isRestorePending())
    {
        // A bank patch whose refresh is still to come has not yet handed its own compressor
        // values to the window: they are taken as it plays them once it has switched in, but
        // for what the restore that loaded it sets.
        compressor.keepWhatPlays();
        stateKeeper.gather();
        kept = engineHost.keepTables();
    }
    else if (engineHost.hasEngine())
    {
        // The restore is in this engine already, and what the host wrote since (Audacity
        // sends every parameter after the state, then sets its rate) overrides it.
        stateKeeper.gatherParameterValues();
    }
    releaseEngine();
    if (!engineHost.build(configuration))
        return;
    playingPatch.forgetSerial(); // the build loads the patch itself
    if (kept != nullptr)
        giveInstanceToEngine(*kept);
    else if (stateKeeper.isRestorePending())
    {
        // The restore's patch (or, when its record names none or a bank the window has still
        // to find, the one the instance played) plays from the first block, with the restored
        // values; the host reads them before the window follows.
        playingPatch.loadIntoNewEngine();
        stateKeeper.applyToEngine();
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
    stateKeeper.applyToEngine();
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
            windowKnobs->registerForLearning();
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
    if (!stateKeeper.isRestorePending())
        stateKeeper.gather();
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

// ---------------------------------------------------------------------------------------------
// Work for the message thread, and the window's truth

void QuorvaneMainComponent::runEngineWork(bool engineRebuilt, bool patchChanged)
{
    if (!isReady())
        return;
    // Work found has the drain look at the busy rate.
    windowPump->workFound();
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
    windowPump->tick();
}

void QuorvaneMainComponent::drainPendingWork()
{
    if (!isReady())
        return;
    if (!engineControls.parametersMoved())
        return;
    // Slider moves serve only the window: a hidden one catches up when it shows.
    if (isShowing())
        windowKnobs->showMovedParameters();
    // Work found has the timer look at the busy rate.
    windowPump->workFound();
}

void QuorvaneMainComponent::visibilityChanged()
{
    if (isShowing())
        showEngineValues();
    if (windowPump != nullptr)
        windowPump->windowShowingChanged();
}

void QuorvaneMainComponent::showEngineValues()
{
    const juce::ScopedLock lock(engineHost.lock());
    const QuorvaneEngineControls::ShownValues shown = engineControls.takeShownValues();
    if (shown.engine)
        getButton(muteOutputButton).setToggleState(shown.outputMuted, juce::dontSendNotification);
    windowKnobs->showValues(shown, stateKeeper.record().getOutputVolume());
    showKeptCompressor();
}

} // namespace velmora
