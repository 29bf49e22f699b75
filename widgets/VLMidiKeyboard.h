#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <bitset>

namespace velmora
{

/** The on-screen keyboard: a horizontal JUCE keyboard on MIDI channel 1 over notes 20 to 120
    that plays into the given state, with its key width chosen so that a set number of white
    keys fits across the width (30 at first, 49 after useFortyNineKeys).

    Message thread only. The state is not owned and must outlive the keyboard. */
class VLMidiKeyboard : public juce::Component,
                       private juce::MidiKeyboardState::Listener,
                       private juce::AsyncUpdater
{
public:
    explicit VLMidiKeyboard(juce::MidiKeyboardState& state);
    ~VLMidiKeyboard() override;

    /** Enables the keys; a disabled keyboard takes no mouse clicks at all. */
    void setKeyboardEnabled(bool enabled);

    /** Plays the computer keys that are down now through JUCE's note mapping ("a" is the C of
        octave 6): notes start for keys newly down and stop for keys let go. True when a note
        started or stopped; nothing while disabled. The keyboard never takes the keyboard focus
        itself: the window that holds it, whatever part of it was clicked, calls this on every
        key change, so it also reads what is typed. */
    bool playComputerKeys();
    /** Stops the notes of the computer keys (the window lost the focus, their releases will
        go elsewhere). A key held down with the mouse plays on: another window taking the focus
        does not lift the player's finger. */
    void releaseComputerKeys();
    /** 49 white keys across the width from now on. */
    void useFortyNineKeys();

    juce::MidiKeyboardComponent& getKeyboard() { return keyboard; }
    int getWhiteKeyCount() const { return whiteKeys; }

    void resized() override;
    void paint(juce::Graphics&) override {}
    /** Whether JUCE's keyboard polls its state on a timer (message thread). It never does: a
        note that starts or stops redraws its key. */
    bool isWatchingKeys() const;

private:
    juce::Timer& keyWatch() const;
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleAsyncUpdate() override;
    std::bitset<128> notesOn() const;

    juce::MidiKeyboardState& state;

    juce::MidiKeyboardComponent keyboard;
    int whiteKeys = 30;
    /** The notes the computer keys started and have not stopped. */
    std::bitset<128> computerNotes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLMidiKeyboard)
};

} // namespace velmora
