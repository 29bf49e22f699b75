#include "widgets/VLImageFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace
{

struct TintCase
{
    std::uint32_t source, expected;
};

TEST(VLImageFunctions, TintTakesSecondForGreyFirstForRedOnlyAndShadesByRed)
{
    const juce::Colour first(0xff2040ffu), second(0xffffffffu);
    const TintCase cases[] = {
        {0xff808080u, 0xff808080u}, // grey 128: second (white) at half brightness
        {0x80ffffffu, 0x80ffffffu}, // the source alpha is kept
        {0xff000000u, 0xff000000u}, // black stays black
        {0xffff0000u, 0xff2040ffu}, // full red: first
        {0xff800000u, 0xff102080u}, // half red: first at half
        {0xffff4040u, 0xff2040ffu}, // red over grey still counts as red-only
        {0xff806040u, 0xff403020u}, // any other colour: itself, shaded by its red
    };
    for (const TintCase& c : cases)
    {
        juce::Image source(juce::Image::ARGB, 1, 1, true);
        source.setPixelAt(0, 0, juce::Colour(c.source));
        const juce::Image tinted = makeTintedImage(source, first, second);
        const juce::Colour got = tinted.getPixelAt(0, 0);
        const juce::Colour want(c.expected);
        // Premultiplied storage rounds a translucent pixel's colour by a few steps.
        const int tolerance = want.isOpaque() ? 0 : 4;
        EXPECT_NEAR(got.getRed(), want.getRed(), tolerance) << std::hex << c.source;
        EXPECT_NEAR(got.getGreen(), want.getGreen(), tolerance) << std::hex << c.source;
        EXPECT_NEAR(got.getBlue(), want.getBlue(), tolerance) << std::hex << c.source;
        EXPECT_EQ(got.getAlpha(), want.getAlpha()) << std::hex << c.source;
        if (want.isOpaque())
        {
            EXPECT_EQ(source.getPixelAt(0, 0), juce::Colour(c.source)) << "source untouched";
        }
    }
    EXPECT_FALSE(makeTintedImage({}, first, second).isValid());
}

// A strip whose only opaque column is the centre one lands as a spoke at startAngle.
TEST(VLImageFunctions, RingPutsTheCentreColumnAtTheStartAngleAndRowZeroOutside)
{
    juce::Image strip(juce::Image::ARGB, 21, 10, true);
    for (int y = 0; y < 10; ++y)
        strip.setPixelAt(10, y, juce::Colours::red);
    const juce::Image ring = wrapImageOnArc(strip, 0.0, 20.0);
    ASSERT_EQ(ring.getWidth(), 60);
    ASSERT_EQ(ring.getHeight(), 60);
    // Angle 0 points up: the spoke runs from the top edge (row 0) to radius 20 (last row).
    for (int y : {1, 5, 9})
        EXPECT_GT(ring.getPixelAt(30, y).getAlpha(), 0) << y;
    EXPECT_EQ(ring.getPixelAt(30, 12).getAlpha(), 0) << "inside the inner radius";
    EXPECT_EQ(ring.getPixelAt(30, 55).getAlpha(), 0) << "nothing opposite";
    EXPECT_EQ(ring.getPixelAt(5, 30).getAlpha(), 0) << "nothing to the side";

    // A quarter turn moves the spoke to 3 o'clock.
    const juce::Image turned = wrapImageOnArc(strip, juce::MathConstants<double>::halfPi, 20.0);
    EXPECT_GT(turned.getPixelAt(57, 30).getAlpha(), 0);
    EXPECT_EQ(turned.getPixelAt(30, 2).getAlpha(), 0);
}

TEST(VLImageFunctions, RingFromAStripLongerThanTheCircleStaysInsideItsImage)
{
    // The strip spans several turns, so samples reach every edge; none may be written
    // outside the 2R x 2R result (the sanitizer build checks the writes).
    juce::Image strip(juce::Image::ARGB, 400, 12, true);
    strip.clear(strip.getBounds(), juce::Colours::white);
    for (double inner : {0.0, 3.5, 30.0})
    {
        const juce::Image ring = wrapImageOnArc(strip, 1.0, inner);
        const int side = 2 * static_cast<int>(12 + inner);
        ASSERT_EQ(ring.getWidth(), side);
        EXPECT_EQ(ring.getPixelAt(side / 2, 0).getAlpha(), 255) << inner;
        EXPECT_EQ(ring.getPixelAt(side - 1, side / 2).getAlpha(), 255) << inner;
    }
    EXPECT_FALSE(wrapImageOnArc({}, 0.0, 10.0).isValid());
    EXPECT_FALSE(wrapImageOnArc(strip, 0.0, -12.0).isValid()) << "no ring at all";
}

TEST(VLImageFunctions, TintedDrawableSitsLeftCentredInOneColour)
{
    juce::DrawablePath square;
    juce::Path path;
    path.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
    square.setPath(path);
    square.setFill(juce::Colours::green);

    const juce::Colour tint(0xffff8000u);
    const juce::Image image = createTintedDrawableImage(square, 60, 20, tint);
    ASSERT_EQ(image.getWidth(), 60);
    // Scaled to 20 x 20 at the left.
    EXPECT_EQ(image.getPixelAt(10, 10), tint);
    EXPECT_EQ(image.getPixelAt(40, 10).getAlpha(), 0);

    const juce::Image faint = createTintedDrawableImage(square, 60, 20, tint.withAlpha(0.5f));
    EXPECT_NEAR(faint.getPixelAt(10, 10).getAlpha(), 128, 1);
    EXPECT_NEAR(faint.getPixelAt(10, 10).getGreen(), tint.getGreen(), 2);
    EXPECT_EQ(faint.getPixelAt(10, 10).getRed(), 255);
    EXPECT_FALSE(createTintedDrawableImage(square, 0, 20, tint).isValid());
}

} // namespace
} // namespace velmora
