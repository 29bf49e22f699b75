/*
 * Checks a look-and-feel class in four areas: its default colour table, the loading of custom
 * colours from XML, the pure layout and shading functions, and the painting code. The expected
 * table comes first, and its 87 rows fix the counts and positions that later tests write as plain
 * numbers, so adding or moving a row means changing those too. The painting tests draw into images
 * in memory and compare chosen pixels. Tests that build the look open a GuiSession before it, so
 * the session is destroyed last, and those that attach the look to a component detach it before
 * they end.
 */
#include "widgets/VLLookAndFeel.h"

#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velmora
{
namespace
{

// JUCE colour ids are ints, but values such as 0xbeef1001 do not fit a positive int, so the number
// is held unsigned. As an int that id is -1091629055, and comparisons between the two fields
// therefore cast the int to uint32_t first.
struct ColourEntry
{
    int id;             // the constant code uses
    std::uint32_t hex;  // the id's value
    std::uint32_t argb; // its default colour
};

// The default table, entry for entry and in order. The ids are given both as the names code
// uses and as numbers, so a renumbered JUCE id or a mistyped own id shows up here.
const ColourEntry defaultColours[] = {
    {VLLookAndFeel::backgroundColourId, 0xbeef1001, 0xff000000},
    {VLLookAndFeel::textColourId, 0xbeef1002, 0xffffffff},
    {VLLookAndFeel::spareColour1Id, 0xbeef1003, 0xff404640},
    {VLLookAndFeel::spareColour2Id, 0xbeef1004, 0xff506e50},
    {VLLookAndFeel::controlFillColourId, 0xbeef1005, 0xcc000000},
    {VLLookAndFeel::accentColourId, 0xbeef1006, 0xff00ff00},
    {VLLookAndFeel::highlightColourId, 0xbeef1007, 0xffe49b0f},
    {VLLookAndFeel::popupMenuColourId, 0xbeef1008, 0xccd0f0c0},
    {VLLookAndFeel::buttonTintColourId, 0xbeef1009, 0xffffca27},
    {VLLookAndFeel::buttonTintOverColourId, 0xbeef100a, 0xff87cefa},
    {VLLookAndFeel::panelColourId, 0xbeef100c, 0xff506e50},
    {VLLookAndFeel::mainBackgroundColourId, 0xbeef1019, 0xff506e50},
    {VLLookAndFeel::windowColourId, 0xbeef100d, 0xff506e50},
    {VLLookAndFeel::outlineColourId, 0xbeef100e, 0xffffff00},
    {VLLookAndFeel::metadataTextColourId, 0xbeef100f, 0xffffff00},
    {VLLookAndFeel::spareColour3Id, 0xbeef1010, 0xffffff00},
    {VLLookAndFeel::spareColour4Id, 0xbeef1011, 0xffffff00},
    {VLLookAndFeel::spareColour5Id, 0xbeef1012, 0xffffff00},
    {VLLookAndFeel::spareColour6Id, 0xbeef1013, 0xffffff00},
    {VLLookAndFeel::spareColour7Id, 0xbeef1014, 0xffffff00},
    {VLLookAndFeel::spareColour8Id, 0xbeef1015, 0xffffff00},
    {VLLookAndFeel::spareColour9Id, 0xbeef1016, 0xffffff00},
    {VLLookAndFeel::spareColour10Id, 0xbeef1017, 0xffffff00},
    {VLLookAndFeel::selectionColourId, 0xbeef1018, 0xffe69900},
    {juce::TextButton::buttonColourId, 0x01000100, 0xffffa800},
    {juce::TextButton::buttonOnColourId, 0x01000101, 0xff4444ff},
    {juce::TextButton::textColourOnId, 0x01000103, 0xff000000},
    {juce::ComboBox::buttonColourId, 0x01000d00, 0xffbbbbff},
    {juce::ComboBox::outlineColourId, 0x01000c00, 0xb2808080},
    {juce::ToggleButton::textColourId, 0x01006501, 0xff000000},
    {juce::TextEditor::backgroundColourId, 0x01000200, 0xffffffff},
    {juce::TextEditor::textColourId, 0x01000201, 0xff000000},
    {juce::TextEditor::highlightColourId, 0x01000202, 0x401111ee},
    {juce::TextEditor::highlightedTextColourId, 0x01000203, 0xff000000},
    {juce::TextEditor::outlineColourId, 0x01000205, 0x00000000},
    {juce::TextEditor::focusedOutlineColourId, 0x01000206, 0xffffa800},
    {juce::TextEditor::shadowColourId, 0x01000207, 0x38000000},
    {juce::Label::backgroundColourId, 0x01000280, 0x00000000},
    {juce::Label::textColourId, 0x01000281, 0xff000000},
    {juce::Label::outlineColourId, 0x01000282, 0x00000000},
    {juce::ScrollBar::backgroundColourId, 0x01000300, 0x00000000},
    {juce::ScrollBar::thumbColourId, 0x01000400, 0xffffffff},
    {juce::ScrollBar::trackColourId, 0x01000401, 0xffffffff},
    {juce::TreeView::linesColourId, 0x01000501, 0x4c000000},
    {juce::TreeView::backgroundColourId, 0x01000500, 0x00000000},
    {juce::PopupMenu::backgroundColourId, 0x01000700, 0xff99ff00},
    {juce::PopupMenu::textColourId, 0x01000600, 0xff000000},
    {juce::PopupMenu::headerTextColourId, 0x01000601, 0xff000000},
    {juce::PopupMenu::highlightedTextColourId, 0x01000800, 0xffffffff},
    {juce::PopupMenu::highlightedBackgroundColourId, 0x01000900, 0x991111aa},
    {juce::ComboBox::textColourId, 0x01000a00, 0xff000000},
    {juce::ComboBox::backgroundColourId, 0x01000b00, 0xffffffff},
    {juce::ComboBox::arrowColourId, 0x01000e00, 0x99000000},
    {juce::ListBox::backgroundColourId, 0x01002800, 0xffffffff},
    {juce::ListBox::outlineColourId, 0x01002810, 0xb2808080},
    {juce::ListBox::textColourId, 0x01002820, 0xff000000},
    {juce::Slider::backgroundColourId, 0x01001200, 0x00000000},
    {juce::Slider::thumbColourId, 0x01001300, 0xffffa800},
    {juce::Slider::trackColourId, 0x01001310, 0x7f0f1800},
    {juce::Slider::rotarySliderFillColourId, 0x01001311, 0x7f0000ff},
    {juce::Slider::rotarySliderOutlineColourId, 0x01001312, 0x66000000},
    {juce::Slider::textBoxTextColourId, 0x01001400, 0xff000000},
    {juce::Slider::textBoxBackgroundColourId, 0x01001500, 0xffa50000},
    {juce::Slider::textBoxHighlightColourId, 0x01001600, 0x401111ee},
    {juce::Slider::textBoxOutlineColourId, 0x01001700, 0xb2808080},
    {juce::AlertWindow::backgroundColourId, 0x01001800, 0xffededed},
    {juce::AlertWindow::textColourId, 0x01001810, 0xff000000},
    {juce::AlertWindow::outlineColourId, 0x01001820, 0xff666666},
    {juce::ProgressBar::backgroundColourId, 0x01001900, 0xffeeeeee},
    {juce::ProgressBar::foregroundColourId, 0x01001a00, 0xffaaaaee},
    {juce::TooltipWindow::backgroundColourId, 0x01001b00, 0xffeeeebb},
    {juce::TooltipWindow::textColourId, 0x01001c00, 0xff000000},
    {juce::TooltipWindow::outlineColourId, 0x01001c10, 0x4c000000},
    {juce::Toolbar::backgroundColourId, 0x01003200, 0xfff6f8f9},
    {juce::Toolbar::separatorColourId, 0x01003210, 0x4c000000},
    {juce::Toolbar::buttonMouseOverBackgroundColourId, 0x01003220, 0x4c0000ff},
    {juce::Toolbar::buttonMouseDownBackgroundColourId, 0x01003230, 0x800000ff},
    {juce::Toolbar::labelTextColourId, 0x01003240, 0xff000000},
    {juce::Toolbar::editingModeOutlineColourId, 0x01003250, 0xffff0000},
    {juce::HyperlinkButton::textColourId, 0x01001f00, 0xcc1111ee},
    {juce::GroupComponent::outlineColourId, 0x01005400, 0x66000000},
    {juce::GroupComponent::textColourId, 0x01005410, 0xff000000},
    {juce::DirectoryContentsDisplayComponent::highlightColourId, 0x01000540, 0x401111ee},
    {juce::DirectoryContentsDisplayComponent::textColourId, 0x01000541, 0xff000000},
    {juce::LassoComponent<int>::lassoFillColourId, 0x01000440, 0x66dddddd},
    {juce::LassoComponent<int>::lassoOutlineColourId, 0x01000441, 0x99111111},
    {juce::FileSearchPathListComponent::backgroundColourId, 0x01004100, 0xffffffff},
};

// Walks the expected rows and checks each against both the static table and a default-built
// object. This covers the raw numbers, the order in which ids are remembered, and the colour a
// lookup returns.
TEST(VLLookAndFeel, DefaultTableMatchesEntryForEntry)
{
    test::GuiSession gui;
    // Kept as an int to match the loop counter and the vector's size.
    constexpr int pairs = static_cast<int>(std::size(defaultColours));
    // The class's table is a flat run of integers, an id followed by its colour, so 87 rows here
    // mean 174 integers there. A row added on one side only stops the build instead of failing at
    // run time.
    static_assert(pairs * 2 == VLLookAndFeel::defaultColourTableLength);

    VLLookAndFeel lookAndFeel;
    const VLVector<int>& ids = lookAndFeel.getRememberedColourIds();
    // This has to be an ASSERT: the loop below indexes ids up to pairs - 1, which would run past
    // the end of a shorter list.
    ASSERT_EQ(ids.size(), pairs);
    for (int i = 0; i < pairs; ++i)
    {
        const ColourEntry& entry = defaultColours[i];
        // Traces count from 1, so "entry 6" in a failure message is defaultColours[5], the accent
        // colour.
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        EXPECT_EQ(static_cast<std::uint32_t>(entry.id), entry.hex);
        // Row i sits at 2 * i and 2 * i + 1 in the flat table. Row 5, for example, is read from
        // integers 10 and 11.
        EXPECT_EQ(VLLookAndFeel::defaultColourTable[2 * i], entry.hex);
        EXPECT_EQ(VLLookAndFeel::defaultColourTable[2 * i + 1], entry.argb);
        // Order matters as well as content: the id at position i must be the one from row i.
        EXPECT_EQ(ids.itemAt(i), entry.id);
        EXPECT_EQ(lookAndFeel.findColour(entry.id).getARGB(), entry.argb);
    }
}

// The constructor argument limits how many integers of the table are read, not how many colours.
// An odd count must drop its last id instead of pairing it with a colour beyond the limit.
TEST(VLLookAndFeel, PartialTableCountsIntegersAndUnknownIdsAreBlack)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel(5); // two whole pairs; the fifth integer has no colour
    EXPECT_EQ(lookAndFeel.getRememberedColourIds().size(), 2);
    // textColourId is the second row, integers 2 and 3, so it is the last colour that a limit of 5
    // lets in.
    EXPECT_EQ(lookAndFeel.findColour(VLLookAndFeel::textColourId).getARGB(), 0xffffffffu);
    // The table goes from 0xbeef100a straight to 0xbeef100c, so 0xbeef100b never has a colour. The
    // lookup then falls back to opaque black.
    EXPECT_EQ(lookAndFeel.findColour(static_cast<int>(0xbeef100bu)).getARGB(), 0xff000000u);
}

// Remembering an id that is already known must replace its colour and leave its place in the list
// alone. Only a new id is appended.
TEST(VLLookAndFeel, SettingTwiceKeepsOneEntryAndTheLaterColour)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    // This id is already in the default table, so the call must not lengthen the list.
    lookAndFeel.setColourAndRemember(VLLookAndFeel::accentColourId, juce::Colours::red);
    lookAndFeel.setColourAndRemember(12345, juce::Colours::blue);
    lookAndFeel.setColourAndRemember(12345, juce::Colours::green);
    const VLVector<int>& ids = lookAndFeel.getRememberedColourIds();
    // 87 defaults plus 12345 once. Had either repeated id been appended again, the size would be
    // 89 or more.
    ASSERT_EQ(ids.size(), 88);
    // The accent colour keeps index 5 from the default table, and 12345 takes the first free
    // index, 87.
    EXPECT_EQ(ids.itemAt(5), VLLookAndFeel::accentColourId);
    EXPECT_EQ(ids.itemAt(87), 12345);
    EXPECT_EQ(lookAndFeel.findColour(12345), juce::Colours::green);
    EXPECT_EQ(lookAndFeel.findColour(VLLookAndFeel::accentColourId), juce::Colours::red);
}

