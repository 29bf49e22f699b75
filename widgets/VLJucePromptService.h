#pragma once

#include "banks/VLPromptService.h"

#include <functional>
#include <memory>

namespace velmora
{

/** The prompt service of the plug-in: JUCE alert boxes with the warning or information icon,
    "Yes"/"No" questions, popup menus, file choosers and text-entry boxes.

    Alerts are always shown asynchronously (from any thread: they are posted to the message
    thread) and never run a modal loop, so a caller never waits on them. An alert whose title
    and message match one still up or still on its way is dropped, so a burst of the same
    failure shows one box; dismissAlerts() (and the destructor) take every box of this
    service down, questions and dialogs included, whose answers then never come. The asking
    calls put their box up (modal, without a loop of its own) and return; the answer comes
    from JUCE's modal manager on a later turn of the message loop. Without a display, or off
    the message thread, they answer their default inside the call ("No", -1, no file,
    cancelled), so a host that scans the plug-in without a screen never blocks. Questions and
    alerts go to the diagnostic log as well.

    Every box comes up whole: built off the screen, then put on it at its size, centred on the
    owner window while that shows (on the screen otherwise). A box with a text field (the text
    entry, a dialog whose content has one) hands the keyboard to the field as soon as it has
    it, so typing needs no click first. The file chooser is the desktop's own where one is
    installed (zenity or kdialog), else JUCE's file browser in a box of ours. Each box starts
    the X event drain (VLXEventDrain), so that the windows beneath one that closed are
    repainted without waiting for input. */
class VLJucePromptService : public VLPromptService
{
public:
    /** Answers whether dialogs can be shown; the default looks for a display. Tests give
        their own to act as a host without a screen. */
    using DisplayCheck = std::function<bool()>;

    explicit VLJucePromptService(DisplayCheck displayCheck = {});
    /** Takes down this service's alerts (message thread) or, off it, lets those still on
        their way fall away. */
    ~VLJucePromptService() override;

    void showAlert(VLPromptIcon icon, const juce::String& title,
                   const juce::String& message) override;
    void showAlertThen(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                       std::function<void()> closed) override;
    void askYesNo(VLPromptIcon icon, const juce::String& title, const juce::String& message,
                  YesNoAnswer answer) override;
    void choosePopupItem(const std::vector<VLPromptMenuItem>& items, ChoiceAnswer answer) override;
    void chooseFile(VLFileChooserMode mode, const juce::String& title,
                    const juce::File& startLocation, const juce::String& patterns,
                    FileAnswer answer) override;
    void enterText(const juce::String& title, const juce::String& message,
                   const juce::String& text, TextAnswer answer) override;
    void runDialog(const juce::String& title, std::shared_ptr<juce::Component> content,
                   juce::uint32 backgroundArgb, juce::Component* centreAround,
                   DialogAnswer answer) override;
    void dismissAlerts() override;
    /** Shares this service's boxes: dismissAlerts of either takes down those of both, and it
        may outlive this service (its boxes then stay until they are answered). */
    std::unique_ptr<VLPromptService> centredOn(WindowLookup window) override;

    /** The window the boxes are centred on (runDialog's own choice aside); null for the
        screen. Not owned: a window that goes first simply stops counting. Message thread. */
    void setOwnerWindow(juce::Component* owner);

    /** How many boxes of this service (alerts, questions, menus, choosers, dialogs) are up or
        on their way. Any thread. */
    int getAlertCount() const;

    using VLPromptService::choosePopupItem;

    /** True when a display is there (an X11 or Wayland display variable and at least one
        screen known to JUCE). Message thread. */
    static bool hasDisplay();

private:
    struct Boxes;

    /** A service over the boxes of another, centring on `centre`'s window. */
    VLJucePromptService(DisplayCheck displayCheck, std::shared_ptr<Boxes> boxes,
                        WindowLookup centre);

    /** True when a question may be put up now: a display and the message thread. */
    bool canAsk() const;
    /** The window a box goes up centred on now: the one `centre` names while it shows, else
        the owner while it shows, else null (the screen). Message thread. */
    juce::Component* placeOn() const;

    DisplayCheck displayCheck;
    /** Set in a service made by centredOn. */
    WindowLookup centre;
    /** True in a service made by centredOn: the boxes are the other service's too. */
    bool sharesBoxes = false;
    /** Shared with the posted calls, which may run after this service is gone. */
    std::shared_ptr<Boxes> boxes;
};

} // namespace velmora
