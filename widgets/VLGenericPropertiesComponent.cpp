/*
 * Draws a rounded panel with a title strip, two buttons and a scrolling list of input rows. The
 * list holds the rows while their widgets are children of the content component, so the two must
 * be taken apart in order. contentHeight links the steps: a new row is placed at it and moves it
 * on, and resized recomputes it from the rows and sizes the content by it. Colours are set in
 * lookAndFeelChanged, and the help button's visibility follows a stored setting.
 */
#include "widgets/VLGenericPropertiesComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

namespace velmora
{

namespace
{

constexpr int kNameLength = 24;
constexpr int kRowGap = 2;
constexpr int kContentMargin = 5;

} // namespace

VLGenericPropertiesComponent::VLGenericPropertiesComponent(VLAppPersistentProps* store,
                                                           const juce::String& panelTitle)
    : title(panelTitle), titleLabel(panelTitle, panelTitle), properties(store)
{
    stayPutButton.setTooltip("Stay put mode");
    helpButton.setTooltip("Context Help");
    for (juce::Button* button :
         {static_cast<juce::Button*>(&stayPutButton), static_cast<juce::Button*>(&helpButton)})
    {
        button->addListener(this);
        // Added without being shown; updateHelpButton at the end decides on the help button.
        addChildComponent(button);
    }
    // Listening to the label lets a click on the title reach mouseDown, which raises the panel.
    titleLabel.addMouseListener(this, true);
    addAndMakeVisible(titleLabel);
    // The false keeps the viewport from deleting the content, which belongs to the panel.
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);
    updateHelpButton();
}

VLGenericPropertiesComponent::~VLGenericPropertiesComponent()
{
    // The viewport lets go of the content, and the content of the widgets, before rows.clear drops
    // the panel's hold on the rows that own them.
    viewport.setViewedComponent(nullptr, false);
    content.removeAllChildren();
    rows.clear();
}

void VLGenericPropertiesComponent::updateHelpButton()
{
    helpButton.setVisible(properties != nullptr && properties->getBool("show_help_buttons"));
}

int VLGenericPropertiesComponent::addPresetNameRow()
{
    VLSmartPtr<VLChoiceInputter> row(new VLChoiceInputter("Preset Name"));
    juce::TextEditor& editor = *row->getTextEditor();
    editor.setPasswordCharacter(0);
    editor.setText({}, false);
    editor.setInputRestrictions(kNameLength, {});
    editor.addListener(this);
    editor.addMouseListener(this, true);

    // These bounds hold until the next resized, which lays the row out afresh.
    row->y = contentHeight;
    row->width = 200;
    row->height = VLChoiceInputter::textRowHeight;
    row->getLabel().setBounds(10, row->y, 150, VLChoiceInputter::textRowHeight);
    editor.setBounds(150, row->y, 200, VLChoiceInputter::textRowHeight);
    content.addAndMakeVisible(row->getLabel());
    content.addAndMakeVisible(editor);
    // 25 for the row plus a gap of 5, so another row added straight away starts 30 lower.
    contentHeight += 30;

    rows.append(row);
    for (std::int32_t i = 0; i < rows.size(); ++i)
        if (rows.itemAt(i).get() == row.get())
            return i;
    return -1;
}

VLChoiceInputter* VLGenericPropertiesComponent::getRow(int index) const
{
    return index >= 0 && index < rows.size() ? rows.itemAt(index).get() : nullptr;
}

juce::String VLGenericPropertiesComponent::getFirstInputText() const
{
    VLChoiceInputter* first = getRow(0);
    if (first == nullptr || first->getTextEditor() == nullptr)
        return {};
    return first->getTextEditor()->getText();
}

void VLGenericPropertiesComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    int y = 0;
    for (const VLSmartPtr<VLChoiceInputter>& row : rows)
    {
        // layoutRow ignores the 15 and uses the row's own height. Two rows of 25 take 0 to 25 and
        // 27 to 52, which leaves contentHeight at 57. Without rows it keeps its earlier value.
        const juce::Rectangle<int> used = row->layoutRow({150, y, w - 162, 15});
        y = used.getBottom() + kRowGap;
        contentHeight = used.getBottom() + kContentMargin;
    }
    titleLabel.setText(title, juce::dontSendNotification);
    titleLabel.setBounds(2, 2, w - 43, 25);
    // In a panel narrower than 300 the content stays wider than the viewport and scrolls sideways.
    content.setBounds(0, 0, std::max(300, w - 10), contentHeight);
    // The rows scroll below the title strip within the panel; a viewport as tall as the
    // whole panel would hang its lower part outside and hide a row that has room.
    viewport.setBounds(0, titleStripHeight, w, std::max(0, h - titleStripHeight));
    stayPutButton.setBounds(w - 23, 6, 18, 18);
    helpButton.setBounds(w - 43, 6, 18, 18);
}

void VLGenericPropertiesComponent::lookAndFeelChanged()
{
    const juce::Colour tint = findColour(VLLookAndFeel::buttonTintColourId);
    const juce::Colour tintPressed = findColour(VLLookAndFeel::buttonTintOverColourId);
    const juce::Colour contrast = tint.contrasting(0.8f);

    titleLabel.setColour(juce::Label::textColourId,
                         titleStripColour.contrasting(juce::Colours::black, 0.35f));
    const juce::Colour rowText = backgroundColour.contrasting(juce::Colours::black, 0.35f);
    // addPresetNameRow sets no colours, so a row added later takes these when this next runs.
    for (const VLSmartPtr<VLChoiceInputter>& row : rows)
        row->setRowColours(rowText);

    VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
    const juce::Image stayPut = makeTintedImage(globals.getImage(45), contrast, tint);
    setTintedButtonImages(stayPutButton, stayPut,
                          makeTintedImage(globals.getImage(46), contrast, tintPressed));
    const juce::Image help = makeTintedImage(globals.getImage(22), contrast, tint);
    setTintedButtonImages(helpButton, help, help);
}

void VLGenericPropertiesComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(backgroundColour);
    g.fillRoundedRectangle(bounds, 10.0f);
    // The stroke is centred on the panel's edge, so only its inner half, 1.5 pixels, shows.
    g.setColour(outlineColour);
    g.drawRoundedRectangle(bounds, 10.0f, 3.0f);
    g.setColour(titleStripColour);
    g.fillRoundedRectangle(4.0f, 4.0f, static_cast<float>(getWidth() - 8), 25.0f, 5.0f);
}

void VLGenericPropertiesComponent::handleCommandMessage(int commandId)
{
    if (commandId == commandHelpButtonsChanged)
        updateHelpButton();
}

void VLGenericPropertiesComponent::mouseDown(const juce::MouseEvent&)
{
    // Clicks on the name editor arrive here too, through the mouse listener set in
    // addPresetNameRow.
    toFront(true);
}

void VLGenericPropertiesComponent::visibilityChanged()
{
    if (juce::Component* parent = getParentComponent())
        parent->repaint();
}

void VLGenericPropertiesComponent::buttonClicked(juce::Button* button)
{
    if (button == &helpButton)
        VLInterfaceLibGlobals::getInstance().openHelpPage(helpKey);
}

// Return leaves the text in the editor, where getFirstInputText reads it.
void VLGenericPropertiesComponent::textEditorReturnKeyPressed(juce::TextEditor&) {}

void VLGenericPropertiesComponent::textEditorFocusLost(juce::TextEditor&) {}

} // namespace velmora
