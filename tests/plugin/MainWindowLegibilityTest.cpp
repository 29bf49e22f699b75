// What a user reads and aims at on the main window: the knobs' value pop-up and the HELP
// button.

#include "plugin/QuorvaneMainComponent.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

using Main = QuorvaneMainComponent;

juce::BubbleComponent* popupIn(const juce::Component& parent)
{
    for (juce::Component* child : parent.getChildren())
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*>(child))
            if (bubble->isVisible())
                return bubble;
    return nullptr;
}

// Dragging a knob shows its value as the host shows the parameter ("0.12", not seven
// decimals), in a box inside the window whose every pixel is opaque, with text that stands out
// from it.
TEST(MainWindowLegibility, AKnobsPopUpShowsTheHostsTextOnAnOpaqueBox)
{
    test::MainWindowRig rig;
    Main& main = rig.makeWithEngine(true);
    VLSlider& knob = main.knobs().getParameterSlider(0);
    knob.setBounds(300, 60, 42, 42);
    knob.setEnabled(true);
    knob.setVisible(true);
    knob.setValue(0.1234567, juce::dontSendNotification);
    EXPECT_EQ(knob.getTextFromValue(knob.getValue()), "0.12");
    EXPECT_EQ(main.knobs().getOutputVolumeSlider().getTextFromValue(0.5), "0.50");

    knob.mouseDown(test::mouseEventOn(knob, {21.0f, 21.0f}, test::leftButton));
    juce::BubbleComponent* popup = popupIn(main);
    ASSERT_NE(popup, nullptr) << "the pop-up is not inside the window";
    EXPECT_TRUE(main.getLocalBounds().contains(popup->getBounds()));

    // The middle row crosses the box (the bubble keeps room for its arrow around it): an
    // opaque run wide enough for the text, holding both the text and its background.
    const juce::Image picture = popup->createComponentSnapshot(popup->getLocalBounds());
    const int y = picture.getHeight() / 2;
    int runStart = 0;
    int bestStart = 0;
    int bestLength = 0;
    for (int x = 0; x <= picture.getWidth(); ++x)
    {
        if (x < picture.getWidth() && picture.getPixelAt(x, y).getAlpha() == 255)
            continue;
        if (x - runStart > bestLength)
        {
            bestStart = runStart;
            bestLength = x - runStart;
        }
        runStart = x + 1;
    }
    ASSERT_GE(bestLength, 40) << "no opaque box";
    int dark = 0;
    int light = 0;
    for (int x = bestStart + 2; x < bestStart + bestLength - 2; ++x)
    {
        const float brightness = picture.getPixelAt(x, y).getBrightness();
        dark += brightness < 0.4f ? 1 : 0;
        light += brightness > 0.8f ? 1 : 0;
    }
    EXPECT_GT(dark, 3);
    EXPECT_GT(light, 10);
    knob.mouseUp(test::mouseEventOn(knob, {21.0f, 21.0f}, test::leftButton));
}

// HELP answers a click anywhere on the square it is drawn in, not only where its round picture
// is opaque: the inside of the ring and its corners too.
TEST(MainWindowLegibility, HelpAnswersOnItsWholeButton)
{
    test::MainWindowRig rig;
    Main& main = rig.makeWithEngine(true);
    VLImageButton& help = main.getButton(Main::helpButton);
    // The pictures come with the colours, once the engine is built.
    ASSERT_TRUE(test::GuiSession::pumpUntil([&] { return help.getNormalImage().isValid(); }));
    // Where a button's picture lies is settled when it is drawn: draw the window first.
    main.createComponentSnapshot(main.getLocalBounds());
    const juce::Rectangle<int> area = help.getBounds();
    ASSERT_GE(area.getWidth(), 18);
    ASSERT_GE(area.getHeight(), 18);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ASSERT_EQ(main.getComponentAt(x, y), &help) << x << ", " << y;
}

} // namespace
} // namespace velmora
