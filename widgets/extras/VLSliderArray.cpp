/*
 * Keeps a row of values in 0..1, draws them as sliders and lets the mouse or the label below
 * change the selected one. A press picks a slider through sliderAt; drags and label edits then go
 * through store, which clamps the value, rewrites the label and asks for an update and a repaint.
 * They share the selected index, where -1 means that nothing is selected. getData and setData turn
 * the values into bytes and back.
 */
#include "widgets/extras/VLSliderArray.h"

#include "widgets/VLCommandIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

constexpr double kFineFactor = 0.01;
constexpr int kHandleHeight = 8;

double clampValue(double v)
{
    // NaN needs its own test: with v as the second argument, std::min(1.0, v) would return 1.0 for
    // it.
    if (std::isnan(v))
        return 0.0;
    return std::max(0.0, std::min(1.0, v));
}

} // namespace

VLSliderArray::VLSliderArray(int sliderCount) : count(std::max(1, sliderCount))
{
    values.setSize(count);
    label.addListener(this);
    addAndMakeVisible(label);
}

VLSliderArray::~VLSliderArray()
{
    label.removeListener(this);
}

int VLSliderArray::sliderAt(int x) const
{
    if (x < 0)
        return -1;
    // At 100 pixels and 16 sliders a column is 6 wide, so x = 99 gives 16 and is held to 15.
    const int column = std::max(1, getWidth() / count);
    return std::min(count - 1, x / column);
}

double VLSliderArray::valueAt(float y) const
{
    const double h = getHeight();
    return h > 0 ? (h - y) / h : 0.0;
}

// Needs a valid selected index, which the callers check first. The label is set without
// notification, or labelTextChanged could call back into this method.
void VLSliderArray::store(double value)
{
    values.setItem(selected, clampValue(value));
    label.setText(juce::String(values.itemAt(selected)), juce::dontSendNotification);
    refreshDisplay();
    triggerAsyncUpdate();
    postCommandMessage(commandRepaint);
}

void VLSliderArray::resized()
{
    label.setBounds(0, getHeight() - labelHeight, getWidth(), labelHeight);
    areaHeight = getHeight() - labelHeight;
    VLDataEditor::resized();
}

void VLSliderArray::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    const int d = (getWidth() - 1) / count - 1;
    if (d <= 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        const int x = 1 + i * (d + 1);
        g.setColour(juce::Colour(64, 64, 64));
        g.fillRect(x, 0, d, areaHeight);
        const double v = values.itemAt(i);
        g.setColour(i == selected ? juce::Colour(0xff00ff00u) : juce::Colours::white);
        g.fillRect(x, static_cast<int>((1.0 - v) * (areaHeight - kHandleHeight)) + 4, d,
                   kHandleHeight);
    }
}

void VLSliderArray::mouseDown(const juce::MouseEvent& event)
{
    selected = sliderAt(event.x);
    if (selected < 0)
    {
        label.setColour(juce::Label::backgroundColourId, juce::Colour(150, 150, 150));
        label.setEditable(false);
        label.setText({}, juce::dontSendNotification);
    }
    else
    {
        label.setColour(juce::Label::backgroundColourId, juce::Colour(0xff00ff00u));
        label.setEditable(true, false);
        if (event.mods.isCtrlDown())
            values.setItem(selected, clampValue(valueAt(event.position.y)));
        label.setText(juce::String(values.itemAt(selected)), juce::dontSendNotification);
    }
    refreshDisplay();
    triggerAsyncUpdate();
    postCommandMessage(commandRepaint);
}

void VLSliderArray::mouseDrag(const juce::MouseEvent& event)
{
    // Ctrl reselects on each move, so one sweep can set several sliders; left of the first column
    // it selects none.
    if (event.mods.isCtrlDown())
        selected = sliderAt(event.x);
    else
        fineDrag = event.mods.isShiftDown();
    if (selected < 0)
        return;
    const double old = values.itemAt(selected);
    double v = valueAt(event.position.y);
    // From 0.5 with the mouse at 0.9, a fine step gives 0.5 + 0.4 * 0.01 = 0.504.
    if (fineDrag && !event.mods.isCtrlDown())
        v = old + (v - old) * kFineFactor;
    store(v);
}

void VLSliderArray::mouseUp(const juce::MouseEvent&) {}

// Without Shift this sets the value at the mouse even when Ctrl is up, because the drag follows
// the press at once.
void VLSliderArray::mouseDoubleClick(const juce::MouseEvent& event)
{
    mouseDown(event);
    mouseDrag(event);
}

void VLSliderArray::editorShown(juce::Label*, juce::TextEditor& editor)
{
    editor.setInputRestrictions(8, ".0123456789");
}

void VLSliderArray::labelTextChanged(juce::Label*)
{
    if (selected < 0 || selected >= count)
        return;
    store(label.getText().getDoubleValue());
}

const void* VLSliderArray::getData(int* bytes)
{
    const std::int32_t n = count;
    std::vector<std::uint8_t> packed(4 + 8 * static_cast<std::size_t>(n));
    std::memcpy(packed.data(), &n, 4);
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double v = values.itemAt(i);
        std::memcpy(packed.data() + 4 + 8 * i, &v, 8);
    }
    // The member keeps the block alive after the return; the next call replaces it.
    block = VLSmartPtr<VLDataBlock>(
        new VLDataBlock(packed.data(), static_cast<std::int32_t>(packed.size())));
    if (bytes != nullptr)
        *bytes = block->getTotalSize();
    return block->pointerAt(0, 1);
}

void VLSliderArray::setData(const void* data, int bytes)
{
    if (data == nullptr || bytes < 4)
        return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::int32_t stored = 0;
    std::memcpy(&stored, p, 4);
    // 20 bytes hold two doubles after the count, so a stored count of 5 still reads 2; later
    // sliders keep their values.
    const std::int32_t n = std::max(0, std::min({stored, count, (bytes - 4) / 8}));
    for (std::int32_t i = 0; i < n; ++i)
    {
        double v = 0.0;
        std::memcpy(&v, p + 4 + 8 * i, 8);
        values.setItem(i, clampValue(v));
    }
    postCommandMessage(commandRepaint);
}

} // namespace velmora
