#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

/** One row of a property panel (VLGenericPropertiesComponent): a label and one input widget,
    here always a text editor. The row owns both widgets; the panel shows them as children of
    its content component, and a widget removes itself from there when the row is deleted.

    Message thread only. */
class VLChoiceInputter
{
public:
    /** Height of a text row. */
    static constexpr int textRowHeight = 25;

    /** A text row whose label and editor are both named `name`; the label shows `name`. */
    explicit VLChoiceInputter(const juce::String& name);
    virtual ~VLChoiceInputter();

    juce::Label& getLabel() { return *label; }
    /** The row's text editor, or null for a row without one. */
    juce::TextEditor* getTextEditor() { return editor.get(); }

    /** Places the row in `area` (its y, x and width; the height is the row's own) and returns
        the rectangle it uses: the editor takes that rectangle, the label (5, y + 2, 150, 20),
        centred on the row. */
    juce::Rectangle<int> layoutRow(juce::Rectangle<int> area);
    /** The label's text takes `textColour`; the editor is black on white with a black
        outline. */
    void setRowColours(juce::Colour textColour);

    /** The row's y position, width and height as last placed. */
    int y = 0;
    int width = 200;
    int height = textRowHeight;
    /** A name of the row's own; empty as built. */
    juce::String name;

private:
    std::unique_ptr<juce::Label> label;
    std::unique_ptr<juce::TextEditor> editor;
};

} // namespace velmora
