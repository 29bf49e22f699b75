/*
 * Paints the window in two layers from plain values and keeps nothing between calls.
 * paintMainBackground builds a new image from the bottom up: gradient, panel fills, outlines,
 * shadings, captions, display area, logo and knob labels. Later steps cover earlier ones, so their
 * order is part of the look. paintMainOverlay draws into the caller's graphics context instead.
 * Caption areas, label sizes and the notice box come from functions that only compute, which the
 * painting functions call, so this geometry can be asked for without drawing.
 */
#include "plugin/window/QuorvanePainting.h"

#include "widgets/VLImageFunctions.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

namespace
{
// The display area is laid out at this size whatever the window's size.
constexpr int displayAreaWidth = 194;
constexpr int displayAreaHeight = 122;

// JUCE reads three floats with a byte alpha as hue, saturation and brightness, not red, green and
// blue: a dark, slightly greenish grey, 153 of 255 or 60 percent opaque.
const juce::Colour labelFill = juce::Colour(0.2f, 0.2f, 0.2f, static_cast<juce::uint8>(153));

juce::Path roundedClosedPath(std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;
    for (const juce::Point<float>& point : points)
    {
        if (first)
            path.startNewSubPath(point);
        else
            path.lineTo(point);
        first = false;
    }
    // Closed before the rounding, so the corner at the first point is rounded like the others.
    path.closeSubPath();
    return path.createPathWithRoundedCorners(6.0f);
}

// One shape for the logo panel and the display area. It runs from the middle of the logo panel's
// left side down to the window's last row, right to the volume panel, up past the display area and
// back left, then in curves up the logo panel's right side and over its top to the start.
juce::Path leftOutline(const QuorvaneBackgroundInput& in)
{
    const juce::Rectangle<float>& c = in.logoPanel;
    const juce::Rectangle<float>& d = in.volumePanel;
    const float bottom = static_cast<float>(in.height - 1);
    const float displayTop = static_cast<float>(in.displayArea.getY() - 4);
    const juce::Point<float> start(c.getX(), c.getY() + c.getHeight() / 2.0f);

    juce::Path path;
    path.startNewSubPath(start);
    path.lineTo(c.getX(), bottom);
    path.lineTo(d.getX() - 5.0f, bottom);
    path.lineTo(d.getX() - 5.0f, displayTop);
    path.lineTo(c.getRight() + 35.0f, displayTop);
    path.quadraticTo(c.getRight(), c.getBottom() + 6.0f, c.getRight(),
                     c.getY() + c.getHeight() / 2.0f);
    path.quadraticTo(c.getRight(), c.getY() + 4.0f, c.getRight() + 30.0f, c.getY());
    path.lineTo(c.getX() + 20.0f, c.getY());
    // The control point is the window's own corner, not one relative to the logo panel, so moving
    // the panel also changes the shape of this curve.
    path.quadraticTo(0.0f, 0.0f, start.x, start.y);
    path.closeSubPath();
    return path.createPathWithRoundedCorners(6.0f);
}

// The parameter panel with a tab rising between the MIDI and preset panels. The points must run
// round the outline in order, since lines join them as listed. With the MIDI panel ending at 100
// and the preset panel starting at 220, the tab reaches from 104 to 216 at its foot and from 105
// to 215 at its top.
juce::Path rightOutline(const QuorvaneBackgroundInput& in)
{
    const juce::Rectangle<float>& a = in.midiPanel;
    const juce::Rectangle<float>& b = in.presetPanel;
    const juce::Rectangle<float>& e = in.parameterPanel;
    return roundedClosedPath({{e.getX(), e.getY()},
                              {e.getX(), e.getBottom()},
                              {e.getRight(), e.getBottom()},
                              {e.getRight(), e.getY()},
                              {b.getX() - 4.0f, e.getY()},
                              {b.getX() - 5.0f, b.getY() + 2.0f},
                              {a.getRight() + 5.0f, a.getY() + 2.0f},
                              {a.getRight() + 4.0f, e.getY()}});
}

// A rounded shading from opaque black on one side to transparent black on the other.
void shade(juce::Graphics& g, juce::Rectangle<float> area, bool downwards)
{
    const juce::Point<float> to = downwards ? area.getBottomLeft() : area.getTopRight();
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, area.getTopLeft(),
                                           juce::Colours::transparentBlack, to, false));
    g.fillRoundedRectangle(area, 5.0f);
}

