#include "plugin/window/QuorvanePainting.h"

#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace
{

// The main window's geometry at 750 by 200.
QuorvaneBackgroundInput windowInput()
{
    QuorvaneBackgroundInput in;
    in.width = 750;
    in.height = 200;
    in.midiPanel = {225.0f, 1.0f, 100.0f, 27.0f};
    in.presetPanel = {450.0f, 1.0f, 298.0f, 27.0f};
    in.logoPanel = {3.0f, 1.0f, 38.0f, 60.0f};
    in.volumePanel = {225.0f, 32.0f, 75.0f, 165.0f};
    in.parameterPanel = {305.0f, 32.0f, 442.0f, 118.0f};
    in.displayArea = {15, 73, 194, 122};
    in.panelColour = juce::Colour(0xFF2040C0);
    in.outlineColour = juce::Colour(0xFFFFE000);
    in.thresholdSlider = {250, 57, 24, 24};
    in.rollOffSlider = {273, 57, 24, 24};
    in.preCompressionSlider = {227, 57, 24, 24};
    in.outputVolumeSlider = {244, 112, 36, 36};
    in.firstInputMeter = {230, 97, 5, 73};
    in.firstOutputMeter = {281, 97, 5, 73};
    return in;
}

bool near(juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

int countNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near(image.getPixelAt(x, y), colour, 40) ? 1 : 0;
    return count;
}

TEST(QuorvanePainting, LabelSizeAngleAndNameBoxFollowTheCounts)
{
    struct Case
    {
        int count;
        int size;
        bool turned;
    };
    for (const Case& c :
         {Case{0, 25, false}, Case{4, 25, false}, Case{5, 17, false}, Case{6, 17, true},
          Case{7, 17, false}, Case{8, 14, true}, Case{9, 14, false}, Case{16, 14, true}})
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(parameterLabelSize(c.count), c.size);
        EXPECT_EQ(parameterLabelAngle(c.count), c.turned ? -0.7853981852531433 : 0.0);
    }
    EXPECT_EQ(patchNameBoxWidth(29), 0);
    EXPECT_EQ(patchNameBoxWidth(30), 1);
    EXPECT_EQ(patchNameBoxWidth(194), 165);
}

TEST(QuorvanePainting, BackgroundShowsTheConfiguredColours)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    QuorvaneBackgroundInput in = windowInput();
    EXPECT_FALSE(paintMainBackground(QuorvaneBackgroundInput{}).isValid());

    const juce::Image empty = paintMainBackground(in);
    ASSERT_EQ(empty.getBounds(), juce::Rectangle<int>(0, 0, 750, 200));
    // Panels in the panel colour (past their shadings and captions).
    EXPECT_EQ(empty.getPixelAt(700, 20), in.panelColour);
    EXPECT_EQ(empty.getPixelAt(600, 140), in.panelColour);
    // The display area is black; the gradient starts black and ends near its far colour.
    EXPECT_EQ(empty.getPixelAt(112, 134), juce::Colours::black);
    EXPECT_TRUE(near(empty.getPixelAt(100, 30), juce::Colours::black));
    EXPECT_TRUE(near(empty.getPixelAt(749, 199), juce::Colour(quorvaneBackgroundFarArgb), 12));
    // With no knobs the parameter panel says so in the outline colour, the whole line.
    const juce::Rectangle<int> panelMiddle(400, 70, 250, 40);
    EXPECT_GE(test::inkBounds(empty, panelMiddle, test::inkNear(in.outlineColour)).getWidth(),
              0.9f * juce::Font(25.0f).getStringWidthFloat("(No Parameters)"));

    // A metadata image is centred in the display area; a knob's label replaces the notice.
    juce::Image picture(juce::Image::ARGB, 120, 100, true);
    picture.clear(picture.getBounds(), juce::Colours::red);
    in.metadataImage = picture;
    in.parameterLabels.push_back({{319, 52, 42, 42}, "Cutoff"});
    const juce::Image full = paintMainBackground(in);
    EXPECT_EQ(full.getPixelAt(15 + 37, 73 + 11), juce::Colours::red);
    EXPECT_EQ(full.getPixelAt(15 + 36, 73 + 11), juce::Colours::black);
    EXPECT_EQ(full.getPixelAt(15 + 37 + 119, 73 + 11 + 99), juce::Colours::red);
    EXPECT_EQ(countNear(full, panelMiddle, in.outlineColour), 0);
    // The curved label sits over the top of its knob, where the panel showed before.
    const juce::Rectangle<int> overKnob(320, 36, 40, 12);
    EXPECT_EQ(countNear(empty, overKnob, in.panelColour),
              overKnob.getWidth() * overKnob.getHeight());
    EXPECT_LT(countNear(full, overKnob, in.panelColour),
              overKnob.getWidth() * overKnob.getHeight() / 2);
}

