#include "plugin/QuorvaneMainComponent.h"
#include "plugin/window/QuorvanePainting.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/WholeText.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

using Main = QuorvaneMainComponent;

int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
              int tolerance = 40)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour p = image.getPixelAt(x, y);
            count += std::abs(p.getRed() - colour.getRed()) < tolerance &&
                             std::abs(p.getGreen() - colour.getGreen()) < tolerance &&
                             std::abs(p.getBlue() - colour.getBlue()) < tolerance
                         ? 1
                         : 0;
        }
    return count;
}

// The panels' and the volume sliders' captions show whole in the machine's font (narrowed at
// most as far as the drawing narrows them), and none runs under a control beside it: the
// sliders are the only controls a caption touches, at the foot of the one it names.
TEST(QuorvaneMainPaint, CaptionsShowWholeBesideTheControls)
{
    test::MainWindowRig rig;
    rig.make();
    Main& main = *rig.main;
    const std::vector<QuorvaneCaption> captions = mainCaptions(main.painter().backgroundInput());
    ASSERT_EQ(captions.size(), 8u);
    for (const QuorvaneCaption& caption : captions)
    {
        SCOPED_TRACE(caption.text);
        const juce::Rectangle<int> area = caption.area.toNearestInt();
        ASSERT_FALSE(area.isEmpty());
        EXPECT_EQ(test::fittedTextFault(caption.text, juce::Font(caption.fontHeight), area,
                                        caption.justification, 1, captionNarrowestScale, area),
                  "");
        for (juce::Component* child : main.getChildren())
        {
            if (child->isVisible() && dynamic_cast<juce::Slider*>(child) == nullptr)
            {
                EXPECT_FALSE(child->getBounds().intersects(area))
                    << test::className(*child) << " at " << child->getBounds().toString()
                    << ", the caption at " << area.toString();
            }
        }
    }
}

// What the window shows follows the loaded patch: no parameters and a greyed keyboard with its
// notice before, curved labels and a playable keyboard after; the about panel hides the
// notice.
TEST(QuorvaneMainPaint, PanelsLabelsAndNoticeFollowThePatchInTheConfiguredColours)
{
    test::MainWindowRig rig;
    rig.make();
    Main& main = *rig.main;
    main.getLookAndFeelObject().setColour(VLLookAndFeel::outlineColourId, juce::Colour(0xFFFFE000));
    ASSERT_TRUE(test::buildAndWait(main));
    const juce::Colour outline(0xFFFFE000);
    const juce::Rectangle<int> panelMiddle(400, 70, 250, 40);
    const juce::Rectangle<int> keyboard = main.keyboard().getKeyboard().getBounds();
    const juce::Rectangle<int> notice = keyboardNoticeBounds(keyboard, noPatchNotice);

    // Each line whole: its ink as wide as the font makes it.
    const juce::Image before = main.createComponentSnapshot(main.getLocalBounds());
    EXPECT_GE(test::inkBounds(before, panelMiddle, test::inkNear(outline)).getWidth(),
              0.9f * juce::Font(25.0f).getStringWidthFloat("(No Parameters)"));
    EXPECT_GE(test::inkBounds(before, notice, test::inkNear(juce::Colour(0xFF008000))).getWidth(),
              0.9f * juce::Font(noticeFontHeight).getStringWidthFloat(noPatchNotice));

    // While the about panel is up the notice is not drawn over it.
    rig.prompts.popupAnswers.push_back(2);
    main.buttonClicked(&main.getButton(Main::helpButton));
    ASSERT_NE(main.helpMenu().getAboutPanel(), nullptr);
    const juce::Image about = main.createComponentSnapshot(main.getLocalBounds());
    EXPECT_EQ(countNear(about, notice, juce::Colour(0xFF008000)), 0);
    main.helpMenu().getAboutPanel()->exitModalState(1);
    ASSERT_TRUE(
        test::GuiSession::pumpUntil([&] { return main.helpMenu().getAboutPanel() == nullptr; }));

    test::PatchLayout entry;
    entry.usedParameters = {0, 1, 2, 3, 4, 5};
    entry.names = {"Cutoff", "Res", "Drive", "Mix", "Rate", "Depth"};
    entry.keyInput = true;
    ASSERT_TRUE(rig.loadAndRefresh(test::slotBytes(test::parameterPatch(entry))));
    test::GuiSession::pump(30);
    const juce::Image after = main.createComponentSnapshot(main.getLocalBounds());
    EXPECT_EQ(countNear(after, panelMiddle.withTrimmedLeft(60).withTrimmedRight(60), outline), 0);
    EXPECT_EQ(countNear(after, notice, juce::Colour(0xFF008000)), 0);
    // Each label bends over the upper left of its knob (six labels turn a quarter of pi),
    // where the bare panel showed before.
    const juce::Rectangle<int> knob = main.knobs().getParameterSlider(0).getBounds();
    const juce::Rectangle<int> overKnob(knob.getX() - 10, knob.getY() - 14,
                                        knob.getWidth() / 2 + 10, 14);
    const juce::Colour panel = main.getLookAndFeelObject().findColour(VLLookAndFeel::panelColourId);
    const int area = overKnob.getWidth() * overKnob.getHeight();
    EXPECT_EQ(countNear(before, overKnob, panel, 1), area);
    EXPECT_LT(countNear(after, overKnob, panel, 1), area / 2);
}

} // namespace
} // namespace velmora
