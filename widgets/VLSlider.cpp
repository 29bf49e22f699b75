/*
 * Filters mouse events before they reach the base slider. A press is offered to the parent first,
 * and a false answer ends its handling here. Only a left press that gets through sets
 * leftButtonPressed, which mouseDrag() and mouseUp() require, so the base class gets no drag or
 * release without its press.
 */
#include "widgets/VLSlider.h"

#include "widgets/VLLookAndFeel.h"
#include "widgets/VLMouseForwarding.h"

namespace velmora
{

VLSlider::VLSlider() = default;

void VLSlider::setCaption(const juce::String& text)
{
    caption = text;
    repaint();
}

void VLSlider::mouseMove(const juce::MouseEvent& e)
{
    forwardMouseMoveToParent(*this, e);
}

void VLSlider::mouseEnter(const juce::MouseEvent&)
{
    captionShown = true;
    repaint();
}

void VLSlider::mouseExit(const juce::MouseEvent&)
{
    captionShown = false;
    repaint();
}

void VLSlider::mouseDown(const juce::MouseEvent& e)
{
    // Cleared before the early returns, so a refused press cannot leave an older one in force.
    leftButtonPressed = false;
    if (forwardMouseDown && !forwardMouseDownToParent(*this, e))
        return;
    if (!e.mods.isLeftButtonDown())
        return;
    leftButtonPressed = true;
    juce::Slider::mouseDown(e);
}

void VLSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (leftButtonPressed)
        juce::Slider::mouseDrag(e);
}

void VLSlider::mouseUp(const juce::MouseEvent& e)
{
    if (!leftButtonPressed)
        return;
    leftButtonPressed = false;
    juce::Slider::mouseUp(e);
}

void VLSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        juce::Slider::mouseDoubleClick(e);
}

void VLSlider::paint(juce::Graphics& g)
{
    juce::Slider::paint(g);
}

// Drawn after the children, so the slider's text box cannot cover the caption. The 20-pixel strip
// ends 5 pixels above the bottom edge.
void VLSlider::paintOverChildren(juce::Graphics& g)
{
    if (!captionShown)
        return;
    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.drawText(caption, 0, getHeight() - 25, getWidth(), 20, juce::Justification::centred, false);
}

} // namespace velmora
