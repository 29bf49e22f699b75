#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** An image button that passes every mouse-down on to its parent first and acts as a button
    only for the left mouse button, so that a MIDI-learn overlay sees clicks on every control
    and a right or middle click never presses the button.

    Message thread only. */
class VLImageButton : public juce::ImageButton
{
public:
    VLImageButton();

    void mouseDown(const juce::MouseEvent& e) override;

    /** Whether the whole button answers the mouse, or (the default) only where its image is
        opaque. A picture with transparent parts, such as a ring with a sign inside, would
        otherwise let clicks on its gaps fall through to what lies behind. */
    void setAnswersOnWholeArea(bool whole) { answersOnWholeArea = whole; }
    bool hitTest(int x, int y) override;

private:
    bool forwardMouseDown = true;
    bool answersOnWholeArea = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLImageButton)
};

} // namespace velmora
