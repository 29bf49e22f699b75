#include "widgets/VLJucePromptService.h"

#include "foundation/VLLog.h"
#include "widgets/VLWindowPlacement.h"
#include "widgets/VLXEventDrain.h"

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

/** The first text field in the component, depth first; null when it has none. */
juce::TextEditor* findTextField(juce::Component& parent)
{
    for (juce::Component* child : parent.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*>(child))
            return field;
        if (juce::TextEditor* field = findTextField(*child))
            return field;
    }
    return nullptr;
}

// A dialog whose close button and escape key end it with -1, so that they never read as the
// content's first button (JUCE's own dialog ends with 0 when it is hidden).
class CancellableDialog : public juce::DialogWindow
{
public:
    CancellableDialog(const juce::String& title, juce::Colour background)
        : juce::DialogWindow(title, background, true, false)
    {
    }
    // The window takes the keyboard when it comes up (once the window manager has put it on
    // the screen); a field in the content, a name to type, takes it from the window, so that
    // typing needs no click first.
    void focusGained(FocusChangeType) override
    {
        if (juce::Component* content = getContentComponent())
            if (juce::TextEditor* field = findTextField(*content);
                field != nullptr && field->isShowing() && field->isEnabled())
                field->grabKeyboardFocus();
    }
    void closeButtonPressed() override { exitModalState(-1); }
    bool escapeKeyPressed() override
    {
        exitModalState(-1);
        return true;
    }
};

/** JUCE's file browser in a box of its own, for where the desktop has no chooser: JUCE's
    own box would be put on the screen while it is still being sized. */
struct FileChooserBox
{
    /** The size JUCE gives its own. */
    static constexpr int width = 600;
    static constexpr int height = 500;

    FileChooserBox(const juce::String& title, const juce::File& start, const juce::String& patterns,
                   int flags)
        : filter((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns
                                                                              : juce::String(),
                 (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*"
                                                                                  : juce::String(),
                 {}),
          browser(flags, start, &filter, nullptr),
          box(title, {}, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
              browser.findColour(juce::AlertWindow::backgroundColourId), nullptr)
    {
    }

    /** A name to save under is typed as soon as the box is up: the keyboard goes to the name
        field, not to the box, and Escape there still cancels (the field keeps the key). */
    void takeTypedNameAtOnce()
    {
        for (juce::Component* child : browser.getChildren())
        {
            auto* field = dynamic_cast<juce::TextEditor*>(child);
            if (field == nullptr || field->isReadOnly())
                continue;
            box.setWantsKeyboardFocus(false);
            field->setExplicitFocusOrder(1);
            field->onEscapeKey = [this] { box.setVisible(false); }; // as Cancel does
            return;
        }
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;
};

} // namespace

/** The boxes of one service, up or on their way. The posted calls and the callbacks hold it
    too, so it outlives the service when they run late. */
struct VLJucePromptService::Boxes
{
    struct Entry
    {
        std::uint64_t id = 0;
        /** Only alerts are matched by their texts; questions never are. */
        bool alert = false;
        bool menu = false;
        juce::String title;
        juce::String message;
        /** Null until the box is up (message thread only). */
        juce::Component::SafePointer<juce::Component> window;
        /** What must live as long as the box: a file chooser, a dialog's content. */
        std::shared_ptr<void> keepAlive;
        /** Called once the user has closed an alert: its own caller's and those of the same
            alerts that joined it. */
        std::vector<std::function<void()>> closers;
    };

    std::mutex lock;
    std::vector<Entry> entries;
    /** What the boxes are centred on; copied under the lock, used on the message thread. */
    juce::Component::SafePointer<juce::Component> owner;
    std::uint64_t nextId = 1;
    bool closed = false;

    /** The id of a new entry, or 0 when the same alert is already there (which then calls
        `closed` as well when it closes) or none may come. */
    std::uint64_t add(bool alert, const juce::String& title, const juce::String& message,
                      std::function<void()> closed = {})
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (this->closed)
            return 0;
        if (alert)
            for (Entry& entry : entries)
                if (entry.alert && entry.title == title && entry.message == message)
                {
                    if (closed)
                        entry.closers.push_back(std::move(closed));
                    return 0;
                }
        Entry entry;
        entry.id = nextId;
        entry.alert = alert;
        entry.title = title;
        entry.message = message;
        if (closed)
            entry.closers.push_back(std::move(closed));
        entries.push_back(std::move(entry));
        return nextId++;
    }

    /** Gives the entry its box and what the box needs; false when the entry was dismissed in
        the meantime. */
    bool attach(std::uint64_t id, juce::Component* window, std::shared_ptr<void> keepAlive = {},
                bool menu = false)
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (Entry& entry : entries)
            if (entry.id == id)
            {
                entry.window = window;
                entry.keepAlive = std::move(keepAlive);
                entry.menu = menu;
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

    /** Removes the entry; false when it was gone already (dismissed: no answer then). What it
        kept alive goes into `kept`, for the caller to let go once it is done with it. */
    bool take(std::uint64_t id, std::shared_ptr<void>* kept = nullptr)
    {
        std::vector<std::function<void()>> closers;
        return take(id, kept, closers);
    }

    /** take, with the entry's closers, for the caller to call outside the lock. */
    bool take(std::uint64_t id, std::shared_ptr<void>* kept,
              std::vector<std::function<void()>>& closers)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [id](const Entry& entry) { return entry.id == id; });
        if (found == entries.end())
            return false;
        if (kept != nullptr)
            *kept = std::move(found->keepAlive);
        closers = std::move(found->closers);
        entries.erase(found);
        return true;
    }

