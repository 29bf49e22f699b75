#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "banks/VLPromptService.h"
#include "foundation/VLMetaData.h"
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
} // namespace

// ---- A restore's window side (message thread) ----

void QuorvaneMainComponent::applyRestoreToWidgets()
{
    const juce::ScopedLock lock(engineHost.lock());
    const std::optional<QuorvaneRestoreOutcome> outcome = stateKeeper.followUp();
    if (!outcome)
        return;
    const QuorvaneStateRecord& record = outcome->record;

    selectPresetEntry(record.getPresetIndex());
    presetPart->updateButtons();
    // The engine has the record's compressor already. No notification: a handler running
    // later would pass on the slider's value, which its range may have moved, over a patch
    // that has taken other values meanwhile.
    showKeptCompressor();

    if (outcome->librarianReread)
        refreshLibrarian();
    const int slot = record.getSlotIndex();
    const int bank = outcome->bank;
    if (outcome->patch == QuorvaneRestoreOutcome::Patch::handedOver)
    {
        if (bank >= 0)
        {
            const VLSmartPtr<VLMetaData> metadata =
                library->bankManager().getPatchMetadata(bank, slot);
            showPatchName(metadata);
            updateMetadataImage(metadata);
        }
    }
    else if (outcome->patch == QuorvaneRestoreOutcome::Patch::toLoad)
    {
        if (bank >= 0)
        {
            if (loadBankPatch(bank, slot))
                playingPatch.setSettingForLoad(record.getCompressorSetting());
        }
        else if (isVisible() && getParentComponent() != nullptr)
            // Only while an editor shows the window: the box goes when the editor does. A
            // record that names no patch is no missing patch.
            prompts->showAlert(VLPromptIcon::warning, "Missing patch",
                               "Cannot find the patch for this preset.  Check if bank was "
                               "unloaded.");
    }

    getOutputVolumeSlider().setValue(record.getOutputVolume(), juce::sendNotificationAsync);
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
    stateKeeper.setPresetIndex(-1);
    presetPart->updateButtons();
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
    presets->reload();
    selectPresetEntry(stateKeeper.record().getPresetIndex());
    presetPart->updateButtons();
    // A record restored while there was no engine (many hosts restore before they prepare) is
    // applied now that the engine stands with its default mappings and the list is loaded.
    if (stateKeeper.applyPendingRestore())
        applyRestoreToWidgets();
}

void QuorvaneMainComponent::selectPresetEntry(int index)
{
    stateKeeper.setPresetSelection(presetPart->select(index));
}

void QuorvaneMainComponent::savePreset()
{
    presets->save(getPresetBox().getSelectedItemIndex());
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
                           self->presetPart->updateButtons();
                       });
}

void QuorvaneMainComponent::addPresetNamed(const juce::String& name)
{
    if (const int added = presets->addNamed(name); added >= 0)
        selectPresetEntry(added);
}

void QuorvaneMainComponent::clearSelectedPreset()
{
    const int index = getPresetBox().getSelectedItemIndex();
    const juce::File file = presets->fileAt(index);
    if (!presets->isPresetPath(file) || !file.existsAsFile())
    {
        deletePresetFile(file);
        return;
    }
    // The button sits where a user looks for clearing MIDI mappings, and a preset file is
    // gone for good: nothing is deleted without a Yes.
    juce::Component::SafePointer<QuorvaneMainComponent> self(this);
    prompts->askYesNo(VLPromptIcon::warning, "Delete Preset",
                      "Delete the preset \"" + presets->displayName(index) +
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
    const juce::File shown = presets->fileAt(getPresetBox().getSelectedItemIndex());
    presets->deleteFile(file);
    if (shown != juce::File() && shown != file)
        for (int i = 0; i < presets->size(); ++i)
            if (presets->fileAt(i) == shown)
                selectPresetEntry(i);
    presetPart->updateButtons();
}

void QuorvaneMainComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != &getPresetBox())
        return;
    const int index = getPresetBox().getSelectedItemIndex();
    if (presets->choose(index) == QuorvanePresets::LoadResult::loaded)
        selectPresetEntry(index);
    presetPart->updateButtons();
}

} // namespace velmora
