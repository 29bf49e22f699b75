/*
 * Shows and edits one metadata record, or a placeholder text when there is none. setMetadata saves
 * pending text into the old record, then loads the fields; layout follows at once, colours and
 * lock state through posted commands. Edits arrive through the label and text editor listeners, go
 * straight into the record, stamp its creation time and end in the change callback. That callback
 * may delete the panel, so code that goes on after it checks a SafePointer first. shownDescription
 * holds the description last loaded or saved, which tells a real edit from a mere loss of focus.
 */
#include "librarian/VLMetadataComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFile.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

#include <algorithm>

namespace velmora
{

namespace
{
constexpr int helpImageIndex = 22;
constexpr int missingImageIndex = 41;
const char* const defaultAuthorKey = "vl_meta_default_author";
} // namespace

// Decodes the field as UTF-8, with its length taken as a count of bytes; a null pointer gives an
// empty string.
juce::String metadataText(const VLString& text)
{
    const char* bytes = text.cStr();
    return bytes != nullptr ? juce::String::fromUTF8(bytes, text.length()) : juce::String();
}

// Turns each byte into the character of the same number instead of decoding UTF-8: the bytes C3 A9
// give two characters here, but a single "é" from metadataText.
juce::String metadataBytesAsCharacters(const VLString& text)
{
    juce::String result;
    const char* bytes = text.cStr();
    if (bytes == nullptr)
        return result;
    // Characters from 80 to FF hex take two bytes in UTF-8, so twice the length is enough for any
    // input.
    result.preallocateBytes(static_cast<size_t>(text.length()) * 2);
    for (std::int32_t i = 0; i < text.length(); ++i)
        result += juce::String::charToString(
            static_cast<juce::juce_wchar>(static_cast<unsigned char>(bytes[i])));
    return result;
}

// The way back from metadataText: the string goes into the record as UTF-8.
VLString metadataField(const juce::String& text)
{
    return VLString(text.toRawUTF8());
}

// Children other than the picture are added hidden, because resized decides which of them show.
// The panel starts with a record of its own, carrying the stored default author, and fills it
// without notifying anyone.
VLMetadataComponent::VLMetadataComponent(VLAppPersistentProps& properties) : props(properties)
{
    // resized works out the proportions itself, so the picture may simply fill the bounds it is
    // given.
    image.setImagePlacement(juce::RectanglePlacement::stretchToFit);
    image.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(image);

    nameLabel.setText("(no name)", juce::dontSendNotification);
    authorLabel.setText("(no author)", juce::dontSendNotification);
    sourceLabel.setText("(no source)", juce::dontSendNotification);
    // A single click opens the editor of the name or author; the source line is never editable.
    for (juce::Label* label : {&nameLabel, &authorLabel})
        label->setEditable(true, false, false);
    sourceLabel.setEditable(false, false, false);

    description.setMultiLine(true, true);
    description.setScrollbarsShown(false);
    description.setReturnKeyStartsNewLine(true);
    description.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    description.setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    description.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // Clicks fall through to the panel, whose mouseDown decides when the editor may take them.
    description.setInterceptsMouseClicks(false, false);

    helpButton.setTooltip("Context Help");

    addChildComponent(nameLabel);
    addChildComponent(authorLabel);
    addChildComponent(description);
    addChildComponent(sourceLabel);
    addChildComponent(helpButton);

    nameLabel.addListener(this);
    authorLabel.addListener(this);
    sourceLabel.addListener(this);
    description.addListener(this);
    helpButton.addListener(this);
    updateHelpButtonVisibility();

    metadata = VLSmartPtr<VLMetaData>(new VLMetaData());
    setBufferedToImage(true);
    const juce::String author = props.getString(defaultAuthorKey);
    authorLabel.setText(author, juce::dontSendNotification);
    metadata->setAuthor(metadataField(author));
    nameLabel.setText("(unnamed)", juce::dontSendNotification);
    metadata->setName("(unnamed)");
}

// The listeners go first, so that no child can call back into the panel while its members are
// being destroyed.
VLMetadataComponent::~VLMetadataComponent()
{
    nameLabel.removeListener(this);
    authorLabel.removeListener(this);
    sourceLabel.removeListener(this);
    description.removeListener(this);
    helpButton.removeListener(this);
}

// The context is handed back untouched on each call and must stay valid while the callback is set.
// A null callback turns notification off.
void VLMetadataComponent::setChangeCallback(ChangeCallback callback, void* context)
{
    changeCallback = callback;
    changeContext = context;
}

void VLMetadataComponent::setMetadata(const VLSmartPtr<VLMetaData>& record)
{
    // What was typed belongs to the record shown until now, not to the next one: the text
    // goes there before the fields take the next record's texts.
    const VLSmartPtr<VLMetaData> next = record;
    // finishEdit can run the change callback, which may delete this panel or change the pointer
    // that the argument refers to; hence this guard and the copy above.
    juce::Component::SafePointer<VLMetadataComponent> alive(this);
    finishEdit();
    if (alive == nullptr)
        return;

    // All fields are emptied before the new record is read, so with a null record nothing of the
    // old one remains. No change messages are sent, as loading is not an edit.
    image.setImage(juce::Image());
    for (juce::Label* label : {&nameLabel, &authorLabel, &sourceLabel})
        label->setText({}, juce::dontSendNotification);
    description.setText({}, false);
    ownImage = false;

    metadata = next;
    if (metadata != nullptr)
    {
        image.setVisible(true);
        const juce::Image own = imageFromChunk(metadata->getImageChunk());
        if (own.isValid())
        {
            image.setImage(own);
            // Remembered for resized, which hides the substitute picture on a locked record.
            ownImage = true;
        }
        else
        {
            image.setImage(VLInterfaceLibGlobals::getInstance().getImage(missingImageIndex));
        }
        nameLabel.setText(metadataText(metadata->getName()), juce::dontSendNotification);
        authorLabel.setText(metadataText(metadata->getAuthor()), juce::dontSendNotification);
        sourceLabel.setText(metadataText(metadata->getCreationTime()), juce::dontSendNotification);
        description.setText(metadataText(metadata->getDescription()), false);
    }
    else
    {
        for (juce::Component* child : std::initializer_list<juce::Component*>{
                 &image, &nameLabel, &authorLabel, &sourceLabel, &description})
            child->setVisible(false);
    }
    // Read back from the editor rather than from the record, so that later comparisons set editor
    // text against editor text. Any adjustment the editor makes on loading is then not taken for
    // an edit.
    shownDescription = description.getText();
    postCommandMessage(commandReapplyColours);
    postCommandMessage(commandRepaint);
    // Called directly because the panel's size may not have changed, and the rows depend on the
    // new record's texts, picture and lock.
    if (metadata != nullptr)
        resized();
}

// Saves whatever is still being typed into the current record. It must run before metadata is
// replaced, and does nothing to the record when no text has changed.
void VLMetadataComponent::finishEdit()
{
    juce::Component::SafePointer<VLMetadataComponent> alive(this);
    for (juce::Label* label : {&nameLabel, &authorLabel})
    {
        // Closing the editor keeps its text, as losing the focus does; a changed text reaches
        // labelTextChanged.
        if (label->isBeingEdited())
            label->hideEditor(false);
        if (alive == nullptr)
            return;
    }
    if (metadata != nullptr && description.getText() != shownDescription)
        finishDescriptionEdit();
}

// A hidden panel may not get a further chance to save, so open edits are stored as it disappears.
void VLMetadataComponent::visibilityChanged()
{
    if (!isVisible())
        finishEdit();
}

// Brings editability, the help button's images and the colours into line with the record and the
// look and feel. Without a record only the colours are applied.
void VLMetadataComponent::applyLockState()
{
    if (metadata != nullptr)
    {
        const bool locked = metadata->isLocked();
        for (juce::Label* label : {&nameLabel, &authorLabel})
        {
            label->setEditable(!locked, false, false);
            // A locked label must not be reachable with the keyboard either.
            label->setWantsKeyboardFocus(!locked);
        }
        description.setReadOnly(locked);

        const juce::Colour tint = findColour(VLLookAndFeel::buttonTintColourId);
        const juce::Image help =
            makeTintedImage(VLInterfaceLibGlobals::getInstance().getImage(helpImageIndex),
                            tint.contrasting(0.8f), tint);
        setTintedButtonImages(helpButton, help, help);
    }
    // The text colour is derived from the fill again here, replacing one passed to setPanelColours
    // earlier.
    setPanelColours(fillColour, fillColour.contrasting(0.9f));
}

void VLMetadataComponent::setPanelColours(juce::Colour fill, juce::Colour text)
{
    fillColour = fill;
    textColour = text;
    for (juce::Label* label : {&nameLabel, &authorLabel, &sourceLabel})
        label->setColour(juce::Label::textColourId, text);
    // The editor's colour setting covers text typed later; text already there has to be recoloured
    // separately.
    description.setColour(juce::TextEditor::textColourId, text);
    description.applyColourToAllText(text, true);
    description.applyFontToAllText(juce::Font(14.0f), true);
}

// Lays out the picture at the top left, the name, author and source rows beside it, and the
// description below. A row moves back to the left edge once the rows above it reach past the
// picture. On a locked record empty texts are hidden; on an editable one they stay, so they can be
// clicked and filled in.
void VLMetadataComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    helpButton.setBounds(w - 41, 0, 19, 19);
    if (metadata == nullptr)
        return;
    const bool locked = metadata->isLocked();

