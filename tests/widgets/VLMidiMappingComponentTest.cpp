/*
 * Drives a MIDI mapping overlay with synthetic clicks, MIDI bytes and key presses, and checks what
 * it asks of its engine. A click arms a receiver, a later MIDI block goes to the fake engine, and
 * the engine's answer is written back to the receiver and disarms it. The fixture holds three
 * controls with ids 4, 5 and 6, and most tests must set a mapping mode before clicking, as clicks
 * do nothing without one. Times are passed in explicitly where the hold between blocks matters, so
 * no test has to wait.
 */
#include "widgets/VLMidiMappingComponent.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLLookAndFeel.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora
{
namespace
{

// Stands in for the render engine: learns the first controller message (status 0xB0..0xBF,
// not controller 123) of the bytes it is given, and records every call.
class FakeEngine : public VLMidiLearnEngine
{
public:
    // Scans for one controller and reports through bytesUsed how far it got, so the caller can
    // continue behind it for the next group. With the bytes 90 3C 64 B2 07 40 B0 0A 01 the first
    // call stops at 6, and a call on the rest finds controller 10.
    std::int32_t mapMidiContinousControllerFromData(std::uint16_t id, const std::uint8_t* bytes,
                                                    std::int32_t length, std::int32_t* marker,
                                                    std::int32_t* channel, std::int32_t* controller,
                                                    std::int32_t* bytesUsed) override
    {
        *marker = *channel = *controller = -1;
        *bytesUsed = 0;
        // Steps by three because the tests send only three-byte messages. The bound leaves an
        // incomplete message at the end unread.
        for (std::int32_t i = 0; i + 2 < length; i += 3)
        {
            *bytesUsed = i + 3;
            // The upper four bits are the message type and the lower four the channel, so masking
            // accepts a controller message on any of the 16 channels.
            if ((bytes[i] & 0xF0) == 0xB0 && bytes[i + 1] != 123)
            {
                *marker = 0;
                *channel = bytes[i] & 0x0F;
                *controller = bytes[i + 1];
                // Going through the other method records the mapping in the same list, so tests
                // see a learnt and a directly added mapping alike.
                return midiMapAddCCToControlValue(id, *channel, *controller);
            }
        }
        // Nothing was learnt: marker, channel and controller are still -1, bytesUsed covers the
        // whole messages scanned, and the result differs from the 1 that means success.
        return 6;
    }
    std::int32_t midiMapAddCCToControlValue(std::uint16_t id, std::int32_t channel,
                                            std::int32_t controller) override
    {
        mapped.push_back({id, channel, controller});
        return 1;
    }
    std::int32_t mapMidiKeyRangeFromData(std::int64_t partId, const std::uint8_t*,
                                         std::int32_t) override
    {
        // Only the part is recorded. The bytes are ignored, so in the fake any block at all counts
        // as a key range.
        keyParts.push_back(partId);
        return 1;
    }
    std::int32_t unmapControlValue(std::uint16_t id) override
    {
        unmapped.push_back(id);
        return 1;
    }
    std::int32_t unmapPartKeys(std::int64_t partId) override
    {
        unmappedParts.push_back(partId);
        return 1;
    }
    std::int32_t noteOnAll(std::int32_t note, double velocity) override
    {
        notes.push_back(note);
        // Checked here because the list keeps only the note number.
        EXPECT_EQ(velocity, 1.0);
        return 1;
    }

    // The equality operator lets a test compare the whole list at once, including its order and
    // length.
    struct Mapping
    {
        std::uint16_t id;
        std::int32_t channel;
        std::int32_t controller;
        bool operator==(const Mapping& o) const
        {
            return id == o.id && channel == o.channel && controller == o.controller;
        }
    };
    std::vector<Mapping> mapped;
    std::vector<std::int64_t> keyParts;
    std::vector<std::uint16_t> unmapped;
    std::vector<std::int64_t> unmappedParts;
    std::vector<int> notes;
};

// The overlay with a scripted answer to its pop-up menu.
class Overlay : public VLMidiMappingComponent
{
public:
    // The item id the menu will report; 0 stands for a menu closed without a choice.
    int menuAnswer = 0;
    int menusShown = 0;

protected:
    // Calls back before returning, unlike a real menu that waits for the user. Any removal is
    // therefore complete when click() returns, and tests can check it on the next line.
    void chooseRemoveMenuItem(std::function<void(int)> chosen) override
    {
        ++menusShown;
        chosen(menuAnswer);
    }
};

// Sets up an overlay with three plain components side by side and the fake engine attached. The
// mapping mode is left alone, so each test starts with it off.
class MidiMapping : public ::testing::Test
{
protected:
    MidiMapping()
    {
        overlay.setSize(400, 300);
        for (int i = 0; i < 3; ++i)
        {
            // The controls cover x from 10 to 90, 110 to 190 and 210 to 290, with gaps between
            // them, so a click at a centre can hit only one.
            sliders[i].setBounds(10 + 100 * i, 10, 80, 80);
            overlay.addAndMakeVisible(sliders[i]);
            // The empty rectangle means no separate area: the receiver follows the bounds of its
            // component.
            overlay.registerChildCCReceiver(static_cast<std::uint16_t>(4 + i), &sliders[i], {});
        }
        overlay.setLearnEngine(&engine);
    }

    // Calls mouseDown directly with a hand-made event, so neither a window nor a real mouse is
    // needed. The position is in overlay coordinates, and the overlay itself has to work out which
    // control lies there.
    void click(juce::Point<int> at,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const juce::Point<float> p = at.toFloat();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay,
                                     juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(),
                                     1, false);
        overlay.mouseDown(event);
    }
    juce::Point<int> centreOf(int slider) const { return sliders[slider].getBounds().getCentre(); }

    // Declaration order matters here. JUCE must be running before any component is built and until
    // the last one is gone, and the engine must outlive the overlay that points to it.
    juce::ScopedJuceInitialiser_GUI gui;
    FakeEngine engine;
    Overlay overlay;
    juce::Component sliders[3];
};

const juce::ModifierKeys kShiftClick(juce::ModifierKeys::leftButtonModifier |
                                     juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kRightClick(juce::ModifierKeys::rightButtonModifier);

// Plain clicks open a new group each, while a shift click joins the latest one. Groups are then
// served in order, each taking the next controller in the block, and all members of a group share
// it.
TEST_F(MidiMapping, EachGroupLearnsTheNextControllerOfTheBlock)
{
    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    click(centreOf(0));
    click(centreOf(1));
    click(centreOf(2), kShiftClick); // joins slider 1's group
    EXPECT_EQ(overlay.getReceiver(0).group, 1);
    EXPECT_EQ(overlay.getReceiver(1).group, 2);
    EXPECT_EQ(overlay.getReceiver(2).group, 2);

    // A note, then controller 7 on channel 2, then controller 10 on channel 0.
    const std::uint8_t block[] = {0x90, 60, 100, 0xB2, 7, 64, 0xB0, 10, 1};
    // The note at the front is skipped. Group 1 takes channel 2, controller 7, and group 2 takes
    // channel 0, controller 10, which is recorded for both id 5 and id 6.
    overlay.performMappingFromMidiDataAt(block, sizeof block, 1000);
    EXPECT_EQ(engine.mapped, (std::vector<FakeEngine::Mapping>{{4, 2, 7}, {5, 0, 10}, {6, 0, 10}}));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(overlay.getReceiver(i).armed);
        // Learning clears the group as well as the armed flag; -1 means no group.
        EXPECT_EQ(overlay.getReceiver(i).group, -1);
    }
    EXPECT_EQ(overlay.getReceiver(0).channel, 2);
    EXPECT_EQ(overlay.getReceiver(0).controller, 7);
    EXPECT_EQ(overlay.getReceiver(2).controller, 10);
}

// After a block has been handled, further blocks are ignored for 500 time units. The clock starts
// with the block at 1000 even though nothing was learnt from it.
TEST_F(MidiMapping, BlocksWithinTheHoldAreIgnored)
{
    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    click(centreOf(0));
    const std::uint8_t notes[] = {0x90, 60, 100};
    const std::uint8_t controller[] = {0xB1, 3, 9};
    overlay.performMappingFromMidiDataAt(notes, 3, 1000); // no controller: stays armed
    EXPECT_TRUE(overlay.getReceiver(0).armed);
    // An empty block must not restart the hold. If it did, the hold would last until 1600 and the
    // block at 1500 would be lost.
    overlay.performMappingFromMidiDataAt(nullptr, 0, 1100);    // empty blocks pass by
    overlay.performMappingFromMidiDataAt(controller, 3, 1499); // within the hold
    EXPECT_TRUE(engine.mapped.empty());
    // Exactly 500 after the first block counts as outside the hold, so the limit itself is
    // accepted.
    overlay.performMappingFromMidiDataAt(controller, 3, 1500);
    EXPECT_EQ(engine.mapped, (std::vector<FakeEngine::Mapping>{{4, 1, 3}}));
    EXPECT_FALSE(overlay.getReceiver(0).armed);
}

// Memory allocation can block, which an audio callback cannot afford, so learning must work with
// storage that already exists.
TEST_F(MidiMapping, LearningOnTheAudioThreadAllocatesNothing)
{
    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    click(centreOf(0));
    click(centreOf(1));
    // The fake's own push_back would otherwise allocate and be counted against the overlay.
    engine.mapped.reserve(8);
    const std::uint8_t block[] = {0xB0, 1, 2, 0xB0, 2, 2};
    // Created after the setup, because clicking and reserving may allocate.
    test::AllocationCounter counter;
    overlay.performMappingFromMidiData(block, sizeof block);
    // By now both groups have been served by the two controllers in the block, so the repeat must
    // add no mapping and the size stays 2.
    overlay.performMappingFromMidiData(block, sizeof block);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(engine.mapped.size(), 2u);
}

// Follows one control through arming, disarming, learning and removal, then repeats the removal
// and learning in keys mode, where the engine is addressed by part and not by control id.
TEST_F(MidiMapping, ClicksToggleArmingAndRightClickRemovesMappings)
{
    click(centreOf(0)); // mode 0: nothing
    EXPECT_FALSE(overlay.getReceiver(0).armed);
    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    click(centreOf(0));
    EXPECT_TRUE(overlay.getReceiver(0).armed);
    click(centreOf(0));
    EXPECT_FALSE(overlay.getReceiver(0).armed);
    click({5, 250}); // nowhere
    EXPECT_EQ(overlay.getGroupCount(), 1);

    click(centreOf(0));
    const std::uint8_t block[] = {0xB3, 20, 1};
    // A first block at time 0 is accepted, so no hold applies before any block has been handled.
    overlay.performMappingFromMidiDataAt(block, 3, 0);
    ASSERT_EQ(overlay.getReceiver(0).controller, 20);

    overlay.menuAnswer = 0; // menu dismissed
    // The menu is shown but no item is chosen, so neither the engine nor the receiver may change.
    click(centreOf(0), kRightClick);
    EXPECT_TRUE(engine.unmapped.empty());
    EXPECT_EQ(overlay.getReceiver(0).controller, 20);
    overlay.menuAnswer = VLMidiMappingComponent::kRemoveItemId;
    click(centreOf(0), kRightClick);
    // Removal has two sides: the engine is told to unmap id 4, and the receiver's channel and
    // controller return to -1.
    EXPECT_EQ(engine.unmapped, (std::vector<std::uint16_t>{4}));
    EXPECT_EQ(overlay.getReceiver(0).channel, -1);
    EXPECT_EQ(overlay.getReceiver(0).controller, -1);
    EXPECT_FALSE(overlay.getReceiver(0).armed); // a right click never arms

    overlay.setMappingMode(VLMidiMappingComponent::modeKeys);
    // The scripted answer is still the remove item. The part is 0 because these receivers were
    // registered without one.
    click(centreOf(1), kRightClick);
    EXPECT_EQ(engine.unmappedParts, (std::vector<std::int64_t>{0}));
    click(centreOf(1));
    const std::uint8_t noteOff[] = {0x80, 60, 0};
    // Even a note-off reaches the engine in keys mode; the overlay leaves judging the bytes to it.
    // Time 5000 is well past the hold begun at 0.
    overlay.performMappingFromMidiDataAt(noteOff, 3, 5000);
    EXPECT_EQ(engine.keyParts, (std::vector<std::int64_t>{0}));
    EXPECT_FALSE(overlay.getReceiver(1).armed);
}

// Registering again for a new engine after clearing keeps one record per control, so a click
// arms one record only.
TEST_F(MidiMapping, RegisteringAgainAfterClearingKeepsOneRecordPerControl)
{
    // Every round must start from an empty list. The fixture has already registered these controls
    // once, so without clearing there would be twelve records.
    for (int build = 0; build < 3; ++build)
    {
        overlay.clearChildCCReceivers();
        for (int i = 0; i < 3; ++i)
            overlay.registerChildCCReceiver(static_cast<std::uint16_t>(4 + i), &sliders[i], {});
    }
    // With nothing to hit, this call must add no record, which is why the count below is 4 and not
    // 5.
    overlay.registerChildCCReceiver(9, nullptr, {});                  // neither control nor area
    overlay.registerChildCCReceiver(10, nullptr, {300, 200, 20, 20}); // an area alone
    ASSERT_EQ(overlay.getReceiverCount(), 4);
    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    click(centreOf(1));
    // Inside the bare area, which spans 300 to 320 by 200 to 220.
    click({310, 210});
    int armed = 0;
    for (int i = 0; i < overlay.getReceiverCount(); ++i)
        armed += overlay.getReceiver(i).armed ? 1 : 0;
    // One record for each click. Duplicates left from an earlier round would be armed along with
    // slider 1 and raise this number.
    EXPECT_EQ(armed, 2);
    EXPECT_TRUE(overlay.getReceiver(3).armed);
}

// While a mode is on, image buttons are disabled and controls let clicks through to the overlay.
// Leaving the mode must bring back each button's earlier state, not simply enable everything.
TEST_F(MidiMapping, ModeDisablesImageButtonsAndRestoresTheirStates)
{
    VLImageButton enabledButton;
    VLImageButton disabledButton;
    disabledButton.setEnabled(false);
    overlay.addAndMakeVisible(enabledButton);
    overlay.addAndMakeVisible(disabledButton);
    enabledButton.setBounds(10, 200, 30, 30);
    disabledButton.setBounds(50, 200, 30, 30);
    overlay.registerChildCCReceiver(20, &enabledButton, {});
    overlay.registerChildCCReceiver(21, &disabledButton, {});

    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    EXPECT_FALSE(enabledButton.isEnabled());
    EXPECT_FALSE(disabledButton.isEnabled());
    // Both start as true, so the false values checked below must have been written by the call.
    bool selfClicks = true;
    bool childClicks = true;
    sliders[0].getInterceptsMouseClicks(selfClicks, childClicks);
    EXPECT_FALSE(selfClicks);
    EXPECT_FALSE(childClicks);

    overlay.setMappingMode(VLMidiMappingComponent::modeOff);
    EXPECT_TRUE(enabledButton.isEnabled());
    // This button was disabled before the mode began and has to stay so.
    EXPECT_FALSE(disabledButton.isEnabled());
    sliders[0].getInterceptsMouseClicks(selfClicks, childClicks);
    EXPECT_TRUE(selfClicks);
    EXPECT_TRUE(childClicks);
}

// Letter keys play notes in the current octave, and X and Z move the octave up and down. No
// mapping mode is set, so this works with the overlay otherwise idle.
TEST_F(MidiMapping, ComputerKeyboardPlaysNotesAndMovesOctaves)
{
    struct Press
    {
        char key;
        int octaveAfter;
        int note; // -1: none
    };
    // A note is 12 times the octave plus the key's offset: A gives 4 * 12 + 0 = 48, and L gives 48
    // + 14 = 62, or 96 + 14 = 110 in octave 8. Case makes no difference, X stops at 8, and Q plays
    // nothing.
    const Press presses[] = {
        {'A', 4, 48}, {'l', 4, 62},  {'X', 5, -1}, {'X', 6, -1}, {'X', 7, -1},
        {'X', 8, -1}, {'L', 8, 110}, {'X', 8, -1}, {'Q', 8, -1},
    };
    for (const Press& p : presses)
    {
        SCOPED_TRACE(std::string(1, p.key));
        // Cleared before each press so that the list holds only that press's note.
        engine.notes.clear();
        // True for every key in the table, including Q and an X that can go no higher.
        EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(p.key)));
        EXPECT_EQ(overlay.getOctave(), p.octaveAfter);
        EXPECT_EQ(engine.notes, p.note < 0 ? std::vector<int>{} : std::vector<int>{p.note});
    }
    // Ten presses from octave 8 go two beyond the bottom, which shows that the octave stops at 0.
    for (int i = 0; i < 10; ++i)
        overlay.keyPressed(juce::KeyPress('Z'));
    EXPECT_EQ(overlay.getOctave(), 0);
    // Without an engine, a note key must be harmless and leave the former engine untouched.
    overlay.setLearnEngine(nullptr);
    engine.notes.clear();
    overlay.keyPressed(juce::KeyPress('A'));
    EXPECT_TRUE(engine.notes.empty());
}

