/*
 * Checks that the image button and the slider pass mouse events on to their parent while still
 * handling their own part of them. The tests call the mouse handlers directly with made-up events,
 * then read the positions the recording parent stored. Those are in the parent's coordinates, so
 * the widgets sit at an offset wherever positions are compared. The slider tests share a fixture,
 * and the last of them paints the slider to see whether its caption appears.
 */
#include "widgets/VLImageButton.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLSlider.h"

#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

using test::leftButton;
using test::middleButton;
using test::mouseEventOn;
using test::rightButton;

TEST(VLImageButton, EveryClickReachesTheParentButOnlyTheLeftButtonPresses)
{
    test::GuiSession gui;
    test::RecordingParent parent;
    parent.setBounds(0, 0, 200, 100);
    VLImageButton button;
    parent.addAndMakeVisible(button);
    button.setBounds(50, 20, 30, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    for (const juce::ModifierKeys& mods : {rightButton, middleButton})
    {
        button.mouseDown(mouseEventOn(button, {5.0f, 6.0f}, mods));
        EXPECT_FALSE(button.isDown());
        // juce::Button keeps mouseUp protected, so the call goes through the public
        // juce::Component declaration; virtual dispatch still reaches the button's handler.
        static_cast<juce::Component&>(button).mouseUp(
            mouseEventOn(button, {5.0f, 6.0f}, juce::ModifierKeys()));
    }
    EXPECT_EQ(clicks, 0);
    ASSERT_EQ(parent.downs.size(), 2u);
    // The button's origin (50, 20) plus the local point (5, 6) gives (55, 26).
    EXPECT_EQ(parent.downs[0], juce::Point<float>(55.0f, 26.0f)) << "relative to the parent";

    button.mouseDown(mouseEventOn(button, {5.0f, 6.0f}, leftButton));
    EXPECT_TRUE(button.isDown());
    static_cast<juce::Component&>(button).mouseUp(mouseEventOn(button, {5.0f, 6.0f}, leftButton));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(parent.downs.size(), 3u);
}

TEST(VLImageButton, ParentThatDeletesTheButtonOnMouseDown)
{
    test::GuiSession gui;
    struct Deleting : juce::Component
    {
        std::unique_ptr<VLImageButton> child = std::make_unique<VLImageButton>();
        // Destroys the button while its own mouseDown is still on the call stack, so that handler
        // must not touch its members once the parent has been called.
        void mouseDown(const juce::MouseEvent&) override { child.reset(); }
    } parent;
    parent.addAndMakeVisible(*parent.child);
    parent.child->setBounds(0, 0, 20, 20);
    VLImageButton& button = *parent.child;
    button.mouseDown(mouseEventOn(button, {1.0f, 1.0f}, leftButton));
    EXPECT_EQ(parent.child, nullptr);
}

class VLSliderFixture : public ::testing::Test
{
protected:
    VLSliderFixture()
    {
        parent.setBounds(0, 0, 300, 100);
        parent.addAndMakeVisible(slider);
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 1.0);
        slider.setBounds(0, 10, 200, 40);
        slider.setValue(0.5);
    }

    // Declared first, so it exists before the components and outlives them on destruction.
    test::GuiSession gui;
    test::RecordingParent parent;
    VLSlider slider;
};

TEST_F(VLSliderFixture, RightButtonNeverMovesTheSlider)
{
    int dragEnds = 0;
    slider.onDragEnd = [&] { ++dragEnds; };

    // A left press first, so that the slider's own drag state is armed.
    slider.mouseDown(mouseEventOn(slider, {100.0f, 20.0f}, leftButton));
    slider.mouseUp(mouseEventOn(slider, {100.0f, 20.0f}, leftButton));
    EXPECT_EQ(dragEnds, 1);
    // Read only now, because the left press may itself have moved the value to the pointer.
    const double before = slider.getValue();

    slider.mouseDown(mouseEventOn(slider, {10.0f, 20.0f}, rightButton));
    slider.mouseDrag(mouseEventOn(slider, {190.0f, 20.0f}, rightButton));
    slider.mouseUp(mouseEventOn(slider, {190.0f, 20.0f}, rightButton));
    EXPECT_EQ(slider.getValue(), before);
    EXPECT_EQ(dragEnds, 1) << "no gesture end without a start";
    ASSERT_EQ(parent.downs.size(), 2u);
    // Entry 0 is the left press. The slider's top is at 10, so the right press at y 20 arrives as
    // 30.
    EXPECT_EQ(parent.downs[1], juce::Point<float>(10.0f, 30.0f));
}

TEST_F(VLSliderFixture, LeftButtonDragsAndMovesReachTheParent)
{
    slider.mouseDown(mouseEventOn(slider, {100.0f, 20.0f}, leftButton));
    slider.mouseDrag(mouseEventOn(slider, {196.0f, 20.0f}, leftButton));
    slider.mouseUp(mouseEventOn(slider, {196.0f, 20.0f}, leftButton));
    // Over the full 200 pixels, x = 196 means 0.98; an equal inset at both ends only raises that,
    // so 0.9 holds for any thumb size.
    EXPECT_GT(slider.getValue(), 0.9);

    slider.mouseMove(mouseEventOn(slider, {7.0f, 8.0f}, juce::ModifierKeys()));
    ASSERT_EQ(parent.moves.size(), 1u);
    EXPECT_EQ(parent.moves[0], juce::Point<float>(7.0f, 18.0f));
}

TEST_F(VLSliderFixture, CaptionShowsWhileTheMouseIsOverIt)
{
    VLLookAndFeel lookAndFeel;
    lookAndFeel.setColourAndRemember(VLLookAndFeel::outlineColourId, juce::Colours::red);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setCaption("IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII");

    auto redPixels = [&]
    {
        const juce::Image picture = slider.createComponentSnapshot(slider.getLocalBounds());
        int count = 0;
        for (int y = 15; y < 35; ++y) // the caption's rows: height - 25 to height - 5
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const juce::Colour c = picture.getPixelAt(x, y);
                // Counts only nearly pure red: a glyph edge half blended with white has green near
                // 128 and is left out.
                count += (c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60) ? 1 : 0;
            }
        return count;
    };
    EXPECT_EQ(redPixels(), 0);
    slider.mouseEnter(mouseEventOn(slider, {5.0f, 5.0f}, juce::ModifierKeys()));
    EXPECT_TRUE(slider.isCaptionShown());
    EXPECT_GT(redPixels(), 0);
    slider.mouseExit(mouseEventOn(slider, {5.0f, 5.0f}, juce::ModifierKeys()));
    EXPECT_FALSE(slider.isCaptionShown());
    EXPECT_EQ(redPixels(), 0);
    // The look-and-feel is local to this test and dies before the fixture's slider, so the slider
    // must let go of it here.
    slider.setLookAndFeel(nullptr);
}

} // namespace
} // namespace velmora