void drawShadings(juce::Graphics& g, const QuorvaneBackgroundInput& in, const juce::Path& left)
{
    const juce::Rectangle<float>& a = in.midiPanel;
    const juce::Rectangle<float>& b = in.presetPanel;
    const juce::Rectangle<float>& d = in.volumePanel;
    // Leaves 3 pixels free on both sides, and stops at 0 for a tiny panel. A MIDI panel 100 wide
    // gives 94, and 66 percent of that is 62.04, which cut makes 62.
    const auto inner = [](float side) { return std::max(side - 6.0f, 0.0f); };
    const auto cut = [](float value) { return static_cast<float>(static_cast<int>(value)); };

    shade(
        g,
        {a.getX() + 3.0f, a.getY() + 3.0f, cut(inner(a.getWidth()) * 0.66f), inner(a.getHeight())},
        false);
    // Both ends share x 30, so the shading runs straight down: black at the window's top, the
    // panel colour from 40 on. This second fill of the path also goes over the inner half of the
    // outline stroked before it.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, 30.0f, 0.0f, in.panelColour, 30.0f,
                                           40.0f, false));
    g.fillPath(left);
    shade(
        g,
        {b.getX() + 3.0f, b.getY() + 3.0f, cut(inner(b.getWidth()) * 0.25f), inner(b.getHeight())},
        false);
    shade(g,
          {d.getX() + 3.0f, d.getY() + 3.0f, inner(d.getWidth()), cut(inner(d.getWidth()) * 0.33f)},
          true);
    shade(
        g,
        {a.getRight() + 8.0f, a.getY() + 3.0f, 110.0f, std::max(a.getHeight() * 1.2f - 6.0f, 0.0f)},
        true);
}

void drawCaptions(juce::Graphics& g, const QuorvaneBackgroundInput& in)
{
    for (const QuorvaneCaption& caption : mainCaptions(in))
    {
        g.setColour(caption.colour);
        g.setFont(juce::Font(caption.fontHeight));
        g.drawFittedText(caption.text, caption.area.toNearestInt(), caption.justification, 1,
                         captionNarrowestScale);
    }
}

juce::Image curvedLabel(const QuorvaneParameterLabel& label, int size, double angle,
                        juce::Colour outline)
{
    const juce::String name = label.name.isEmpty() ? juce::String("-----") : label.name;
    // The font takes 80 percent of the strip's height, so a label of 25 is written at 20.
    const juce::Font font(juce::jlimit(0.1f, 10000.0f, static_cast<float>(size) * 0.8f));
    const int width = font.getStringWidth(name) + 10;
    juce::Image strip(juce::Image::ARGB, std::max(width, 1), std::max(size, 1), true);
    {
        // This context ends with the block, so drawing into the strip is over before it is read
        // below.
        juce::Graphics g(strip);
        const juce::Rectangle<float> whole(0.0f, 0.0f, static_cast<float>(width),
                                           static_cast<float>(size));
        g.setColour(labelFill);
        g.fillRoundedRectangle(whole, 7.0f);
        g.setColour(outline);
        g.drawRoundedRectangle(whole, 7.0f, 1.8f);
        g.setColour(juce::Colours::white);
        g.setFont(font);
        g.drawText(name, juce::Rectangle<int>(1, 1, width - 2, size - 2),
                   juce::Justification::centred, true);
    }
    return wrapImageOnArc(strip, angle, label.sliderBounds.getWidth() / 2.0);
}

void drawParameterLabels(juce::Graphics& g, const QuorvaneBackgroundInput& in)
{
    const int count = static_cast<int>(in.parameterLabels.size());
    // No return here: the boxes behind the meters are drawn with or without parameters.
    if (count == 0)
    {
        g.setColour(in.outlineColour);
        g.setFont(25.0f);
        g.drawText("(No Parameters)", in.parameterPanel, juce::Justification::centred, true);
    }
    const int size = parameterLabelSize(count);
    const double angle = parameterLabelAngle(count);

    g.setColour(labelFill);
    for (const juce::Rectangle<int>& meter : {in.firstInputMeter, in.firstOutputMeter})
        g.fillRoundedRectangle(
            juce::Rectangle<int>(meter.getX() - 2, meter.getY() - 2, 18, meter.getHeight() + 10)
                .toFloat(),
            4.0f);

    for (const QuorvaneParameterLabel& label : in.parameterLabels)
    {
        const juce::Image curved = curvedLabel(label, size, angle, in.outlineColour);
        // Starts one label height left of and above the knob, since the label lies around it. An
        // invalid image is skipped.
        if (curved.isValid())
            g.drawImageAt(curved, label.sliderBounds.getX() - size,
                          label.sliderBounds.getY() - size);
    }
}
} // namespace

