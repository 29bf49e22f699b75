#include "plugin/window/QuorvanePresetControls.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLPromptService.h"
#include "plugin/QuorvaneMainComponent.h"
#include "plugin/window/QuorvanePresetBox.h"
#include "widgets/VLChoiceInputter.h"
#include "widgets/VLGenericPropertiesComponent.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLOkCancelComponent.h"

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
        // still reach the dialog, which it closes, and Return applies the name typed, as the
        // Apply button does.
        if (VLChoiceInputter* nameRow = properties.getRow(row))
            if (juce::TextEditor* field = nameRow->getTextEditor())
            {
                field->setEscapeAndReturnKeysConsumed(false);
                field->onReturnKey = [this]
                {
                    if (juce::TextButton* apply = getButton(applyButtonIndex))
                        apply->triggerClick();
                };
            }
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

QuorvanePresetControls::QuorvanePresetControls(QuorvaneMainComponent& windowIn)
    : window(windowIn), box(std::make_unique<QuorvanePresetBox>())
{
    window.addAndMakeVisible(*box);
    box->addListener(this);
}

QuorvanePresetControls::~QuorvanePresetControls()
{
    box->removeListener(this);
}

void QuorvanePresetControls::layout(int width)
{
    using Main = QuorvaneMainComponent;
    window.getButton(Main::savePresetButton).setBounds(width - 244, 3, 22, 22);
    window.getButton(Main::savePresetAsButton).setBounds(width - 222, 3, 22, 22);
    window.getButton(Main::clearMapButton).setBounds(width - 27, 3, 22, 22);
    box->setBounds(width - 200, 3, 170, 22);
}

bool QuorvanePresetControls::buttonClicked(juce::Button* button)
{
    using Main = QuorvaneMainComponent;
    if (button == &window.getButton(Main::savePresetButton))
        save();
    else if (button == &window.getButton(Main::savePresetAsButton))
        saveAs();
    else if (button == &window.getButton(Main::clearMapButton))
        clearSelected();
    else
        return false;
    return true;
}

void QuorvanePresetControls::refill()
{
    const QuorvanePresets& presets = window.getInstance().presets();
    // No notification: a change message still queued when an entry is selected right after
    // would load that preset over the state just restored.
    box->clear(juce::dontSendNotification);
    for (int i = 0; i < presets.size(); ++i)
        box->addItem(presets.displayName(i), i + 1);
    box->setSelectedId(0, juce::dontSendNotification);
}

int QuorvanePresetControls::select(int index)
{
    const bool inList = index >= 0 && index < box->getNumItems();
    box->setSelectedItemIndex(inList ? index : -1, juce::dontSendNotification);
    return box->getSelectedItemIndex();
}

void QuorvanePresetControls::updateButtons()
{
    using Main = QuorvaneMainComponent;
    const bool selected =
        !window.getInstance().presets().isEmpty() && box->getSelectedItemIndex() >= 0;
    window.getButton(Main::savePresetButton).setEnabled(selected);
    window.getButton(Main::clearMapButton).setEnabled(selected);
}

void QuorvanePresetControls::setColours(juce::Colour background, juce::Colour text,
                                        juce::Colour tint)
{
    box->setColour(juce::ComboBox::backgroundColourId, background);
    box->setColour(juce::ComboBox::textColourId, text);
    box->setColour(juce::ComboBox::buttonColourId, tint);
    box->setColour(juce::ComboBox::arrowColourId, tint.contrasting(0.4f));
}

juce::ComboBox& QuorvanePresetControls::getBox() const
{
    return *box;
}

void QuorvanePresetControls::showSelected(int index)
{
    select(index);
    updateButtons();
}

void QuorvanePresetControls::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != box.get())
        return;
    QuorvaneInstance& instance = window.getInstance();
    const int index = box->getSelectedItemIndex();
    if (instance.presets().choose(index) == QuorvanePresets::LoadResult::loaded)
        instance.selectPresetEntry(index);
    updateButtons();
}

void QuorvanePresetControls::save()
{
    window.getInstance().presets().save(box->getSelectedItemIndex());
}

void QuorvanePresetControls::saveAs()
{
    QuorvaneInstance& instance = window.getInstance();
    auto dialog = std::make_shared<PresetNameDialog>(&instance.settings(),
                                                     window.getLookAndFeelObject(), &window);
    dialog->setBounds(window.getX() + window.getWidth() - presetDialogWidth, window.getY() + 25,
                      presetDialogWidth, presetDialogHeight);
    juce::Component::SafePointer<QuorvaneMainComponent> self(&window);
    instance.prompts().runDialog(
        "Enter Preset Name", dialog, presetDialogBackground, window.getParentComponent(),
        [self](int answer, juce::Component& content)
        {
            if (self == nullptr)
                return;
            QuorvanePresetControls& controls = self->presetControls();
            if (answer == applyButtonIndex)
                if (auto* named = dynamic_cast<PresetNameDialog*>(&content))
                    controls.addNamed(named->getPresetName());
            controls.updateButtons();
        });
}

void QuorvanePresetControls::addNamed(const juce::String& name)
{
    QuorvaneInstance& instance = window.getInstance();
    if (const int added = instance.presets().addNamed(name); added >= 0)
        instance.selectPresetEntry(added);
}

void QuorvanePresetControls::clearSelected()
{
    QuorvanePresets& presets = window.getInstance().presets();
    const int index = box->getSelectedItemIndex();
    const juce::File file = presets.fileAt(index);
    if (!presets.isPresetPath(file) || !file.existsAsFile())
    {
        deletePresetFile(file);
        return;
    }
    // The button sits where a user looks for clearing MIDI mappings, and a preset file is
    // gone for good: nothing is deleted without a Yes.
    juce::Component::SafePointer<QuorvaneMainComponent> self(&window);
    window.getInstance().prompts().askYesNo(VLPromptIcon::warning, "Delete Preset",
                                            "Delete the preset \"" + presets.displayName(index) +
                                                "\"? Its file is removed.",
                                            [self, file](bool yes)
                                            {
                                                // The answer names the file asked about, whatever
                                                // is selected now.
                                                if (yes && self != nullptr)
                                                    self->presetControls().deletePresetFile(file);
                                            });
}

void QuorvanePresetControls::deletePresetFile(const juce::File& file)
{
    QuorvaneInstance& instance = window.getInstance();
    QuorvanePresets& presets = instance.presets();
    const juce::File shown = presets.fileAt(box->getSelectedItemIndex());
    presets.deleteFile(file);
    if (shown != juce::File() && shown != file)
        for (int i = 0; i < presets.size(); ++i)
            if (presets.fileAt(i) == shown)
                instance.selectPresetEntry(i);
    updateButtons();
}

} // namespace velmora