    // The unit for all rows: a tenth of the width, at most 18. A width of 300 gives 18, so the
    // name row is 21 high, the author row 18 and the source row 9. Below a width of 20 the font
    // height c - 2 would be negative, so it is held at 0.1 or more.
    const int c = std::min(w / 10, 18);
    const juce::Font base(juce::jlimit(0.1f, 10000.0f, static_cast<float>(c - 2)));

    // A picture without pixels counts as hidden: its proportions cannot be kept.
    const juce::Image& picture = image.getImage();
    // A locked record shows only a picture of its own, never the substitute.
    const bool imageShown =
        !(locked && !ownImage) && picture.getWidth() > 0 && picture.getHeight() > 0;
    image.setVisible(imageShown);
    int imageW = 0;
    int imageH = 0;
    int x0 = 0;
    if (imageShown)
    {
        imageW = picture.getWidth();
        imageH = picture.getHeight();
        const double ratio = static_cast<double>(imageW) / imageH;
        // The picture is fitted to half the width, then to half the height; the second step only
        // shrinks, so the first limit still holds. At 300 by 200, a 400 by 200 picture becomes 150
        // by 75, and the rows start at x 152.
        if (imageW > w / 2)
        {
            imageW = w / 2;
            imageH = static_cast<int>(imageW / ratio);
        }
        if (imageH > h / 2)
        {
            imageH = h / 2;
            imageW = static_cast<int>(imageH * ratio);
        }
        image.setBounds(0, 0, imageW, imageH);
        x0 = imageW + 2;
    }

