#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "foundation/VLXmlElement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace velmora
{

/** The system's one look and feel: its own colour ids, the default colour table (which also
    sets many of JUCE's ids) and the drawing of scroll bars, buttons, menus, combo boxes,
    sliders, the corner resizer, title-bar buttons and table-header columns.

    The main window owns one instance, fills its colours and installs it as JUCE's default
    look and feel, so every component of the system draws through it. Components look colours
    up with Component::findColour (which falls back to the look and feel) or directly with
    LookAndFeel::findColour; an id without a colour gives opaque black.

    Every id set through setColourAndRemember is listed once, in the order first set, so the
    colours in force can be walked (for saving or showing them).

    Threads: message thread only, like every look and feel. */
class VLLookAndFeel : public juce::LookAndFeel_V3
{
public:
    // The system's own colour ids. JUCE ids are ints; these are the 32-bit values
    // 0xbeef1001..0xbeef1019 seen as ints (0xbeef100b is not used).
    static constexpr int backgroundColourId = static_cast<int>(0xbeef1001u);
    static constexpr int textColourId = static_cast<int>(0xbeef1002u);
    static constexpr int spareColour1Id = static_cast<int>(0xbeef1003u);
    static constexpr int spareColour2Id = static_cast<int>(0xbeef1004u);
    static constexpr int controlFillColourId = static_cast<int>(0xbeef1005u);
    static constexpr int accentColourId = static_cast<int>(0xbeef1006u);
    static constexpr int highlightColourId = static_cast<int>(0xbeef1007u);
    static constexpr int popupMenuColourId = static_cast<int>(0xbeef1008u);
    static constexpr int buttonTintColourId = static_cast<int>(0xbeef1009u);
    static constexpr int buttonTintOverColourId = static_cast<int>(0xbeef100au);
    static constexpr int panelColourId = static_cast<int>(0xbeef100cu);
    static constexpr int windowColourId = static_cast<int>(0xbeef100du);
    static constexpr int outlineColourId = static_cast<int>(0xbeef100eu);
    static constexpr int metadataTextColourId = static_cast<int>(0xbeef100fu);
    static constexpr int spareColour3Id = static_cast<int>(0xbeef1010u);
    static constexpr int spareColour4Id = static_cast<int>(0xbeef1011u);
    static constexpr int spareColour5Id = static_cast<int>(0xbeef1012u);
    static constexpr int spareColour6Id = static_cast<int>(0xbeef1013u);
    static constexpr int spareColour7Id = static_cast<int>(0xbeef1014u);
    static constexpr int spareColour8Id = static_cast<int>(0xbeef1015u);
    static constexpr int spareColour9Id = static_cast<int>(0xbeef1016u);
    static constexpr int spareColour10Id = static_cast<int>(0xbeef1017u);
    static constexpr int selectionColourId = static_cast<int>(0xbeef1018u);
    static constexpr int mainBackgroundColourId = static_cast<int>(0xbeef1019u);

    /** Number of integers in defaultColourTable: 87 (id, ARGB) pairs. */
    static constexpr int defaultColourTableLength = 174;

    /** The default colours as (id, ARGB) pairs, applied in this order. */
    static const std::uint32_t defaultColourTable[defaultColourTableLength];

    /** Applies the first count integers of the default table (count counts integers, not
        pairs; the main window passes defaultColourTableLength). */
    explicit VLLookAndFeel(int count = defaultColourTableLength);
    ~VLLookAndFeel() override;

    /** For i = 0, 2, 4 ... below count (at most the table's length): setColourAndRemember
        (table[i], table[i + 1]). */
    void applyDefaultColours(int count);

    /** Lists the id (once, in first-set order) and sets the colour. */
    void setColourAndRemember(int id, juce::Colour colour);

    /** Every id set through setColourAndRemember, each once, in the order first set. */
    const VLVector<int>& getRememberedColourIds() const { return rememberedIds; }

    /** c with its saturation times 1.3 when focused (else 0.9), then contrasted by 0.2 when
        down, else by 0.1 when over. */
    static juce::Colour shadedBaseColour(juce::Colour c, bool focused, bool over, bool down);

    /** A rectangle whose corners are rounded by corner except where a side is flat. */
    static juce::Path makeRoundedOutline(float x, float y, float w, float h, float corner,
                                         bool flatLeft, bool flatRight, bool flatTop,
                                         bool flatBottom);

    /** The glossy bar the menu bar uses; draws nothing when w or h is at most 1.1 x stroke. */
    static void drawShinyShape(juce::Graphics& g, float x, float y, float w, float h,
                               float maxCorner, juce::Colour base, float stroke, bool flatLeft,
                               bool flatRight, bool flatTop, bool flatBottom);

    // Scroll bars.
    void drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int width, int height,
                             int buttonDirection, bool isScrollbarVertical, bool isMouseOverButton,
                             bool isButtonDown) override;
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                       bool isMouseOver, bool isMouseDown) override;
    juce::ImageEffectFilter* getScrollbarEffect() override;

    // Buttons.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;

    // Menus.
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;

    // Combo boxes.
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                      int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    // Sliders.
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height,
                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                          juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    /** The slider's value pop-up (and every other bubble): an opaque box in the tooltip
        colours, so that its text (in the tooltip text colour) reads over anything. */
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;

    // Windows.
    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver,
                           bool isMouseDragging) override;
    void positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                       int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                       juce::Button* maximiseButton, juce::Button* closeButton,
                                       bool positionTitleBarButtonsOnLeft) override;

    // Tables.
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&,
                               const juce::String& columnName, int columnId, int width, int height,
                               bool isMouseOver, bool isMouseDown, int columnFlags) override;

    /** The text box (left, top, width, height) of a table-header column: never less than 1
        pixel wide or high. Laid out apart from drawing so that it can be checked. */
    static juce::Rectangle<int> tableHeaderTextArea(int width, int height, int columnFlags);

private:
    VLVector<int> rememberedIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLLookAndFeel)
};

/** Applies the user colours held in a settings value: the first child "customized_color_map"
    of root, and in it every "custom_color" element's "color_id" (low 32 bits; -1 when
    missing) and "red", "green", "blue", "alpha" (0..255 each; 255 when missing). An empty
    root or one without the map changes nothing. */
void loadCustomColours(VLLookAndFeel& lookAndFeel, VLSmartPtr<VLXmlElement> root);

} // namespace velmora
