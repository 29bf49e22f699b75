#include "plugin/QuorvaneMainComponentFollower.h"

#include "banks/VLPromptService.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLSlider.h"

#include <algorithm>

namespace velmora
{

// ---------------------------------------------------------------------------------------------
// MIDI learn's target, and the meters' sources

void QuorvaneMainComponent::learnFromMidi(const std::uint8_t* bytes, int count) noexcept
{
    VLMidiMappingComponent::performMappingFromMidiData(bytes, count);
}

double QuorvaneMainComponent::signalLevelCallback(void* context, std::int64_t source,
                                                  std::int32_t channel, std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    auto* self = static_cast<QuorvaneMainComponent*>(context);
    return self->instance.controls().signalLevel(
        source == outputMeterSource ? QuorvaneEngineControls::partSource : source, channel);
}

double QuorvaneMainComponent::midiActivityLevelCallback(void* context, std::int64_t, std::int32_t,
                                                        std::int32_t)
{
    if (context == nullptr)
        return 0.0;
    const int bytes =
        static_cast<QuorvaneMainComponent*>(context)->instance.blocks().takeMidiBytes();
    return std::min(bytes / 50.0, 1.2);
}

// ---------------------------------------------------------------------------------------------
// What the model tells the window

void QuorvaneMainComponent::ModelFollower::engineHooked()
{
    {
        // The audio thread skips learning while the records change, instead of waiting.
        const QuorvaneBlockPath::ScopedLearnPause pause(window.instance.blocks());
        window.clearChildCCReceivers();
        if (window.instance.engine().hasEngine())
            window.windowKnobs->registerForLearning();
        window.setLearnEngine(window.instance.engine().learnEngine());
    }
    window.showEngineValues();
}

void QuorvaneMainComponent::ModelFollower::engineReleased()
{
    // Learning must not reach the engine from here on.
    window.setLearnEngine(nullptr);
}

void QuorvaneMainComponent::ModelFollower::engineRebuilt()
{
    if (!window.isReady())
        return;
    // Work found has the drain look at the busy rate.
    window.windowPump->workFound();
    if (window.librarianWindow != nullptr)
        window.librarianWindow->getLibrarian().postCommandMessage(commandHelpButtonsChanged);
    window.windowPainter->setUpColours();
    window.setBounds(0, 0, window.getWidth(), window.getHeight());
    window.drainPendingWork();
    window.windowPump->tick();
}

void QuorvaneMainComponent::ModelFollower::patchChanged(const QuorvanePatchShown& facts)
{
    if (!window.isReady())
        return;
    window.windowPump->workFound();
    // What the audio thread marked is drained before the patch's facts show, as one drain did
    // both.
    window.drainPendingWork();
    window.displayArea.showViewMode(facts.viewMode);
    window.windowKnobs->showCompressor(window.instance.compressor().kept());
    window.keyboardPart->applyFacts(facts.keyboardEnabled, facts.patchLoaded);
    window.windowKnobs->applyFacts(facts.usedParameters, facts.descriptions);
    window.resized();
    window.windowPump->tick();
}

void QuorvaneMainComponent::ModelFollower::patchPictureChanged(
    const VLSmartPtr<VLRiffPacker>& picture)
{
    window.displayArea.showPicture(picture);
}

void QuorvaneMainComponent::ModelFollower::restoreArrived(const QuorvaneRestoreOutcome& outcome)
{
    // The engine has the record's compressor already. No notification: a handler running
    // later would pass on the slider's value, which its range may have moved, over a patch
    // that has taken other values meanwhile.
    window.windowKnobs->showCompressor(window.instance.compressor().kept());
    if (outcome.patch == QuorvaneRestoreOutcome::Patch::toLoad && outcome.bank < 0 &&
        window.isVisible() && window.getParentComponent() != nullptr)
        // Only while an editor shows the window: the box goes when the editor does. A record
        // that names no patch is no missing patch.
        window.instance.prompts().showAlert(VLPromptIcon::warning, "Missing patch",
                                            "Cannot find the patch for this preset.  Check if "
                                            "bank was unloaded.");
    window.windowKnobs->getOutputVolumeSlider().setValue(outcome.record.getOutputVolume(),
                                                         juce::sendNotificationAsync);
}

void QuorvaneMainComponent::ModelFollower::presetsChanged()
{
    window.presetPart->refill();
}

void QuorvaneMainComponent::ModelFollower::presetSelected(int index)
{
    window.presetPart->showSelected(index);
}

void QuorvaneMainComponent::ModelFollower::libraryChanged()
{
    if (window.librarianWindow == nullptr)
        return;
    VLBankMgrComponent& librarian = window.librarianWindow->getLibrarian();
    librarian.refreshPanels();
    librarian.rebuildFilter();
    librarian.postCommandMessage(commandRepaint);
}

void QuorvaneMainComponent::ModelFollower::settingsCannotBeSaved(const juce::String& text)
{
    window.settingsNotice->setText(text, juce::dontSendNotification);
    window.settingsNotice->setTooltip(text);
    window.settingsNotice->setVisible(true);
}

// ---------------------------------------------------------------------------------------------
// The window's truth

void QuorvaneMainComponent::drainPendingWork()
{
    if (!isReady())
        return;
    if (!instance.controls().parametersMoved())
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
    const QuorvaneWindowValues values = instance.valuesToShow();
    if (values.engine.engine)
        getButton(muteOutputButton)
            .setToggleState(values.engine.outputMuted, juce::dontSendNotification);
    windowKnobs->showValues(values.engine, values.keptVolume);
    windowKnobs->showCompressor(values.compressor);
}

} // namespace velmora
