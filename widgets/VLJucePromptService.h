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
    service down. The asking calls run a modal loop on the message
    thread while a display is there; without a display, or off the message thread, they answer
    their default at once ("No", -1, no file, cancelled), so a host that scans the plug-in
    without a screen never blocks. Questions and alerts go to the diagnostic log as well. */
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
    bool askYesNo(VLPromptIcon icon, const juce::String& title,
                  const juce::String& message) override;
    int choosePopupItem(const std::vector<VLPromptMenuItem>& items) override;
    juce::File chooseFile(VLFileChooserMode mode, const juce::String& title,
                          const juce::File& startLocation, const juce::String& patterns) override;
    bool enterText(const juce::String& title, const juce::String& message,
                   juce::String& text) override;
    int runDialog(const juce::String& title, juce::Component& content, juce::uint32 backgroundArgb,
                  juce::Component* centreAround) override;
    void dismissAlerts() override;
    /** How many alerts of this service are up or on their way. Any thread. */
    int getAlertCount() const;

    using VLPromptService::choosePopupItem;

    /** True when a display is there (an X11 or Wayland display variable and at least one
        screen known to JUCE). Message thread. */
    static bool hasDisplay();

private:
    /** True when a modal prompt may run now: a display and the message thread. */
    bool canAsk() const;

    struct Alerts;

    DisplayCheck displayCheck;
    /** Shared with the posted calls, which may run after this service is gone. */
    std::shared_ptr<Alerts> alerts;
};

} // namespace velmora