// Feeds XML to loadCustomColours and reads the results back through findColour. It also fixes what
// happens when attributes are left out and when the input has another shape.
TEST(VLLookAndFeel, CustomColoursFromSettingText)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    // The root's name is arbitrary and another element comes before the map, so the loader must
    // find customized_color_map by name, not by position. Ids are written in decimal: 3203338246
    // is 0xbeef1006, the accent colour, which is too large for a signed 32-bit parse.
    const char* text = "<anything><other /><customized_color_map>"
                       "<custom_color color_id=\"3203338246\" red=\"1\" green=\"2\" blue=\"3\" "
                       "alpha=\"4\" />"
                       "<custom_color color_id=\"77\" red=\"10\" green=\"20\" blue=\"30\" />"
                       "<custom_color red=\"5\" green=\"6\" blue=\"7\" alpha=\"8\" />"
                       "</customized_color_map></anything>";
    loadCustomColours(lookAndFeel, VLSmartPtr<VLXmlElement>(new VLXmlElement(text)));

    // The packed value is alpha, red, green, blue, so alpha 4 lands in the top byte even though
    // the text gives it last.
    EXPECT_EQ(lookAndFeel.findColour(VLLookAndFeel::accentColourId).getARGB(), 0x04010203u);
    EXPECT_EQ(lookAndFeel.findColour(77).getARGB(), 0xff0a141eu) << "missing alpha is opaque";
    EXPECT_EQ(lookAndFeel.findColour(-1).getARGB(), 0x08050607u) << "missing id is -1";

    // Not the shape of the setting: nothing changes.
    VLLookAndFeel untouched;
    // Three ways to have no map: well-formed XML without the element, text that is not XML, and an
    // empty pointer. Each must return without touching the look.
    loadCustomColours(untouched, VLSmartPtr<VLXmlElement>(new VLXmlElement("<a><b/></a>")));
    loadCustomColours(untouched, VLSmartPtr<VLXmlElement>(new VLXmlElement("garbage <<")));
    loadCustomColours(untouched, {});
    // The count reveals a stray entry: a colour element read without an id would be remembered
    // under -1 and make this 88.
    EXPECT_EQ(untouched.getRememberedColourIds().size(), 87);
}

