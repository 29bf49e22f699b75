/*
 * Holds a property row's label and editor, places both and colours them. layoutRow writes the y
 * and width it was given back into the row, while the height is only read.
 */
#include "widgets/VLChoiceInputter.h"

namespace velmora
{

VLChoiceInputter::VLChoiceInputter(const juce::String& rowName)
    : label(std::make_unique<juce::Label>(rowName, rowName)),
      editor(std::make_unique<juce::TextEditor>(rowName))
{
}

VLChoiceInputter::~VLChoiceInputter() = default;

juce::Rectangle<int> VLChoiceInputter::layoutRow(juce::Rectangle<int> area)
{
    y = area.getY();
    width = area.getWidth();
    const juce::Rectangle<int> used(area.getX(), y, width, height);
    if (editor != nullptr)
        editor->setBounds(used);
    // The label ignores the area's x. Integer division puts the label of a row of height 25 at y =
    // 50 at 50 + 12 - 10 = 52.
    label->setBounds(5, y + height / 2 - 10, 150, 20);
    return used;
}

void VLChoiceInputter::setRowColours(juce::Colour textColour)
{
    label->setColour(juce::Label::textColourId, textColour);
    if (editor != nullptr)
    {
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
        editor->setColour(juce::TextEditor::textColourId, juce::Colours::black);
        editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::black);
        // Text already typed keeps the colour it was typed in.
        editor->applyColourToAllText(juce::Colours::black);
    }
}

} // namespace velmora
