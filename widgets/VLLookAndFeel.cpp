/*
 * Paints buttons, menus, combo boxes, sliders, scrollbars, bubbles and table headers for JUCE, and
 * keeps the default colours they are painted in. The constructor writes entries of the table into
 * the look-and-feel through setColourAndRemember, and loadCustomColours sends a user's own colours
 * from an XML tree through the same method, so it has to run after the defaults or they would
 * overwrite it. The paint methods look their colours up on each call, so a changed colour shows at
 * the next repaint. Buttons, menu bar, combo box and linear slider share shadedBaseColour for
 * their focus, hover and pressed states, while getSliderThumbRadius and tableHeaderTextArea supply
 * geometry that the drawing code relies on.
 */
#include "widgets/VLLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace velmora
{

// clang-format off
const std::uint32_t VLLookAndFeel::defaultColourTable[defaultColourTableLength] = {
    0xbeef1001, 0xff000000, // backgroundColourId
    0xbeef1002, 0xffffffff, // textColourId
    0xbeef1003, 0xff404640, // spareColour1Id
    0xbeef1004, 0xff506e50, // spareColour2Id
    0xbeef1005, 0xcc000000, // controlFillColourId
    0xbeef1006, 0xff00ff00, // accentColourId
    0xbeef1007, 0xffe49b0f, // highlightColourId
    0xbeef1008, 0xccd0f0c0, // popupMenuColourId
    0xbeef1009, 0xffffca27, // buttonTintColourId
    0xbeef100a, 0xff87cefa, // buttonTintOverColourId
    0xbeef100c, 0xff506e50, // panelColourId
    0xbeef1019, 0xff506e50, // mainBackgroundColourId
    0xbeef100d, 0xff506e50, // windowColourId
    0xbeef100e, 0xffffff00, // outlineColourId
    0xbeef100f, 0xffffff00, // metadataTextColourId
    0xbeef1010, 0xffffff00, // spareColour3Id
    0xbeef1011, 0xffffff00, // spareColour4Id
    0xbeef1012, 0xffffff00, // spareColour5Id
    0xbeef1013, 0xffffff00, // spareColour6Id
    0xbeef1014, 0xffffff00, // spareColour7Id
    0xbeef1015, 0xffffff00, // spareColour8Id
    0xbeef1016, 0xffffff00, // spareColour9Id
    0xbeef1017, 0xffffff00, // spareColour10Id
    0xbeef1018, 0xffe69900, // selectionColourId
    0x01000100, 0xffffa800, // TextButton::buttonColourId
    0x01000101, 0xff4444ff, // TextButton::buttonOnColourId
    0x01000103, 0xff000000, // TextButton::textColourOnId
    0x01000d00, 0xffbbbbff, // ComboBox::buttonColourId
    0x01000c00, 0xb2808080, // ComboBox::outlineColourId
    0x01006501, 0xff000000, // ToggleButton::textColourId
    0x01000200, 0xffffffff, // TextEditor::backgroundColourId
    0x01000201, 0xff000000, // TextEditor::textColourId
    0x01000202, 0x401111ee, // TextEditor::highlightColourId
    0x01000203, 0xff000000, // TextEditor::highlightedTextColourId
    0x01000205, 0x00000000, // TextEditor::outlineColourId
    0x01000206, 0xffffa800, // TextEditor::focusedOutlineColourId
    0x01000207, 0x38000000, // TextEditor::shadowColourId
    0x01000280, 0x00000000, // Label::backgroundColourId
    0x01000281, 0xff000000, // Label::textColourId
    0x01000282, 0x00000000, // Label::outlineColourId
    0x01000300, 0x00000000, // ScrollBar::backgroundColourId
    0x01000400, 0xffffffff, // ScrollBar::thumbColourId
    0x01000401, 0xffffffff, // ScrollBar::trackColourId
    0x01000501, 0x4c000000, // TreeView::linesColourId
    0x01000500, 0x00000000, // TreeView::backgroundColourId
    0x01000700, 0xff99ff00, // PopupMenu::backgroundColourId
    0x01000600, 0xff000000, // PopupMenu::textColourId
    0x01000601, 0xff000000, // PopupMenu::headerTextColourId
    0x01000800, 0xffffffff, // PopupMenu::highlightedTextColourId
    0x01000900, 0x991111aa, // PopupMenu::highlightedBackgroundColourId
    0x01000a00, 0xff000000, // ComboBox::textColourId
    0x01000b00, 0xffffffff, // ComboBox::backgroundColourId
    0x01000e00, 0x99000000, // ComboBox::arrowColourId
    0x01002800, 0xffffffff, // ListBox::backgroundColourId
    0x01002810, 0xb2808080, // ListBox::outlineColourId
    0x01002820, 0xff000000, // ListBox::textColourId
    0x01001200, 0x00000000, // Slider::backgroundColourId
    0x01001300, 0xffffa800, // Slider::thumbColourId
    0x01001310, 0x7f0f1800, // Slider::trackColourId
    0x01001311, 0x7f0000ff, // Slider::rotarySliderFillColourId
    0x01001312, 0x66000000, // Slider::rotarySliderOutlineColourId
    0x01001400, 0xff000000, // Slider::textBoxTextColourId
    0x01001500, 0xffa50000, // Slider::textBoxBackgroundColourId
    0x01001600, 0x401111ee, // Slider::textBoxHighlightColourId
    0x01001700, 0xb2808080, // Slider::textBoxOutlineColourId
    0x01001800, 0xffededed, // AlertWindow::backgroundColourId
    0x01001810, 0xff000000, // AlertWindow::textColourId
    0x01001820, 0xff666666, // AlertWindow::outlineColourId
    0x01001900, 0xffeeeeee, // ProgressBar::backgroundColourId
    0x01001a00, 0xffaaaaee, // ProgressBar::foregroundColourId
    0x01001b00, 0xffeeeebb, // TooltipWindow::backgroundColourId
    0x01001c00, 0xff000000, // TooltipWindow::textColourId
    0x01001c10, 0x4c000000, // TooltipWindow::outlineColourId
    0x01003200, 0xfff6f8f9, // Toolbar::backgroundColourId
    0x01003210, 0x4c000000, // Toolbar::separatorColourId
    0x01003220, 0x4c0000ff, // Toolbar::buttonMouseOverBackgroundColourId
    0x01003230, 0x800000ff, // Toolbar::buttonMouseDownBackgroundColourId
    0x01003240, 0xff000000, // Toolbar::labelTextColourId
    0x01003250, 0xffff0000, // Toolbar::editingModeOutlineColourId
    0x01001f00, 0xcc1111ee, // HyperlinkButton::textColourId
    0x01005400, 0x66000000, // GroupComponent::outlineColourId
    0x01005410, 0xff000000, // GroupComponent::textColourId
    0x01000540, 0x401111ee, // DirectoryContentsDisplayComponent::highlightColourId
    0x01000541, 0xff000000, // DirectoryContentsDisplayComponent::textColourId
    0x01000440, 0x66dddddd, // LassoComponent::lassoFillColourId
    0x01000441, 0x99111111, // LassoComponent::lassoOutlineColourId
    0x01004100, 0xffffffff, // FileSearchPathListComponent::backgroundColourId
};
// clang-format on

VLLookAndFeel::VLLookAndFeel(int count)
{
    // The count is measured in table entries, two for each colour, so a count of 6 sets the first
    // three colours only.
    applyDefaultColours(count);
}

VLLookAndFeel::~VLLookAndFeel() = default;

// Walks the table as pairs of colour id and ARGB value. An id written earlier gets its table value
// back, so calling this again undoes custom colours for the ids it covers.
void VLLookAndFeel::applyDefaultColours(int count)
{
    // Keeps the loop inside the table when the count is too large; zero or a negative count sets
    // nothing.
    const int n = std::min(count, defaultColourTableLength);
    // Testing i + 1 rather than i drops a half pair at the end: with n = 5 the loop takes entries
    // 0 to 3 and leaves entry 4, whose colour lies beyond the limit.
    for (int i = 0; i + 1 < n; i += 2)
        setColourAndRemember(static_cast<int>(defaultColourTable[i]),
                             juce::Colour(defaultColourTable[i + 1]));
}

// Sets the colour and notes its id in rememberedIds. The list holds ids, not values, so the
// current colour must be read back from the look-and-feel.
void VLLookAndFeel::setColourAndRemember(int id, juce::Colour colour)
{
    // A linear search keeps the list free of duplicates, and it stops at the first match because
    // known is part of the loop condition.
    bool known = false;
    for (std::int32_t i = 0; i < rememberedIds.size() && !known; ++i)
        known = rememberedIds.itemAt(i) == id;
    // A second call with the same id leaves the list as it is, but the colour below is still
    // replaced.
    if (!known)
        rememberedIds.append(id);
    setColour(id, colour);
}

// Derives the colour of a control from its state. Focus changes the saturation, and pressing or
// hovering then moves the result towards black or white, whichever stands out against it.
juce::Colour VLLookAndFeel::shadedBaseColour(juce::Colour c, bool focused, bool over, bool down)
{
    // Without focus the colour is slightly greyed (0.9) and with focus it is strengthened (1.3);
    // JUCE caps the saturation at 1, so a fully saturated colour doesn't gain from focus.
    const juce::Colour base = c.withMultipliedSaturation(focused ? 1.3f : 0.9f);
    // Pressed is tested before hovering because a pressed control usually has the mouse over it
    // too; the other order would hide the stronger shade.
    if (down)
        return base.contrasting(0.2f);
    if (over)
        return base.contrasting(0.1f);
    return base;
}

// Builds a rectangle whose corners are rounded only where neither of the two sides that meet there
// is flat. With flatLeft alone, both left corners are square and both right ones stay round.
juce::Path VLLookAndFeel::makeRoundedOutline(float x, float y, float w, float h, float corner,
                                             bool flatLeft, bool flatRight, bool flatTop,
                                             bool flatBottom)
{
    juce::Path path;
    path.addRoundedRectangle(x, y, w, h, corner, corner, !(flatLeft || flatTop),
                             !(flatRight || flatTop), !(flatLeft || flatBottom),
                             !(flatRight || flatBottom));
    return path;
}

// Fills a shape with a glossy vertical gradient and strokes its edge. The stroke is centred on the
// outline, so half of its width falls outside the given rectangle.
void VLLookAndFeel::drawShinyShape(juce::Graphics& g, float x, float y, float w, float h,
                                   float maxCorner, juce::Colour base, float stroke, bool flatLeft,
                                   bool flatRight, bool flatTop, bool flatBottom)
{
    // A shape hardly larger than its own stroke would be nothing but outline, so it is left out;
    // this also covers zero and negative sizes.
    if (w <= stroke * 1.1f || h <= stroke * 1.1f)
        return;
    // A corner radius over half the shorter side can't fit: with maxCorner 10 in a shape 40 by 12,
    // the radius becomes 6.
    const float corner = std::min({maxCorner, w * 0.5f, h * 0.5f});
    const juce::Path outline =
        makeRoundedOutline(x, y, w, h, corner, flatLeft, flatRight, flatTop, flatBottom);

    const juce::Colour blue(0xff0000ffu);
    juce::ColourGradient gradient(base, 0.0f, y, base.overlaidWith(blue.withAlpha(0.03f)), 0.0f,
                                  y + h, false);
    // The stops at 0.5 and 0.51 lie almost together, which gives a visible edge halfway down: a
    // whitened upper half meets a faintly blue lower half. Moving them apart would blur the gloss
    // line.
    gradient.addColour(0.5, base.overlaidWith(juce::Colours::white.withAlpha(0.2f)));
    gradient.addColour(0.51, base.overlaidWith(blue.withAlpha(0.07f)));
    g.setGradientFill(gradient);
    g.fillPath(outline);

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(outline, juce::PathStrokeType(stroke));
}

void VLLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width,
                                        int height, int direction, bool, bool, bool down)
{
    // Each row holds three x, y corners as fractions of the button, the tip first. Rows 0 to 3
    // point up, right, down and left; row 0 on a 20 by 20 button gives (10, 4), (2, 14) and (18,
    // 14).
    static const float corners[4][6] = {{0.5f, 0.2f, 0.1f, 0.7f, 0.9f, 0.7f},
                                        {0.8f, 0.5f, 0.3f, 0.1f, 0.3f, 0.9f},
                                        {0.5f, 0.8f, 0.1f, 0.3f, 0.9f, 0.3f},
                                        {0.2f, 0.5f, 0.7f, 0.1f, 0.7f, 0.9f}};
    // The clamp keeps an unexpected direction from reading outside the table.
    const float* c = corners[juce::jlimit(0, 3, direction)];
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    juce::Path triangle;
    triangle.addTriangle(c[0] * w, c[1] * h, c[2] * w, c[3] * h, c[4] * w, c[5] * h);

    const juce::Colour thumb = bar.findColour(juce::ScrollBar::thumbColourId);
    g.setColour(down ? thumb.contrasting(0.2f) : thumb);
    g.fillPath(triangle);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(triangle, juce::PathStrokeType(0.5f));
}

