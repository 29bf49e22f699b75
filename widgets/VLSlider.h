#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A slider that passes mouse-downs and mouse moves on to its parent first and acts as a
    slider only for the left mouse button (a drag or release of another button does nothing),
    and that shows a caption in the look and feel's outline colour while the mouse is over it.

    Message thread only. */
class VLSlider : public juce::Slider
{
public:
    VLSlider();

    /** The text shown at the bottom while the mouse is over the slider (empty by default). */
    void setCaption(const juce::String& text);
    const juce::String& getCaption() const { return caption; }
    bool isCaptionShown() const { return captionShown; }

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    bool forwardMouseDown = true;
    juce::String caption;
    bool captionShown = false;
    // Set by a left-button press: the slider's own drag and release follow only that.
    bool leftButtonPressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLSlider)
};

} // namespace velmora