    // Each row ends at the panel's right edge, beside the picture too: a text too long for
    // the font the machine gives is narrowed, then shortened, by its label instead of being
    // cut off by the panel's edge.
    int y = 0;
    const bool nameShown = !(locked && nameLabel.getText().isEmpty());
    nameLabel.setVisible(nameShown);
    if (nameShown)
    {
        nameLabel.setBounds(x0, 0, w - x0, c + 3);
        nameLabel.setFont(base.withHeight(static_cast<float>(c + 1)).boldened());
        y = c + 3;
    }
    // Strictly greater: a row that starts exactly at the picture's lower edge still stays beside
    // it.
    if (y > imageH)
        x0 = 0;

    const bool authorShown = !(locked && authorLabel.getText().isEmpty());
    authorLabel.setVisible(authorShown);
    if (authorShown)
    {
        authorLabel.setBounds(x0, y, w - x0, c);
        authorLabel.setFont(base.italicised());
        y += c;
    }
    if (y > imageH)
        x0 = 0;

    sourceLabel.setVisible(true);
    sourceLabel.setBounds(x0, y, w - x0, c / 2);
    sourceLabel.setFont(base.withHeight(static_cast<float>(c / 2)));

    const bool descriptionShown = !(locked && description.getText().isEmpty());
    description.setVisible(descriptionShown);
    if (descriptionShown)
    {
        description.applyFontToAllText(base, true);
        // Starts below both the picture and the source row. With a picture 75 high and rows ending
        // at 48, the top is 77.
        const int top = std::max(imageH + 2, y + c / 2);
        // The width has to be set before the height is asked for, because the text wraps to it; c
        // is only a provisional height.
        description.setBounds(0, top, w - 35, c);
        description.setSize(w - 35, description.getTextHeight());
        // This method only ever grows the panel, and the new size calls resized again. Shrinking
        // is left to finishDescriptionEdit.
        if (description.getBottom() > h)
            setSize(w, description.getBottom() + 5);
    }
}