// Draws the slot first, then the thumb on top with shading on one half, then the thumb's outline.
// The slot takes the bar's area, while the thumb takes thumbStart and thumbSize along the bar.
void VLLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                  int height, bool vertical, int thumbStart, int thumbSize, bool,
                                  bool)
{
    // A bar at least 16 pixels thick gets a margin around its slot, and the thumb sits one pixel
    // further in. At 16 pixels the slot is 14 thick and the thumb 12; at 15 they are 15 and 13.
    const float slotInset = std::min(width, height) >= 16 ? 1.0f : 0.0f;
    const float thumbInset = slotInset + 1.0f;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);

    const juce::Rectangle<float> slotArea(fx + slotInset, fy + slotInset, fw - 2 * slotInset,
                                          fh - 2 * slotInset);
    juce::Path slot;
    slot.addRoundedRectangle(slotArea, std::min(slotArea.getWidth(), slotArea.getHeight()) * 0.5f);

    juce::Path thumbPath;
    // With no thumb size the path stays empty, which the check after the slot is painted uses to
    // stop.
    if (thumbSize > 0)
    {
        const auto start = static_cast<float>(thumbStart), size = static_cast<float>(thumbSize);
        const juce::Rectangle<float> thumbArea =
            vertical ? juce::Rectangle<float>(fx + thumbInset, start + thumbInset,
                                              fw - 2 * thumbInset, size - 2 * thumbInset)
                     : juce::Rectangle<float>(start + thumbInset, fy + thumbInset,
                                              size - 2 * thumbInset, fh - 2 * thumbInset);
        thumbPath.addRoundedRectangle(thumbArea,
                                      std::min(thumbArea.getWidth(), thumbArea.getHeight()) * 0.5f);
    }

    // Gradients run across the bar: left to right on a vertical bar, top to bottom otherwise.
    auto across = [&](juce::Colour from, float fromPart, juce::Colour to, float toPart)
    {
        // The parts are fractions of the bar's thickness, and JUCE holds the end colours beyond
        // them. On a bar 20 wide at x = 0, parts 0.6 and 1.0 put the change between x = 12 and x =
        // 20, with the first colour filling everything left of 12.
        return vertical ? juce::ColourGradient(from, fx + fw * fromPart, 0.0f, to, fx + fw * toPart,
                                               0.0f, false)
                        : juce::ColourGradient(from, 0.0f, fy + fh * fromPart, to, 0.0f,
                                               fy + fh * toPart, false);
    };

    const juce::Colour thumb = bar.findColour(juce::ScrollBar::thumbColourId);
    const juce::Colour black = juce::Colours::black;
    g.setGradientFill(
        across(thumb.overlaidWith(black.withAlpha(0.27f)), 0.0f,
               bar.findColour(controlFillColourId).overlaidWith(black.withAlpha(0.1f)), 0.7f));
    g.fillPath(slot);
    // A second pass over the same slot darkens its far 40 percent, so the groove looks hollow.
    const juce::ColourGradient shade =
        across(juce::Colours::transparentBlack, 0.6f, black.withAlpha(0.1f), 1.0f);
    g.setGradientFill(shade);
    g.fillPath(slot);

    if (thumbPath.isEmpty())
        return;
    g.setColour(thumb);
    g.fillPath(thumbPath);
    {
        // The saved state ends with this block, so the clip below no longer applies when the
        // outline is stroked. Without it only half of the outline would appear.
        juce::Graphics::ScopedSaveState state(g);
        const auto box = thumbPath.getBounds();
        // Limits the shading to the right half of a vertical thumb or the lower half of a
        // horizontal one. Clip regions here are whole pixels, so the half is rounded outwards.
        g.reduceClipRegion(
            (vertical ? box.withLeft(box.getCentreX()) : box.withTop(box.getCentreY()))
                .getSmallestIntegerContainer());
        g.setGradientFill(
            across(black.withAlpha(0.05f), 0.6f, juce::Colours::transparentBlack, 1.0f));
        g.fillPath(thumbPath);
    }
    g.setColour(black.withAlpha(0.3f));
    g.strokePath(thumbPath, juce::PathStrokeType(0.4f));
}

