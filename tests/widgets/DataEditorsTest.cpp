/*
 * Checks the breakpoint editor and the slider array by calling their mouse handlers directly with
 * made-up events, then reading back points, values, selection, label and painted pixels. Packed
 * data goes in and out as raw bytes, a 32-bit count followed by doubles, including counts that do
 * not match what the receiver can take. Positions are in component pixels, so most tests fix the
 * size first and their expected numbers follow from it. Steps within a test build on each other: a
 * press selects what the following drags or label edits change. Change notifications are read only
 * after the message loop has been pumped.
 */
#include "widgets/extras/VLBreakpointEditor.h"
#include "widgets/extras/VLSliderArray.h"

#include "tests/widgets/WidgetEvents.h"
#include "tests/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Writes its id into a vector shared with other listeners, so one comparison shows both how often
// and in which order they were called. The vector is not owned and must outlive the listener.
struct CountingListener : VLDataEditorListener
{
    std::vector<int>* order;
    int id;
    CountingListener(std::vector<int>* o, int i) : order(o), id(i) {}
    void dataEditorChanged(VLDataEditor*) override { order->push_back(id); }
};

// The x positions in list order, so that one comparison covers the number of points, their order
// and their places.
std::vector<double> xs(const VLBreakpointEditor& editor)
{
    std::vector<double> result;
    for (const VL3Point& p : editor.getPoints())
        result.push_back(p.x);
    return result;
}

/** A point of a 100 x 100 editor from normalised coordinates. */
juce::Point<float> at(double x, double y)
{
    // Pixel y grows downwards while values grow upwards, hence the flip: at(0.3, 0.2) is pixel
    // (30, 80).
    return {static_cast<float>(x * 100.0), static_cast<float>((1.0 - y) * 100.0)};
}

class DataEditorsTest : public ::testing::Test
{
protected:
    // A fixture member outlives the locals of the test body, so the components in a test are gone
    // before the session ends.
    GuiSession session;
};

} // namespace

TEST_F(DataEditorsTest, BreakpointDoubleClicksAddInnerPointsAndRemoveOnlyInnerOnes)
{
    VLBreakpointEditor editor(4);
    editor.setSize(100, 100);
    // On an end point, too: the ends are never removed, so a point is added.
    editor.mouseDoubleClick(mouseAt(editor, at(0.0, 0.0)));
    EXPECT_EQ(xs(editor), (std::vector<double>{0.0, 0.0, 1.0}));
    editor.mouseDoubleClick(mouseAt(editor, at(0.5, 0.5)));
    EXPECT_EQ(xs(editor), (std::vector<double>{0.0, 0.0, 0.5, 1.0}));
    editor.mouseDoubleClick(mouseAt(editor, at(0.3, 0.7))); // at the maximum: nothing
    EXPECT_EQ(editor.getPoints().size(), 4);
    // One pixel right of and above the point at (0.5, 0.5) still counts as a hit. Removal has to
    // work with the list full, which it is here with four points.
    editor.mouseDoubleClick(mouseAt(editor, at(0.51, 0.51))); // hits the inner point
    EXPECT_EQ(xs(editor), (std::vector<double>{0.0, 0.0, 1.0}));
    editor.mouseDoubleClick(mouseAt(editor, at(1.0, 0.0)));
    EXPECT_EQ(editor.getPoints().size(), 4);
    EXPECT_EQ(editor.getPoints().itemPointer(0)->x, 0.0);
    EXPECT_EQ(editor.getPoints().itemPointer(3)->x, 1.0);
}

// The y range limits values but does not rescale the mouse: pixel row 75 gives 0.25 even with a
// range of 0 to 0.5, and a drag to 0.9 stops at 0.5.
TEST_F(DataEditorsTest, BreakpointDragStaysInsideItsNeighboursAndTheYRange)
{
    VLBreakpointEditor editor(8, {0.0, 0.5});
    editor.setSize(100, 100);
    editor.mouseDoubleClick(mouseAt(editor, at(0.3, 0.2)));
    editor.mouseDoubleClick(mouseAt(editor, at(0.6, 0.2)));
    ASSERT_EQ(editor.getPoints().size(), 4);

    editor.mouseDown(mouseAt(editor, at(0.3, 0.2)));
    ASSERT_EQ(editor.getSelectedIndex(), 1);
    editor.mouseDrag(mouseAt(editor, at(0.9, 0.9)));
    // The neighbour at 0.6 stops the point 0.001 short, so x values stay in rising order and the
    // point keeps index 1 during the drag.
    EXPECT_DOUBLE_EQ(editor.getPoints().itemPointer(1)->x, 0.6 - 0.001);
    EXPECT_DOUBLE_EQ(editor.getPoints().itemPointer(1)->y, 0.5);
    editor.mouseUp(mouseAt(editor, at(0.9, 0.9)));
    editor.mouseDrag(mouseAt(editor, at(0.4, 0.1))); // not dragging any more
    EXPECT_DOUBLE_EQ(editor.getPoints().itemPointer(1)->x, 0.6 - 0.001);

    // The first point only moves up and down.
    editor.mouseDown(mouseAt(editor, at(0.05, 0.0)));
    ASSERT_EQ(editor.getSelectedIndex(), 0);
    editor.mouseDrag(mouseAt(editor, at(0.5, 0.25)));
    EXPECT_EQ(editor.getPoints().itemPointer(0)->x, 0.0);
    EXPECT_DOUBLE_EQ(editor.getPoints().itemPointer(0)->y, 0.25);
}