// The first flag selects the saturation factor, 1.3 when set and 0.9 when not. The other two then
// choose how much contrast is added: 0.1 for the second alone, 0.2 when the third is set as well.
TEST(VLLookAndFeel, ShadedBaseColour)
{
    // The channels 0x80, 0x60 and 0x40 give a saturation of (128 - 64) / 128 = 0.5. Both factors
    // therefore stay in range, at 0.45 and 0.65, and neither result is hidden by clamping at 1.
    const juce::Colour c(0xff806040u);
    EXPECT_EQ(VLLookAndFeel::shadedBaseColour(c, false, false, false),
              c.withMultipliedSaturation(0.9f));
    EXPECT_EQ(VLLookAndFeel::shadedBaseColour(c, true, false, false),
              c.withMultipliedSaturation(1.3f));
    EXPECT_EQ(VLLookAndFeel::shadedBaseColour(c, false, true, false),
              c.withMultipliedSaturation(0.9f).contrasting(0.1f));
    // With both flags set the contrast is 0.2 in a single step, not 0.1 applied and then 0.2 on
    // top.
    EXPECT_EQ(VLLookAndFeel::shadedBaseColour(c, false, true, true),
              c.withMultipliedSaturation(0.9f).contrasting(0.2f));
}

// One row of input and expected rectangle. The flags go unchanged to the function as its third
// argument.
struct HeaderCase
{
    int width, height, flags;
    juce::Rectangle<int> expected;
};