// Null tells JUCE to draw scrollbars without an image effect.
juce::ImageEffectFilter* VLLookAndFeel::getScrollbarEffect()
{
    return nullptr;
}

// Paints a rounded button body with a contrasting border, inset a little on free edges and almost
// not at all where the button joins a neighbour.
void VLLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                         const juce::Colour& colour, bool over, bool down)
{
    const bool disabled = !button.isEnabled();
    // This value only sets the inset, as the border below has a fixed width of 2. A hovered button
    // 100 wide and joined on its left starts at 0.1 and ends 0.6 before its right edge, which
    // leaves 99.3.
    const float thickness = disabled ? 0.4f : ((over || down) ? 1.2f : 0.7f);
    const float half = thickness * 0.5f;
    const float left = button.isConnectedOnLeft() ? 0.1f : half;
    const float right = button.isConnectedOnRight() ? 0.1f : half;
    const float top = button.isConnectedOnTop() ? 0.1f : half;
    const float bottom = button.isConnectedOnBottom() ? 0.1f : half;
    const juce::Rectangle<float> area(left, top, button.getWidth() - left - right,
                                      button.getHeight() - top - bottom);

    // A button still in the look-and-feel's standard colour is shown in the tint colour instead,
    // and one with a colour of its own keeps it. The test compares values, so a button given
    // exactly the standard colour is tinted as well.
    const juce::Colour fill = colour == findColour(juce::TextButton::buttonColourId)
                                  ? findColour(buttonTintColourId)
                                  : colour;
    // Passing true counts focus held by a child component of the button.
    juce::Colour base = shadedBaseColour(fill, button.hasKeyboardFocus(true), over, down);
    if (disabled)
        base = base.withMultipliedAlpha(0.5f);

    g.setColour(base);
    g.fillRoundedRectangle(area, 3.0f);
    g.setColour(base.contrasting(0.5f));
    g.drawRoundedRectangle(area, 3.0f, 2.0f);
}

