#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "widgets/VLChoiceInputter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

class VLAppPersistentProps;

/** A small property panel: a title, a help button and a scrolling list of rows, each a label
    with one input widget. The system builds only text rows, through addPresetNameRow, for the
    "Save Preset As" dialog, which reads the typed name with getFirstInputText.

    Layout: the title strip is 32 pixels high and the rows scroll in a viewport below it that
    fills the rest of the panel (0, 32, w, h - 32). A text row is 25 pixels high, so the panel
    must be at least 57 pixels high for its first row to show; 350 x 65 (the content of a
    350 x 95 OK/Cancel dialog) shows it whole.

    The help button shows while the setting "show_help_buttons" is true (re-read on
    commandHelpButtonsChanged) and opens the user guide; the "Stay put" button is never shown.
    The panel's background, title-strip and outline colours stay transparent.

    Message thread only. The settings store is borrowed and may be null. */
class VLGenericPropertiesComponent : public juce::Component,
                                     public juce::TextEditor::Listener,
                                     public juce::Button::Listener
{
public:
    static constexpr int titleStripHeight = 32;

    VLGenericPropertiesComponent(VLAppPersistentProps* properties, const juce::String& title);
    ~VLGenericPropertiesComponent() override;

    /** Adds the "Preset Name" text row (at most 24 characters of any kind) and returns its
        index among the rows. */
    int addPresetNameRow();
    /** The text of the first row's editor; empty when there is no row or it has no editor. */
    juce::String getFirstInputText() const;

    int getNumRows() const { return rows.size(); }
    VLChoiceInputter* getRow(int index) const;
    juce::Viewport& getViewport() { return viewport; }
    juce::Component& getContentComponent() { return content; }
    juce::Label& getTitleLabel() { return titleLabel; }
    juce::ImageButton& getHelpButton() { return helpButton; }
    juce::ImageButton& getStayPutButton() { return stayPutButton; }
    int getContentHeight() const { return contentHeight; }

    void handleCommandMessage(int commandId) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void buttonClicked(juce::Button* button) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    void updateHelpButton();

    juce::ImageButton stayPutButton{"Stay put"};
    juce::ImageButton helpButton{"HELP"};
    juce::String helpKey;
    juce::String title;
    juce::Label titleLabel;
    VLVector<VLSmartPtr<VLChoiceInputter>> rows;
    juce::Component content;
    juce::Viewport viewport;
    int contentHeight = titleStripHeight;
    juce::Colour backgroundColour{juce::Colours::transparentBlack};
    juce::Colour titleStripColour{juce::Colours::transparentBlack};
    juce::Colour outlineColour{juce::Colours::transparentBlack};
    VLAppPersistentProps* properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLGenericPropertiesComponent)
};

} // namespace velmora
