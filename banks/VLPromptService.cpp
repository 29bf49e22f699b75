#include "banks/VLPromptService.h"

#include "foundation/VLLog.h"

namespace velmora
{

VLPromptService::~VLPromptService() = default;

void VLPromptService::dismissAlerts() {}

int VLPromptService::choosePopupItem(const juce::StringArray& lines)
{
    std::vector<VLPromptMenuItem> items;
    items.reserve(static_cast<std::size_t>(lines.size()));
    for (const juce::String& line : lines)
        items.push_back({line, true, false, false});
    return choosePopupItem(items);
}

int VLPromptService::runDialog(const juce::String&, juce::Component&, juce::uint32,
                               juce::Component*)
{
    return -1;
}

void VLHeadlessPromptService::showAlert(VLPromptIcon, const juce::String& title,
                                        const juce::String& message)
{
    logMessage("ALERT", "velmora::VLHeadlessPromptService::showAlert", "%s: %s", title.toRawUTF8(),
               message.toRawUTF8());
}

bool VLHeadlessPromptService::askYesNo(VLPromptIcon, const juce::String& title,
                                       const juce::String& message)
{
    logMessage("ALERT", "velmora::VLHeadlessPromptService::askYesNo", "%s: %s (answered No)",
               title.toRawUTF8(), message.toRawUTF8());
    return false;
}

int VLHeadlessPromptService::choosePopupItem(const std::vector<VLPromptMenuItem>&)
{
    return -1;
}

juce::File VLHeadlessPromptService::chooseFile(VLFileChooserMode, const juce::String&,
                                               const juce::File&, const juce::String&)
{
    return {};
}

bool VLHeadlessPromptService::enterText(const juce::String&, const juce::String&, juce::String&)
{
    return false;
}

} // namespace velmora