// Draws the frame, hints for empty fields and the shading behind the texts. The children paint
// afterwards, on top of it.
void VLMetadataComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(fillColour);
    g.fillRoundedRectangle(bounds, 4.0f);
    g.setColour(findColour(VLLookAndFeel::metadataTextColourId).withAlpha(1.0f));
    g.drawRoundedRectangle(bounds, 2.0f, 4.0f);

    if (metadata != nullptr)
    {
        const juce::Colour shade = fillColour.contrasting(0.1f);
        // Edits stamp a new creation time without touching this label, so it is brought up to date
        // here.
        sourceLabel.setText(metadataText(metadata->getCreationTime()), juce::dontSendNotification);
        if (!metadata->isLocked())
        {
            g.setColour(fillColour.contrasting(0.5f).withAlpha(0.5f));
            g.setFont(nameLabel.getFont());
            // Hints are painted rather than put into the fields, so they can never be saved as a
            // name, author or description. They disappear while the field is being edited.
            if (nameLabel.getText().isEmpty() && !nameLabel.isBeingEdited())
                g.drawText("(no title)", nameLabel.getBounds(), juce::Justification::topLeft, true);
            g.setFont(authorLabel.getFont());
            if (authorLabel.getText().isEmpty() && !authorLabel.isBeingEdited())
                g.drawText("(no author)", authorLabel.getBounds(), juce::Justification::topLeft,
                           true);
            if (description.getText().isEmpty() && !description.hasKeyboardFocus(true))
                g.drawText("(no description)", description.getBounds(),
                           juce::Justification::topLeft, true);
        }
        g.setColour(shade);
        if (description.isVisible())
            g.fillRoundedRectangle(description.getBounds().toFloat(), 5.0f);
        if (nameLabel.isVisible())
        {
            // The shade hugs the name with 10 pixels to spare, but never extends beyond the label:
            // a text 80 wide in a label of 148 gets 90.
            const float nameWidth =
                std::min(nameLabel.getFont().getStringWidthFloat(nameLabel.getText()) + 10.0f,
                         static_cast<float>(nameLabel.getWidth()));
            g.fillRoundedRectangle(static_cast<float>(nameLabel.getX()),
                                   static_cast<float>(nameLabel.getY()), nameWidth,
                                   static_cast<float>(nameLabel.getHeight()), 5.0f);
        }
    }
    else
    {
        // Half the panel's size, rounded up and centred across: a width of 201 gives a box of 101
        // starting at x 50.
        const int boxW = (getWidth() + 1) / 2;
        const int boxH = (getHeight() + 1) / 2;
        g.setColour(fillColour.contrasting(1.0f));
        g.drawFittedText(placeholder, getWidth() / 2 - boxW / 2, 20, boxW, boxH,
                         juce::Justification::centred, 4);
    }
    // mouseDown uses this height to size the description editor.
    lastClip = g.getClipBounds();
}

