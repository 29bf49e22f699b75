#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** The main window's preset box: a combo box that reports every choice made from its list,
    the entry it already shows included, because choosing a preset loads it (a plain combo box
    says nothing when the same entry is chosen again). Selecting by code reports as a combo box
    does. Message thread. */
class QuorvanePresetBox final : public juce::ComboBox
{
public:
    QuorvanePresetBox() = default;

    /** The list as the look and feel shows a combo box's, the shown entry ticked; the entry
        chosen is selected with an asynchronous change message, also when it is the one
        shown. */
    void showPopup() override;

    /** What a choice from the list does: selects the item of that id and tells the listeners,
        whichever item was shown before. */
    void choose(int itemId);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvanePresetBox)
};

} // namespace velmora
