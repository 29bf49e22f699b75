#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** The librarian's slot table: a table list box that is also a drop target and hands the
    drags over it on to the librarian, moved into the librarian's coordinates.

    Message thread only. The target is borrowed and must outlive the table. */
class VLDropListTable : public juce::TableListBox, public juce::DragAndDropTarget
{
public:
    explicit VLDropListTable(juce::DragAndDropTarget& target);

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
