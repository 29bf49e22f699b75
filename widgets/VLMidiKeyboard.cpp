#include "widgets/VLMidiKeyboard.h"

#include <algorithm>

namespace velmora
{

VLMidiKeyboard::VLMidiKeyboard(juce::MidiKeyboardState& state)
    : state(state), keyboard(state, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    keyboard.setMidiChannel(1);
    keyboard.setKeyWidth(30.0f);
    // Neither the keys nor their scroll buttons hold the focus: the JUCE keyboard would take
    // every typed note key for itself.
    keyboard.setWantsKeyboardFocus(false);
    for (juce::Component* child : keyboard.getChildren())
        child->setWantsKeyboardFocus(false);
    addAndMakeVisible(keyboard);
    keyWatch().stopTimer();
    state.addListener(this);
}

VLMidiKeyboard::~VLMidiKeyboard()
{
    state.removeListener(this);
    cancelPendingUpdate();
}

juce::Timer& VLMidiKeyboard::keyWatch() const
{
    // JUCE's keyboard redraws the keys whose state changed from a timer of its own, which it
    // keeps to itself as a private base.
    return (juce::Timer&)keyboard;
}

bool VLMidiKeyboard::isWatchingKeys() const
{
    return keyWatch().isTimerRunning();
}

void VLMidiKeyboard::handleNoteOn(juce::MidiKeyboardState*, int, int, float)
{
    triggerAsyncUpdate();
}

void VLMidiKeyboard::handleNoteOff(juce::MidiKeyboardState*, int, int, float)
{
    triggerAsyncUpdate();
}

void VLMidiKeyboard::handleAsyncUpdate()
{
    // JUCE's keyboard looked at its state twenty times a second whether or not a key changed,
    // which kept a host's message thread busy under an editor left alone. Its look runs once
    // for each batch of changes instead.
    keyWatch().timerCallback();
}

bool VLMidiKeyboard::playComputerKeys()
{
    if (!keyboard.isEnabled())
        return false;
    const std::bitset<128> before = notesOn();
    const bool used = keyboard.keyStateChanged(true);
    const std::bitset<128> after = notesOn();
    computerNotes = (computerNotes | (after & ~before)) & after;
    return used;
}

std::bitset<128> VLMidiKeyboard::notesOn() const
{
    std::bitset<128> on;
    for (int note = 0; note < 128; ++note)
        on[static_cast<std::size_t>(note)] = state.isNoteOn(keyboard.getMidiChannel(), note);
    return on;
}

void VLMidiKeyboard::releaseComputerKeys()
{
    if (!keyboard.isMouseButtonDown(true))
    {
        // JUCE's own reset also clears its record of the keys down, so they play again at the
        // next press.
        keyboard.focusLost(juce::Component::focusChangedDirectly);
    }
    else
    {
        for (int note = 0; note < 128; ++note)
            if (computerNotes[static_cast<std::size_t>(note)])
                state.noteOff(keyboard.getMidiChannel(), note, 0.0f);
    }
    computerNotes.reset();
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
