#pragma once

#include "banks/VLBankFileManager.h"
#include "banks/VLSafeLauncher.h"
#include "foundation/VLSmartPtr.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{

class VLAppPersistentProps;
class VLBankMgrComponent;
class VLDocumentWindow;
class VLPromptService;

/** The "Bank Librarian" window and the librarian panel inside it.

    The panel is made at once (500 x 600) and lives as long as this object; the desktop
    window around it is made only when it is first shown, because a host may create the
    plug-in to scan it on a machine without a display. Once made, the window hides instead of
    closing, and hides whenever another window becomes active, except for the boxes the
    librarian raises: each goes up centred on the librarian, which stays where it is meanwhile
    and is in front again once the box is closed (shown again, should it have hidden).

    It goes with its owner: hidden, and off the desktop, while the owner is off the screen,
    back when the owner returns if it was showing when the owner went.

    Shown from hidden, it opens beside the owner (to its right, else to its left, kept on the
    owner's screen).

    Message thread only. The owner (told of the window's activation changes) is not owned. */
class VLBankMgrWindow
{
public:
    VLBankMgrWindow(VLAppPersistentProps& props, VLSmartPtr<VLBankFileManager> manager,
                    VLPromptService& prompts, juce::Component* owner,
                    VLSafeLauncher launcher = VLSafeLauncher());
    ~VLBankMgrWindow();

    /** The panel: commands, the patch-load callback, filter rebuilds after banks were added. */
    VLBankMgrComponent& getLibrarian() { return *librarian; }

    /** Makes the window on first use, shows it and brings it to the front. */
    void show();
    /** Hides the window (nothing when it was never shown). */
    void hide();
    /** The owner left the screen (the host closed the plug-in's window): the window hides
        with it, remembering whether it was showing. */
    void ownerHidden();
    /** The owner is on the screen again: the window comes back when it hid with the owner. */
    void ownerShown();
    /** True while the window is made and visible. */
    bool isShowing() const;
    /** The window, or null until it is first shown. */
    VLDocumentWindow* getWindow() const { return window.get(); }

    /** Where a window of `windowSize` goes beside `ownerArea` within `screenArea`: right of
        the owner, else left of it, its top level with the owner's, kept on the screen. */
    static juce::Rectangle<int> placeBeside(juce::Rectangle<int> ownerArea,
                                            juce::Rectangle<int> screenArea,
                                            juce::Point<int> windowSize);

private:
    /** Where the window goes when it shows: beside the owner while that shows, else where it
        was. */
    juce::Rectangle<int> boundsBesideOwner() const;
    /** True when the owner was given and is off the screen now. */
    bool ownerAway() const;

    /** The owner's prompts, with each box centred on the librarian while it shows (null when
        the owner's service puts no boxes on a screen). */
    std::unique_ptr<VLPromptService> centredPrompts;
    /** The librarian's prompts, which bring the window back after they close. */
    std::unique_ptr<VLPromptService> librarianPrompts;
    VLBankMgrComponent* librarian = nullptr;
    /** Holds the panel until the window takes it over. */
    std::unique_ptr<VLBankMgrComponent> ownedLibrarian;
    std::unique_ptr<VLDocumentWindow> window;
    juce::Component::SafePointer<juce::Component> owner;
    /** Set while the window is hidden because its owner left the screen. */
    bool hiddenWithOwner = false;

    JUCE_DECLARE_NON_COPYABLE(VLBankMgrWindow)
};

} // namespace velmora