// The text area starts 4 pixels in and ends 4 pixels before the right edge, less 12.5 more for the
// arrow in these 20-pixel-high headers. Width and height are each held to at least 1, so a narrow
// column never produces an empty or negative rectangle.
TEST(VLLookAndFeel, TableHeaderTextAreaNeverCollapses)
{
    // For the arrow at width 100 the text runs from 4 to 83.5, and the 79.5 between them is cut to
    // 79. At width 20 the right end is 16 - 12.5 = 3.5, left of the start, so the minimum of 1
    // applies.
    const HeaderCase cases[] = {
        {100, 20, 0, {4, 0, 92, 20}},
        {100, 20, 32, {4, 0, 79, 20}}, // arrow: x = 96 - 12.5
        {100, 20, 64, {4, 0, 79, 20}},
        {100, 0, 0, {4, 0, 92, 1}},  // no height: still one pixel high
        {20, 20, 32, {4, 0, 1, 20}}, // arrow leaves nothing: one pixel wide
        {3, 10, 0, {4, 0, 1, 10}},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(VLLookAndFeel::tableHeaderTextArea(c.width, c.height, c.flags), c.expected)
            << c.width << "x" << c.height << " flags " << c.flags;
}

// Lays out the same three buttons on the right and then on the left of a 400 by 24 title bar. The
// two sides differ in button order and spacing, not only in direction.
TEST(VLLookAndFeel, TitleBarButtonsRightAndLeft)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    // The window asks for no buttons of its own and stays off the desktop, so the buttons below
    // are the only ones being placed.
    juce::DocumentWindow window("w", juce::Colours::grey, 0, false);
    juce::TextButton minimise, maximise, close;
    lookAndFeel.positionDocumentWindowButtons(window, 0, 0, 400, 24, &minimise, &maximise, &close,
                                              false);
    // bw = 21; close at 400 - 21 - 5, then step left by 26, then by 21.
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(374, 0, 21, 24));
    // The gap beside close is wider: 374 - 26 = 348 leaves 5 pixels between the buttons, while
    // minimise at 348 - 21 = 327 touches maximise.
    EXPECT_EQ(maximise.getBounds(), juce::Rectangle<int>(348, 0, 21, 24));
    EXPECT_EQ(minimise.getBounds(), juce::Rectangle<int>(327, 0, 21, 24));

    // Reusing the buttons is fine because each call sets their bounds afresh. On the left, close
    // starts at 4 and the others follow in steps of 21 without the wider gap, with minimise now
    // before maximise.
    lookAndFeel.positionDocumentWindowButtons(window, 0, 0, 400, 24, &minimise, &maximise, &close,
                                              true);
    EXPECT_EQ(close.getBounds(), juce::Rectangle<int>(4, 0, 21, 24));
    EXPECT_EQ(minimise.getBounds(), juce::Rectangle<int>(25, 0, 21, 24));
    EXPECT_EQ(maximise.getBounds(), juce::Rectangle<int>(46, 0, 21, 24));
}

