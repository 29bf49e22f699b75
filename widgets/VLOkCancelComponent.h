#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace velmora
{

/** The body of a small dialog: a content component above a row of up to three buttons, one
    per non-empty text, left to right in the order first, second, third. A click ends the
    enclosing dialog window's modal state with 0, 1 or 2 for the first, second or third
    text's button; outside a dialog window clicks do nothing.

    Message thread only. The content component is not owned: it must outlive this component
    or be removed from it first. */
class VLOkCancelComponent : public juce::Component, private juce::Button::Listener
{
public:
    VLOkCancelComponent(const juce::String& first, const juce::String& second,
                        const juce::String& third);
    ~VLOkCancelComponent() override;

    /** Shows c above the buttons. */
    void setContentComponent(juce::Component* c);

    /** The button of text i (0, 1, 2), or null when that text was empty. */
    juce::TextButton* getButton(int i) const;

    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;

    std::array<std::unique_ptr<juce::TextButton>, 3> buttons;
    juce::Component* content = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VLOkCancelComponent)
};

} // namespace velmora
