#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFile.h"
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

void QuorvaneMainComponent::engineHooked()
{
    {
        // The audio thread skips learning while the records change, instead of waiting.
        const QuorvaneBlockPath::ScopedLearnPause pause(instance.blocks());
        clearChildCCReceivers();
        if (instance.engine().hasEngine())
            windowKnobs->registerForLearning();
        setLearnEngine(instance.engine().learnEngine());
    }
    showEngineValues();
}

void QuorvaneMainComponent::engineReleased()
{
    // Learning must not reach the engine from here on.
    setLearnEngine(nullptr);
}

void QuorvaneMainComponent::engineRebuilt()
{
    if (!isReady())
        return;
    // Work found has the drain look at the busy rate.
    windowPump->workFound();
    if (librarianWindow != nullptr)
        librarianWindow->getLibrarian().postCommandMessage(commandHelpButtonsChanged);
    windowPainter->setUpColours();
    setBounds(0, 0, getWidth(), getHeight());
    drainPendingWork();
    windowPump->tick();
}

void QuorvaneMainComponent::patchChanged(const QuorvanePatchShown& facts)
{
    if (!isReady())
        return;
    windowPump->workFound();
    // What the audio thread marked is drained before the patch's facts show, as one drain did
    // both.
    drainPendingWork();
    displayArea.showViewMode(facts.viewMode);
    showKeptCompressor();
    keyboardPart->applyFacts(facts.keyboardEnabled, facts.patchLoaded);
    windowKnobs->applyFacts(facts.usedParameters, facts.descriptions);
    resized();
    windowPump->tick();
}

void QuorvaneMainComponent::patchPictureChanged(const VLSmartPtr<VLRiffPacker>& picture)
{
    metadataImage = QuorvaneDisplayArea::fitMetadataImage(imageFromChunk(picture));
}

void QuorvaneMainComponent::restoreArrived(const QuorvaneRestoreOutcome& outcome)
{
    // The engine has the record's compressor already. No notification: a handler running
    // later would pass on the slider's value, which its range may have moved, over a patch
    // that has taken other values meanwhile.
    showKeptCompressor();
    if (outcome.patch == QuorvaneRestoreOutcome::Patch::toLoad && outcome.bank < 0 && isVisible() &&
        getParentComponent() != nullptr)
        // Only while an editor shows the window: the box goes when the editor does. A record
        // that names no patch is no missing patch.
        instance.prompts().showAlert(VLPromptIcon::warning, "Missing patch",
                                     "Cannot find the patch for this preset.  Check if bank was "
                                     "unloaded.");
    getOutputVolumeSlider().setValue(outcome.record.getOutputVolume(), juce::sendNotificationAsync);
}

void QuorvaneMainComponent::presetsChanged()
{
    presetPart->refill();
}

void QuorvaneMainComponent::presetSelected(int index)
{
    presetPart->showSelected(index);
}

void QuorvaneMainComponent::libraryChanged()
{
    refreshLibrarian();
}

void QuorvaneMainComponent::settingsCannotBeSaved(const juce::String& text)
{
    settingsNotice->setText(text, juce::dontSendNotification);
    settingsNotice->setTooltip(text);
    settingsNotice->setVisible(true);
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

void QuorvaneMainComponent::showKeptCompressor()
{
    windowKnobs->showCompressor(instance.compressor().kept());
}

} // namespace velmora
