#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class QuorvaneMainComponent;
class VLMidiKeyboard;

/** The window's on-screen keyboard: the keyboard widget (a child of the window) and the key
    state it plays into, the computer keys typed into the window, and the notice the keyboard
    shows while it plays nothing. Notes reach the engine through the engine controls (nothing
    without an engine).

    Message thread. */
class QuorvaneKeyboardPart : public juce::MidiKeyboardStateListener
{
public:
    /** Makes the keyboard (disabled, taking no clicks), adds it to the window and has the
        window take typed keys. */
    explicit QuorvaneKeyboardPart(QuorvaneMainComponent& window);
    ~QuorvaneKeyboardPart() override;

    /** What the last refresh after a patch change found: whether the patch takes keys, and
        whether a patch plays at all. The keyboard takes clicks only while it plays. */
    void applyFacts(bool keyboardEnabled, bool patchLoaded);
    /** The keyboard's place in a window of that size, 49 white keys across. */
    void layout(int width, int height);
    /** A key went down or up in the window: the note keys play (when enabled). */
    bool playComputerKeys();
    /** The window, or a part of it, lost the focus: notes of computer keys stop. */
    void focusLost();
    /** What the keyboard says while it plays nothing (null while it plays). */
    const char* getNotice() const;

    VLMidiKeyboard& getKeyboard() const { return *keyboard; }
    juce::MidiKeyboardState& getState() { return state; }

    // juce::MidiKeyboardStateListener: the notes to the engine.
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber,
                      float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber,
                       float velocity) override;

private:
    QuorvaneMainComponent& window;
    juce::MidiKeyboardState state;
    std::unique_ptr<VLMidiKeyboard> keyboard;
    bool keyboardEnabled = false;
    bool patchLoaded = false;
};

} // namespace velmora
