#pragma once

#include "foundation/VLMetaData.h"
#include "foundation/VLSmartPtr.h"
#include "widgets/VLImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

class VLAppPersistentProps;

/** Shows one metadata record of a bank or a patch (picture, name, author, creation time and
    description) and lets the user edit the name, the author and the description in place.

    The record is shared with the bank-file manager: an edit here is an edit of the manager's
    object, and the change callback tells the owner, which writes it back to the bank file.
    Every edit stamps the record with the current time. The last author typed is kept as the
    setting "vl_meta_default_author" and given to the panel's own default record.

    Without a record the panel shows only its placeholder text; label and description edits
    then change nothing and run no callback.

    Message thread only. The settings store must outlive the panel; the owner is not owned
    and may go first (it is held by a safe pointer). */
class VLMetadataComponent : public juce::Component,
                            private juce::TextEditor::Listener,
                            private juce::Button::Listener,
                            private juce::Label::Listener
{
public:
    using ChangeCallback = void (*)(void* context);

    explicit VLMetadataComponent(VLAppPersistentProps& props);
    ~VLMetadataComponent() override;

    /** Shows the record, or nothing for null; lays out at once when a record is shown. An edit
        in progress is finished into the record shown until now first (finishEdit). */
    void setMetadata(const VLSmartPtr<VLMetaData>& metadata);
    /** Finishes an edit in progress into the record shown: a name or author label being edited
        keeps its text, and a description whose text was changed is written into the record;
        each runs the change callback. A field left as it was writes nothing. The owner calls
        it before it changes which bank or slot the record stands for, so that the callback
        still finds the item the text was typed for; the panel calls it before it shows
        another record and when it hides. */
    void finishEdit();
    VLSmartPtr<VLMetaData> getMetadata() const { return metadata; }

    void setPlaceholderText(const juce::String& text) { placeholder = text; }
    const juce::String& getPlaceholderText() const { return placeholder; }
    /** The component told to fit the panel to its viewport after a description edit. */
    void setOwner(juce::Component* ownerComponent) { owner = ownerComponent; }
    void setChangeCallback(ChangeCallback callback, void* context);

    /** The bottom edge of the description. */
    int getContentBottom() const { return description.getBottom(); }

    /** Editability by the record's lock, the help button's images and the colours. */
    void applyLockState();
    /** Stores both colours and applies the text colour to the labels and the description. */
    void setPanelColours(juce::Colour fill, juce::Colour text);

    /** True while the image shows the record's own picture. */
    bool hasOwnImage() const { return ownImage; }

    // Children, for the librarian's tests and layout checks.
    juce::ImageComponent& getImageComponent() { return image; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getAuthorLabel() { return authorLabel; }
    juce::Label& getSourceLabel() { return sourceLabel; }
    juce::TextEditor& getDescriptionEditor() { return description; }
    VLImageButton& getHelpButton() { return helpButton; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void handleCommandMessage(int commandId) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void visibilityChanged() override;

private:
    void labelTextChanged(juce::Label* label) override;
    void textEditorFocusLost(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override {}
    void textEditorTextChanged(juce::TextEditor&) override {}
    void buttonClicked(juce::Button*) override {}

    /** Ends a description edit: writes a changed text back and runs the callback. */
    void finishDescriptionEdit();
    bool isLocked() const { return metadata != nullptr && metadata->isLocked(); }
    void updateHelpButtonVisibility();

    juce::Component::SafePointer<juce::Component> owner;
    juce::ImageComponent image;
    juce::Label nameLabel;
    juce::Label authorLabel;
    VLImageButton helpButton;
    juce::Label sourceLabel;
    juce::TextEditor description;
    juce::String placeholder;
    /** The description's text as last shown or written: only a text that differs from it is
        an edit. The focus loss that follows a change of record then writes nothing. */
    juce::String shownDescription;
    bool ownImage = false;
    VLSmartPtr<VLMetaData> metadata;
    ChangeCallback changeCallback = nullptr;
    void* changeContext = nullptr;
    juce::Colour fillColour{juce::Colours::transparentBlack};
    juce::Colour textColour{juce::Colours::white};
    VLAppPersistentProps& props;
    juce::Rectangle<int> lastClip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLMetadataComponent)
};

/** UTF-8 text of a record field (empty for a text without a buffer). */
juce::String metadataText(const VLString& text);
/** The field's bytes shown one character per byte. */
juce::String metadataBytesAsCharacters(const VLString& text);
/** A record field from interface text (stored as UTF-8). */
VLString metadataField(const juce::String& text);

} // namespace velmora