// Lays faint light-blue lines over the menu colour, then a one-pixel frame last so that the lines
// don't cross it.
void VLLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const juce::Colour background = findColour(popupMenuColourId);
    g.fillAll(background);
    g.setColour(background.overlaidWith(juce::Colour(0xffadd8e6u).withAlpha(0.17f)));
    // One row in three is tinted: a menu 10 pixels high gets lines at rows 0, 3, 6 and 9.
    for (int y = 0; y < height; y += 3)
        g.fillRect(0, y, width, 1);
    g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.6f));
    g.drawRect(0, 0, width, height);
}

void VLLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                          juce::MenuBarComponent& bar)
{
    // The colour is looked up on the bar first, so one set on that component wins over the
    // look-and-feel's.
    const juce::Colour base = shadedBaseColour(bar.findColour(windowColourId), false, false, false);
    if (!bar.isEnabled())
    {
        g.fillAll(base);
        return;
    }
    // The shape reaches 4 pixels past both ends, so its left and right strokes fall outside the
    // bar and only the top and bottom edges show.
    drawShinyShape(g, -4.0f, 0.0f, width + 8.0f, static_cast<float>(height), 0.0f, base, 0.4f, true,
                   true, true, true);
}

// Paints the text field's background and frame over the whole box, then the button within its own
// rectangle, then the arrows. A disabled box gets a fainter button and no arrows.
void VLLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX,
                                 int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));
    // The casts give both branches one type, since the two ids belong to different enums. The
    // frame takes the button colour only while the box itself has focus, whereas the shade of the
    // button also counts focus in a child.
    g.setColour(box.findColour(enabled && box.hasKeyboardFocus(false)
                                   ? static_cast<int>(juce::TextButton::buttonColourId)
                                   : static_cast<int>(juce::ComboBox::outlineColourId)));
    g.drawRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 4.0f,
                           2.0f);

    // The margin doubles as the lozenge's outline thickness, so a pressed button looks smaller and
    // more heavily framed.
    const float t = !enabled ? 0.3f : (down ? 1.2f : 0.5f);
    juce::Colour base = shadedBaseColour(box.findColour(juce::ComboBox::buttonColourId),
                                         box.hasKeyboardFocus(true), false, down);
    if (!enabled)
        base = base.withMultipliedAlpha(0.5f);
    // Skips the button body when it is no wider than three margins: pressed, t is 1.2, so it needs
    // more than 3.6 pixels.
    if (t < buttonW - 2.0f * t)
        drawGlassLozenge(g, buttonX + t, buttonY + t, buttonW - 2.0f * t, buttonH - 2.0f * t, base,
                         t, -1.0f, true, true, true, true);

    if (!enabled)
        return;
    const float bx = static_cast<float>(buttonX), by = static_cast<float>(buttonY);
    const float bw = static_cast<float>(buttonW), bh = static_cast<float>(buttonH);
    const float cx = bx + bw * 0.5f;
    juce::Path arrows;
    // Two triangles back to back, tips at 25 and 75 percent of the height and bases at 45 and 55.
    // In a 20 by 20 button at the origin the upper tip is (10, 5) and its base runs from x = 6 to
    // 14 at y = 9.
    arrows.addTriangle(cx, by + bh * 0.25f, bx + bw * 0.7f, by + bh * 0.45f, bx + bw * 0.3f,
                       by + bh * 0.45f);
    arrows.addTriangle(cx, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f,
                       by + bh * 0.55f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillPath(arrows);
}