// Panel captions come first, then the slider captions. The PARAMETERS caption has the gap between
// two panels: with the MIDI panel ending at 100 and the preset panel starting at 220 it gets 220 -
// 32 - 105 = 83. A start at 250 would give 113, held to 95, and panels too close together give 0.
std::vector<QuorvaneCaption> mainCaptions(const QuorvaneBackgroundInput& in)
{
    const juce::Rectangle<float>& a = in.midiPanel;
    const juce::Rectangle<float>& b = in.presetPanel;
    const juce::Rectangle<float>& d = in.volumePanel;
    const float height = juce::Font().getHeight();
    const juce::Colour caption(quorvaneCaptionArgb);
    // Each panel caption ends two pixels before the control beside it (the MIDI meter at 55
    // into its panel, the reset button 30 before the preset panel, the save button 56 into
    // it), so a wide font narrows the caption instead of running it under the control.
    std::vector<QuorvaneCaption> captions = {
        {"MIDI IN",
         {a.getX() + 8.0f, a.getY() + 7.0f, 45.0f, 14.0f},
         height,
         juce::Justification::centredLeft,
         caption},
        {"PARAMETERS",
         {a.getRight() + 5.0f, a.getY() + 7.0f,
          std::clamp(b.getX() - 32.0f - (a.getRight() + 5.0f), 0.0f, 95.0f), 14.0f},
         height,
         juce::Justification::centred,
         caption},
        {"PRESET",
         {b.getX() + 6.0f, b.getY() + 7.0f, 48.0f, 14.0f},
         height,
         juce::Justification::centredLeft,
         caption},
        {"I/O LEVELS",
         {d.getX(), d.getY() + 7.0f, d.getWidth(), 14.0f},
         height,
         juce::Justification::centred,
         caption},
    };
    const auto under = [&captions](const juce::Rectangle<int>& slider, const char* text)
    {
        captions.push_back(
            {text,
             juce::Rectangle<int>(slider.getX(), slider.getBottom() - 2, slider.getWidth(), 8)
                 .toFloat(),
             10.0f, juce::Justification::centred, juce::Colours::white});
    };
    under(in.thresholdSlider, "THR");
    under(in.rollOffSlider, "R O");
    under(in.preCompressionSlider, "PRE");
    under(in.outputVolumeSlider, "VOL");
    return captions;
}

int parameterLabelSize(int labelCount) noexcept
{
    if (labelCount < 5)
        return 25;
    return labelCount <= 7 ? 17 : 14;
}

double parameterLabelAngle(int labelCount) noexcept
{
    // The quarter turn is the single-precision constant.
    return labelCount >= 6 && labelCount % 2 == 0 ? static_cast<double>(-0.7853982f) : 0.0;
}

int patchNameBoxWidth(int displayWidth) noexcept
{
    // The box starts 2 into the display area, so an area 194 wide gives a box of 165 and leaves 27
    // free at its right. Narrow areas give 0, not a negative width.
    return displayWidth < 30 ? 0 : displayWidth - 29;
}