// The thumb radius is limited by both sides of the slider, and the text box must carry its own
// colours instead of relying on the look's label defaults.
TEST(VLLookAndFeel, ThumbRadiusAndSliderTextBox)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    juce::Slider slider;
    // Each row is width, height and expected radius. The radius is the smallest of 7, half the
    // width and half the height in whole numbers: 9 / 2 gives 4, and 5 / 2 gives 2.
    const int sizes[][3] = {{100, 40, 7}, {100, 9, 4}, {5, 40, 2}};
    for (const auto& s : sizes)
    {
        slider.setSize(s[0], s[1]);
        EXPECT_EQ(lookAndFeel.getSliderThumbRadius(slider), s[2]);
    }
    // The caller owns the returned label. Here no slider adopts it, so the unique_ptr has to
    // delete it.
    std::unique_ptr<juce::Label> box(lookAndFeel.createSliderTextBox(slider));
    EXPECT_EQ(box->getName(), "n");
    EXPECT_TRUE(box->getText().isEmpty());
    EXPECT_EQ(box->getJustificationType(), juce::Justification(juce::Justification::centred));
    EXPECT_EQ(box->findColour(juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ(box->findColour(juce::Label::backgroundColourId), juce::Colours::white);
    // The table's default label outline is fully transparent, so this opaque value shows that the
    // box sets an outline itself.
    EXPECT_EQ(box->findColour(juce::Label::outlineColourId).getARGB(), 0xff506e50u);
    EXPECT_EQ(box->findColour(juce::TextEditor::outlineColourId).getARGB(), 0xff506e50u);
}

// Painting: the colours the drawing code gives, read back from pictures.

TEST(VLLookAndFeelPainting, TableHeaderColumnFillFollowsTheMouse)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    juce::TableHeaderComponent header;
    // Colours that drawing code looks up through the header now come from this look and not from
    // JUCE's default one.
    header.setLookAndFeel(&lookAndFeel);
    for (bool over : {false, true})
    {
        // Each pass gets a fresh, cleared image, so the pixel read below can only come from that
        // pass.
        juce::Image image(juce::Image::ARGB, 100, 20, true);
        juce::Graphics g(image);
        lookAndFeel.drawTableHeaderColumn(g, header, "", 1, 100, 20, over, false, 0);
        // The column name is empty and the flags are 0, so neither text nor arrow can cover the
        // middle pixel and only the fill is read.
        EXPECT_EQ(image.getPixelAt(50, 10).getARGB(), over ? 0xffe69900u : 0xff506e50u);
    }
    // Detach before the look is destroyed, since JUCE expects no component to be using a look that
    // is going away.
    header.setLookAndFeel(nullptr);
}

