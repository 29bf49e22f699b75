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
    closing, and hides whenever another window becomes active.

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
    /** True while the window is made and visible. */
    bool isShowing() const;
    /** The window, or null until it is first shown. */
    VLDocumentWindow* getWindow() const { return window.get(); }

private:
    VLBankMgrComponent* librarian = nullptr;
    /** Holds the panel until the window takes it over. */
    std::unique_ptr<VLBankMgrComponent> ownedLibrarian;
    std::unique_ptr<VLDocumentWindow> window;
    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE(VLBankMgrWindow)
};

} // namespace velmora
