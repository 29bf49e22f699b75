#pragma once

#include "dsp/VL3Point.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "widgets/extras/VLDataEditor.h"

namespace velmora
{

/** Edits a curve of breakpoints in x order on a normalised square (x 0..1 left to right, y
    0..1 bottom to top). The first and last points stay at x = 0 and x = 1.

    Mouse: press on a point and drag it (an inner point stays 0.001 inside its neighbours, y
    within the y range); double-click on an inner point removes it, elsewhere adds a point
    while there are fewer than the maximum. A point is hit within 0.075 of it near the left
    and right edges (x below 0.075 or above 0.925), within 0.025 elsewhere.

    Data block: int32 count, then x and y of each point as doubles. setData takes such a block
    (the count is trusted only as far as the bytes reach).

    Message thread only. */
class VLBreakpointEditor : public VLDataEditor
{
public:
    /** Starts with the two end points (0, 0) and (1, 0). */
    explicit VLBreakpointEditor(int maximumPoints = 32, VLFRange yRange = {0.0, 1.0},
                                VLFRange firstLabels = {0.0, 1.0},
                                VLFRange secondLabels = {0.0, 1.0});

    const VLVector<VL3Point>& getPoints() const { return points; }
    int getSelectedIndex() const { return selected; }

    void setData(const void* data, int bytes) override;
    const void* getData(int* bytes) override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

private:
    VL3Point normalised(juce::Point<float> position) const;
    bool hits(const VL3Point& point, const VL3Point& mouse) const;

    VLVector<VL3Point> points;
    VLFRange yLimits;
    VLFRange xLimits{0.0, 0.0};
    VLFRange labelsA;
    VLFRange labelsB;
    int selected = -1;
    bool dragging = false;
    int maximumCount;
    VLSmartPtr<VLDataBlock> block;
};

} // namespace velmora
