#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A component that is a drag-and-drop container and owns its children: its destructor
    removes and deletes them, last first. A close request is passed on to every child.

    Message thread only. Derived classes that keep children as members of their own have
    removed them by the time this destructor runs. */
class VLDragDropContainerComponent : public juce::Component, public juce::DragAndDropContainer
{
public:
    VLDragDropContainerComponent() = default;
    ~VLDragDropContainerComponent() override;

    void userTriedToCloseWindow() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLDragDropContainerComponent)
};

} // namespace velmora
