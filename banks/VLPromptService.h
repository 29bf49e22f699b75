#pragma once

#include <juce_core/juce_core.h>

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
    choices, file choosers and text entry. The bank code and the interface take a reference to
    one; the plug-in gives them the JUCE implementation (widgets/VLJucePromptService.h), tests
    a scripted double (tests/support/ScriptedPromptService.h), and code without any interface
    the headless one below.

    Contract shared by every implementation, so that no test and no host thread ever blocks on
    a dialog:
    - showAlert never waits for the user: the box may still be on screen (or not yet shown)
      when the call returns;
    - the asking calls answer at once with their default ("No", -1, no file, cancelled) when
      there is no display or the caller is not on the message thread; otherwise they may run a
      modal loop on the message thread until the user answers.

    Message thread (or any thread for the defaults above). */
class VLPromptService
{
public:
    virtual ~VLPromptService();

    /** A message with one button, "OK". An alert of the same title and message that is still
        up (or about to be) is not shown a second time. */
    virtual void showAlert(VLPromptIcon icon, const juce::String& title,
                           const juce::String& message) = 0;

    /** Takes down every alert this service put up and drops those not yet shown, so that
        none outlives the window it belongs to. Message thread. The default has none to take
        down. */
    virtual void dismissAlerts();

    /** A question with the buttons "Yes" and "No"; true for Yes. The default is No. */
    virtual bool askYesNo(VLPromptIcon icon, const juce::String& title,
                          const juce::String& message) = 0;

    /** A popup menu of the items at the mouse position; the index of the item chosen (in
        `items`, separators counted), or -1 when dismissed. */
    virtual int choosePopupItem(const std::vector<VLPromptMenuItem>& items) = 0;

    /** A file chooser starting at `startLocation` and showing the files that match the
        patterns (";"-separated wildcards such as "*.vl_skbank"); the file or folder chosen,
        or juce::File() when cancelled. */
    virtual juce::File chooseFile(VLFileChooserMode mode, const juce::String& title,
                                  const juce::File& startLocation,
                                  const juce::String& patterns) = 0;

    /** A box with a text field, "OK" and "Cancel", the field preset to `text`. True with the
        text entered in `text` for OK; false, `text` unchanged, when cancelled. */
    virtual bool enterText(const juce::String& title, const juce::String& message,
                           juce::String& text) = 0;

    /** choosePopupItem for plain, enabled lines. */
    int choosePopupItem(const juce::StringArray& lines);

    /** A modal dialog window titled `title` around the content (not owned; it keeps its size),
        on a background of the ARGB colour, centred around `centreAround` (null: the screen),
        closed by the escape key. The content ends the dialog with its modal result (the
        button index of a VLOkCancelComponent); closing the window or the escape key give -1,
        and so does every service that cannot show it. */
    virtual int runDialog(const juce::String& title, juce::Component& content,
                          juce::uint32 backgroundArgb, juce::Component* centreAround);
};

/** The service of code that runs without any interface: alerts go to the diagnostic log
    (category "ALERT"), every question answers its default. Any thread. */
class VLHeadlessPromptService : public VLPromptService
{
public:
    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override;
    bool askYesNo(VLPromptIcon icon, const juce::String& title,
                  const juce::String& message) override;
    int choosePopupItem(const std::vector<VLPromptMenuItem>& items) override;
    juce::File chooseFile(VLFileChooserMode mode, const juce::String& title,
                          const juce::File& startLocation, const juce::String& patterns) override;
    bool enterText(const juce::String& title, const juce::String& message,
                   juce::String& text) override;

    using VLPromptService::choosePopupItem;
};

} // namespace velmora
