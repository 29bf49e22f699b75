#pragma once

// A prompt service whose answers the test queues beforehand and which records every prompt
// it was given, so that no test ever waits for a dialog. Header-only: only the test programs
// of the JUCE side include it.

#include "banks/VLPromptService.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test
{

class ScriptedPromptService : public VLPromptService
{
public:
    enum class Kind
    {
        alert,
        question,
        popup,
        fileChooser,
        textEntry,
        dialog
    };

    /** One prompt as it was asked. */
    struct Prompt
    {
        Kind kind;
        VLPromptIcon icon = VLPromptIcon::none;
        std::string title;
        std::string message;
    };

    // Answers, taken in order by the prompts of their kind. When a queue is empty the prompt
    // gets the default answer (No, -1, no file, cancelled).
    std::deque<bool> yesNoAnswers;
    std::deque<int> popupAnswers;
    std::deque<juce::File> fileAnswers;
    /** Texts entered, each answering one text entry with OK. */
    std::deque<juce::String> textAnswers;
    /** Each answers one dialog: it may fill in the content and returns the dialog's result.
        Without one a dialog is cancelled (-1). */
    std::deque<std::function<int(juce::Component&)>> dialogAnswers;

    /** Every prompt, in the order asked. */
    std::vector<Prompt> prompts;

    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override
    {
        record(Kind::alert, icon, title, message);
    }

    bool askYesNo(VLPromptIcon icon, const juce::String& title,
                  const juce::String& message) override
    {
        record(Kind::question, icon, title, message);
        return take(yesNoAnswers, false);
    }

    int choosePopupItem(const std::vector<VLPromptMenuItem>& items) override
    {
        std::string lines;
        for (const VLPromptMenuItem& item : items)
            lines += (item.separator ? std::string("---") : item.text.toStdString()) + "\n";
        record(Kind::popup, VLPromptIcon::none, {}, juce::String(lines));
        return take(popupAnswers, -1);
    }

    juce::File chooseFile(VLFileChooserMode, const juce::String& title, const juce::File&,
                          const juce::String& patterns) override
    {
        record(Kind::fileChooser, VLPromptIcon::none, title, patterns);
        return take(fileAnswers, juce::File());
    }

    bool enterText(const juce::String& title, const juce::String& message,
                   juce::String& text) override
    {
        record(Kind::textEntry, VLPromptIcon::none, title, message);
        if (textAnswers.empty())
            return false;
        text = take(textAnswers, juce::String());
        return true;
    }

    int runDialog(const juce::String& title, juce::Component& content, juce::uint32,
                  juce::Component*) override
    {
        record(Kind::dialog, VLPromptIcon::none, title, {});
        if (dialogAnswers.empty())
            return -1;
        const std::function<int(juce::Component&)> answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer(content);
    }

    void dismissAlerts() override { ++dismissals; }

    using VLPromptService::choosePopupItem;

    /** How often every alert was taken down. */
    int dismissals = 0;

    /** The prompts of one kind, in order. */
    std::vector<Prompt> of(Kind kind) const
    {
        std::vector<Prompt> found;
        for (const Prompt& prompt : prompts)
            if (prompt.kind == kind)
                found.push_back(prompt);
        return found;
    }

    /** The titles and messages of the alerts, as "title: message" lines. */
    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        for (const Prompt& prompt : of(Kind::alert))
            texts.push_back(prompt.title + ": " + prompt.message);
        return texts;
    }

private:
    void record(Kind kind, VLPromptIcon icon, const juce::String& title,
                const juce::String& message)
    {
        prompts.push_back({kind, icon, title.toStdString(), message.toStdString()});
    }

    template <class T> static T take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace velmora::test