// Turns the thumb position into a fraction of the track, paints the track in two parts that meet
// at the split point, and then adds the thumb that the style asks for. Bar styles differ:
// LinearBar is one filled strip and returns early.
void VLLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                     float position, float minPosition, float maxPosition,
                                     juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using S = juce::Slider;
    g.fillAll(slider.findColour(S::backgroundColourId));

    // Styles not named here are laid out as vertical ones.
    const bool horizontal = style == S::LinearHorizontal || style == S::LinearBar ||
                            style == S::TwoValueHorizontal || style == S::ThreeValueHorizontal;
    // Taken before width and height may be replaced below, because the position refers to the area
    // that was passed in. Computing it later would divide by the wrong length.
    float f = horizontal ? (position - x) / static_cast<float>(width)
                         : position / static_cast<float>(height);
    // The cap keeps the split point from running past the end of the track.
    f = std::min(f, 1.0f);
    int x0 = x;
    // Without a text box the track spans the whole slider. Say x = 8, width = 100, position = 58
    // in a slider 116 wide with thumb radius 7: the fraction is 0.5, and the split becomes (116 -
    // 7) * 0.5 + 3.5 = 58, the same place again.
    if (slider.getTextBoxPosition() == S::NoTextBox)
    {
        width = slider.getWidth();
        height = slider.getHeight();
        x0 = 0;
    }
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);

    if (style == S::LinearBar)
    {
        g.setColour(slider.findColour(highlightColourId));
        g.fillRoundedRectangle(fx, fy, fw * f - fx, fh, 2.0f);
        return;
    }

    const bool enabled = slider.isEnabled();
    const int r = getSliderThumbRadius(slider);
    const auto fr = static_cast<float>(r);
    // withAlpha replaces a colour's alpha rather than scaling it, so the default control fill,
    // 0xcc000000 in the table, is painted opaque on an enabled slider.
    const float alpha = enabled ? 1.0f : 0.2f;
    const juce::Colour accent = findColour(accentColourId).withAlpha(alpha);
    const juce::Colour body = findColour(controlFillColourId).withAlpha(alpha);

    juce::Rectangle<float> second;
    float split = 0.0f;
    if (horizontal)
    {
        // Shortening the travel by one thumb thickness and starting half of it in keeps the thumb
        // inside. With fw = 116 and fr = 7 the split runs from 3.5 to 112.5, so the thumb covers 0
        // to 7 at one end and 109 to 116 at the other.
        split = (fw - fr) * f + fr * 0.5f;
        g.setGradientFill(juce::ColourGradient(accent, 0.0f, fh * 0.5f + fy - fr * 0.5f, body,
                                               fw + fr, fh * 0.5f + fy + fr * 0.5f, false));
        g.fillRoundedRectangle(static_cast<float>(x0), 0.0f, split, fh, 1.0f);
        second = {x0 + split, 0.0f, fw - split, fh};
        g.setColour(body);
        g.fillRoundedRectangle(second, 1.0f);
    }
    else
    {
        // Vertical positions count from the top, so the plain part lies above the split and the
        // accent part below it, the reverse of the horizontal order.
        split = (fh - fr) * f + fr * 0.5f;
        g.setColour(body);
        g.fillRoundedRectangle(fx, fy, fw, split, 1.0f);
        second = {fx, split, fw, fh - split};
        g.setGradientFill(juce::ColourGradient(body, 0.0f, 0.0f, accent, 0.0f, fh, false));
        g.fillRoundedRectangle(second, 1.0f);
    }
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.drawRoundedRectangle(second, 1.0f, 0.5f);

    // Each state is combined with enabled, so a disabled slider shows no reaction to focus or the
    // mouse.
    const juce::Colour thumb = shadedBaseColour(
        slider.findColour(highlightColourId), enabled && slider.hasKeyboardFocus(false),
        enabled && slider.isMouseOver(), enabled && slider.isMouseButtonDown());

    if (style == S::LinearHorizontal || style == S::LinearVertical)
    {
        // Here fr is the full thickness of the thumb, centred on the split; for the pointers
        // further down it serves as a radius.
        const juce::Rectangle<float> box =
            style == S::LinearHorizontal
                ? juce::Rectangle<float>(x0 + split - fr * 0.5f, fy, fr, fh)
                : juce::Rectangle<float>(fx, split - fr * 0.5f, fw, fr);
        g.setColour(thumb);
        g.fillRoundedRectangle(box, 2.0f);
        g.setColour(thumb.contrasting(0.8f));
        g.drawRoundedRectangle(box, 2.0f, 2.0f);
        return;
    }

    const bool twoOrThree = style == S::TwoValueHorizontal || style == S::TwoValueVertical ||
                            style == S::ThreeValueHorizontal || style == S::ThreeValueVertical;
    const float outline = enabled ? 0.8f : 0.3f;
    const float diameter = 2.0f * fr;
    // Other single-value styles end here with only the track drawn. The second test drops pointers
    // too small for their outline, such as a radius of 0 on a slider one pixel high.
    if (!twoOrThree || outline >= diameter)
        return;
    if (horizontal)
    {
        const float sr = std::min(fr, fh * 0.4f);
        // The minimum pointer sits above the centre line and the maximum one below it, so they
        // stay apart when the values meet. The limits keep them in the track: with fy = 0, fh = 20
        // and diameter 14, the upper one starts at 0 and the lower one at 6.
        drawGlassPointer(g, minPosition - sr, std::max(0.0f, fy + fh * 0.5f - diameter), diameter,
                         thumb, outline, 2);
        drawGlassPointer(g, maxPosition - fr, std::min(fy + fh - diameter, fy + fh * 0.5f),
                         diameter, thumb, outline, 4);
        // The current value is drawn last, so its sphere lies on top where it meets a pointer.
        if (style == S::ThreeValueHorizontal)
            drawGlassSphere(g, position - fr, fy + fh * 0.5f - fr, diameter, thumb, outline);
    }
    else
    {
        const float sr = std::min(fr, fw * 0.4f);
        // The same scheme turned sideways: minimum left of the centre line, maximum right of it.
        drawGlassPointer(g, std::max(0.0f, fx + fw * 0.5f - diameter), minPosition - fr, diameter,
                         thumb, outline, 1);
        drawGlassPointer(g, std::min(fx + fw - diameter, fx + fw * 0.5f), maxPosition - sr,
                         diameter, thumb, outline, 3);
        if (style == S::ThreeValueVertical)
            drawGlassSphere(g, fx + fw * 0.5f - fr, position - fr, diameter, thumb, outline);
    }
}

