/*
 * Lets a table inside the librarian take drags and arrow keys on the librarian's behalf. Drag
 * details have their position shifted by lastX and lastY, recorded in resized, before the target
 * sees them.
 */
#include "librarian/VLDropListTable.h"

namespace velmora
{

VLDropListTable::VLDropListTable(juce::DragAndDropTarget& dropTarget) : target(dropTarget) {}

bool VLDropListTable::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (onArrowKey && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
    {
        // Returning true afterwards marks the key as used, so the list box does not also act on
        // it.
        onArrowKey(code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    return juce::TableListBox::keyPressed(key);
}

void VLDropListTable::resized()
{
    lastX = getX();
    lastY = getY();
    juce::TableListBox::resized();
}

bool VLDropListTable::isInterestedInDragSource(const SourceDetails& details)
{
    // Drags outside the table's own screen area are refused before the target is asked.
    const juce::Point<int> onScreen = localPointToGlobal(details.localPosition);
    if (!getScreenBounds().contains(onScreen))
        return false;
    return target.isInterestedInDragSource(inParentCoordinates(details));
}

void VLDropListTable::itemDropped(const SourceDetails& details)
{
    target.itemDropped(inParentCoordinates(details));
}

juce::DragAndDropTarget::SourceDetails
VLDropListTable::inParentCoordinates(const SourceDetails& details) const
{
    // With the table at (10, 40), a drag at (5, 7) becomes (15, 47).
    return SourceDetails(details.description, details.sourceComponent.get(),
                         details.localPosition + juce::Point<int>(lastX, lastY));
}

} // namespace velmora