    /** Removes an alert the user closed (or that could not be shown) and calls whoever waits
        for its closing. Message thread. */
    void closeAlert(std::uint64_t id)
    {
        std::vector<std::function<void()>> closers;
        if (!take(id, nullptr, closers))
            return;
        for (const std::function<void()>& closer : closers)
            closer();
    }

    /** The owner while it shows, else null (the screen). Message thread. */
    juce::Component* showingOwner()
    {
        juce::Component::SafePointer<juce::Component> shown;
        {
            const std::lock_guard<std::mutex> guard(lock);
            shown = owner;
        }
        return shown != nullptr && shown->isShowing() ? shown.getComponent() : nullptr;
    }

    /** Empties the list; the entries that were there, for the message thread to take down. */
    std::vector<Entry> takeAll(bool close)
    {
        const std::lock_guard<std::mutex> guard(lock);
        closed = closed || close;
        std::vector<Entry> taken;
        taken.swap(entries);
        return taken;
    }
};

VLJucePromptService::VLJucePromptService(DisplayCheck check)
    : displayCheck(std::move(check)), boxes(std::make_shared<Boxes>())
{
    if (!displayCheck)
        displayCheck = &VLJucePromptService::hasDisplay;
}

VLJucePromptService::VLJucePromptService(DisplayCheck check, std::shared_ptr<Boxes> shared,
                                         WindowLookup centreOn)
    : displayCheck(std::move(check)), centre(std::move(centreOn)), sharesBoxes(true),
      boxes(std::move(shared))
{
}

VLJucePromptService::~VLJucePromptService()
{
    // The boxes of a centring service belong to the service it was made from.
    if (sharesBoxes)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        dismissAlerts();
    boxes->takeAll(true);
}

std::unique_ptr<VLPromptService> VLJucePromptService::centredOn(WindowLookup window)
{
    return std::unique_ptr<VLPromptService>(
        new VLJucePromptService(displayCheck, boxes, std::move(window)));
}

juce::Component* VLJucePromptService::placeOn() const
{
    if (centre)
        if (juce::Component* window = centre(); window != nullptr && window->isShowing())
            return window;
    return boxes->showingOwner();
}

void VLJucePromptService::dismissAlerts()
{
    // A box is deleted outright: its window (and the look and feel it paints with) may be gone
    // before the modal manager's next turn, and so may whoever waits for its answer. Off the
    // message thread only those not yet up go. Each box has one owner at a time: an alert,
    // question or text entry is JUCE's to delete once it closes, and deleting it here first
    // tells JUCE's modal manager to leave it alone (the window is then null once JUCE has
    // deleted it); a dialog window is ours alone; a file chooser box is held by keepAlive only.
    std::vector<Boxes::Entry> taken = boxes->takeAll(false);
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;
    bool menus = false;
    for (Boxes::Entry& entry : taken)
    {
        menus = menus || entry.menu;
        delete entry.window.getComponent();
        // A chooser goes with its native dialog; a dialog's content after its window.
        entry.keepAlive.reset();
    }
    if (menus)
        juce::PopupMenu::dismissAllActiveMenus();
}

void VLJucePromptService::setOwnerWindow(juce::Component* owner)
{
    const std::lock_guard<std::mutex> guard(boxes->lock);
    boxes->owner = owner;
}

int VLJucePromptService::getAlertCount() const
{
    const std::lock_guard<std::mutex> guard(boxes->lock);
    return static_cast<int>(boxes->entries.size());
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
    showAlertThen(icon, title, message, {});
}

