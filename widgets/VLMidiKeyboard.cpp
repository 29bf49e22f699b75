#include "widgets/VLMidiKeyboard.h"

#include <algorithm>

namespace velmora
{

VLMidiKeyboard::VLMidiKeyboard(juce::MidiKeyboardState& state)
    : keyboard(state, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    keyboard.setMidiChannel(1);
    keyboard.setKeyWidth(30.0f);
    // Neither the keys nor their scroll buttons hold the focus: the JUCE keyboard would take
    // every typed note key for itself.
    keyboard.setWantsKeyboardFocus(false);
    for (juce::Component* child : keyboard.getChildren())
        child->setWantsKeyboardFocus(false);
    addAndMakeVisible(keyboard);
}

bool VLMidiKeyboard::playComputerKeys()
{
    return keyboard.isEnabled() && keyboard.keyStateChanged(true);
}

void VLMidiKeyboard::releaseComputerKeys()
{
    keyboard.focusLost(juce::Component::focusChangedDirectly);
}

void VLMidiKeyboard::setKeyboardEnabled(bool enabled)
{
    keyboard.setEnabled(enabled);
    setInterceptsMouseClicks(enabled, enabled);
    repaint();
}

void VLMidiKeyboard::useFortyNineKeys()
{
    whiteKeys = 49;
    resized();
}

void VLMidiKeyboard::resized()
{
    // A key narrower than a pixel (a window squeezed to nothing) would leave the keyboard
    // nothing to draw with.
    keyboard.setKeyWidth(static_cast<float>(std::max(1, getWidth() / whiteKeys)));
    keyboard.setAvailableRange(20, 120);
    keyboard.setBounds(0, 0, getWidth(), getHeight());
}

} // namespace velmora
