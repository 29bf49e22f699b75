#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "banks/VLPromptService.h"
#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "foundation/VLMetaData.h"
#include "plugin/model/QuorvanePatchBytes.h"
#include "widgets/VLChoiceInputter.h"
#include "widgets/VLGenericPropertiesComponent.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLOkCancelComponent.h"
#include "widgets/VLSlider.h"

namespace velmora
{

namespace
{
constexpr int presetDialogWidth = 350;
// Tall enough for the property panel's title strip and its one text row above the buttons.
constexpr int presetDialogHeight = 95;
constexpr juce::uint32 presetDialogBackground = 0xFFD3D3D3;
// [Cancel] [Apply], left to right; Apply is the third text of the dialog's row of buttons.
constexpr const char* cancelButtonText = "Cancel";
constexpr const char* applyButtonText = "Apply";
constexpr int applyButtonIndex = 2;

/** The preset-name dialog: the name row inside the [Cancel] [Apply] row, in one piece that
    the prompt service holds until the answer has come. */
class PresetNameDialog : public VLOkCancelComponent
{
public:
    PresetNameDialog(VLAppPersistentProps* settings, juce::LookAndFeel& lookAndFeel,
                     QuorvaneMainComponent* owner)
        : VLOkCancelComponent(cancelButtonText, {}, applyButtonText), properties(settings, {}),
          pointerWatch(owner)
    {
        // Its buttons have tips: the pointer over the dialog wakes the tooltip window too.
        addMouseListener(&pointerWatch, true);
        // The row says what to type; the window's title says what for: no panel title.
        properties.setLookAndFeel(&lookAndFeel);
        const int row = properties.addPresetNameRow();
        setContentComponent(&properties);
        // The field has the keyboard from the start (the dialog hands it over); Escape must
        // still reach the dialog, which it closes.
        if (VLChoiceInputter* nameRow = properties.getRow(row))
            if (juce::TextEditor* field = nameRow->getTextEditor())
                field->setEscapeAndReturnKeysConsumed(false);
    }
    ~PresetNameDialog() override
    {
        removeMouseListener(&pointerWatch);
        setContentComponent(nullptr);
        properties.setLookAndFeel(nullptr);
    }
    juce::String getPresetName() const { return properties.getFirstInputText(); }

private:
    VLGenericPropertiesComponent properties;
    QuorvaneWindowPump::PointerWatch pointerWatch;
};

bool onMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

/** Whether the record names a patch: a bank's identity and a slot in it. */
bool namesPatch(const QuorvaneStateRecord& record)
{
    return !record.hasNoBank() && record.getSlotIndex() >= 0;
}
} // namespace

// ---- The state calls (any host thread) ----

juce::MemoryBlock QuorvaneMainComponent::getState()
{
    const juce::ScopedLock lock(engineHost.lock());
    // Without an engine (none built yet, or a configuration the engine refused) the record
    // is what was last gathered or restored: a project saved then keeps the instance's state.
    if (engineHost.engine() != nullptr && !restorePending)
        gatherStateRecord();
    juce::MemoryBlock state(stateRecord.getData(), QuorvaneStateRecord::size);
    hostCopy = state;
    chosenSinceHostCopy = false;
    endStaleParameterWrites();
    return state;
}

void QuorvaneMainComponent::setState(const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock(engineHost.lock());
    if (chosenSinceHostCopy && block == hostCopy)
    {
        // A host that keeps a copy of an effect's state of its own (Audacity) hands it back
        // whenever it starts to play the effect, and reads it again only when the user
        // applies it: after a choice in this window that copy is the state from before the
        // choice, and its parameter values, sent next, are those of the patch before it.
        // What the user chose plays on, until the host reads it.
        staleParameterWrites.store(true);
        return;
    }
    hostCopy = block;
    chosenSinceHostCopy = false;
    endStaleParameterWrites();
    // A host may render right after the restore, as fast as it can (an offline render or an
    // export): the restore returns once the patch plays. A host calls this outside its audio
    // thread, where waiting is allowed.
    restoreRecord(block.getData(), block.getSize(), true);
}

void QuorvaneMainComponent::noteChoiceInWindow()
{
    const juce::ScopedLock lock(engineHost.lock());
    chosenSinceHostCopy = true;
    endStaleParameterWrites();
}

void QuorvaneMainComponent::restoreRecord(const void* data, std::size_t size, bool waitForPatch)
{
    const juce::ScopedLock lock(engineHost.lock());
    takeRestoredRecord(data, size);
    restorePending = true;
    if (engineHost.engine() == nullptr)
        return; // the build hands the patch over; the widgets follow it (loadPresetList)
    applyRestoreToEngine();
    handRestoredPatchToEngine(waitForPatch);
    work.restoreFollowUp();
}

void QuorvaneMainComponent::takeRestoredRecord(const void* data, std::size_t size)
{
    const QuorvaneStateRecord before = stateRecord;
    stateRecord.copyFrom(data, size);
    restoredPatchPlays = false;
    // The host's bytes are outside input: sliders, the engine and the next save see them only
    // as sane values.
    stateRecord.sanitise();
    if (!namesPatch(stateRecord))
    {
        // What a host stores before any patch was chosen, and may hand back after one was:
        // the patch that plays (or an earlier restore's, still on its way) goes on, and the
        // record goes on naming it.
        if (namesPatch(before))
        {
            stateRecord.setBankUuid(before.getBankUuid());
            stateRecord.setSlotIndex(before.getSlotIndex());
        }
        restoredPatchPlays = true;
        return;
    }
    restoredPatch = RestoredPatch::toLoad;
    const QuorvaneStateRecord::Uuid uuid = stateRecord.getBankUuid();
    if (const juce::File file = library->findInDirectory(uuid); file != juce::File())
    {
        juce::MemoryBlock patch = patchOfSlot(file, stateRecord.getSlotIndex());
        if (patch.getSize() == 0)
            return;
        restoredPatch = RestoredPatch::handedOver;
        // A host that keeps its own copy of the state hands it back to the instance that
        // plays it (Audacity's dialog reads it at Apply, restores it at once and renders):
        // loading the same patch again would cross-fade it with itself, a dip at the start of
        // the render, whatever chose it first.
        if (playsAsLoaded(patch, stateRecord.getCompressorSetting()))
        {
            restoredPatchPlays = true;
            return;
        }
        playingPatch.handOver(std::move(patch), stateRecord.getCompressorSetting());
        return;
    }
}

void QuorvaneMainComponent::handRestoredPatchToEngine(bool wait)
{
    if (restoredPatch != RestoredPatch::handedOver || engineHost.engine() == nullptr)
        return;
    if (!restoredPatchPlays)
    {
        if (!playingPatch.postHandedOver())
        {
            // The window loads it again, and says why when that fails too.
            restoredPatch = RestoredPatch::toLoad;
            return;
        }
    }
    // The patch brings its own output stage when it switches in: what the record sets of it
    // applies from the first block too. A patch the window chose a moment ago may still be
    // on its way: the render that follows plays it from its first block as well.
    if (wait && playingPatch.waitUntilTakenUp(restoreWaitMilliseconds))
        compressor.apply(stateRecord.getCompressorSetting());
}

bool QuorvaneMainComponent::playsAsLoaded(
    const juce::MemoryBlock& patch, const QuorvaneStateRecord::CompressorSetting& setting) const
{
    // Loading the patch again brings its own output stage, then the fields the setting
    // carries: the patch that plays is left as that would leave it only when what it plays
    // for the other fields is its own.
    return engineHost.engine() != nullptr && playingPatch.plays() &&
           patch == playingPatch.bytes() &&
           playingPatch.patchCompressor().with(setting) == compressor.settled();
}

void QuorvaneMainComponent::gatherStateRecord()
{
    const juce::ScopedLock lock(engineHost.lock());
    if (engineHost.engine() == nullptr)
        return;
    gatherParameterValues();
    VLControlManager& controls = *engineHost.engine()->getControlManager();
    VLMidiManager& midi = *engineHost.engine()->getMidiManager();
    for (int k = 0; k < numParameterSliders; ++k)
    {
        const std::uint16_t id = engineHost.parameterControlId(k);
        std::int32_t channel = -1;
        std::int32_t controller = -1;
        if (id == 0 || !midi.findMappingForValueId(id, channel, controller))
            channel = controller = -1;
        stateRecord.setMidiController(k, controller);
        stateRecord.setMidiChannel(k, channel);
    }
    // A patch chosen a moment ago may still be on its way, with the window keeping the values
    // of the one before: the record holds what the chosen one plays.
    const QuorvaneStateRecord::CompressorValues settled = compressor.settled();
    stateRecord.setThreshold(settled.threshold);
    stateRecord.setRollOff(settled.rollOff);
    stateRecord.setPreCompressionVolume(settled.preCompression);
    stateRecord.setPresetIndex(selectedPresetIndex.load());
    if (controls.isControlValueInUse(engineHost.partVolumeId()))
        stateRecord.setOutputVolume(controls.getStoredControlValue(engineHost.partVolumeId()));
}

void QuorvaneMainComponent::gatherParameterValues()
{
    VLControlManager& controls = *engineHost.engine()->getControlManager();
    for (int k = 0; k < numParameterSliders; ++k)
    {
        const std::uint16_t id = engineHost.parameterControlId(k);
        // The value last stored, not the one applied by the last block: a host may save
        // right after a change without running audio in between.
        if (controls.isControlValueInUse(id))
            stateRecord.setParameterValue(k, controls.getStoredControlValue(id));
    }
}

void QuorvaneMainComponent::restoreStateRecord()
{
    const juce::ScopedLock lock(engineHost.lock());
    if (engineHost.engine() == nullptr)
        return;
    restorePending = true;
    applyRestoreToEngine();
    applyRestoreToWidgets();
}

void QuorvaneMainComponent::applyRestoreToEngine()
{
    // The preset index stands as the box will show it once the widgets follow.
    const int index = stateRecord.getPresetIndex();
    selectedPresetIndex.store(index >= 0 && index < presetCount.load() ? index : -1);

    // A field the record does not set leaves the playing patch as it is; the patch the record
    // names takes the same setting once it plays (settleCompressorAfterPatchChange).
    compressor.apply(stateRecord.getCompressorSetting());

    VLControlManager& controls = *engineHost.engine()->getControlManager();
    VLMidiManager& midi = *engineHost.engine()->getMidiManager();
    controls.setControlValue(engineHost.partVolumeId(), stateRecord.getOutputVolume());
    for (int k = 0; k < numParameterSliders; ++k)
    {
        const std::uint16_t id = engineHost.parameterControlId(k);
        if (id == 0)
            continue;
        controls.setControlValue(id, stateRecord.getParameterValue(k));
        const std::int32_t controller = stateRecord.getMidiController(k);
        const std::int32_t channel = stateRecord.getMidiChannel(k);
        if (controller < 0 || channel < 0)
        {
            if (controls.isControlValueInUse(id))
                midi.unmapControlValueId(id);
        }
        else
        {
            if (channel <= 15 && controller <= 255)
                midi.setMidiControlToValueId(channel, controller, id);
            midi.resetHeldKeys();
        }
    }
}

void QuorvaneMainComponent::applyRestoreToWidgets()
{
    const juce::ScopedLock lock(engineHost.lock());
    if (engineHost.engine() == nullptr || !restorePending)
        return;
    restorePending = false;

    selectPresetEntry(stateRecord.getPresetIndex());
    updatePresetButtons();
    // The engine has the record's compressor already. No notification: a handler running
    // later would pass on the slider's value, which its range may have moved, over a patch
    // that has taken other values meanwhile.
    showKeptCompressor();

    // The record may name the identity another instance gave the bank first.
    if (library->bankManager().readLibrarianStateAgain())
        refreshLibrarian();
    const RestoredPatch patch = restoredPatch;
    restoredPatch = RestoredPatch::none;
    const int slot = stateRecord.getSlotIndex();
    // A bank whose file was missing may be back: the record names it, so it is looked at.
    const int bank = patch == RestoredPatch::none
                         ? -1
                         : library->openBankIfBack(library->bankManager().findBankByUuid(
                               VLUuid(stateRecord.getBankUuid())));
    if (patch == RestoredPatch::handedOver)
    {
        if (bank >= 0)
        {
            const VLSmartPtr<VLMetaData> metadata =
                library->bankManager().getPatchMetadata(bank, slot);
            showPatchName(metadata);
            updateMetadataImage(metadata);
        }
    }
    else if (patch == RestoredPatch::toLoad)
    {
        if (bank >= 0)
        {
            if (loadBankPatch(bank, slot))
                playingPatch.setSettingForLoad(stateRecord.getCompressorSetting());
        }
        else if (isVisible() && getParentComponent() != nullptr)
            // Only while an editor shows the window: the box goes when the editor does. A
            // record that names no patch is no missing patch.
            prompts->showAlert(VLPromptIcon::warning, "Missing patch",
                               "Cannot find the patch for this preset.  Check if bank was "
                               "unloaded.");
    }

    getOutputVolumeSlider().setValue(stateRecord.getOutputVolume(), juce::sendNotificationAsync);
}

void QuorvaneMainComponent::settleCompressorAfterPatchChange(
    const QuorvaneStateRecord::CompressorSetting& setting)
{
    const juce::ScopedLock lock(engineHost.lock());
    compressor.settleAfterPatchChange(setting);
    showKeptCompressor();
}

void QuorvaneMainComponent::showKeptCompressor()
{
    windowKnobs->showCompressor(compressor.kept());
}

void QuorvaneMainComponent::forgetPresetSelection()
{
    selectPresetEntry(-1);
    {
        const juce::ScopedLock lock(engineHost.lock());
        stateRecord.setPresetIndex(-1);
    }
    updatePresetButtons();
}

void QuorvaneMainComponent::runStateWork(bool presetReload, bool restoreFollowUp)
{
    if (presetReload)
        loadPresetList();
    if (restoreFollowUp)
        applyRestoreToWidgets();
}

// ---- Presets (message thread; loadPresetList also from the engine build) ----

void QuorvaneMainComponent::loadPresetList()
{
    if (!onMessageThread())
    {
        work.presetReload();
        return;
    }
    const juce::ScopedLock lock(engineHost.lock());
    getPresetBox().clear(juce::dontSendNotification);
    presetList.setSettingsFolder(settings->getPropertiesFile().getParentDirectory());
    presetList.loadFromSettingsText(settings->getString(QuorvanePresetList::settingsKey));
    refillPresetCombo();
    selectPresetEntry(stateRecord.getPresetIndex());
    updatePresetButtons();
    // A record restored while there was no engine (many hosts restore before they prepare) is
    // applied now that the engine stands with its default mappings and the list is loaded.
    if (restorePending && engineHost.engine() != nullptr)
        restoreStateRecord();
}

void QuorvaneMainComponent::refillPresetCombo()
{
    // No notification: a change message still queued when an entry is selected right after
    // would load that preset over the state just restored.
    getPresetBox().clear(juce::dontSendNotification);
    presetList.dropMissing();
    for (int i = 0; i < presetList.size(); ++i)
        getPresetBox().addItem(presetList.getDisplayName(i), i + 1);
    presetCount.store(presetList.size());
    getPresetBox().setSelectedId(0, juce::dontSendNotification);
    selectedPresetIndex.store(-1);
}

void QuorvaneMainComponent::selectPresetEntry(int index)
{
    const bool inList = index >= 0 && index < getPresetBox().getNumItems();
    getPresetBox().setSelectedItemIndex(inList ? index : -1, juce::dontSendNotification);
    selectedPresetIndex.store(getPresetBox().getSelectedItemIndex());
}

void QuorvaneMainComponent::updatePresetButtons()
{
    const bool selected = !presetList.isEmpty() && getPresetBox().getSelectedItemIndex() >= 0;
    getButton(savePresetButton).setEnabled(selected);
    getButton(clearMapButton).setEnabled(selected);
}

QuorvaneStateRecord QuorvaneMainComponent::currentRecord()
{
    const juce::ScopedLock lock(engineHost.lock());
    if (engineHost.engine() != nullptr && !restorePending)
        gatherStateRecord();
    return stateRecord;
}

bool QuorvaneMainComponent::writePresetFile(const juce::File& file)
{
    if (!presetList.isPresetPath(file) || !QuorvanePresetList::writePreset(file, currentRecord()))
    {
        prompts->showAlert(VLPromptIcon::warning, "Preset Not Saved",
                           "The preset file could not be written.");
        return false;
    }
    return true;
}

void QuorvaneMainComponent::savePreset()
{
    const int index = getPresetBox().getSelectedItemIndex();
    if (index >= 0)
        writePresetFile(presetList.getFile(index));
}

void QuorvaneMainComponent::savePresetAs()
{
    auto dialog = std::make_shared<PresetNameDialog>(settings.get(), lookAndFeel, this);
    dialog->setBounds(getX() + getWidth() - presetDialogWidth, getY() + 25, presetDialogWidth,
                      presetDialogHeight);
    juce::Component::SafePointer<QuorvaneMainComponent> self(this);
    prompts->runDialog("Enter Preset Name", dialog, presetDialogBackground, getParentComponent(),
                       [self](int answer, juce::Component& content)
                       {
                           if (self == nullptr)
                               return;
                           if (answer == applyButtonIndex)
                               if (auto* named = dynamic_cast<PresetNameDialog*>(&content))
                                   self->addPresetNamed(named->getPresetName());
                           self->updatePresetButtons();
                       });
}

void QuorvaneMainComponent::addPresetNamed(const juce::String& name)
{
    if (name.isEmpty() || !QuorvanePresetList::isSafeName(name))
    {
        prompts->showAlert(VLPromptIcon::warning, "Invalid Name", "No valid preset name given.");
        return;
    }
    const juce::File folder = settings->getPropertiesFile().getParentDirectory();
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
        return;
    presetList.setSettingsFolder(folder);
    const juce::File file = presetList.fileForName(name);
    if (file == juce::File())
    {
        prompts->showAlert(VLPromptIcon::warning, "Invalid Name", "No valid preset name given.");
        return;
    }
    if (file.exists())
    {
        prompts->showAlert(
            VLPromptIcon::warning, "Already Loaded",
            "There is already a preset with that name.  Please select a new name and try again.");
        return;
    }
    if (!writePresetFile(file))
        return;
    presetList.append(file);
    settings->setString(QuorvanePresetList::settingsKey, presetList.toSettingsText());
    refillPresetCombo();
    selectPresetEntry(presetList.size() - 1);
}

void QuorvaneMainComponent::clearSelectedPreset()
{
    const int index = getPresetBox().getSelectedItemIndex();
    const juce::File file = presetList.getFile(index);
    if (!presetList.isPresetPath(file) || !file.existsAsFile())
    {
        deletePresetFile(file);
        return;
    }
    // The button sits where a user looks for clearing MIDI mappings, and a preset file is
    // gone for good: nothing is deleted without a Yes.
    juce::Component::SafePointer<QuorvaneMainComponent> self(this);
    prompts->askYesNo(VLPromptIcon::warning, "Delete Preset",
                      "Delete the preset \"" + presetList.getDisplayName(index) +
                          "\"? Its file is removed.",
                      [self, file](bool yes)
                      {
                          // The answer names the file asked about, whatever is selected now.
                          if (yes && self != nullptr)
                              self->deletePresetFile(file);
                      });
}

void QuorvaneMainComponent::deletePresetFile(const juce::File& file)
{
    const juce::File shown = presetList.getFile(getPresetBox().getSelectedItemIndex());
    // Only a preset file of the settings folder is ever deleted.
    if (presetList.isPresetPath(file) && file.existsAsFile())
        file.deleteFile();
    refillPresetCombo();
    if (shown != juce::File() && shown != file)
        for (int i = 0; i < presetList.size(); ++i)
            if (presetList.getFile(i) == shown)
                selectPresetEntry(i);
    updatePresetButtons();
}

void QuorvaneMainComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != &getPresetBox())
        return;
    const int index = getPresetBox().getSelectedItemIndex();
    selectedPresetIndex.store(index);
    if (index >= 0)
        loadPresetAt(index);
    updatePresetButtons();
}

