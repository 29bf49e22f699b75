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
    applyDefaultColours(count);
}

VLLookAndFeel::~VLLookAndFeel() = default;

void VLLookAndFeel::applyDefaultColours(int count)
{
    const int n = std::min(count, defaultColourTableLength);
    for (int i = 0; i + 1 < n; i += 2)
        setColourAndRemember(static_cast<int>(defaultColourTable[i]),
                             juce::Colour(defaultColourTable[i + 1]));
}

void VLLookAndFeel::setColourAndRemember(int id, juce::Colour colour)
{
    bool known = false;
    for (std::int32_t i = 0; i < rememberedIds.size() && !known; ++i)
        known = rememberedIds.itemAt(i) == id;
    if (!known)
        rememberedIds.append(id);
    setColour(id, colour);
}

// Drawing: filled in below.
void VLLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width,
                                        int height, int direction, bool vertical, bool over,
                                        bool down)
{
    LookAndFeel_V3::drawScrollbarButton(g, bar, width, height, direction, vertical, over, down);
}
void VLLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                  int height, bool vertical, int thumbStart, int thumbSize,
                                  bool over, bool down)
{
    LookAndFeel_V3::drawScrollbar(g, bar, x, y, width, height, vertical, thumbStart, thumbSize,
                                  over, down);
}
juce::ImageEffectFilter* VLLookAndFeel::getScrollbarEffect()
{
    return nullptr;
}
void VLLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour& c,
                                         bool over, bool down)
{
    LookAndFeel_V3::drawButtonBackground(g, b, c, over, down);
}
void VLLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int w, int h)
{
    LookAndFeel_V3::drawPopupMenuBackground(g, w, h);
}
void VLLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int w, int h, bool over,
                                          juce::MenuBarComponent& bar)
{
    LookAndFeel_V3::drawMenuBarBackground(g, w, h, over, bar);
}
void VLLookAndFeel::drawComboBox(juce::Graphics& g, int w, int h, bool down, int bx, int by, int bw,
                                 int bh, juce::ComboBox& box)
{
    LookAndFeel_V3::drawComboBox(g, w, h, down, bx, by, bw, bh, box);
}
void VLLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int w, int h, float pos,
                                     float minPos, float maxPos, juce::Slider::SliderStyle st,
                                     juce::Slider& s)
{
    LookAndFeel_V3::drawLinearSlider(g, x, y, w, h, pos, minPos, maxPos, st, s);
}
int VLLookAndFeel::getSliderThumbRadius(juce::Slider& s)
{
    return std::min(7, std::min(s.getHeight() / 2, s.getWidth() / 2));
}
void VLLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int w, int h, float pos,
                                     float start, float end, juce::Slider& s)
{
    LookAndFeel_V3::drawRotarySlider(g, x, y, w, h, pos, start, end, s);
}
juce::Label* VLLookAndFeel::createSliderTextBox(juce::Slider& s)
{
    return LookAndFeel_V3::createSliderTextBox(s);
}
void VLLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool over, bool dragging)
{
    LookAndFeel_V3::drawCornerResizer(g, w, h, over, dragging);
}
void VLLookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow& win, int x, int y, int w,
                                                  int h, juce::Button* mi, juce::Button* ma,
                                                  juce::Button* cl, bool onLeft)
{
    LookAndFeel_V3::positionDocumentWindowButtons(win, x, y, w, h, mi, ma, cl, onLeft);
}
void VLLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                          const juce::String& name, int id, int w, int h, bool over,
                                          bool down, int flags)
{
    LookAndFeel_V3::drawTableHeaderColumn(g, header, name, id, w, h, over, down, flags);
}
juce::Rectangle<int> VLLookAndFeel::tableHeaderTextArea(int width, int height, int)
{
    return {4, 0, std::max(1, width - 8), std::max(1, height)};
}
juce::Colour VLLookAndFeel::shadedBaseColour(juce::Colour c, bool, bool, bool)
{
    return c;
}

void loadCustomColours(VLLookAndFeel& lookAndFeel, VLSmartPtr<VLXmlElement> root)
{
    if (!root)
        return;
    // A document made from the setting's text has an empty tag; its root element is its
    // first child.
    if (root->getName()[0] == '\0')
        root = root->childAt(0);
    if (!root)
        return;
    VLSmartPtr<VLXmlElement> map = root->findChildNamed("customized_color_map");
    if (!map)
        return;
    const std::int32_t count = map->countChildrenNamed("custom_color");
    for (std::int32_t i = 0; i < count; ++i)
    {
        VLSmartPtr<VLXmlElement> entry = map->childNamed("custom_color", i);
        if (!entry)
            continue;
        lookAndFeel.setColourAndRemember(
            entry->getColorId(),
            juce::Colour(entry->getByteAttribute("red"), entry->getByteAttribute("green"),
                         entry->getByteAttribute("blue"), entry->getByteAttribute("alpha")));
    }
}

} // namespace velmora
