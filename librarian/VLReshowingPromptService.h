#pragma once

#include "banks/VLPromptService.h"

#include <functional>
#include <memory>

namespace velmora
{

/** Passes every prompt on to another service and, once its answer has come, calls
    `afterPrompt` with what `beforePrompt` answered when the prompt began.

    The librarian's window hides whenever another window becomes active, which its own file
    chooser or dialog does: the librarian asks through this service so that its window can
    come back once the prompt is over. An answer that arrives after this service is gone is
    dropped, hook and all: the librarian that asked went with it. Message thread; the wrapped
    service is not owned. */
class VLReshowingPromptService : public VLPromptService
{
public:
    VLReshowingPromptService(VLPromptService& inner, std::function<bool()> beforePrompt,
                             std::function<void(bool)> afterPrompt);

    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override;
    void askYesNo(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                  YesNoAnswer answer) override;
    using VLPromptService::choosePopupItem;
    void choosePopupItem(const std::vector<VLPromptMenuItem>& items, ChoiceAnswer answer) override;
    void chooseFile(VLFileChooserMode mode, const juce::String& title,
                    const juce::File& startLocation, const juce::String& patterns,
                    FileAnswer answer) override;
    void enterText(const juce::String& title, const juce::String& message,
                   const juce::String& text, TextAnswer answer) override;
    void runDialog(const juce::String& title, std::shared_ptr<juce::Component> content,
                   juce::uint32 backgroundArgb, juce::Component* centreAround,
                   DialogAnswer answer) override;
    void dismissAlerts() override;

private:
    /** The answer wrapped so that it runs, then the hook, while this service lives. */
    template <typename... Args>
    std::function<void(Args...)> around(std::function<void(Args...)> answer)
    {
        const bool before = beforePrompt ? beforePrompt() : false;
        std::weak_ptr<Hooks> weakHooks = hooks;
        return [weakHooks, before, answer](Args... args)
        {
            const std::shared_ptr<Hooks> alive = weakHooks.lock();
            if (alive == nullptr)
                return;
            if (answer)
                answer(args...);
            if (alive->afterPrompt)
                alive->afterPrompt(before);
        };
    }

    struct Hooks
    {
        std::function<void(bool)> afterPrompt;
    };

    VLPromptService& inner;
    std::function<bool()> beforePrompt;
    /** Held here only: the answers look at it to learn whether this service still lives. */
    std::shared_ptr<Hooks> hooks;
};

} // namespace velmora