void VLJucePromptService::showAlertThen(VLPromptIcon icon, const juce::String& title,
                                        const juce::String& message, std::function<void()> closed)
{
    logMessage("ALERT", "velmora::VLJucePromptService::showAlert", "%s: %s", title.toRawUTF8(),
               message.toRawUTF8());
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
    {
        if (closed)
            closed();
        return;
    }
    const std::uint64_t id = boxes->add(true, title, message, std::move(closed));
    if (id == 0)
        return;
    // The window to centre on is chosen now, while the caller's window still shows; a call from
    // another thread leaves it to the owner.
    juce::Component::SafePointer<juce::Component> preferred(
        centre && messageManager->isThisTheMessageThread() ? centre() : nullptr);
    // The check for a display runs on the message thread, where JUCE's desktop lives. The box
    // takes the modal state without a loop of its own, so no caller ever waits in it.
    DisplayCheck check = displayCheck;
    std::shared_ptr<Boxes> list = boxes;
    const bool posted = juce::MessageManager::callAsync(
        [icon, title, message, check, list, id, preferred]
        {
            if (!list->contains(id))
                return;
            if (!check())
            {
                list->closeAlert(id);
                return;
            }
            juce::Component* owner = preferred != nullptr && preferred->isShowing()
                                         ? preferred.getComponent()
                                         : list->showingOwner();
            juce::AlertWindow* window =
                juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
                    title, message, "OK", {}, {}, toJuceIcon(icon), 1, owner);
            if (window == nullptr || !list->attach(id, window))
            {
                delete window;
                list->closeAlert(id);
                return;
            }
            putOnDesktopCentred(*window, owner);
            VLXEventDrain::watchWhileWindowsShow();
            window->enterModalState(
                true,
                juce::ModalCallbackFunction::create([list, id](int) { list->closeAlert(id); }),
                true);
        });
    if (!posted)
        boxes->take(id);
}

void VLJucePromptService::askYesNo(VLPromptIcon icon, const juce::String& title,
                                   const juce::String& message, YesNoAnswer answer)
{
    if (!canAsk())
    {
        logMessage("ALERT", "velmora::VLJucePromptService::askYesNo", "%s: %s (answered No)",
                   title.toRawUTF8(), message.toRawUTF8());
        if (answer)
            answer(false);
        return;
    }
    logMessage("ALERT", "velmora::VLJucePromptService::askYesNo", "%s: %s", title.toRawUTF8(),
               message.toRawUTF8());
    const std::uint64_t id = boxes->add(false, title, message);
    juce::Component* owner = placeOn();
    juce::AlertWindow* window = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow(
        title, message, "Yes", "No", {}, toJuceIcon(icon), 2, owner);
    if (id == 0 || window == nullptr || !boxes->attach(id, window))
    {
        delete window;
        boxes->take(id);
        if (answer)
            answer(false);
        return;
    }
    putOnDesktopCentred(*window, owner);
    VLXEventDrain::watchWhileWindowsShow();
    std::shared_ptr<Boxes> list = boxes;
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [list, id, answer](int result)
                                {
                                    if (list->take(id) && answer)
                                        answer(result == 1);
                                }),
                            true);
}

void VLJucePromptService::choosePopupItem(const std::vector<VLPromptMenuItem>& items,
                                          ChoiceAnswer answer)
{
    const std::uint64_t id = canAsk() ? boxes->add(false, {}, {}) : 0;
    if (id == 0)
    {
        if (answer)
            answer(-1);
        return;
    }
    juce::PopupMenu menu;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].separator)
            menu.addSeparator();
        else
            menu.addItem(static_cast<int>(i) + 1, items[i].text, items[i].enabled, items[i].ticked);
    }
    boxes->attach(id, nullptr, {}, true);
    VLXEventDrain::watchWhileWindowsShow();
    std::shared_ptr<Boxes> list = boxes;
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       [list, id, answer](int result)
                       {
                           if (list->take(id) && answer)
                               answer(result - 1);
                       });
}