TEST(VLLookAndFeelPainting, PopupMenuStripes)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    // The default menu colour has alpha 0xcc. An opaque one makes the plain rows read back exactly
    // as set.
    lookAndFeel.setColourAndRemember(VLLookAndFeel::popupMenuColourId, juce::Colour(0xff204060u));
    juce::Image image(juce::Image::ARGB, 40, 30, true);
    juce::Graphics g(image);
    lookAndFeel.drawPopupMenuBackground(g, 40, 30);
    const juce::Colour base(0xff204060u);
    // Light blue at 17 % over the base, calculated with JUCE's own blending so that rounding
    // matches what is painted.
    const juce::Colour stripe = base.overlaidWith(juce::Colour(0xffadd8e6u).withAlpha(0.17f));
    // Rows 3 to 6 cover one whole period: a stripe one pixel high, two plain rows, then the next
    // stripe.
    EXPECT_EQ(image.getPixelAt(10, 3), stripe);
    EXPECT_EQ(image.getPixelAt(10, 4), base);
    EXPECT_EQ(image.getPixelAt(10, 5), base);
    EXPECT_EQ(image.getPixelAt(10, 6), stripe);
    // Row 10 lies between the stripes at 9 and 12, so a difference here must come from the frame
    // at the left edge.
    EXPECT_NE(image.getPixelAt(0, 10), base) << "frame";
}

