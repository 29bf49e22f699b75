/*
 * Holds a tree view whose root item it must delete itself, because the view does not own it.
 */
#include "widgets/extras/VLTreeChooser.h"

namespace velmora
{

VLTreeChooser::VLTreeChooser(const juce::String& chooserText) : text(chooserText)
{
    addAndMakeVisible(tree);
}

VLTreeChooser::~VLTreeChooser()
{
    tree.deleteRootItem();
}

void VLTreeChooser::setRootItem(std::unique_ptr<juce::TreeViewItem> root)
{
    // setRootItem would drop the old root undeleted.
    tree.deleteRootItem();
    tree.setRootItem(root.release());
}

void VLTreeChooser::resized()
{
    tree.setBounds(2, 2, getWidth(), getHeight());
}

} // namespace velmora
