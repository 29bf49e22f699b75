/*
 * Holds the default behaviour of the prompt interface and the headless service built on it.
 * Nothing here shows a box: each call that takes a callback runs it, if one was given, before
 * returning, with the answer that stands for no choice. Headless alerts and Yes/No questions also
 * leave a log line, while popup, file and text prompts answer without one.
 */
#include "banks/VLPromptService.h"

#include "foundation/VLLog.h"

namespace velmora
{

VLPromptService::~VLPromptService() = default;

void VLPromptService::dismissAlerts() {}

void VLPromptService::showAlertThen(VLPromptIcon icon, const juce::String& title,
                                    const juce::String& message, std::function<void()> closed)
{
    // The alert goes first, so whatever closed() does comes after the message was handed over.
    showAlert(icon, title, message);
    if (closed)
        closed();
}

std::unique_ptr<VLPromptService> VLPromptService::centredOn(WindowLookup)
{
    return nullptr;
}

void VLPromptService::choosePopupItem(const juce::StringArray& lines, ChoiceAnswer answer)
{
    std::vector<VLPromptMenuItem> items;
    items.reserve(static_cast<std::size_t>(lines.size()));
    // One item per line in the same order, so the index answered is also the index into lines:
    // choosing the second line gives 1.
    for (const juce::String& line : lines)
        items.push_back({line, true, false, false});
    choosePopupItem(items, std::move(answer));
}

void VLPromptService::runDialog(const juce::String&, std::shared_ptr<juce::Component> content,
                                juce::uint32, juce::Component*, DialogAnswer answer)
{
    // The answer takes the content by reference, so with null content it is not called at all. The
    // shared pointer parameter keeps the content alive during the call.
    if (answer && content != nullptr)
        answer(-1, *content);
}

void VLHeadlessPromptService::showAlert(VLPromptIcon, const juce::String& title,
                                        const juce::String& message)
{
    // The texts go in as arguments, not as the format, so a percent sign in a title is printed as
    // it is.
    logMessage("ALERT", "velmora::VLHeadlessPromptService::showAlert", "%s: %s", title.toRawUTF8(),
               message.toRawUTF8());
}

void VLHeadlessPromptService::askYesNo(VLPromptIcon, const juce::String& title,
                                       const juce::String& message, YesNoAnswer answer)
{
    logMessage("ALERT", "velmora::VLHeadlessPromptService::askYesNo", "%s: %s (answered No)",
               title.toRawUTF8(), message.toRawUTF8());
    if (answer)
        answer(false);
}

void VLHeadlessPromptService::choosePopupItem(const std::vector<VLPromptMenuItem>&,
                                              ChoiceAnswer answer)
{
    if (answer)
        answer(-1);
}

void VLHeadlessPromptService::chooseFile(VLFileChooserMode, const juce::String&,
                                         const juce::File&, const juce::String&, FileAnswer answer)
{
    if (answer)
        answer(juce::File());
}

void VLHeadlessPromptService::enterText(const juce::String&, const juce::String&,
                                        const juce::String& text, TextAnswer answer)
{
    // Hands back the preset text with false, so a caller must test the flag before using the text
    // as input.
    if (answer)
        answer(false, text);
}

} // namespace velmora
