#include "librarian/VLBankMgrWindow.h"

#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLReshowingPromptService.h"
#include "widgets/VLDocumentWindow.h"
#include "widgets/VLWindowPlacement.h"

namespace velmora
{

VLBankMgrWindow::VLBankMgrWindow(VLAppPersistentProps& props, VLSmartPtr<VLBankFileManager> manager,
                                 VLPromptService& prompts, juce::Component* ownerComponent,
                                 VLSafeLauncher launcher)
    : centredPrompts(prompts.centredOn(
          [this]() -> juce::Component*
          {
              if (window != nullptr)
                  return window.get();
              return librarian;
          })),
      librarianPrompts(std::make_unique<VLReshowingPromptService>(
          centredPrompts != nullptr ? *centredPrompts : prompts,
          [this]
          {
              // The window stays while a box of its own is up, though the box takes the
              // activation: hidden and shown again, a window manager frames it anew, and for a
              // moment has it in the screen's corner, which JUCE may keep as its place.
              if (!isShowing())
                  return false;
              window->setHideWhenInactive(false);
              return true;
          },
          [this](bool wasShowing)
          {
              if (window == nullptr)
                  return;
              window->setHideWhenInactive(true);
              if (!wasShowing)
                  return;
              // In front and active again, so that it hides as before once another window is.
              if (window->isVisible())
              {
                  window->toFront(true);
                  return;
              }
              // A prompt that outlived the editor: the window returns with the editor.
              if (ownerAway())
              {
                  hiddenWithOwner = true;
                  return;
              }
              window->setVisible(true);
              window->toFront(true);
          })),
      ownedLibrarian(std::make_unique<VLBankMgrComponent>(props, std::move(manager),
                                                          *librarianPrompts, std::move(launcher))),
      owner(ownerComponent)
{
    librarian = ownedLibrarian.get();
    librarian->setSize(500, 600);
}

VLBankMgrWindow::~VLBankMgrWindow()
{
    // The window owns the panel once it exists.
    window.reset();
    ownedLibrarian.reset();
}

juce::Rectangle<int> VLBankMgrWindow::placeBeside(juce::Rectangle<int> ownerArea,
                                                  juce::Rectangle<int> screenArea,
                                                  juce::Point<int> windowSize)
{
    constexpr int gap = 8;
    juce::Rectangle<int> placed(ownerArea.getRight() + gap, ownerArea.getY(), windowSize.x,
                                windowSize.y);
    if (placed.getRight() > screenArea.getRight())
        placed.setX(ownerArea.getX() - gap - windowSize.x);
    return placed.constrainedWithin(screenArea);
}

juce::Rectangle<int> VLBankMgrWindow::boundsBesideOwner() const
{
    const juce::Rectangle<int> current = window->getBounds();
    juce::Component* ownerComponent = owner.getComponent();
    if (ownerComponent == nullptr || !ownerComponent->isShowing())
        return current;
    const juce::Rectangle<int> ownerArea = ownerComponent->getScreenBounds();
    const juce::Displays::Display* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(ownerArea);
    if (display == nullptr)
        return current;
    return placeBeside(ownerArea, display->userArea, {current.getWidth(), current.getHeight()});
}

void VLBankMgrWindow::show()
{
    hiddenWithOwner = false;
    if (window == nullptr)
    {
        window = std::make_unique<VLDocumentWindow>("Bank Librarian", owner.getComponent());
        window->setHideOnClose(true);
        window->setVisible(false);
        window->setBounds(-1, -1, 550, 400);
        window->setResizable(true, false);
        window->setContentOwned(ownedLibrarian.release(), true);
    }
    // Also after a box of its own that was taken down unanswered.
    window->setHideWhenInactive(true);
    // Each showing maps the window afresh: it goes up whole, at its size beside the owner.
    if (!window->isVisible())
        putOnDesktopAt(*window, boundsBesideOwner());
    window->setVisible(true);
    window->toFront(true);
}

void VLBankMgrWindow::hide()
{
    hiddenWithOwner = false;
    if (window != nullptr)
    {
        window->setHideWhenInactive(true);
        window->setVisible(false);
    }
}

void VLBankMgrWindow::ownerHidden()
{
    if (!isShowing())
        return;
    hiddenWithOwner = true;
    window->setVisible(false);
    // Off the desktop too, until it shows again (it is made afresh then anyway). A window
    // manager destroys the frame of a window that hides; JUCE, for every window another
    // client moves, walks each of its windows' parents, and one still on the desktop could
    // meet that frame as it went: an X error in the host's process.
    window->removeFromDesktop();
}

void VLBankMgrWindow::ownerShown()
{
    if (!hiddenWithOwner)
        return;
    hiddenWithOwner = false;
    show();
}

bool VLBankMgrWindow::ownerAway() const
{
    const juce::Component* ownerComponent = owner.getComponent();
    return ownerComponent != nullptr && !ownerComponent->isShowing();
}

bool VLBankMgrWindow::isShowing() const
{
    return window != nullptr && window->isVisible();
}

} // namespace velmora
