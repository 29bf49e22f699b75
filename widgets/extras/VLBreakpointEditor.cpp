/*
 * Draws a curve of breakpoints and lets the mouse move, add and remove its points. Mouse positions
 * are turned into the curve's own 0..1 coordinates before they are compared with the points or
 * stored. A press picks a point and fixes how far it may move in x, drags apply those limits, and
 * the release ends them. Mouse edits queue an update for the listeners, who read the result as a
 * packed block, while loading a block only repaints. The drag limits and the place of a new point
 * both rely on the list being in x order.
 */
#include "widgets/extras/VLBreakpointEditor.h"

#include "widgets/VLCommandIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace velmora
{

namespace
{

// Hit radii and the gap kept to a neighbour, in single precision as the editor measures.
constexpr float kEdgeZone = 0.075f;
constexpr float kEdgeRadius = 0.075f;
constexpr float kInnerRadius = 0.025f;
constexpr double kNeighbourGap = 0.001;
const juce::Colour kLabelBlue(0xff0000ffu);

double clampInto(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

VLBreakpointEditor::VLBreakpointEditor(int maximumPoints, VLFRange yRange, VLFRange firstLabels,
                                       VLFRange secondLabels)
    : yLimits(yRange), labelsA(firstLabels), labelsB(secondLabels), maximumCount(maximumPoints)
{
    points.append({0.0, 0.0, 0.0});
    points.append({1.0, 0.0, 0.0});
}

// Turns pixels into curve coordinates with y flipped, as pixels count downwards: in an editor of
// 200 x 100, pixel (50, 25) becomes (0.25, 0.75). A position outside the component gives values
// outside 0..1.
VL3Point VLBreakpointEditor::normalised(juce::Point<float> position) const
{
    // At least 1, so an editor without a size yet does not divide by zero.
    const double w = std::max(1, getWidth());
    const double h = std::max(1, getHeight());
    return {position.x / w, 1.0 - position.y / h, 0.0};
}

// The distance is taken in curve coordinates, not pixels, so the hit area stretches with the
// editor: at 400 x 100 an inner point is hit within 10 pixels sideways but only 2.5 up or down.
bool VLBreakpointEditor::hits(const VL3Point& point, const VL3Point& mouse) const
{
    const float dx = static_cast<float>(point.x - mouse.x);
    const float dy = static_cast<float>(point.y - mouse.y);
    const float dz = static_cast<float>(point.z - mouse.z);
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const auto x = static_cast<float>(point.x);
    const bool nearEdge = x < kEdgeZone || x > 1.0f - kEdgeZone;
    return distance < (nearEdge ? kEdgeRadius : kInnerRadius);
}

void VLBreakpointEditor::mouseDown(const juce::MouseEvent& event)
{
    const VL3Point mouse = normalised(event.position);
    const int count = points.size();
    for (int i = 0; i < count; ++i)
    {
        // Where hit areas overlap, the point with the lowest index wins.
        if (!hits(*points.itemPointer(i), mouse))
            continue;
        selected = i;
        dragging = true;
        // The limits are taken once per press, which is enough because a drag moves no other
        // point. An inner point between neighbours at 0.2 and 0.5 may go from 0.201 to 0.499; the
        // end points get an interval of no width, so only their y can change.
        if (i == 0)
            xLimits = {0.0, 0.0};
        else if (i == count - 1)
            xLimits = {1.0, 1.0};
        else
            xLimits = {points.itemPointer(i - 1)->x + kNeighbourGap,
                       points.itemPointer(i + 1)->x - kNeighbourGap};
        return;
    }
}

void VLBreakpointEditor::mouseDrag(const juce::MouseEvent& event)
{
    if (!dragging || selected < 0 || selected >= points.size())
        return;
    const VL3Point mouse = normalised(event.position);
    // An interval left empty by close neighbours pins the point to its lower end.
    const double x = std::max(xLimits.getMinimum(), std::min(xLimits.getMaximum(), mouse.x));
    const double y = clampInto(mouse.y, yLimits.getMinimum(), yLimits.getMaximum());
    points.setItem(selected, {x, y, 0.0});
    // Several drags before the message loop gets round to it still make one call to the listeners.
    triggerAsyncUpdate();
    postCommandMessage(commandRepaint);
}

void VLBreakpointEditor::mouseUp(const juce::MouseEvent&)
{
    dragging = false;
}

void VLBreakpointEditor::mouseDoubleClick(const juce::MouseEvent& event)
{
    const VL3Point mouse = normalised(event.position);
    bool removed = false;
    // The loop leaves out the first and last index, so the end points cannot be removed, and with
    // two points or fewer it does not run.
    for (int i = points.size() - 2; i >= 1; --i)
    {
        if (hits(*points.itemPointer(i), mouse))
        {
            points.removeAt(i);
            removed = true;
            break;
        }
    }
    if (!removed && points.size() < maximumCount)
    {
        // Finds the place just after the last point that lies left of the mouse: with points at 0,
        // 0.4 and 1, a double-click at 0.6 inserts at index 2, which keeps the x order.
        int at = 0;
        for (int i = 0; i < points.size(); ++i)
            if (points.itemPointer(i)->x < mouse.x)
                at = i + 1;
        points.insertAt(at, mouse);
    }
    // An insertion or removal shifts the indices behind it, so an old selection could name another
    // point.
    selected = -1;
    dragging = false;
    triggerAsyncUpdate();
    postCommandMessage(commandRepaint);
}

void VLBreakpointEditor::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);

    g.setColour(kLabelBlue);
    g.drawArrow({2.0f, h, 2.0f, 0.0f}, 1.0f, 4.0f, 12.0f);
    g.drawArrow({0.0f, h - 2.0f, w, h - 2.0f}, 1.0f, 4.0f, 12.0f);
    g.setFont(8.0f);
    g.drawText(juce::String(labelsA.getMinimum()), 5, getHeight() - 12, 30, 8,
               juce::Justification::left);
    g.drawText(juce::String(labelsA.getMaximum()), 5, 1, 30, 8, juce::Justification::left);
    g.drawText(juce::String(labelsB.getMaximum()), getWidth() - 30, getHeight() - 12, 30, 8,
               juce::Justification::left);

    g.setColour(juce::Colours::white);
    juce::Path line;
    for (int i = 0; i < points.size(); ++i)
    {
        const VL3Point& p = *points.itemPointer(i);
        // Flips y back, the reverse of what normalised does.
        const juce::Point<float> at(static_cast<float>(p.x * w), static_cast<float>(h - p.y * h));
        if (i == 0)
            line.startNewSubPath(at);
        else
            line.lineTo(at);
        g.drawEllipse(at.x - 5.0f, at.y - 5.0f, 10.0f, 10.0f, 1.0f);
    }
    g.strokePath(line, juce::PathStrokeType(1.0f));
}

// Packs the points without padding: two points take 4 + 2 x 16 = 36 bytes, with the second point's
// x at byte 20 and its y at byte 28. z is not stored.
const void* VLBreakpointEditor::getData(int* bytes)
{
    const std::int32_t count = points.size();
    const std::int32_t size = 4 + 16 * count;
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(size));
    std::memcpy(packed.data(), &count, 4);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const VL3Point& p = *points.itemPointer(i);
        // The doubles start at byte 4 and so may be misaligned for direct access; memcpy works at
        // any address.
        std::memcpy(packed.data() + 4 + 16 * i, &p.x, 8);
        std::memcpy(packed.data() + 12 + 16 * i, &p.y, 8);
    }
    // Held in a member so that the returned pointer outlives this call; the next getData puts a
    // new block in its place.
    block = VLSmartPtr<VLDataBlock>(new VLDataBlock(packed.data(), size));
    if (bytes != nullptr)
        *bytes = block->getTotalSize();
    return block->pointerAt(0, 1);
}

void VLBreakpointEditor::setData(const void* data, int bytes)
{
    if (data == nullptr || bytes < 4)
        return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::int32_t count = 0;
    std::memcpy(&count, p, 4);
    // Only whole points within the block count: 40 bytes that claim 5 points give (40 - 4) / 16 =
    // 2. A negative count gives an empty curve.
    count = std::max(0, std::min(count, (bytes - 4) / 16));
    points.clear();
    for (std::int32_t i = 0; i < count; ++i)
    {
        VL3Point point;
        std::memcpy(&point.x, p + 4 + 16 * i, 8);
        std::memcpy(&point.y, p + 12 + 16 * i, 8);
        points.append(point);
    }
    selected = -1;
    dragging = false;
    postCommandMessage(commandRepaint);
}

} // namespace velmora
