/*
 * Places a content area above a row of buttons and turns a click into the return value of the
 * surrounding modal dialog. The position of a text in the constructor is its slot in the button
 * array, and that slot number is also the modal result. An empty text therefore leaves a null slot
 * and the others keep their numbers, so layout and lookup have to allow for gaps.
 */
#include "widgets/VLOkCancelComponent.h"

namespace velmora
{

VLOkCancelComponent::VLOkCancelComponent(const juce::String& first, const juce::String& second,
                                         const juce::String& third)
{
    const juce::String texts[3] = {first, second, third};
    for (int i = 2; i >= 0; --i)
    {
        if (texts[i].isEmpty())
            continue;
        buttons[static_cast<std::size_t>(i)] = std::make_unique<juce::TextButton>(texts[i]);
        buttons[static_cast<std::size_t>(i)]->addListener(this);
        addAndMakeVisible(*buttons[static_cast<std::size_t>(i)]);
    }
}

VLOkCancelComponent::~VLOkCancelComponent()
{
    if (content != nullptr)
        removeChildComponent(content);
}

void VLOkCancelComponent::setContentComponent(juce::Component* c)
{
    // Here the content gets its bounds only from resized(), not from this call.
    content = c;
    if (c != nullptr)
        addAndMakeVisible(c);
}

juce::TextButton* VLOkCancelComponent::getButton(int i) const
{
    return (i >= 0 && i < 3) ? buttons[static_cast<std::size_t>(i)].get() : nullptr;
}

void VLOkCancelComponent::resized()
{
    if (content != nullptr)
        content->setBounds(0, 0, getWidth(), getHeight() - 30);
    int count = 0;
    for (const auto& button : buttons)
        count += button != nullptr ? 1 : 0;
    if (count == 0)
        return;
    // There are count + 1 gaps of 2 pixels: 200 wide with two buttons gives (200 - 6) / 2 = 97, at
    // x = 2 and x = 101.
    const int w = (getWidth() - (2 * count + 2)) / count;
    int x = 2;
    for (const auto& button : buttons)
        if (button != nullptr)
        {
            button->setBounds(x, getHeight() - 30, w, 26);
            x += w + 2;
        }
}

void VLOkCancelComponent::buttonClicked(juce::Button* button)
{
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();
    if (dialog == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
        if (buttons[static_cast<std::size_t>(i)].get() == button)
            dialog->exitModalState(i);
}

} // namespace velmora
