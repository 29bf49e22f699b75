#include "plugin/QuorvaneMainComponent.h"

namespace velmora
{

void QuorvaneMainComponent::lookAndFeelChanged() {}

void QuorvaneMainComponent::setUpColours() {}

void QuorvaneMainComponent::rebuildBackgroundImage() {}

void QuorvaneMainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void QuorvaneMainComponent::paintOverChildren(juce::Graphics& g)
{
    VLMidiMappingComponent::paintOverChildren(g);
}

} // namespace velmora
