#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class Component;
}

namespace velmora
{

/** The icon a prompt shows beside its message. */
enum class VLPromptIcon
{
    none,
    information,
    warning,
    question
};

/** What a file chooser picks. */
enum class VLFileChooserMode
{
    /** An existing file to read. */
    openFile,
    /** A file to write, existing or not. */
    saveFile,
    /** An existing folder. */
    chooseFolder
};

/** One line of a popup choice. */
struct VLPromptMenuItem
{
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    /** A separator line; its text and flags are ignored and it cannot be chosen. */
    bool separator = false;
};

/** Every dialog of the system goes through this service: alerts, Yes/No questions, popup
    choices, file choosers, text entry and dialog windows. The bank code and the interface take
    a reference to one; the plug-in gives them the JUCE implementation
    (widgets/VLJucePromptService.h), tests a scripted double (tests/support/ScriptedPromptService.h),
    and code without any interface the headless one below.

    No call ever waits for the user and none runs a modal loop, so that no scan, load or host
    call can be stopped inside a question while the host closes us:
    - showAlert returns at once: the box may still be on screen (or not yet shown) when the
      call returns;
    - every question returns at once and its answer comes later through the callback, on the
      message thread. A service that cannot ask (no display, not called on the message thread,
      or headless) calls it with the default ("No", -1, no file, cancelled) before it returns;
    - a callback comes at most once, and never after dismissAlerts took its box down or the
      service is gone: a caller whose object may go first guards what the callback touches
      (a juce::Component::SafePointer or a weak liveness token).

    Message thread (or any thread for the defaults above). */
class VLPromptService
{
public:
    using YesNoAnswer = std::function<void(bool yes)>;
    /** The index chosen, -1 when dismissed. */
    using ChoiceAnswer = std::function<void(int index)>;
    /** The file or folder chosen, juce::File() when cancelled. */
    using FileAnswer = std::function<void(const juce::File& chosen)>;
    /** True with the text entered for OK; false with the preset text when cancelled. */
    using TextAnswer = std::function<void(bool entered, const juce::String& text)>;
    /** The dialog's result, with its content still alive to read what was filled in. */
    using DialogAnswer = std::function<void(int result, juce::Component& content)>;

    virtual ~VLPromptService();

    /** A message with one button, "OK". An alert of the same title and message that is still
        up (or about to be) is not shown a second time. */
    virtual void showAlert(VLPromptIcon icon, const juce::String& title,
                           const juce::String& message) = 0;

    /** showAlert, and `closed` once the user has closed the box (or the alert of the same
        texts it joined), on the message thread. Like an answer, it never comes after
        dismissAlerts took the box down. The default has no box to wait for: it calls
        `closed` at once. */
    virtual void showAlertThen(VLPromptIcon icon, const juce::String& title,
                               const juce::String& message, std::function<void()> closed);

    /** Takes down every box this service put up (alerts, questions, menus, choosers,
        dialogs) and drops those not yet shown, so that none outlives the window it belongs
        to; the questions among them are never answered. Message thread. The default has
        none to take down. */
    virtual void dismissAlerts();

    /** A question with the buttons "Yes" and "No"; true for Yes. The default is No. */
    virtual void askYesNo(VLPromptIcon icon, const juce::String& title,
                          const juce::String& message, YesNoAnswer answer) = 0;

    /** A popup menu of the items at the mouse position; the index of the item chosen (in
        `items`, separators counted), or -1 when dismissed. */
    virtual void choosePopupItem(const std::vector<VLPromptMenuItem>& items,
                                 ChoiceAnswer answer) = 0;

    /** A file chooser starting at `startLocation` and showing the files that match the
        patterns (";"-separated wildcards such as "*.vl_skbank"); the file or folder chosen,
        or juce::File() when cancelled. */
    virtual void chooseFile(VLFileChooserMode mode, const juce::String& title,
                            const juce::File& startLocation, const juce::String& patterns,
                            FileAnswer answer) = 0;

    /** A box with a text field, "OK" and "Cancel", the field preset to `text`. */
    virtual void enterText(const juce::String& title, const juce::String& message,
                           const juce::String& text, TextAnswer answer) = 0;

    /** choosePopupItem for plain, enabled lines. */
    void choosePopupItem(const juce::StringArray& lines, ChoiceAnswer answer);

    /** A dialog window titled `title` around the content (owned from here on; it keeps its
        size), on a background of the ARGB colour, centred around `centreAround` (null: the
        screen), closed by the escape key. The content ends the dialog with its modal result
        (the button index of a VLOkCancelComponent); closing the window or the escape key give
        -1, and so does every service that cannot show it. The service holds the content until
        the answer has run, or the dialog was dismissed unanswered. */
    virtual void runDialog(const juce::String& title, std::shared_ptr<juce::Component> content,
                           juce::uint32 backgroundArgb, juce::Component* centreAround,
                           DialogAnswer answer);

    /** What `window` answers, asked on the message thread as each box goes up: the window
        the box is centred on while that shows. */
    using WindowLookup = std::function<juce::Component*()>;

    /** A service that passes every prompt on to this one, each box centred on the window
        that `window` names (this service's own choice when it names none or a hidden one).
        Dismissing its boxes dismisses this service's. Null when this service puts no boxes
        on a screen: the caller then asks this one directly. The default is null. */
    virtual std::unique_ptr<VLPromptService> centredOn(WindowLookup window);
};

/** The service of code that runs without any interface: alerts and questions go to the
    diagnostic log (category "ALERT"), every question answers its default inside the call.
    Any thread. */
class VLHeadlessPromptService : public VLPromptService
{
public:
    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override;
    void askYesNo(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                  YesNoAnswer answer) override;
    void choosePopupItem(const std::vector<VLPromptMenuItem>& items, ChoiceAnswer answer) override;
    void chooseFile(VLFileChooserMode mode, const juce::String& title,
                    const juce::File& startLocation, const juce::String& patterns,
                    FileAnswer answer) override;
    void enterText(const juce::String& title, const juce::String& message,
                   const juce::String& text, TextAnswer answer) override;

    using VLPromptService::choosePopupItem;
};

} // namespace velmora