TEST_F(DataEditorsTest, EditorsPackTheirDataAndReadOnlyWhatTheBytesHold)
{
    VLBreakpointEditor editor(8);
    editor.mouseDoubleClick(mouseAt(editor, {0.0f, 0.0f}));
    int bytes = 0;
    const auto* data = static_cast<const std::uint8_t*>(editor.getData(&bytes));
    // Four bytes of count, then two doubles for each of the three points: 52 bytes.
    ASSERT_EQ(bytes, 4 + 16 * 3);
    std::int32_t count = 0;
    std::memcpy(&count, data, 4);
    EXPECT_EQ(count, 3);
    std::vector<std::uint8_t> copy(data, data + bytes);
    VLBreakpointEditor other;
    other.setData(copy.data(), bytes);
    EXPECT_EQ(other.getPoints().size(), 3);
    const std::int32_t lie = 1000000;
    std::memcpy(copy.data(), &lie, 4);
    // 51 bytes less the 4 of the count leave 47, which hold two whole points of 16 bytes; the rest
    // of a third is dropped.
    other.setData(copy.data(), bytes - 1); // the count claims more than the bytes hold
    EXPECT_EQ(other.getPoints().size(), 2);
    // Three bytes cannot even hold the count.
    other.setData(copy.data(), 3);
    EXPECT_EQ(other.getPoints().size(), 2);

    VLSliderArray sliders(4);
    std::vector<std::uint8_t> values(4 + 8 * 6);
    const std::int32_t six = 6;
    std::memcpy(values.data(), &six, 4);
    // Six values for four sliders: the last two are ignored, 2.0 and -1.0 are clamped to the range
    // 0 to 1, and NaN becomes 0. NaN needs its own case because every ordered comparison with it
    // is false.
    const double stored[6] = {0.25, 2.0, std::numeric_limits<double>::quiet_NaN(), -1.0, 0.5, 0.5};
    std::memcpy(values.data() + 4, stored, sizeof stored);
    sliders.setData(values.data(), static_cast<int>(values.size()));
    EXPECT_EQ((std::vector<double>{sliders.getValue(0), sliders.getValue(1), sliders.getValue(2),
                                   sliders.getValue(3)}),
              (std::vector<double>{0.25, 1.0, 0.0, 0.0}));
    data = static_cast<const std::uint8_t*>(sliders.getData(&bytes));
    ASSERT_EQ(bytes, 4 + 8 * 4);
    // The doubles start 4 bytes in, which need not be aligned for a double, so the value is copied
    // out rather than read through a cast pointer.
    double first = 0.0;
    std::memcpy(&first, data + 4, 8);
    EXPECT_EQ(first, 0.25);
}

TEST_F(DataEditorsTest, SliderHandlesSitFourPixelsInsideTheArea)
{
    VLSliderArray sliders(2);
    sliders.setSize(61, 120); // columns of 29 pixels at x 1 and 31; area 100 high
    std::vector<std::uint8_t> values(4 + 16);
    const std::int32_t two = 2;
    const double stored[2] = {1.0, 0.0};
    std::memcpy(values.data(), &two, 4);
    std::memcpy(values.data() + 4, stored, 16);
    sliders.setData(values.data(), static_cast<int>(values.size()));
    EXPECT_EQ(sliders.getLabel().getBounds(), juce::Rectangle<int>(0, 100, 61, 20));

    // The snapshot stops at row 100, leaving out the label. A handle at 1.0 covers rows 4 to 11
    // and one at 0.0 starts at row 96, so its top travels 92 rows over the full range.
    const juce::Image shot = sliders.createComponentSnapshot({0, 0, 61, 100});
    const juce::Colour grey(64, 64, 64);
    for (const auto& [x, y, colour] : {std::tuple<int, int, juce::Colour>{10, 3, grey},
                                       {10, 4, juce::Colours::white},
                                       {10, 11, juce::Colours::white},
                                       {10, 12, grey},
                                       {40, 95, grey}, // value 0: top 4 above the bottom
                                       {40, 96, juce::Colours::white},
                                       {40, 99, juce::Colours::white},
                                       {0, 50, juce::Colours::black},
                                       {30, 50, juce::Colours::black}})
        EXPECT_EQ(shot.getPixelAt(x, y), colour) << x << "," << y;
}

