/*
 * Passes a press to the parent before the button may act on it, and lets the mouse area be the
 * whole rectangle instead of the picture's opaque part.
 */
#include "widgets/VLImageButton.h"

#include "widgets/VLMouseForwarding.h"

namespace velmora
{

VLImageButton::VLImageButton() : juce::ImageButton(juce::String()) {}

void VLImageButton::mouseDown(const juce::MouseEvent& e)
{
    if (forwardMouseDown && !forwardMouseDownToParent(*this, e))
        return;
    if (e.mods.isLeftButtonDown())
        juce::ImageButton::mouseDown(e);
}

bool VLImageButton::hitTest(int x, int y)
{
    return answersOnWholeArea ? juce::Component::hitTest(x, y) : juce::ImageButton::hitTest(x, y);
}

} // namespace velmora