void QuorvaneMainComponent::loadPresetAt(int index)
{
    QuorvaneStateRecord record;
    switch (QuorvanePresetList::readPreset(presetList.getFile(index), record))
    {
    case QuorvanePresetList::ReadResult::loaded:
    {
        const juce::ScopedLock lock(engineHost.lock());
        restoreRecord(record.getData(), QuorvaneStateRecord::size, false);
        stateRecord.setPresetIndex(index);
        selectPresetEntry(index);
        noteChoiceInWindow();
        break;
    }
    case QuorvanePresetList::ReadResult::missing:
        presetList.removeAt(index);
        refillPresetCombo();
        prompts->showAlert(VLPromptIcon::warning, "Missing Preset",
                           "The file for this preset seems to be missing!  Cannot load.");
        break;
    case QuorvanePresetList::ReadResult::empty:
    case QuorvanePresetList::ReadResult::unreadable:
        prompts->showAlert(VLPromptIcon::warning, "Invalid Preset",
                           "The file for this preset cannot be read.  Cannot load.");
        break;
    }
}

// ---- Record accessors for the other parts of the window ----

std::array<std::uint8_t, QuorvaneMainComponent::stateRecordSize>
QuorvaneMainComponent::getStateRecord() const
{
    const juce::ScopedLock lock(engineHost.lock());
    return stateRecord.bytes();
}

void QuorvaneMainComponent::setRecordPatchOrigin(const std::array<std::uint8_t, 16>& bankUuid,
                                                 int slotIndex)
{
    const juce::ScopedLock lock(engineHost.lock());
    stateRecord.setBankUuid(bankUuid);
    stateRecord.setSlotIndex(slotIndex);
}

int QuorvaneMainComponent::getRecordViewMode() const
{
    const juce::ScopedLock lock(engineHost.lock());
    return stateRecord.getViewMode();
}

} // namespace velmora
