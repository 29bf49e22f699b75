#pragma once

#include "foundation/VLDataBlock.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "widgets/extras/VLDataEditor.h"

namespace velmora
{

/** A row of vertical sliders, each holding a value 0..1, with a label below them that shows
    and edits the selected one.

    Mouse: a press selects the slider under it (with Ctrl it also takes the value at the
    mouse); dragging moves the selected value to the mouse, 100 times slower while Shift is
    held; dragging with Ctrl moves whichever slider is under the mouse. Values are
    (height - mouse y) / height, clamped to 0..1; a value that is not a number becomes 0.

    A component narrower than its slider count still gives every mouse position a slider:
    each column counts as at least one pixel wide, and positions past the last column select
    the last slider.

    Data block: int32 count, then the values as doubles. setData takes such a block (the count
    is trusted only as far as the bytes and the slider count reach).

    Message thread only. */
class VLSliderArray : public VLDataEditor, public juce::Label::Listener
{
public:
    static constexpr int labelHeight = 20;

    explicit VLSliderArray(int sliderCount = 16);
    ~VLSliderArray() override;

    int getSliderCount() const { return count; }
    int getSelectedIndex() const { return selected; }
    double getValue(int index) const { return values.itemOr(index, 0.0); }
    juce::Label& getLabel() { return label; }
    /** The slider whose column holds x: -1 left of the first column, the last past the end. */
    int sliderAt(int x) const;

    void setData(const void* data, int bytes) override;
    const void* getData(int* bytes) override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void labelTextChanged(juce::Label* changed) override;
    void editorShown(juce::Label* shown, juce::TextEditor& editor) override;

private:
    double valueAt(float y) const;
    void store(double value);

    int count;
    int selected = -1;
    VLVector<double> values;
    bool fineDrag = false;
    int areaHeight = 0;
    juce::Label label;
    VLSmartPtr<VLDataBlock> block;
};

} // namespace velmora
