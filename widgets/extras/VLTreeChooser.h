#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A tree view with a text. The chooser owns the tree's root item and deletes it.

    Message thread only. */
class VLTreeChooser : public juce::Component
{
public:
    explicit VLTreeChooser(const juce::String& text = {});
    ~VLTreeChooser() override;

    juce::TreeView& getTree() { return tree; }
    /** Shows the item as the root, deleting the previous root. */
    void setRootItem(std::unique_ptr<juce::TreeViewItem> root);
    const juce::String& getText() const { return text; }

    void resized() override;
    void paint(juce::Graphics&) override {}

private:
    juce::TreeView tree;
    juce::String text;
};

} // namespace velmora