// Seven pixels at most, and never over half of either side, in whole pixels: a slider 100 by 20
// gives 7, one 100 by 9 gives 4. Changing it moves the split point and resizes the thumbs in
// drawLinearSlider.
int VLLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    return std::min({7, slider.getHeight() / 2, slider.getWidth() / 2});
}

// Draws a disc that brightens with the value, a ring over the rotation range and a dot at the
// current angle. The position is a fraction from 0 to 1 between the start and end angles.
void VLLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                     float position, float startAngle, float endAngle,
                                     juce::Slider& slider)
{
    const float alpha = slider.isEnabled() ? 1.0f : 0.2f;
    const juce::Colour pointer = slider.findColour(highlightColourId);
    const juce::Colour fill = findColour(accentColourId).withAlpha(alpha);
    const juce::Colour body = findColour(controlFillColourId).withAlpha(alpha);

    // The halves are whole-number divisions, so an area 41 by 60 gives 20 - 2 = 18.
    const auto r = static_cast<float>(std::min(width / 2, height / 2) - 2);
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    const float angle = startAngle + position * (endAngle - startAngle);

    // Small knobs, up to a radius of 12, get a plain disc because the ring and glow need room. A
    // 28 pixel area is still plain, and a 30 pixel one has the ring.
    if (r > 12.0f)
    {
        const float disc = r - 0.2f * r;
        // Brightness follows the position: the disc is black at 0 and at full brightness at 1.
        g.setColour(fill.withBrightness(position));
        g.fillEllipse(cx - disc, cy - disc, 2.0f * disc, 2.0f * disc);
        juce::Path ring;
        // The ring covers 0.6 to 1.0 of the radius and the disc reaches 0.8, so the disc's rim
        // shows only in the gap outside the rotation range.
        ring.addPieSegment(cx - r, cy - r, 2.0f * r, 2.0f * r, startAngle, endAngle, 0.6f);
        g.setColour(body);
        g.fillPath(ring);
    }
    else
    {
        g.setColour(body);
        g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

    const float d = 0.34f * r;
    juce::Path dot;
    // The dot is placed at twelve o'clock around the origin, touching the knob's edge. The
    // transform must rotate before it translates, as the rotation turns about the origin.
    dot.addEllipse(-d, -r, d, d);
    g.setColour(pointer);
    g.fillPath(dot, juce::AffineTransform::rotation(angle).translated(cx, cy));
}

// Returns a new label that the calling slider takes ownership of. Its colours are fixed at
// creation, so a later change of the panel colour doesn't reach labels that already exist.
juce::Label* VLLookAndFeel::createSliderTextBox(juce::Slider&)
{
    auto* label = new juce::Label("n", {});
    label->setJustificationType(juce::Justification::centred);
    const juce::Colour panel = findColour(panelColourId);
    label->setColour(juce::Label::textColourId, juce::Colours::black);
    label->setColour(juce::Label::backgroundColourId, juce::Colours::white);
    label->setColour(juce::Label::outlineColourId, panel);
    // The label hands these on to the editor it opens when the value is typed in, so the text
    // looks the same during editing.
    label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    label->setColour(juce::TextEditor::outlineColourId, panel);
    return label;
}

void VLLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble,
                               const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    juce::Path outline;
    // The half-pixel reduction keeps the one-pixel outline sharp and within the body, and the area
    // is widened to include the tip so that the arrow can reach it. The arrow's base is limited by
    // the body: 60 by 20 gives min(10, 12, 4) = 4.
    outline.addBubble(body.reduced(0.5f), body.getUnion({tip.x, tip.y, 1.0f, 1.0f}), tip, 3.0f,
                      std::min({10.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f}));
    // The alpha is forced to 1 for fill and outline, so a translucent tooltip colour comes out
    // solid here.
    g.setColour(bubble.findColour(juce::TooltipWindow::backgroundColourId).withAlpha(1.0f));
    g.fillPath(outline);
    g.setColour(bubble.findColour(juce::TooltipWindow::outlineColourId).withAlpha(1.0f));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

void VLLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Line width follows the shorter side: a 20 by 20 corner gives 1.5, with lines starting at x =
    // 0, 6, 12 and 18.
    const float thickness = std::min(fw, fh) * 0.075f;
    for (float i : {0.0f, 0.3f, 0.6f, 0.9f})
    {
        g.setColour(juce::Colour(0xffd3d3d3u));
        g.drawLine(fw * i, fh + 1.0f, fw + 1.0f, fh * i, thickness);
        g.setColour(juce::Colour(0xff555555u));
        // The dark line is shifted by one thickness, so it lies beside the light one and the pair
        // looks like a raised ridge.
        g.drawLine(fw * i + thickness, fh + 1.0f, fw + 1.0f, fh * i + thickness, thickness);
    }
}

