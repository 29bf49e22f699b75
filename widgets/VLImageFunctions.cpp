/*
 * Makes and recolours the widgets' pictures pixel by pixel. The tinting, bending and drawable
 * functions return a fresh ARGB image and answer unusable input with a null one. readyTrailImage
 * instead changes the image it is given, and setTintedButtonImages changes the button. Nothing is
 * kept between calls.
 */
#include "widgets/VLImageFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora
{

namespace
{

// Per-channel work through getPixelAt/setPixelAt: it hides the premultiplied storage, and
// these images are small button pictures made once per colour change.
juce::Image argbCopy(const juce::Image& source)
{
    // A juce::Image is a counted handle to shared pixels, and convertedToFormat returns the same
    // pixels when the format already matches. Without createCopy, tinting would overwrite the
    // source.
    if (source.getFormat() == juce::Image::ARGB)
        return source.createCopy();
    return source.convertedToFormat(juce::Image::ARGB);
}

std::uint8_t scaled(std::uint8_t component, std::uint8_t red)
{
    // The product is formed as int, so it cannot overflow; 200 with red 128 gives 25600 / 255 =
    // 100.
    return static_cast<std::uint8_t>((component * red) / 255);
}

} // namespace

juce::Image makeTintedImage(const juce::Image& source, juce::Colour first, juce::Colour second)
{
    if (!source.isValid())
        return {};
    juce::Image result = argbCopy(source);
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
        {
            const juce::Colour pixel = result.getPixelAt(x, y);
            const std::uint8_t r = pixel.getRed(), g = pixel.getGreen(), b = pixel.getBlue();
            juce::Colour target = pixel;
            // Grey is tested first, because a grey pixel also has g == b. With first = (200, 100,
            // 50), the pixel (128, 0, 0) becomes (100, 50, 25); a pixel with red 0 turns black
            // whatever its target.
            if (r == g && g == b)
                target = second;
            else if (g == b)
                target = first;
            result.setPixelAt(x, y,
                              juce::Colour(scaled(target.getRed(), r), scaled(target.getGreen(), r),
                                           scaled(target.getBlue(), r), pixel.getAlpha()));
        }
    return result;
}

juce::Image wrapImageOnArc(const juce::Image& strip, double startAngle, double innerRadius)
{
    const int width = strip.getWidth(), height = strip.getHeight();
    const double radius = height + innerRadius;
    // Only the side is truncated; the geometry below keeps the full radius. Height 10 with
    // innerRadius 20.5 gives radius 30.5 and side 60.
    const int side = 2 * static_cast<int>(radius);
    if (!strip.isValid() || side <= 0)
        return {};

    juce::Image result(juce::Image::ARGB, side, side, true);
    std::vector<double> sums(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4,
                             0.0);
    // Counting in sixths with integers keeps the 36 sample positions of a pixel exact.
    for (int vi = 0; vi < height * 6; ++vi)
    {
        const double v = vi / 6.0;
        for (int ui = 0; ui < width * 6; ++ui)
        {
            const double u = ui / 6.0;
            // Dividing by the outer radius lets row 0 keep its length, while later rows are
            // squeezed into shorter arcs. A strip 100 wide at radius 50 spans startAngle - 1 to
            // startAngle + 1.
            const double angle = startAngle + (u - width / 2.0) / radius;
            const double tx = radius + std::sin(angle) * (radius - v);
            const double ty = radius - std::cos(angle) * (radius - v);
            // Near half a turn or more the last samples reach past the right and bottom
            // edges; they are dropped rather than written outside the result.
            if (!(tx >= 0.0 && ty >= 0.0 && tx < side && ty < side))
                continue;
            const auto index = (static_cast<std::size_t>(ty) * static_cast<std::size_t>(side) +
                                static_cast<std::size_t>(tx)) *
                               4;
            const juce::Colour pixel = strip.getPixelAt(ui / 6, vi / 6);
            sums[index + 0] += pixel.getRed() / 255.0;
            sums[index + 1] += pixel.getGreen() / 255.0;
            sums[index + 2] += pixel.getBlue() / 255.0;
            sums[index + 3] += pixel.getAlpha() / 255.0;
        }
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const double* sum =
                &sums[(static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                       static_cast<std::size_t>(x)) *
                      4];
            if (sum[3] <= 0.0 && sum[0] <= 0.0 && sum[1] <= 0.0 && sum[2] <= 0.0)
                continue;
            // Samples crowd together towards the centre: at half the outer radius about 72 fall on
            // one pixel instead of 36, so a full channel would reach 2 without the clamp.
            auto level = [](double s) { return static_cast<float>(std::min(1.0, s / 36.0)); };
            result.setPixelAt(x, y,
                              juce::Colour::fromFloatRGBA(level(sum[0]), level(sum[1]),
                                                          level(sum[2]), level(sum[3])));
        }
    return result;
}

juce::Image createTintedDrawableImage(const juce::Drawable& drawable, int width, int height,
                                      juce::Colour tint)
{
    if (width <= 0 || height <= 0)
        return {};
    juce::Image result(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(result);
        drawable.drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, (float)width, (float)height),
                            juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid,
                            tint.getFloatAlpha());
    }
    // The drawn alpha already carries the tint's opacity, and withAlpha replaces the tint's own,
    // so it counts once: an opaque shape under a tint of alpha 128 ends near 128, not 64.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.setPixelAt(x, y, tint.withAlpha(result.getPixelAt(x, y).getAlpha()));
    return result;
}

void readyTrailImage(juce::Image& image, int width, int height)
{
    if (!image.isValid())
    {
        if (width > 0 && height > 0)
            image = juce::Image(juce::Image::ARGB, width, height, true);
    }
    else
    {
        image.clear(image.getBounds());
    }
}

void setTintedButtonImages(juce::ImageButton& button, const juce::Image& normal,
                           const juce::Image& pressed, bool rescaleWithButton)
{
    // Red at alpha 76: what JUCE makes of hue, saturation and brightness 100 (all clamped to 1).
    const juce::Colour pressedOverlay(0x4cff0000u);
    // The closing 0.1 is JUCE's hit-test threshold: where the picture has less than about a tenth
    // of full alpha the mouse passes through, unless a VLImageButton answers on its whole area.
    button.setImages(true, rescaleWithButton, true, normal, 1.0f, juce::Colours::transparentBlack,
                     normal, 1.0f, juce::Colours::transparentBlack, pressed, 1.0f, pressedOverlay,
                     0.1f);
}

} // namespace velmora
