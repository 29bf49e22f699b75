/*
 * Joins the window's keyboard widget to the engine. The widget is built on a
 * juce::MidiKeyboardState owned here, and the class listens to that state, so a note change in it
 * goes through handleNoteOn or handleNoteOff to the engine controls. applyFacts stores the two
 * flags from which getNotice later picks its text.
 */
#include "plugin/window/QuorvaneKeyboardPart.h"

#include "plugin/QuorvaneMainComponent.h"
#include "plugin/window/QuorvanePainting.h"
#include "widgets/VLMidiKeyboard.h"

namespace velmora
{

QuorvaneKeyboardPart::QuorvaneKeyboardPart(QuorvaneMainComponent& windowIn) : window(windowIn)
{
    // The state can't be copied, so the widget refers to this member; it is declared before the
    // widget and so outlives it.
    keyboard = std::make_unique<VLMidiKeyboard>(state);
    state.addListener(this);
    window.addAndMakeVisible(*keyboard);
    keyboard->setKeyboardEnabled(false);
    keyboard->setInterceptsMouseClicks(false, false);
    keyboard->repaint();
    // Typed keys come to the window from the first click anywhere in it, a key of the
    // on-screen keyboard included: they play notes and spell the hidden word.
    window.setWantsKeyboardFocus(true);
}

QuorvaneKeyboardPart::~QuorvaneKeyboardPart()
{
    state.removeListener(this);
}

void QuorvaneKeyboardPart::applyFacts(bool keyboardEnabledIn, bool patchLoadedIn)
{
    keyboardEnabled = keyboardEnabledIn;
    patchLoaded = patchLoadedIn;
    keyboard->setKeyboardEnabled(keyboardEnabled);
    keyboard->setInterceptsMouseClicks(keyboardEnabled, keyboardEnabled);
    keyboard->repaint();
}

void QuorvaneKeyboardPart::layout(int width, int height)
{
    keyboard->setBounds(305, height - 45, width - 310, 43);
    keyboard->useFortyNineKeys();
    // setBounds calls resized only when the size changes; this lays the keys out for an unchanged
    // size too.
    keyboard->resized();
}

bool QuorvaneKeyboardPart::playComputerKeys()
{
    return keyboard->playComputerKeys();
}

void QuorvaneKeyboardPart::focusLost()
{
    // True also counts the window's children, so focus moving between them leaves held notes
    // sounding.
    if (!window.hasKeyboardFocus(true))
        keyboard->releaseComputerKeys();
}

const char* QuorvaneKeyboardPart::getNotice() const
{
    return keyboardNoticeFor(keyboardEnabled, patchLoaded);
}

void QuorvaneKeyboardPart::handleNoteOn(juce::MidiKeyboardState*, int, int midiNoteNumber,
                                        float velocity)
{
    window.getInstance().controls().noteOn(midiNoteNumber, velocity);
}

void QuorvaneKeyboardPart::handleNoteOff(juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    window.getInstance().controls().noteOff(midiNoteNumber);
}

} // namespace velmora