// Places the close button at the outer end of the title bar and the others inwards from it. A
// button that is null takes no room, so the next one moves into its place.
void VLLookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow&, int x, int y, int w, int h,
                                                  juce::Button* minimise, juce::Button* maximise,
                                                  juce::Button* close, bool onLeft)
{
    const int bw = h - h / 8;
    // For x = 0, w = 300 and h = 24 the button width is 21. On the right, close starts at 274,
    // maximise at 248 and minimise at 227; on the left they start at 4, 46 and 25.
    int at = onLeft ? x + 4 : x + w - bw - bw / 4;
    if (close != nullptr)
    {
        close->setBounds(at, y, bw, h);
        at += onLeft ? bw : -(bw + bw / 4);
    }
    // On the left, minimise comes next to close. After this swap the two local names are reversed:
    // maximise points to the minimise button, and the other way round.
    if (onLeft)
        std::swap(minimise, maximise);
    if (maximise != nullptr)
    {
        maximise->setBounds(at, y, bw, h);
        at += onLeft ? bw : -bw;
    }
    if (minimise != nullptr)
        minimise->setBounds(at, y, bw, h);
}

namespace
{
// These two values must equal JUCE's TableHeaderComponent flags for a sorted column, since they
// are tested against the flags the header passes in.
constexpr int sortedForwardsFlag = 32;
constexpr int sortedBackwardsFlag = 64;
} // namespace