juce::Image paintMainBackground(const QuorvaneBackgroundInput& in)
{
    if (in.width < 1 || in.height < 1)
        return {};
    juce::Image image(juce::Image::ARGB, in.width, in.height, true);
    juce::Graphics g(image);

    // Radial: black at (100, 30), reaching the far colour at the distance of the bottom right
    // corner.
    g.setGradientFill(juce::ColourGradient(
        juce::Colours::black, 100.0f, 30.0f, juce::Colour(quorvaneBackgroundFarArgb),
        static_cast<float>(in.width), static_cast<float>(in.height), true));
    g.fillAll();

    const juce::Path left = leftOutline(in);
    const juce::Path right = rightOutline(in);
    g.setColour(in.panelColour);
    for (const juce::Rectangle<float>& panel : {in.midiPanel, in.presetPanel, in.volumePanel})
        g.fillRoundedRectangle(panel, 6.0f);
    g.fillPath(right);
    g.fillPath(left);

    // Stroked after the fills above, so none of them covers a neighbour's outline.
    g.setColour(in.outlineColour);
    for (const juce::Rectangle<float>& panel : {in.midiPanel, in.presetPanel, in.volumePanel})
        g.drawRoundedRectangle(panel, 6.0f, 0.8f);
    g.strokePath(right, juce::PathStrokeType(0.8f));
    g.strokePath(left, juce::PathStrokeType(1.3f));

    drawShadings(g, in, left);
    drawCaptions(g, in);

    g.setColour(juce::Colours::black);
    g.fillRect(in.displayArea);
    // Centred in the fixed 194 by 122 area, not in displayArea's own size: an image of 100 by 50
    // goes 47 right and 36 down from its corner.
    if (in.metadataImage.isValid())
        g.drawImageAt(in.metadataImage,
                      in.displayArea.getX() + (displayAreaWidth - in.metadataImage.getWidth()) / 2,
                      in.displayArea.getY() +
                          (displayAreaHeight - in.metadataImage.getHeight()) / 2);
    if (in.logo.isValid())
        g.drawImageAt(in.logo, 46, 0);
    if (!in.signalDisplayBounds.isEmpty())
    {
        g.setColour(juce::Colours::black);
        g.fillRect(in.signalDisplayBounds);
    }

    drawParameterLabels(g, in);
    return image;
}

const char* keyboardNoticeFor(bool keyboardEnabled, bool patchLoaded) noexcept
{
    if (keyboardEnabled)
        return nullptr;
    return patchLoaded ? keyboardNotice : noPatchNotice;
}

juce::Rectangle<int> keyboardNoticeBounds(juce::Rectangle<int> keyboard, const char* notice)
{
    // Measured in whichever font the machine gives: the line's width, and its height from the
    // tops of the capitals to the tails of the descenders.
    const juce::Font font(noticeFontHeight);
    // Rounded up, so a fraction of a pixel isn't cut off the last letter.
    const int textWidth = static_cast<int>(std::ceil(font.getStringWidthFloat(notice)));
    const int textHeight = static_cast<int>(std::ceil(font.getHeight()));
    return {keyboard.getX() + 6, keyboard.getBottom() - textHeight - 4, textWidth + 8,
            textHeight + 3};
}

void paintMainOverlay(juce::Graphics& g, juce::Rectangle<int> keyboard, const char* notice,
                      juce::Rectangle<int> displayArea, const juce::String& patchName)
{
    if (notice != nullptr)
    {
        g.setColour(juce::Colour(0xFF969696).withAlpha(0.5f));
        g.fillRect(keyboard);
        // Green straight on the keys is lost on the black ones: the notice gets a box of its
        // own, white, which the green stands out from.
        const juce::Rectangle<int> box = keyboardNoticeBounds(keyboard, notice);
        g.setColour(juce::Colours::white);
        g.fillRoundedRectangle(box.toFloat(), 3.0f);
        // Centred in the box from top to bottom: a baseline set at the keyboard's bottom
        // would hang the descenders below the box and the keyboard.
        g.setColour(juce::Colour(0xFF008000));
        g.setFont(noticeFontHeight);
        // Needs no ellipsis, since the box was measured from this text at this font height.
        g.drawText(notice, box.reduced(4, 0), juce::Justification::centredLeft, false);
    }

    g.setFont(12.0f);
    const juce::Rectangle<int> nameBox(displayArea.getX() + 2, displayArea.getY() + 2,
                                       patchNameBoxWidth(displayArea.getWidth()), 14);
    // Hue, saturation and brightness again, all 0, which is black at 60 percent.
    g.setColour(juce::Colour(0.0f, 0.0f, 0.0f, static_cast<juce::uint8>(153)));
    g.fillRoundedRectangle(nameBox.toFloat(), 3.0f);
    g.setColour(juce::Colours::white);
    // A name too long for the box ends in an ellipsis; the box is drawn even for an empty name.
    g.drawText(patchName, nameBox, juce::Justification::centred, true);
}

} // namespace velmora
