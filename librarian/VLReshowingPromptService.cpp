#include "librarian/VLReshowingPromptService.h"

namespace velmora
{

VLReshowingPromptService::VLReshowingPromptService(VLPromptService& innerService,
                                                   std::function<bool()> before,
                                                   std::function<void(bool)> after)
    : inner(innerService), beforePrompt(std::move(before)), afterPrompt(std::move(after))
{
}

void VLReshowingPromptService::showAlert(VLPromptIcon icon, const juce::String& title,
                                         const juce::String& message)
{
    around([&] { inner.showAlert(icon, title, message); });
}

bool VLReshowingPromptService::askYesNo(VLPromptIcon icon, const juce::String& title,
                                        const juce::String& message)
{
    return around([&] { return inner.askYesNo(icon, title, message); });
}

int VLReshowingPromptService::choosePopupItem(const std::vector<VLPromptMenuItem>& items)
{
    return around([&] { return inner.choosePopupItem(items); });
}

juce::File VLReshowingPromptService::chooseFile(VLFileChooserMode mode, const juce::String& title,
                                                const juce::File& startLocation,
                                                const juce::String& patterns)
{
    return around([&] { return inner.chooseFile(mode, title, startLocation, patterns); });
}

bool VLReshowingPromptService::enterText(const juce::String& title, const juce::String& message,
                                         juce::String& text)
{
    return around([&] { return inner.enterText(title, message, text); });
}

int VLReshowingPromptService::runDialog(const juce::String& title, juce::Component& content,
                                        juce::uint32 backgroundArgb,
                                        juce::Component* centreAround)
{
    return around([&] { return inner.runDialog(title, content, backgroundArgb, centreAround); });
}

} // namespace velmora