// Gives the room for the column title, leaving space for the sort arrow when there is one. At 100
// by 20 the text is 92 wide unsorted; sorted, the right limit is 83 and the width 79.
juce::Rectangle<int> VLLookAndFeel::tableHeaderTextArea(int width, int height, int flags)
{
    int right = width - 4;
    // This must stay in step with the arrow's x in drawTableHeaderColumn, or the title would run
    // into the arrow.
    if ((flags & (sortedForwardsFlag | sortedBackwardsFlag)) != 0)
        right = static_cast<int>((width - 4) - 1.25f * (height * 0.5f));
    // At least one pixel each way, so a very narrow column still yields a valid rectangle.
    return {4, 0, std::max(1, right - 4), std::max(1, height)};
}

void VLLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                          const juce::String& name, int, int width, int height,
                                          bool over, bool down, int flags)
{
    const juce::Colour fill =
        header.findColour((over || down) ? selectionColourId : windowColourId);
    g.fillAll(fill);
    // Full contrast gives black or white, whichever is readable on the fill, so the title needs no
    // colour id of its own.
    const juce::Colour text = fill.contrasting(1.0f);
    g.setColour(text);

    if ((flags & (sortedForwardsFlag | sortedBackwardsFlag)) != 0)
    {
        const float s = height * 0.5f;
        // The tip is at top and the base at bottom, so the flag flips the arrow. At height 20,
        // sorted forwards puts the tip at 7 and the base at 13, pointing up; backwards swaps them
        // and it points down.
        const float top = height * ((flags & sortedForwardsFlag) != 0 ? 0.35f : 0.65f);
        const float bottom = height - top;
        const float x = (width - 4) - 1.25f * s;
        juce::Path arrow;
        arrow.addTriangle(x, bottom, x + s * 0.5f, top, x + s, bottom);
        g.fillPath(arrow);
    }

    // The lower limit keeps the font height above zero when the header has no height.
    g.setFont(juce::Font(juce::jlimit(0.1f, 10000.0f, height * 0.5f), juce::Font::bold));
    g.drawFittedText(name, tableHeaderTextArea(width, height, flags),
                     juce::Justification::centredLeft, 1);
}

// Reads the entries of customized_color_map and sets each as a colour. A missing root or map
// leaves the colours as they were, and when an id occurs twice the later entry wins.
void loadCustomColours(VLLookAndFeel& lookAndFeel, VLSmartPtr<VLXmlElement> root)
{
    if (!root)
        return;
    // A document made from the setting's text has an empty tag; its root element is its
    // first child.
    if (root->getName()[0] == '\0')
        root = root->childAt(0);
    // Tested again because root may just have been replaced by a child that isn't there. The
    // pointer was passed by value, so the caller's own is untouched.
    if (!root)
        return;
    VLSmartPtr<VLXmlElement> map = root->findChildNamed("customized_color_map");
    if (!map)
        return;
    for (const VLSmartPtr<VLXmlElement>& entry : map->childrenNamed("custom_color"))
    {
        // Going through setColourAndRemember instead of setColour also puts ids that aren't in the
        // default table on the remembered list.
        lookAndFeel.setColourAndRemember(
            entry->getColorId(),
            juce::Colour(entry->getByteAttribute("red"), entry->getByteAttribute("green"),
                         entry->getByteAttribute("blue"), entry->getByteAttribute("alpha")));
    }
}

} // namespace velmora
