#pragma once

#include "widgets/VLMidiLearnEngine.h"
#include "widgets/VLTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora
{

/** MIDI learn by example, and the overlay that shows it; the main window derives from it.

    The owner registers each control that a controller may move with the control value behind
    it. While a mapping mode is on (1 controllers, 2 key ranges) the registered controls take
    no clicks, so clicks land here: a click arms or disarms every control under the mouse (a
    plain click starts a new arming group, a Shift-click adds to the newest group), a right
    click offers "remove all mapped to this". The owner hands each host block's MIDI bytes to
    performMappingFromMidiData instead of the MIDI manager; the first controller message goes
    to the first group's controls, the next one to the next group, and so on. After a block
    that carried bytes, further blocks are ignored for 500 ms.

    The overlay outlines the registered controls while a mode is on (orange; armed ones blink
    green with their group number), shows a banner, and marks every control with a learnt
    controller with an "M" at all times. It also plays the computer keyboard as a small piano
    (keys A to L, Z and X change the octave) for a subclass that keeps this key handler.

    The blink timer posts commandRepaint to this component; the owner repaints on it.

    Threads: performMappingFromMidiData on the audio thread. Everything else on the message
    thread. The records' armed flag, group, channel and controller, the mode, the group count,
    the hold time stamp and the engine pointer are atomics shared with the audio thread; the
    hold is a time stamp kept by the audio thread itself, never a timer. The list of records
    changes (register, clear) only while no audio block is processed: the owner does it while
    it builds an engine. */
class VLMidiMappingComponent : public juce::Component
{
public:
    static constexpr int modeOff = 0;
    static constexpr int modeControllers = 1;
    static constexpr int modeKeys = 2;
    /** Blocks are ignored for this long after a block that carried bytes. */
    static constexpr std::int64_t kHoldMilliseconds = 500;
    static constexpr int kBlinkMilliseconds = 500;
    /** Menu item id of "remove all mapped to this". */
    static constexpr int kRemoveItemId = 1;

    /** What a registered control holds, as the overlay sees it now. */
    struct ReceiverState
    {
        int kind;
        std::uint16_t controlValueId;
        std::int64_t partId;
        bool armed;
        std::int32_t group;
        std::int32_t channel;
        std::int32_t controller;
    };

    /** No records, mode 0, no engine, octave 4, blink off, no hold. */
    VLMidiMappingComponent();
    ~VLMidiMappingComponent() override;

    /** The engine the learnt mappings go to (not owned; null: every engine call is skipped).
        Message thread, while no audio block is processed (the owner sets it to each engine it
        builds and back to null before it releases one). */
    void setLearnEngine(VLMidiLearnEngine* engine);
    VLMidiLearnEngine* getLearnEngine() const { return learnEngine.load(); }

    /** Appends a record (kind 1, part id 0, not armed, no group, channel and controller -1)
        when the component is not null or the area has a positive size. The component is not
        owned; a deleted component counts as none. */
    void registerChildCCReceiver(std::uint16_t controlValueId, juce::Component* component,
                                 juce::Rectangle<int> area);
    /** Drops every record. The owner calls it before it registers its controls again for a new
        engine, so that no control is held twice. */
    void clearChildCCReceivers();
    int getReceiverCount() const { return static_cast<int>(records.size()); }
    ReceiverState getReceiver(int index) const;

    /** Sets the mode and the group count 0; disarms every control; a non-zero mode starts the
        blink timer, saves each control's enabled state, makes the controls take no clicks and
        disables the image buttons; mode 0 stops the blink, lets the controls take clicks and
        restores the image buttons' saved states. Repaints. */
    void setMappingMode(int mode);
    int getMappingMode() const { return mappingMode.load(); }

    /** Audio thread: learns from one host block's raw MIDI bytes (see the class comment).
        Empty blocks and blocks within the hold are ignored. Allocates nothing; takes no lock
        besides what the engine's learn services take. */
    void performMappingFromMidiData(const std::uint8_t* bytes, int count);
    /** The same at a given steady-clock time in milliseconds (tests drive the hold with it). */
    void performMappingFromMidiDataAt(const std::uint8_t* bytes, int count,
                                      std::int64_t nowMilliseconds);

    /** A steady clock in milliseconds; any thread, lock-free. */
    static std::int64_t steadyMilliseconds();

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics&) override {}
    void paintOverChildren(juce::Graphics& g) override;
    /** The computer keyboard as a piano; every key counts as handled. */
    bool keyPressed(const juce::KeyPress& key) override;

    int getOctave() const { return octave; }
    bool isBlinkOn() const { return blinkOn; }
    int getGroupCount() const { return groupCount.load(); }
    /** Where record i is hit and outlined: its component's bounds in this component's
        coordinates while the component is there and visible, else the registered area. */
    juce::Rectangle<int> hitRectangleOf(int index) const;

protected:
    /** Shows the pop-up menu with "remove all mapped to this" at the mouse and returns at
        once; `chosen` gets the chosen item id (0 for none) when the menu closes, unless this
        component is gone by then. Message thread. */
    virtual void chooseRemoveMenuItem(std::function<void(int itemId)> chosen);
    /** Flips the blink flag and posts commandRepaint to this component. */
    void blinkTimerFired();

private:
    struct Record
    {
        int kind = 1;
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> area;
        std::int64_t partId = 0;
        std::uint16_t controlValueId = 0;
        std::atomic<bool> armed{false};
        std::atomic<std::int32_t> group{-1};
        std::atomic<std::int32_t> channel{-1};
        std::atomic<std::int32_t> controller{-1};
    };

    juce::Rectangle<int> areaOf(const juce::Component& component) const;
    juce::Rectangle<int> markRectangleOf(const Record& record) const;
    void learnControllers(VLMidiLearnEngine& engine, const std::uint8_t* bytes, int count);
    void learnKeys(VLMidiLearnEngine& engine, const std::uint8_t* bytes, int count);

    std::vector<std::unique_ptr<Record>> records;
    /** The right click's answer: removes what is mapped to the record, when it is still
        registered. */
    void removeMappingOf(const Record* record);
    std::vector<bool> savedEnabled;
    std::atomic<VLMidiLearnEngine*> learnEngine{nullptr};
    std::atomic<int> mappingMode{modeOff};
    std::unique_ptr<VLTimer> blinkTimer;
    bool blinkOn = false;
    std::atomic<std::int64_t> holdUntil;
    juce::Rectangle<int> banner;
    std::atomic<std::int32_t> groupCount{0};
    int octave = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLMidiMappingComponent)
};

} // namespace velmora
