#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "banks/librarian/VLBankMgrWindow.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLJucePromptService.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSignalMeterComponent.h"
#include "widgets/VLSlider.h"

namespace velmora
{

juce::String QuorvaneMainComponent::settingsFolderName()
{
    return "Velmora_Quorvane_" + juce::String(1);
}

QuorvaneMainComponent::QuorvaneMainComponent() : QuorvaneMainComponent(Options()) {}

QuorvaneMainComponent::QuorvaneMainComponent(Options optionsIn) : options(std::move(optionsIn))
{
    for (auto& entry : hostMap)
        entry.store(-1);
    for (auto& entry : slotMap)
        entry.store(-1);
    for (auto& id : controlIds)
        id.store(0);
    setName("Renderer");
}

QuorvaneMainComponent::~QuorvaneMainComponent() = default;

VLBankFileManager& QuorvaneMainComponent::getBankManager() const
{
    return *bankManager;
}

void QuorvaneMainComponent::resized() {}

void QuorvaneMainComponent::mouseDown(const juce::MouseEvent& event)
{
    VLMidiMappingComponent::mouseDown(event);
}

void QuorvaneMainComponent::handleEngineRebuilt() {}

juce::Rectangle<int> QuorvaneMainComponent::parameterSliderBounds(juce::Rectangle<float>, int, int)
{
    return {};
}

void QuorvaneMainComponent::showLibrarian() {}

void QuorvaneMainComponent::timerCallback() {}

} // namespace velmora