void VLMetadataComponent::lookAndFeelChanged()
{
    applyLockState();
}

// Receives the work posted by this panel, which therefore runs only after the posting call has
// returned.
void VLMetadataComponent::handleCommandMessage(int commandId)
{
    switch (commandId)
    {
    case commandRelayout:
        resized();
        break;
    case commandRepaint:
        repaint();
        break;
    case commandColoursChanged:
        lookAndFeelChanged();
        break;
    case commandReapplyColours:
        applyLockState();
        break;
    case commandHelpButtonsChanged:
        updateHelpButtonVisibility();
        break;
    default:
        break;
    }
}

void VLMetadataComponent::mouseDown(const juce::MouseEvent& e)
{
    if (!description.getBounds().contains(e.getPosition()))
        return;
    // The editor ignores clicks until now, so a click elsewhere on the panel never puts a
    // caret into it; from here the next click reaches the editor.
    description.setInterceptsMouseClicks(true, true);
    // While being edited, the description reaches down to the height of the area last painted: 300
    // high with the editor at y 77 gives 223. finishDescriptionEdit fits it to its text again.
    description.setSize(description.getWidth(), lastClip.getHeight() - description.getY());
    description.setScrollToShowCursor(true);
}

// Reached only for real changes, since texts set by the panel itself are sent without
// notification.
void VLMetadataComponent::labelTextChanged(juce::Label* label)
{
    if (metadata == nullptr)
        return;
    const juce::String text = label->getText();
    if (label == &nameLabel)
    {
        metadata->setName(metadataField(text));
    }
    else if (label == &authorLabel)
    {
        metadata->setAuthor(metadataField(text));
        // The author typed last also becomes the default that the constructor gives to a new
        // panel's record.
        props.setString(defaultAuthorKey, text);
    }
    else
    {
        return;
    }
    metadata->setCreationTimeNow();
    // Last on purpose: no member is touched after the callback, so no guard is needed here.
    if (changeCallback != nullptr)
        changeCallback(changeContext);
}

void VLMetadataComponent::textEditorFocusLost(juce::TextEditor&)
{
    finishDescriptionEdit();
}

// Escape keeps the typed text, just as losing the focus does. If the focus goes later, the second
// call finds the text unchanged and saves nothing.
void VLMetadataComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    finishDescriptionEdit();
}

// Ends editing of the description: clicks go to the panel again, sizes shrink or grow to the text,
// and a changed text is saved. The sizes are set even when nothing was changed, because mouseDown
// had stretched the editor.
void VLMetadataComponent::finishDescriptionEdit()
{
    juce::Component::SafePointer<VLMetadataComponent> alive(this);
    if (metadata != nullptr)
    {
        description.setScrollToShowCursor(false);
        description.setInterceptsMouseClicks(false, false);
        const int textHeight = description.getTextHeight();
        description.setSize(description.getWidth(), textHeight + 10);
        // The panel ends 20 below the text: a text 40 high at y 77 makes it 137 high.
        setSize(getWidth(), description.getY() + textHeight + 20);
        // Leaving a description as it was is no edit: the record and its bank file stay as
        // they are.
        const juce::String text = description.getText();
        if (text != shownDescription)
        {
            // Updated before the callback, so that a finishEdit started from there does not report
            // the same edit twice.
            shownDescription = text;
            metadata->setDescription(metadataField(text));
            metadata->setCreationTimeNow();
            if (changeCallback != nullptr)
                changeCallback(changeContext);
            if (alive == nullptr)
                return;
        }
    }
    // Posted to run once the current focus or key handling is over; the owner, if there is one, is
    // then asked to fit the panel to its viewport.
    postCommandMessage(commandRelayout);
    if (owner != nullptr)
        owner->postCommandMessage(commandFitPanelToViewport);
}

void VLMetadataComponent::updateHelpButtonVisibility()
{
    helpButton.setVisible(props.getBool("show_help_buttons"));
}

} // namespace velmora
