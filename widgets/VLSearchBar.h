#pragma once

#include "widgets/VLImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

/** A search field with a search button. The search is active after Return or a click on the
    button with text in the field; typing, or clicking the button again, ends it. Each change
    of the active state is told to the listeners.

    Message thread only. Listeners are not owned; a listener removes itself before it goes. */
class VLSearchBar : public juce::Component,
                    public juce::SettableTooltipClient,
                    private juce::TextEditor::Listener,
                    private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The bar's active state changed (or Return was pressed). The bar may be deleted
            here. */
        virtual void searchChanged(VLSearchBar& bar) = 0;
    };

    /** buttonTooltip: the tooltip of the search button. */
    explicit VLSearchBar(const juce::String& buttonTooltip);
    ~VLSearchBar() override;

    juce::String getSearchText() const { return textField.getText(); }
    bool isSearchActive() const { return active; }
    /** Sets the active state; the button shows it only while there is text. */
    void setSearchActive(bool shouldBeActive);

    /** Adds a listener (once). */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    /** Tells the listeners, last added first; stops when a listener deleted the bar. */
    void notifyListeners();

    juce::TextEditor& getTextField() { return textField; }
    VLImageButton& getSearchButton() { return searchButton; }

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void buttonClicked(juce::Button*) override;

    juce::TextEditor textField;
    VLImageButton searchButton;
    juce::Array<Listener*> listeners;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLSearchBar)
};

} // namespace velmora
