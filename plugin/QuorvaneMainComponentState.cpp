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

} // namespace

// ---- Presets (message thread) ----

void QuorvaneMainComponent::savePreset()
{
    instance.presets().save(getPresetBox().getSelectedItemIndex());
}

void QuorvaneMainComponent::savePresetAs()
{
    auto dialog = std::make_shared<PresetNameDialog>(&instance.settings(), lookAndFeel, this);
    dialog->setBounds(getX() + getWidth() - presetDialogWidth, getY() + 25, presetDialogWidth,
                      presetDialogHeight);
    juce::Component::SafePointer<QuorvaneMainComponent> self(this);
    instance.prompts().runDialog(
        "Enter Preset Name", dialog, presetDialogBackground, getParentComponent(),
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
    if (const int added = instance.presets().addNamed(name); added >= 0)
        instance.selectPresetEntry(added);
}

void QuorvaneMainComponent::clearSelectedPreset()
{
    const int index = getPresetBox().getSelectedItemIndex();
    const juce::File file = instance.presets().fileAt(index);
    if (!instance.presets().isPresetPath(file) || !file.existsAsFile())
    {
        deletePresetFile(file);
        return;
    }
    // The button sits where a user looks for clearing MIDI mappings, and a preset file is
    // gone for good: nothing is deleted without a Yes.
    juce::Component::SafePointer<QuorvaneMainComponent> self(this);
    instance.prompts().askYesNo(VLPromptIcon::warning, "Delete Preset",
                                "Delete the preset \"" + instance.presets().displayName(index) +
                                    "\"? Its file is removed.",
                                [self, file](bool yes)
                                {
                                    // The answer names the file asked about, whatever is selected
                                    // now.
                                    if (yes && self != nullptr)
                                        self->deletePresetFile(file);
                                });
}

void QuorvaneMainComponent::deletePresetFile(const juce::File& file)
{
    const juce::File shown = instance.presets().fileAt(getPresetBox().getSelectedItemIndex());
    instance.presets().deleteFile(file);
    if (shown != juce::File() && shown != file)
        for (int i = 0; i < instance.presets().size(); ++i)
            if (instance.presets().fileAt(i) == shown)
                instance.selectPresetEntry(i);
    presetPart->updateButtons();
}

void QuorvaneMainComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != &getPresetBox())
        return;
    const int index = getPresetBox().getSelectedItemIndex();
    if (instance.presets().choose(index) == QuorvanePresets::LoadResult::loaded)
        instance.selectPresetEntry(index);
    presetPart->updateButtons();
}

} // namespace velmora