TEST_F(DataEditorsTest, SliderMouseSelectsSetsAndFineDrags)
{
    std::vector<int> order;
    CountingListener first(&order, 1), second(&order, 2);
    VLSliderArray sliders(4);
    sliders.addListener(&first);
    sliders.addListener(&second);
    sliders.setSize(100, 120);

    // Mouse values are measured over the whole height of 120, label included: 1 - 30/120 = 0.75.
    // With four columns of 25 pixels, x 60 falls in slider 2.
    sliders.mouseDown(mouseAt(sliders, {60.0f, 30.0f}, ctrlLeft));
    EXPECT_EQ(sliders.getSelectedIndex(), 2);
    EXPECT_DOUBLE_EQ(sliders.getValue(2), 0.75);
    EXPECT_EQ(sliders.getLabel().getText(), "0.75");
    EXPECT_EQ(sliders.getLabel().findColour(juce::Label::backgroundColourId),
              juce::Colour(0xff00ff00u));

    sliders.mouseDrag(mouseAt(sliders, {60.0f, 0.0f}, shiftLeft)); // 1 % of the way to 1.0
    EXPECT_DOUBLE_EQ(sliders.getValue(2), 0.7525);
    // 1 - 300/120 is -1.5, clamped to 0.
    sliders.mouseDrag(mouseAt(sliders, {60.0f, 300.0f}));
    EXPECT_EQ(sliders.getValue(2), 0.0);
    sliders.mouseDrag(mouseAt(sliders, {10.0f, 60.0f}, ctrlLeft)); // moves the slider under it
    EXPECT_EQ(sliders.getSelectedIndex(), 0);
    EXPECT_DOUBLE_EQ(sliders.getValue(0), 0.5);

    // Left of the first column nothing is selected, so the label is emptied and can no longer be
    // edited.
    sliders.mouseDown(mouseAt(sliders, {-5.0f, 30.0f}));
    EXPECT_EQ(sliders.getSelectedIndex(), -1);
    EXPECT_EQ(sliders.getLabel().getText(), "");
    EXPECT_FALSE(sliders.getLabel().isEditableOnSingleClick());

    // The presses and drags above changed values several times, yet each listener may be called
    // only once; a call for each change would leave more than two entries.
    GuiSession::pump();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order, (std::vector<int>{2, 1})); // one update, last listener first
    sliders.removeListener(&first);
    sliders.removeListener(&second);
}

// A column is the width divided by 16 in whole pixels, but at least 1, or a width of 10 would give
// columns of 0. At 33 wide it is 2: x 29 gives 14, and x 32 would give 16, so it is held at the
// last slider, 15.
TEST_F(DataEditorsTest, SliderArrayNarrowerThanItsCountStillFindsASlider)
{
    VLSliderArray sliders(16);
    for (const auto& [width, x, index] : {std::tuple<int, int, int>{10, 0, 0},
                                          {10, 9, 9},
                                          {10, 15, 15},
                                          {0, 3, 3},
                                          {33, 32, 15},
                                          {33, 31, 15},
                                          {33, 29, 14}})
    {
        sliders.setSize(width, 60);
        sliders.mouseDown(mouseAt(sliders, {static_cast<float>(x), 10.0f}, ctrlLeft));
        EXPECT_EQ(sliders.getSelectedIndex(), index) << width << " wide, x " << x;
    }
    // Painting must also cope with columns this narrow.
    sliders.setSize(10, 60);
    EXPECT_TRUE(sliders.createComponentSnapshot(sliders.getLocalBounds()).isValid());
}

TEST_F(DataEditorsTest, SliderLabelEditsTheSelectedValue)
{
    VLSliderArray sliders(4);
    sliders.setSize(100, 120);
    sliders.mouseDown(mouseAt(sliders, {30.0f, 10.0f}));
    ASSERT_EQ(sliders.getSelectedIndex(), 1);
    for (const auto& [text, value] :
         {std::pair<const char*, double>{"0.375", 0.375}, {"7", 1.0}, {"abc", 0.0}})
    {
        // The synchronous notification makes the label's listeners run before setText returns, so
        // the value can be read at once. Text goes to the slider selected by the press; "7" is
        // clamped to 1 and text without a number counts as 0.
        sliders.getLabel().setText(text, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ(sliders.getValue(1), value) << text;
    }
    sliders.getLabel().showEditor();
    juce::TextEditor* editor = sliders.getLabel().getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText({});
    // insertTextAtCaret passes through the editor's input filter, which setText bypasses. From an
    // empty field, eight characters are kept.
    editor->insertTextAtCaret("0.1234567x89");
    EXPECT_EQ(editor->getText(), "0.123456");
}
