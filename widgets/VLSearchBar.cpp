/*
 * Ties a text field and a toggle button to one active flag and reports its changes. Return, a
 * click and typing each go through setSearchActive() first and notify afterwards, so a listener
 * that calls isSearchActive() sees the new state. setSearchActive() itself tells no listener;
 * outside code that calls it must also call notifyListeners() if they should hear of it.
 */
#include "widgets/VLSearchBar.h"

#include "widgets/VLImageFunctions.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"

namespace velmora
{

namespace
{
constexpr int searchIconIndex = 51;
}

VLSearchBar::VLSearchBar(const juce::String& buttonTooltip)
{
    textField.setPasswordCharacter(0);
    textField.setTooltip("Search string");
    textField.addListener(this);
    searchButton.setTooltip(buttonTooltip);
    searchButton.addListener(this);
    addAndMakeVisible(textField);
    addAndMakeVisible(searchButton);
    // The button images and text colours are made only there, and construction by itself does not
    // trigger that callback.
    lookAndFeelChanged();
}

VLSearchBar::~VLSearchBar()
{
    textField.removeListener(this);
    searchButton.removeListener(this);
}

void VLSearchBar::setSearchActive(bool shouldBeActive)
{
    active = shouldBeActive;
    // Without dontSendNotification the toggle could come back through buttonClicked() and flip the
    // state again.
    searchButton.setToggleState(active && textField.getText().isNotEmpty(),
                                juce::dontSendNotification);
    repaint();
}

void VLSearchBar::addListener(Listener* listener)
{
    listeners.addIfNotAlreadyThere(listener);
}

void VLSearchBar::removeListener(Listener* listener)
{
    listeners.removeAllInstancesOf(listener);
}

void VLSearchBar::notifyListeners()
{
    // Walk a copy, last added first: a listener removed by an earlier callback is skipped and
    // none is called twice, whatever the callbacks do to the list.
    juce::Component::SafePointer<VLSearchBar> alive(this);
    const juce::Array<Listener*> snapshot = listeners;
    for (int i = snapshot.size(); --i >= 0;)
    {
        Listener* listener = snapshot.getUnchecked(i);
        // This compares pointers without following them, so a listener that has removed itself and
        // been destroyed is not touched.
        if (!listeners.contains(listener))
            continue;
        listener->searchChanged(*this);
        // Once the bar is deleted its listeners member is gone too, so the loop must not reach
        // contains() again.
        if (alive == nullptr)
            return;
    }
}

void VLSearchBar::lookAndFeelChanged()
{
    const juce::Colour tint = findColour(VLLookAndFeel::buttonTintColourId);
    const juce::Colour tintPressed = findColour(VLLookAndFeel::buttonTintOverColourId);
    const juce::Colour contrast = tint.contrasting(0.8f);
    const juce::Image icon = VLInterfaceLibGlobals::getInstance().getImage(searchIconIndex);
    const juce::Image normal = makeTintedImage(icon, contrast, tint);
    const juce::Image pressed = makeTintedImage(icon, contrast, tintPressed);
    setTintedButtonImages(searchButton, normal, pressed);

    textField.setColour(juce::TextEditor::backgroundColourId,
                        findColour(VLLookAndFeel::backgroundColourId));
    const juce::Colour text = findColour(VLLookAndFeel::textColourId);
    textField.setColour(juce::TextEditor::textColourId, text);
    // The text colour set above holds for text inserted later; this recolours what is already in
    // the field.
    textField.applyColourToAllText(text, true);
}

void VLSearchBar::paint(juce::Graphics& g)
{
    g.fillAll(findColour(VLLookAndFeel::windowColourId));
    g.setColour(findColour(VLLookAndFeel::outlineColourId));
    g.drawRect(getLocalBounds(), 1);
}

void VLSearchBar::resized()
{
    // The button starts where the field ends: at width 200 the field covers x 2 to 174 and the
    // button 174 to 199, which leaves the right outline pixel free.
    textField.setBounds(2, 2, getWidth() - 28, 23);
    searchButton.setBounds(getWidth() - 26, 1, 25, 25);
}

void VLSearchBar::textEditorTextChanged(juce::TextEditor&)
{
    // Only the first edit after a search is reported; further typing finds the flag already
    // cleared.
    if (!active)
        return;
    setSearchActive(false);
    notifyListeners();
}

void VLSearchBar::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Unlike the button, Return also activates and notifies with an empty field, so listeners must
    // cope with an empty search text.
    setSearchActive(true);
    notifyListeners();
}

void VLSearchBar::buttonClicked(juce::Button*)
{
    if (active)
    {
        setSearchActive(false);
        notifyListeners();
    }
    else if (textField.getText().isNotEmpty())
    {
        setSearchActive(true);
        notifyListeners();
    }
}

} // namespace velmora
