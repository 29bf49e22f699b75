#pragma once

// A prompt service whose answers the test queues beforehand and which records every prompt
// it was given, so that no test ever waits for a dialog. Header-only: only the test programs
// of the JUCE side include it.
//
// Every question is answered synchronously, inside the call, through its callback: a test
// sees the whole effect of a click as soon as the click returns, and nothing depends on
// the message loop. A test that wants to answer later (or never, as a host that closes us
// before anyone answers) sets `holdAnswers`; the questions then wait in `held` until the
// test runs them with answerHeld().

#include "banks/VLPromptService.h"

#include <deque>
#include <functional>
#include <memory>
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

    void askYesNo(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                  YesNoAnswer answer) override
    {
        record(Kind::question, icon, title, message);
        deliver([this, answer] {
            const bool yes = take(yesNoAnswers, false);
            if (answer)
                answer(yes);
        });
    }

    void choosePopupItem(const std::vector<VLPromptMenuItem>& items, ChoiceAnswer answer) override
    {
        std::string lines;
        for (const VLPromptMenuItem& item : items)
            lines += (item.separator ? std::string("---") : item.text.toStdString()) + "\n";
        record(Kind::popup, VLPromptIcon::none, {}, juce::String(lines));
        deliver([this, answer] {
            const int index = take(popupAnswers, -1);
            if (answer)
                answer(index);
        });
    }

    void chooseFile(VLFileChooserMode, const juce::String& title, const juce::File&,
                    const juce::String& patterns, FileAnswer answer) override
    {
        record(Kind::fileChooser, VLPromptIcon::none, title, patterns);
        deliver([this, answer] {
            const juce::File file = take(fileAnswers, juce::File());
            if (answer)
                answer(file);
        });
    }

    void enterText(const juce::String& title, const juce::String& message,
                   const juce::String& text, TextAnswer answer) override
    {
        record(Kind::textEntry, VLPromptIcon::none, title, message);
        deliver([this, answer, text] {
            const bool entered = !textAnswers.empty();
            const juce::String entry = entered ? take(textAnswers, juce::String()) : text;
            if (answer)
                answer(entered, entry);
        });
    }

    void runDialog(const juce::String& title, std::shared_ptr<juce::Component> content,
                   juce::uint32, juce::Component*, DialogAnswer answer) override
    {
        record(Kind::dialog, VLPromptIcon::none, title, {});
        if (content == nullptr)
            return;
        deliver([this, answer, content] {
            int result = -1;
            if (!dialogAnswers.empty())
            {
                const std::function<int(juce::Component&)> fill = dialogAnswers.front();
                dialogAnswers.pop_front();
                result = fill(*content);
            }
            if (answer)
                answer(result, *content);
        });
    }

    /** Questions wait in `held` instead of being answered inside the call. */
    bool holdAnswers = false;
    std::deque<std::function<void()>> held;

    /** Answers the held questions in the order asked (from the queues as they are now);
        questions they ask in turn are answered too. */
    void answerHeld()
    {
        while (!held.empty())
        {
            const std::function<void()> next = held.front();
            held.pop_front();
            next();
        }
    }

    /** Held questions are never answered once dismissed, as with a real service. */
    void dismissAlerts() override
    {
        ++dismissals;
        held.clear();
    }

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
    void deliver(std::function<void()> answer)
    {
        if (holdAnswers)
            held.push_back(std::move(answer));
        else
            answer();
    }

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