// Paints the overlay into an image in three states: mode off, mode on, and off again after one
// control has learnt.
TEST_F(MidiMapping, OverlayOutlinesControlsAndMarksLearntOnes)
{
    overlay.setColour(VLLookAndFeel::outlineColourId, juce::Colours::white);
    const juce::Colour orange(255, 127, 0);
    // The sliders are plain components that paint nothing, so every visible pixel comes from the
    // overlay.
    juce::Image shot = overlay.createComponentSnapshot(overlay.getLocalBounds());
    EXPECT_NE(shot.getPixelAt(10, 15), orange); // mode 0: no outlines

    overlay.setMappingMode(VLMidiMappingComponent::modeControllers);
    shot = overlay.createComponentSnapshot(overlay.getLocalBounds());
    // Slider 0's outline, 3 pixels wide (above the banner's text).
    EXPECT_EQ(shot.getPixelAt(10, 15), orange);
    // Columns 10, 11 and 12 make up the left edge. Column 13 is already the inside and must be
    // fully transparent.
    EXPECT_EQ(shot.getPixelAt(12, 15), orange);
    EXPECT_EQ(shot.getPixelAt(50, 11), orange);
    EXPECT_EQ(shot.getPixelAt(13, 15).getAlpha(), 0);
    // The banner: translucent yellow text across the middle.
    int banner = 0;
    // The rows start below the sliders, which end at y = 90, so no outline can be counted as
    // banner text.
    for (int y = 100; y < 220; ++y)
        for (int x = 0; x < 400; ++x)
        {
            const juce::Colour c = shot.getPixelAt(x, y);
            banner += (c.getAlpha() > 0 && c.getRed() > 200 && c.getBlue() < 50) ? 1 : 0;
        }
    // A low threshold, because the exact number of pixels depends on the font.
    EXPECT_GT(banner, 10);

    // A learnt control keeps its "M" at the bottom of its rectangle after the mode ends.
    click(centreOf(2));
    const std::uint8_t block[] = {0xB0, 5, 5};
    overlay.performMappingFromMidiDataAt(block, 3, 0);
    overlay.setMappingMode(VLMidiMappingComponent::modeOff);
    shot = overlay.createComponentSnapshot(overlay.getLocalBounds());
    // Counts the pixels in an area that are not fully transparent. It captures the image by
    // reference and so reads the latest snapshot.
    auto inked = [&shot](juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += shot.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    // The lowest 20 rows, y from 70 to 90, hold the mark.
    EXPECT_GT(inked(sliders[2].getBounds().withTrimmedTop(60)), 5);
    // The upper half, y from 10 to 50, must be blank, which also shows that the outline went away
    // with the mode.
    EXPECT_EQ(inked(sliders[2].getBounds().withTrimmedBottom(40)), 0);
    EXPECT_EQ(inked(sliders[1].getBounds()), 0);
}

} // namespace
} // namespace velmora
