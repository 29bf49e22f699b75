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

juce::ComboBox& QuorvanePresetControls::getBox() const
{
    return *box;
}

void QuorvanePresetControls::comboBoxChanged(juce::ComboBox* comboBox)
{
    window.comboBoxChanged(comboBox);
}

} // namespace velmora
