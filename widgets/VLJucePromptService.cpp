#include "widgets/VLJucePromptService.h"

#include "foundation/VLLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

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

/** The alerts of one service, up or on their way. The posted calls hold it too, so it outlives
    the service when they run late. */
struct VLJucePromptService::Alerts
{
    struct Entry
    {
        std::uint64_t id = 0;
        juce::String title;
        juce::String message;
        /** Null until the box is up (message thread only). */
        juce::Component::SafePointer<juce::Component> window;
    };

    std::mutex lock;
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
    bool closed = false;

    /** The id of a new entry, or 0 when the same alert is already there (or none may come). */
    std::uint64_t add(const juce::String& title, const juce::String& message)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (closed)
            return 0;
        for (const Entry& entry : entries)
            if (entry.title == title && entry.message == message)
                return 0;
        entries.push_back({nextId, title, message, {}});
        return nextId++;
    }

    /** Gives the entry its box; false when the entry was dismissed in the meantime. */
    bool attach(std::uint64_t id, juce::Component* window)
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (Entry& entry : entries)
            if (entry.id == id)
            {
                entry.window = window;
                return true;
            }
        return false;
    }

    bool contains(std::uint64_t id)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return std::any_of(entries.begin(), entries.end(),
                           [id](const Entry& entry) { return entry.id == id; });
    }

    void remove(std::uint64_t id)
    {
        const std::lock_guard<std::mutex> guard(lock);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [id](const Entry& entry) { return entry.id == id; }),
                      entries.end());
    }

    /** Empties the list; the boxes that were up, for the message thread to delete. */
    std::vector<juce::Component::SafePointer<juce::Component>> takeAll(bool close)
    {
        const std::lock_guard<std::mutex> guard(lock);
        closed = closed || close;
        std::vector<juce::Component::SafePointer<juce::Component>> windows;
        for (const Entry& entry : entries)
            windows.push_back(entry.window);
        entries.clear();
        return windows;
    }
};

VLJucePromptService::VLJucePromptService(DisplayCheck check)
    : displayCheck(std::move(check)), alerts(std::make_shared<Alerts>())
{
    if (!displayCheck)
        displayCheck = &VLJucePromptService::hasDisplay;
}

VLJucePromptService::~VLJucePromptService()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        dismissAlerts();
    alerts->takeAll(true);
}

void VLJucePromptService::dismissAlerts()
{
    // A box is deleted outright: its window (and the look and feel it paints with) may be gone
    // before the modal manager's next turn. Off the message thread only those not yet up go.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    for (auto& window : alerts->takeAll(false))
        if (onMessageThread)
            delete window.getComponent();
}

int VLJucePromptService::getAlertCount() const
{
    const std::lock_guard<std::mutex> guard(alerts->lock);
    return static_cast<int>(alerts->entries.size());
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
    const std::uint64_t id = alerts->add(title, message);
    if (id == 0)
        return;
    // The check for a display runs on the message thread, where JUCE's desktop lives. The box
    // takes the modal state without a loop of its own, so no caller ever waits in it.
    DisplayCheck check = displayCheck;
    std::shared_ptr<Alerts> list = alerts;
    const bool posted = juce::MessageManager::callAsync(
        [icon, title, message, check, list, id]
        {
            if (!list->contains(id))
                return;
            if (!check())
            {
                list->remove(id);
                return;
            }
            juce::AlertWindow* window = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
                title, message, "OK", {}, {}, toJuceIcon(icon), 1, nullptr);
            if (window == nullptr || !list->attach(id, window))
            {
                delete window;
                list->remove(id);
                return;
            }
            window->enterModalState(
                true, juce::ModalCallbackFunction::create([list, id](int) { list->remove(id); }),
                true);
        });
    if (!posted)
        alerts->remove(id);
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
