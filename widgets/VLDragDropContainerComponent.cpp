#include "widgets/VLDragDropContainerComponent.h"

namespace velmora
{

VLDragDropContainerComponent::~VLDragDropContainerComponent()
{
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        juce::Component* child = getChildComponent(i);
        removeChildComponent(i);
        delete child;
    }
}

void VLDragDropContainerComponent::userTriedToCloseWindow()
{
    // A copy: a child may take itself or another out while it closes.
    const juce::Array<juce::Component*> children = getChildren();
    juce::Array<juce::Component::SafePointer<juce::Component>> alive;
    for (juce::Component* child : children)
        alive.add(child);
    for (auto& child : alive)
        if (child != nullptr)
            child->userTriedToCloseWindow();
}

} // namespace velmora
