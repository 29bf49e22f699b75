#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class QuorvaneMainComponent;
class QuorvanePresetBox;

/** The window's preset strip: the preset box (a child of the window) and what its buttons do.
    A choice in the box, Save, Save As and Clear go to the window's preset actions, which load,
    write, list and delete the presets; the strip only turns clicks into those calls and lays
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

    juce::ComboBox& getBox() const;

private:
    /** A choice in the box, the shown entry chosen again included. */
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    QuorvaneMainComponent& window;
    std::unique_ptr<QuorvanePresetBox> box;
};

} // namespace velmora
