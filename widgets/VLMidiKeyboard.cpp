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
    updateKeyWatch();
}

namespace
{
// JUCE's keyboard redraws the keys whose state changed from a timer of its own (twenty times a
// second, from its making), which it keeps to itself as a private base.
juce::Timer& keyWatch(juce::MidiKeyboardComponent& keyboard)
{
    return (juce::Timer&)keyboard;
}
} // namespace

void VLMidiKeyboard::updateKeyWatch()
{
    // A keyboard nobody sees has nothing to redraw; notes that change meanwhile are marked by
    // the keyboard and drawn at the first look once it shows again.
    juce::Timer& watch = keyWatch(keyboard);
    if (!isShowing())
        watch.stopTimer();
    else if (!watch.isTimerRunning())
        watch.startTimerHz(20);
}

bool VLMidiKeyboard::isWatchingKeys() const
{
    return keyWatch(const_cast<juce::MidiKeyboardComponent&>(keyboard)).isTimerRunning();
}

void VLMidiKeyboard::visibilityChanged()
{
    updateKeyWatch();
}

void VLMidiKeyboard::parentHierarchyChanged()
{
    updateKeyWatch();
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
