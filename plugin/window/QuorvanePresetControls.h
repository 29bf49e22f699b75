#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class QuorvaneMainComponent;
class QuorvanePresetBox;

/** The window's preset strip: the preset box (a child of the window) and what its buttons do.
    A choice in the box loads the preset; Save writes the shown entry's file; Save As asks for
    a name (the name dialog, through the prompt service) and adds a preset of it; Clear asks
    whether to delete the shown entry's file ("Delete Preset") and deletes the file it asked
    about. The presets (QuorvanePresets) load, write, list and delete; the instance keeps which
    entry is selected and tells the strip, which shows it. The strip shows the preset list in
    the box, keeps Save and Clear on only while the box shows an entry, and lays the box and
    its three buttons out.

    Message thread. Answers of its boxes hold a SafePointer to the window. */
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
    /** The instance selected entry `index` (-1: none): the box shows it, the buttons follow. */
    void showSelected(int index);
    /** Save and Clear are on while the box shows an entry of the list. */
    void updateButtons();
    /** Deletes a preset file of the settings folder (nothing when it is gone or is not one);
        the box keeps another preset that it shows by then. */
    void deletePresetFile(const juce::File& file);
    /** The box in the window's colours: its background and text as the look and feel has
        them, its button in the tint with an arrow that stands out from it. */
    void setColours(juce::Colour background, juce::Colour text, juce::Colour tint);

    juce::ComboBox& getBox() const;

private:
    /** A choice in the box, the shown entry chosen again included: the preset loads. */
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    /** SAVE PRESET: the shown entry's file takes the current record. */
    void save();
    /** SAVE PRESET AS: the name dialog; Apply adds a preset of that name. */
    void saveAs();
    /** Checks the name, writes, lists and selects. */
    void addNamed(const juce::String& name);
    /** CLEAR MAP: asks whether to delete the shown entry's file; Yes deletes that file. */
    void clearSelected();

    QuorvaneMainComponent& window;
    std::unique_ptr<QuorvanePresetBox> box;
};

} // namespace velmora
