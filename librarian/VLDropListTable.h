#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora
{

/** The librarian's slot table: a table list box that is also a drop target and hands the
    drags over it on to the librarian, moved into the librarian's coordinates.

    Message thread only. The target is borrowed and must outlive the table. */
class VLDropListTable : public juce::TableListBox, public juce::DragAndDropTarget
{
public:
    explicit VLDropListTable(juce::DragAndDropTarget& target);

    /** Up and Down go here (with -1 and +1) rather than to the list box's own row selection,
        which the rows do not show: the librarian moves the selection it paints. Unset, the
        list box handles them. */
    std::function<void(int step)> onArrowKey;

    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    /** The details with the position moved from this table's coordinates into its parent's. */
    SourceDetails inParentCoordinates(const SourceDetails& details) const;

    juce::DragAndDropTarget& target;
    int lastX = 0;
    int lastY = 0;
};

} // namespace velmora
