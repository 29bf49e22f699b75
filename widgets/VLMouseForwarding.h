#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** Hands a mouse-down on a control to the control's parent (made relative to it), as the
    controls of the main window and the librarian do before acting themselves. False when the
    parent's handler deleted the control, which must then not touch itself. */
inline bool forwardMouseDownToParent(juce::Component& control, const juce::MouseEvent& e)
{
    juce::Component::SafePointer<juce::Component> alive(&control);
    if (juce::Component* parent = control.getParentComponent())
        parent->mouseDown(e.getEventRelativeTo(parent));
    return alive != nullptr;
}

/** The same for mouse moves. */
inline void forwardMouseMoveToParent(juce::Component& control, const juce::MouseEvent& e)
{
    if (juce::Component* parent = control.getParentComponent())
        parent->mouseMove(e.getEventRelativeTo(parent));
}

} // namespace velmora
