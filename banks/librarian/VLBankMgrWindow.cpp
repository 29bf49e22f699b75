/*
 * Builds the librarian panel in the constructor and a desktop window around it on the first
 * show(). The panel starts in ownedLibrarian and passes to the window there, while the raw
 * librarian pointer keeps addressing it across the move. Later calls only toggle visibility.
 */
#include "banks/librarian/VLBankMgrWindow.h"

#include "banks/librarian/VLBankMgrComponent.h"
#include "widgets/VLDocumentWindow.h"

namespace velmora
{

VLBankMgrWindow::VLBankMgrWindow(VLAppPersistentProps& props, VLSmartPtr<VLBankFileManager> manager,
                                 VLPromptService& prompts, juce::Component* ownerComponent,
                                 VLSafeLauncher launcher)
    : ownedLibrarian(std::make_unique<VLBankMgrComponent>(props, std::move(manager), prompts,
                                                          std::move(launcher))),
      owner(ownerComponent)
{
    librarian = ownedLibrarian.get();
    librarian->setSize(500, 600);
}

VLBankMgrWindow::~VLBankMgrWindow()
{
    // The window owns the panel once it exists.
    window.reset();
    // Does something only when show() was never called; after the handover this pointer is already
    // empty.
    ownedLibrarian.reset();
}

void VLBankMgrWindow::show()
{
    if (window == nullptr)
    {
        // The safe pointer yields null if the owner component has been deleted by now.
        window = std::make_unique<VLDocumentWindow>("Bank Librarian", owner.getComponent());
        window->setHideOnClose(true);
        window->setVisible(false);
        window->setBounds(-1, -1, 550, 400);
        window->setResizable(true, false);
        window->setContentOwned(ownedLibrarian.release(), true);
        window->setHideWhenInactive(true);
    }
    window->setVisible(true);
    window->toFront(true);
}

void VLBankMgrWindow::hide()
{
    if (window != nullptr)
        window->setVisible(false);
}

bool VLBankMgrWindow::isShowing() const
{
    return window != nullptr && window->isVisible();
}

} // namespace velmora