// Draws the knob at full value in a small and a large size, because the value disc appears only
// above a certain radius.
TEST(VLLookAndFeelPainting, RotarySliderBodyDiscAndValueDisc)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&lookAndFeel);
    // Angles are in radians, clockwise from the top. At full value the pointer is at 6.0, about
    // 344 degrees, so the pixels read below the centre stay clear of it.
    const float start = 0.0f, end = 6.0f;

    // Radius 12 or less: only the body disc (opaque black) and the dot.
    {
        juce::Image image(juce::Image::ARGB, 28, 28, true);
        juce::Graphics g(image);
        lookAndFeel.drawRotarySlider(g, 0, 0, 28, 28, 1.0f, start, end, slider);
        EXPECT_EQ(image.getPixelAt(14, 14).getARGB(), 0xff000000u);
        EXPECT_EQ(image.getPixelAt(14, 23).getARGB(), 0xff000000u);
    }
    // Larger: the centre shows the accent at the value's brightness.
    {
        juce::Image image(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(image);
        lookAndFeel.drawRotarySlider(g, 0, 0, 100, 100, 1.0f, start, end, slider);
        // The value is 1.0, so the accent 0xff00ff00 appears at full brightness. A lower value
        // would give a darker green here.
        EXPECT_EQ(image.getPixelAt(50, 50).getARGB(), 0xff00ff00u);
        // The rim below the centre is the body ring.
        EXPECT_EQ(image.getPixelAt(50, 93).getARGB(), 0xff000000u);
    }
    slider.setLookAndFeel(nullptr);
}

// A button that still has the default TextButton colour, 0xffffa800, is painted in the tint colour
// instead. Any other colour is used as it is, and both go through shadedBaseColour.
TEST(VLLookAndFeelPainting, ButtonBackgroundSwapsTheDefaultButtonColourForTheTint)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize(60, 30);
    button.setLookAndFeel(&lookAndFeel);
    // The default of buttonTintColourId from the table above.
    const juce::Colour tint(0xffffca27u);

    juce::Image image(juce::Image::ARGB, 60, 30, true);
    {
        juce::Graphics g(image);
        lookAndFeel.drawButtonBackground(g, button, juce::Colour(0xffffa800u), false, false);
    }
    EXPECT_EQ(image.getPixelAt(30, 15), VLLookAndFeel::shadedBaseColour(tint, false, false, false));

    const juce::Colour other(0xff3060a0u);
    {
        // This paints over the first button without clearing the image. The colour is opaque, so
        // nothing of the first drawing shows in the middle pixel.
        juce::Graphics g(image);
        lookAndFeel.drawButtonBackground(g, button, other, true, false);
    }
    // The highlighted flag passed to the drawing call arrives as the second of the three shading
    // flags.
    EXPECT_EQ(image.getPixelAt(30, 15), VLLookAndFeel::shadedBaseColour(other, false, true, false));
    button.setLookAndFeel(nullptr);
}

TEST(VLLookAndFeelPainting, LinearHorizontalSliderSplitsAtTheValue)
{
    test::GuiSession gui;
    VLLookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize(200, 20);
    slider.setLookAndFeel(&lookAndFeel);
    juce::Image image(juce::Image::ARGB, 200, 20, true);
    {
        // The slider position handed over below is a pixel coordinate, not a proportion of the
        // range, so it has to be worked out from the width first.
        juce::Graphics g(image);
        // Value at 50 %: split = (200 - 7) x 0.5 + 3.5 = 100; thumb 96.5..103.5.
        lookAndFeel.drawLinearSlider(g, 0, 0, 200, 20, 100.0f, 0.0f, 0.0f,
                                     juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_EQ(image.getPixelAt(150, 10).getARGB(), 0xff000000u) << "body right of the value";
    // Only a lower bound on green, which tells the accent from the black body without fixing the
    // exact shade at the rounded or shaded end.
    EXPECT_GT(image.getPixelAt(2, 10).getGreen(), 200) << "accent at the start";
    // The thumb is the default highlight colour, 0xffe49b0f, shaded with no flags set.
    EXPECT_EQ(image.getPixelAt(100, 10),
              VLLookAndFeel::shadedBaseColour(juce::Colour(0xffe49b0fu), false, false, false))
        << "thumb";
    slider.setLookAndFeel(nullptr);
}

} // namespace
} // namespace velmora
