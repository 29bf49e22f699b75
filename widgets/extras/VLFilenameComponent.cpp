#include "widgets/extras/VLFilenameComponent.h"

namespace velmora
{

VLFilenameComponent::VLFilenameComponent(const juce::String& name, const juce::String& first,
                                         const juce::String& second)
    : juce::FilenameComponent(name, juce::File(), true, false, false, {}, {}, {}), firstText(first),
      secondText(second)
{
    hideBrowseButton();
}

VLFilenameComponent::~VLFilenameComponent() = default;

void VLFilenameComponent::hideBrowseButton()
{
    for (juce::Component* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->setVisible(false);
}

void VLFilenameComponent::resized()
{
    juce::FilenameComponent::resized();
    // The field takes the whole width, where the hidden button would have been.
    for (juce::Component* child : getChildren())
        if (dynamic_cast<juce::ComboBox*>(child) != nullptr)
            child->setBounds(getLocalBounds());
    hideBrowseButton();
}

void VLFilenameComponent::lookAndFeelChanged()
{
    // JUCE makes a new browse button here.
    juce::FilenameComponent::lookAndFeelChanged();
    hideBrowseButton();
    resized();
}

} // namespace velmora
