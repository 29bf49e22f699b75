#pragma once

#include "banks/VLPromptService.h"

#include <functional>

namespace velmora
{

/** Passes every prompt on to another service and afterwards calls `afterPrompt` with what
    `beforePrompt` answered when the prompt began.

    The librarian's window hides whenever another window becomes active, which its own file
    chooser or dialog does: the librarian asks through this service so that its window can
    come back once the prompt is over. Message thread; the wrapped service is not owned. */
class VLReshowingPromptService : public VLPromptService
{
public:
    VLReshowingPromptService(VLPromptService& inner, std::function<bool()> beforePrompt,
                             std::function<void(bool)> afterPrompt);

    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override;
    bool askYesNo(VLPromptIcon icon, const juce::String& title,
                  const juce::String& message) override;
    using VLPromptService::choosePopupItem;
    int choosePopupItem(const std::vector<VLPromptMenuItem>& items) override;
    juce::File chooseFile(VLFileChooserMode mode, const juce::String& title,
                          const juce::File& startLocation, const juce::String& patterns) override;
    bool enterText(const juce::String& title, const juce::String& message,
                   juce::String& text) override;
    int runDialog(const juce::String& title, juce::Component& content,
                  juce::uint32 backgroundArgb, juce::Component* centreAround) override;

private:
    /** Runs one prompt between the two hooks. */
    template <typename Prompt>
    auto around(Prompt prompt) -> decltype(prompt())
    {
        const bool before = beforePrompt ? beforePrompt() : false;
        struct After
        {
            const std::function<void(bool)>& hook;
            bool before;
            ~After()
            {
                if (hook)
                    hook(before);
            }
        } after{afterPrompt, before};
        return prompt();
    }

    VLPromptService& inner;
    std::function<bool()> beforePrompt;
    std::function<void(bool)> afterPrompt;
};

} // namespace velmora
