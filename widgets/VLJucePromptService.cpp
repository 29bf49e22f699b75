#include "widgets/VLJucePromptService.h"

#include "foundation/VLLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace velmora
{
namespace
{

juce::MessageBoxIconType toJuceIcon(VLPromptIcon icon)
{
    switch (icon)
    {
    case VLPromptIcon::information:
        return juce::MessageBoxIconType::InfoIcon;
    case VLPromptIcon::question:
        return juce::MessageBoxIconType::QuestionIcon;
    case VLPromptIcon::warning:
        return juce::MessageBoxIconType::WarningIcon;
    case VLPromptIcon::none:
        break;
    }
    return juce::MessageBoxIconType::NoIcon;
}

// A dialog whose close button and escape key end it with -1, so that they never read as the
// content's first button (JUCE's own dialog ends with 0 when it is hidden).
class CancellableDialog : public juce::DialogWindow
{
public:
    CancellableDialog(const juce::String& title, juce::Colour background)
        : juce::DialogWindow(title, background, true, true)
    {
    }
    void closeButtonPressed() override { exitModalState(-1); }
    bool escapeKeyPressed() override
    {
        exitModalState(-1);
        return true;
    }
};

} // namespace

VLJucePromptService::VLJucePromptService(DisplayCheck check) : displayCheck(std::move(check))
{
    if (!displayCheck)
        displayCheck = &VLJucePromptService::hasDisplay;
}

bool VLJucePromptService::hasDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == 0) && (wayland == nullptr || *wayland == 0))
        return false;
#endif
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool VLJucePromptService::canAsk() const
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread() && displayCheck();
}

void VLJucePromptService::showAlert(VLPromptIcon icon, const juce::String& title,
                                    const juce::String& message)
{
    logMessage("ALERT", "velmora::VLJucePromptService::showAlert", "%s: %s", title.toRawUTF8(),
               message.toRawUTF8());
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return;
    // The check for a display runs on the message thread, where JUCE's desktop lives.
    DisplayCheck check = displayCheck;
    juce::MessageManager::callAsync(
        [icon, title, message, check]
        {
            if (check())
                juce::AlertWindow::showMessageBoxAsync(toJuceIcon(icon), title, message, "OK");
        });
}

bool VLJucePromptService::askYesNo(VLPromptIcon icon, const juce::String& title,
                                   const juce::String& message)
{
    if (!canAsk())
    {
        logMessage("ALERT", "velmora::VLJucePromptService::askYesNo", "%s: %s (answered No)",
                   title.toRawUTF8(), message.toRawUTF8());
        return false;
    }
    return juce::AlertWindow::showOkCancelBox(toJuceIcon(icon), title, message, "Yes", "No",
                                              nullptr, nullptr);
}

int VLJucePromptService::choosePopupItem(const std::vector<VLPromptMenuItem>& items)
{
    if (!canAsk())
        return -1;
    juce::PopupMenu menu;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].separator)
            menu.addSeparator();
        else
            menu.addItem(static_cast<int>(i) + 1, items[i].text, items[i].enabled, items[i].ticked);
    }
    return menu.show() - 1;
}

juce::File VLJucePromptService::chooseFile(VLFileChooserMode mode, const juce::String& title,
                                           const juce::File& startLocation,
                                           const juce::String& patterns)
{
    if (!canAsk())
        return {};
    juce::FileChooser chooser(title, startLocation, patterns);
    bool chosen = false;
    switch (mode)
    {
    case VLFileChooserMode::openFile:
        chosen = chooser.browseForFileToOpen();
        break;
    case VLFileChooserMode::saveFile:
        chosen = chooser.browseForFileToSave(true);
        break;
    case VLFileChooserMode::chooseFolder:
        chosen = chooser.browseForDirectory();
        break;
    }
    return chosen ? chooser.getResult() : juce::File();
}

bool VLJucePromptService::enterText(const juce::String& title, const juce::String& message,
                                    juce::String& text)
{
    if (!canAsk())
        return false;
    juce::AlertWindow window(title, message, juce::MessageBoxIconType::NoIcon);
    window.addTextEditor("text", text);
    window.addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    if (window.runModalLoop() != 1)
        return false;
    text = window.getTextEditorContents("text");
    return true;
}

int VLJucePromptService::runDialog(const juce::String& title, juce::Component& content,
                                   juce::uint32 backgroundArgb, juce::Component* centreAround)
{
    if (!canAsk())
        return -1;
    CancellableDialog dialog(title, juce::Colour(backgroundArgb));
    dialog.setUsingNativeTitleBar(true);
    dialog.setResizable(false, false);
    dialog.setContentNonOwned(&content, true);
    dialog.centreAroundComponent(centreAround, dialog.getWidth(), dialog.getHeight());
    const int result = dialog.runModalLoop();
    dialog.clearContentComponent();
    return result;
}

} // namespace velmora
