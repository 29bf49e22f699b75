/*
 * Puts a hook around each prompt's answer and leaves the prompt itself to the wrapped service.
 * Each prompt method first passes its answer through around(), which asks promptBegins() for the
 * state, so that state is read before the box can appear. The wrapped answer holds the hooks
 * weakly, and when it runs it calls the caller's answer and then the after-hook. The answering
 * flags in the hooks link a prompt to the answer that raised it.
 */
#include "librarian/VLReshowingPromptService.h"

namespace velmora
{

VLReshowingPromptService::VLReshowingPromptService(VLPromptService& innerService,
                                                   std::function<bool()> before,
                                                   std::function<void(bool)> after)
    : inner(innerService), beforePrompt(std::move(before)), hooks(std::make_shared<Hooks>())
{
    hooks->afterPrompt = std::move(after);
}

VLReshowingPromptService::~VLReshowingPromptService()
{
    // Letting go of the hooks is not enough: a running answer holds a strong reference to them, so
    // they survive if that answer destroys this service. The flag then keeps the after-hook from
    // being called.
    hooks->living = false;
}

bool VLReshowingPromptService::promptBegins()
{
    if (hooks->answering)
    {
        // Tells the running answer to skip its after-hook and leave it to the new prompt. If A
        // began with true and its answer raises B, B takes true without asking beforePrompt, and
        // only B's end calls afterPrompt(true). If A began with false, beforePrompt is asked
        // afresh.
        hooks->raisedWhileAnswering = true;
        if (hooks->answeringBefore)
            return true;
    }
    return beforePrompt ? beforePrompt() : false;
}

void VLReshowingPromptService::showAlert(VLPromptIcon icon, const juce::String& title,
                                         const juce::String& message)
{
    // The empty function is still wrapped by around(), so a plain alert runs the after-hook on
    // closing too.
    showAlertThen(icon, title, message, {});
}

void VLReshowingPromptService::showAlertThen(VLPromptIcon icon, const juce::String& title,
                                             const juce::String& message,
                                             std::function<void()> closed)
{
    inner.showAlertThen(icon, title, message, around(std::move(closed)));
}

void VLReshowingPromptService::dismissAlerts()
{
    inner.dismissAlerts();
}

void VLReshowingPromptService::askYesNo(VLPromptIcon icon, const juce::String& title,
                                        const juce::String& message, YesNoAnswer answer)
{
    inner.askYesNo(icon, title, message, around(std::move(answer)));
}

void VLReshowingPromptService::choosePopupItem(const std::vector<VLPromptMenuItem>& items,
                                               ChoiceAnswer answer)
{
    inner.choosePopupItem(items, around(std::move(answer)));
}

void VLReshowingPromptService::chooseFile(VLFileChooserMode mode, const juce::String& title,
                                          const juce::File& startLocation,
                                          const juce::String& patterns, FileAnswer answer)
{
    inner.chooseFile(mode, title, startLocation, patterns, around(std::move(answer)));
}

void VLReshowingPromptService::enterText(const juce::String& title, const juce::String& message,
                                         const juce::String& text, TextAnswer answer)
{
    inner.enterText(title, message, text, around(std::move(answer)));
}

void VLReshowingPromptService::runDialog(const juce::String& title,
                                         std::shared_ptr<juce::Component> content,
                                         juce::uint32 backgroundArgb,
                                         juce::Component* centreAround, DialogAnswer answer)
{
    inner.runDialog(title, std::move(content), backgroundArgb, centreAround,
                    around(std::move(answer)));
}

} // namespace velmora
