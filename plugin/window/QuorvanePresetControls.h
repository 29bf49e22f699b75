#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class QuorvaneMainComponent;
class QuorvanePresetBox;

/** The window's preset strip: the preset box (a child of the window) and what its buttons do.
    A choice in the box, Save, Save As and Clear go to the window's preset actions, which load,
    write, list and delete the presets; the strip turns clicks into those calls, shows the
    preset list in the box, keeps Save and Clear on only while the box shows an entry, and lays
    the box and its three buttons out.

    Message thread. */
class QuorvanePresetControls : private juce::ComboBox::Listener
{
public:
    /** Makes the box and adds it to the window. */
    explicit QuorvanePresetControls(QuorvaneMainComponent& window);
    ~QuorvanePresetControls() override;

    /** Save, Save As, the box and Clear along the top of a window that wide. */
    void layout(int width);
    /** Save, Save As or Clear was clicked: its preset action. False for any other button. */
    bool buttonClicked(juce::Button* button);

    /** The box lists the presets again, no entry shown (the list changed). */
    void refill();
    /** The box shows entry `index`, none outside the list, without notification. The entry
        it shows (-1: none). */
    int select(int index);
    /** Save and Clear are on while the box shows an entry of the list. */
    void updateButtons();
    /** The box in the window's colours: its background and text as the look and feel has
        them, its button in the tint with an arrow that stands out from it. */
    void setColours(juce::Colour background, juce::Colour text, juce::Colour tint);

    juce::ComboBox& getBox() const;

private:
    /** A choice in the box, the shown entry chosen again included. */
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    QuorvaneMainComponent& window;
    std::unique_ptr<QuorvanePresetBox> box;
};

} // namespace velmora
