#include "plugin/window/QuorvanePresetControls.h"

#include "plugin/QuorvaneMainComponent.h"
#include "plugin/window/QuorvanePresetBox.h"
#include "widgets/VLImageButton.h"

namespace velmora
{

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
        window.savePreset();
    else if (button == &window.getButton(Main::savePresetAsButton))
        window.savePresetAs();
    else if (button == &window.getButton(Main::clearMapButton))
        window.clearSelectedPreset();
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

void QuorvanePresetControls::comboBoxChanged(juce::ComboBox* comboBox)
{
    window.comboBoxChanged(comboBox);
}

} // namespace velmora
