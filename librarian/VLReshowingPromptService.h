#pragma once

#include "banks/VLPromptService.h"

#include <functional>
#include <memory>

namespace velmora
{

/** Passes every prompt on to another service and, once it is over (answered, or an alert
    closed), calls `afterPrompt` with what `beforePrompt` answered when the prompt began.

    The librarian's window, which hides whenever another window becomes active, uses the two to
    stay where it is while a box of its own is up and to come to the front again (back, should
    it have hidden) once the box is closed. A prompt raised while an answer of another runs (the
    alert that follows a chosen file, the question about a damaged bank) carries the first one's
    state on, and the hook waits for the last box of such a chain: called between two of them,
    it would bring the window to the front only for the next box to take the activation again.

    An answer that arrives after this service is gone is dropped, hook and all: the librarian
    that asked went with it. Message thread; the wrapped service is not owned. */
class VLReshowingPromptService : public VLPromptService
{
public:
    VLReshowingPromptService(VLPromptService& inner, std::function<bool()> beforePrompt,
                             std::function<void(bool)> afterPrompt);
    ~VLReshowingPromptService() override;

    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override;
    void showAlertThen(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                       std::function<void()> closed) override;
    void askYesNo(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                  YesNoAnswer answer) override;
    using VLPromptService::choosePopupItem;
    void choosePopupItem(const std::vector<VLPromptMenuItem>& items, ChoiceAnswer answer) override;
    void chooseFile(VLFileChooserMode mode, const juce::String& title,
                    const juce::File& startLocation, const juce::String& patterns,
                    FileAnswer answer) override;
    void enterText(const juce::String& title, const juce::String& message, const juce::String& text,
                   TextAnswer answer) override;
    void runDialog(const juce::String& title, std::shared_ptr<juce::Component> content,
                   juce::uint32 backgroundArgb, juce::Component* centreAround,
                   DialogAnswer answer) override;
    void dismissAlerts() override;

private:
    struct Hooks
    {
        std::function<void(bool)> afterPrompt;
        /** False once the service is gone; an answer running then skips the hook. */
        bool living = true;
        /** While an answer runs: what its prompt's beforePrompt answered, and whether the
            answer raised another prompt. */
        bool answering = false;
        bool answeringBefore = false;
        bool raisedWhileAnswering = false;
    };

    /** What beforePrompt answers for a prompt raised now (carried on within an answer). */
    bool promptBegins();

    /** The answer wrapped so that it runs, then the hook, while this service lives. */
    template <typename... Args>
    std::function<void(Args...)> around(std::function<void(Args...)> answer)
    {
        const bool before = promptBegins();
        std::weak_ptr<Hooks> weakHooks = hooks;
        return [weakHooks, before, answer](Args... args)
        {
            const std::shared_ptr<Hooks> alive = weakHooks.lock();
            if (alive == nullptr || !alive->living)
                return;
            const Hooks outer = *alive;
            alive->answering = true;
            alive->answeringBefore = before;
            alive->raisedWhileAnswering = false;
            if (answer)
                answer(args...);
            const bool raised = alive->raisedWhileAnswering;
            alive->answering = outer.answering;
            alive->answeringBefore = outer.answeringBefore;
            alive->raisedWhileAnswering = outer.raisedWhileAnswering;
            if (!raised && alive->living && alive->afterPrompt)
                alive->afterPrompt(before);
        };
    }

    VLPromptService& inner;
    std::function<bool()> beforePrompt;
    /** Held here only: the answers look at it to learn whether this service still lives. */
    std::shared_ptr<Hooks> hooks;
};

} // namespace velmora