void VLJucePromptService::chooseFile(VLFileChooserMode mode, const juce::String& title,
                                     const juce::File& startLocation, const juce::String& patterns,
                                     FileAnswer answer)
{
    const std::uint64_t id = canAsk() ? boxes->add(false, title, {}) : 0;
    if (id == 0)
    {
        if (answer)
            answer(juce::File());
        return;
    }
    int flags = juce::FileBrowserComponent::canSelectFiles;
    switch (mode)
    {
    case VLFileChooserMode::openFile:
        flags |= juce::FileBrowserComponent::openMode;
        break;
    case VLFileChooserMode::saveFile:
        flags |= juce::FileBrowserComponent::saveMode |
                 juce::FileBrowserComponent::warnAboutOverwriting;
        break;
    case VLFileChooserMode::chooseFolder:
        flags = juce::FileBrowserComponent::openMode |
                juce::FileBrowserComponent::canSelectDirectories;
        break;
    }
    std::shared_ptr<Boxes> list = boxes;
    // The answer, once: the chooser that calls it goes on a later turn of the loop.
    auto finish = [list, id, answer](const juce::File& result)
    {
        std::shared_ptr<void> kept;
        if (!list->take(id, &kept))
            return;
        juce::MessageManager::callAsync([kept] {});
        if (answer)
            answer(result);
    };
    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        // The desktop's own chooser runs in a program of its own, built whole by it.
        auto chooser = std::make_shared<juce::FileChooser>(title, startLocation, patterns);
        boxes->attach(id, nullptr, chooser);
        chooser->launchAsync(flags, [finish](const juce::FileChooser& finished)
                             { finish(finished.getResult()); });
        return;
    }
    // The box is a member of what the entry keeps alive, its only owner: JUCE must not delete
    // it when it closes. finish lets go of it on a later turn of the loop, once JUCE's modal
    // manager is done with it; dismissAlerts lets go of it at once.
    auto chooser = std::make_shared<FileChooserBox>(title, startLocation, patterns, flags);
    boxes->attach(id, nullptr, chooser);
    juce::FileChooserDialogBox& box = chooser->box;
    box.setSize(FileChooserBox::width, FileChooserBox::height);
    if (mode == VLFileChooserMode::saveFile)
        chooser->takeTypedNameAtOnce();
    putOnDesktopCentred(box, placeOn());
    VLXEventDrain::watchWhileWindowsShow();
    std::weak_ptr<FileChooserBox> shown = chooser;
    box.enterModalState(true,
                        juce::ModalCallbackFunction::create(
                            [finish, shown](int result)
                            {
                                const std::shared_ptr<FileChooserBox> chosen = shown.lock();
                                finish(result != 0 && chosen != nullptr
                                           ? chosen->browser.getSelectedFile(0)
                                           : juce::File());
                            }),
                        false);
}

void VLJucePromptService::enterText(const juce::String& title, const juce::String& message,
                                    const juce::String& text, TextAnswer answer)
{
    const std::uint64_t id = canAsk() ? boxes->add(false, title, message) : 0;
    if (id == 0)
    {
        if (answer)
            answer(false, text);
        return;
    }
    juce::Component* owner = placeOn();
    auto* window = new juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon, owner);
    window->addTextEditor("text", text);
    // Typed keys go to the field from the start: JUCE would hand the keyboard to the first
    // button (the buttons come first in its order), where letters do nothing.
    if (juce::TextEditor* field = window->getTextEditor("text"))
        field->setExplicitFocusOrder(1);
    window->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    putOnDesktopCentred(*window, owner);
    VLXEventDrain::watchWhileWindowsShow();
    boxes->attach(id, window);
    std::shared_ptr<Boxes> list = boxes;
    juce::Component::SafePointer<juce::AlertWindow> box(window);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [list, id, answer, box, text](int result)
                                {
                                    // Read before the box goes, which is right after this.
                                    const bool entered = result == 1 && box != nullptr;
                                    const juce::String entry =
                                        entered ? box->getTextEditorContents("text") : text;
                                    if (list->take(id) && answer)
                                        answer(entered, entry);
                                }),
                            true);
}

void VLJucePromptService::runDialog(const juce::String& title,
                                    std::shared_ptr<juce::Component> content,
                                    juce::uint32 backgroundArgb, juce::Component* centreAround,
                                    DialogAnswer answer)
{
    if (content == nullptr)
        return;
    const std::uint64_t id = canAsk() ? boxes->add(false, title, {}) : 0;
    if (id == 0)
    {
        if (answer)
            answer(-1, *content);
        return;
    }
    auto* dialog = new CancellableDialog(title, juce::Colour(backgroundArgb));
    dialog->setUsingNativeTitleBar(true);
    dialog->setResizable(false, false);
    dialog->setContentNonOwned(content.get(), true);
    putOnDesktopCentred(*dialog, centreAround != nullptr && centreAround->isShowing() ? centreAround
                                                                                      : placeOn());
    VLXEventDrain::watchWhileWindowsShow();
    boxes->attach(id, dialog, content);
    std::shared_ptr<Boxes> list = boxes;
    std::weak_ptr<juce::Component> weakContent = content;
    juce::Component::SafePointer<juce::DialogWindow> window(dialog);
    dialog->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [list, id, answer, weakContent, window](int result)
                                {
                                    std::shared_ptr<void> kept;
                                    if (!list->take(id, &kept))
                                        return;
                                    // The window goes after this; the content stays ours.
                                    if (window != nullptr)
                                        window->clearContentComponent();
                                    const std::shared_ptr<juce::Component> shown =
                                        weakContent.lock();
                                    if (answer && shown != nullptr)
                                        answer(result, *shown);
                                }),
                            true);
}

} // namespace velmora