TEST(QuorvanePainting, OverlayGreysADeadKeyboardAndBoxesThePatchName)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<int> keyboard(305, 155, 440, 43);
    const juce::Rectangle<int> display(15, 73, 194, 122);
    const auto draw = [&](bool enabled, juce::Rectangle<int> area)
    {
        juce::Image image(juce::Image::ARGB, 750, 200, true);
        image.clear(image.getBounds(), juce::Colours::black);
        juce::Graphics g(image);
        paintMainOverlay(g, keyboard, enabled ? nullptr : keyboardNotice, area, "Patch");
        return image;
    };

    const juce::Image dead = draw(false, display);
    const juce::Colour grey = dead.getPixelAt(700, 160);
    EXPECT_TRUE(near(grey, juce::Colour(0xFF4B4B4B), 2)) << grey.toDisplayString(true);
    EXPECT_GE(test::inkBounds(dead, keyboard, test::inkNear(juce::Colour(0xFF008000))).getWidth(),
              0.9f * juce::Font(noticeFontHeight).getStringWidthFloat(keyboardNotice));
    EXPECT_EQ(draw(true, display).getPixelAt(700, 160), juce::Colours::black);

    // The name box is white text on black at alpha 153: the name is written in it and white
    // is nowhere else; a display 29 wide leaves no box at all.
    EXPECT_GE(
        test::inkBounds(dead, {17, 75, 165, 14}, test::inkNear(juce::Colours::white)).getWidth(),
        0.8f * juce::Font(12.0f).getStringWidthFloat("Patch"));
    const juce::Image narrow = draw(true, {15, 73, 29, 122});
    EXPECT_EQ(countNear(narrow, narrow.getBounds(), juce::Colours::white), 0);
}

// The notice on a dead keyboard reads the same over white keys and black ones: its box hides
// the keys, and its green text stands out from the box. The whole line lies inside the box, in
// whichever font the machine gives: capitals, descenders and its full width.
TEST(QuorvanePainting, TheDeadKeyboardNoticeReadsOverAnyKey)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<int> keyboard(305, 155, 440, 43);
    for (const char* notice : {noPatchNotice, keyboardNotice})
    {
        SCOPED_TRACE(notice);
        const auto overKeys = [&](juce::Colour keys)
        {
            juce::Image image(juce::Image::ARGB, 750, 200, true);
            image.clear(image.getBounds(), juce::Colours::grey);
            image.clear(keyboard, keys);
            juce::Graphics g(image);
            paintMainOverlay(g, keyboard, notice, {15, 73, 194, 122}, "Patch");
            return image;
        };
        const juce::Image white = overKeys(juce::Colours::white);
        const juce::Image black = overKeys(juce::Colours::black);

        const juce::Rectangle<int> box = keyboardNoticeBounds(keyboard, notice);
        ASSERT_TRUE(keyboard.contains(box));
        // Inside the rounded corners the keys do not show through.
        const juce::Rectangle<int> inside = box.reduced(2);
        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                ASSERT_EQ(white.getPixelAt(x, y), black.getPixelAt(x, y)) << x << ", " << y;
        // The green ink lies in the box (no stroke runs out of it, over the keys or past the
        // keyboard), across the width the font gives the line and from its capitals to its
        // descenders.
        const juce::Font font(noticeFontHeight);
        for (const juce::Image* image : {&white, &black})
        {
            const juce::Rectangle<int> ink = test::inkBounds(
                *image, image->getBounds(),
                [](juce::Colour c)
                { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40; });
            EXPECT_TRUE(box.contains(ink)) << ink.toString() << " outside " << box.toString();
            EXPECT_GE(ink.getWidth(), 0.9f * font.getStringWidthFloat(notice)) << ink.toString();
            EXPECT_GE(ink.getHeight(), 0.7f * font.getHeight()) << ink.toString();
        }

        // Green (luminance 0.15) on the box: at least the 4.5 to 1 that text needs to read well.
        const juce::Colour background = black.getPixelAt(inside.getRight() - 1, inside.getY());
        const auto luminance = [](juce::Colour c)
        {
            const auto linear = [](float v)
            { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
            return 0.2126f * linear(c.getFloatRed()) + 0.7152f * linear(c.getFloatGreen()) +
                   0.0722f * linear(c.getFloatBlue());
        };
        EXPECT_GE((luminance(background) + 0.05f) / (luminance(juce::Colour(0xFF008000)) + 0.05f),
                  4.5f)
            << background.toDisplayString(true);
    }
}

} // namespace
} // namespace velmora
