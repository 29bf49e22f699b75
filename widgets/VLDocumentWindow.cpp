#include "widgets/VLDocumentWindow.h"

#include "widgets/VLCommandIds.h"
#include "widgets/VLLookAndFeel.h"

#include <QuorvaneImages.h>

namespace velmora
{

VLDocumentWindow::VLDocumentWindow(const juce::String& title, juce::Component* ownerComponent)
    : juce::DocumentWindow(title, juce::Colour(0xff008000u), juce::DocumentWindow::allButtons,
                           true),
      owner(ownerComponent)
{
    setTitleBarTextCentred(false);
    setIcon(juce::ImageFileFormat::loadFrom(QuorvaneImages::kerra_toes_titlebar_png,
                                            QuorvaneImages::kerra_toes_titlebar_pngSize));
    lookAndFeelChanged();
}

void VLDocumentWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();
    setBackgroundColour(findColour(VLLookAndFeel::windowColourId, true).withAlpha(1.0f));
}

void VLDocumentWindow::activeWindowStatusChanged()
{
    if (owner != nullptr)
        owner->postCommandMessage(commandWindowActivationChanged);
    juce::DocumentWindow::activeWindowStatusChanged();
    // JUCE calls this on look-and-feel and hierarchy changes too, and a window just shown under
    // a window manager is not active until the manager gives it the focus. Only losing the
    // activation hides: hidden on anything else, the window the manager is still mapping
    // comes up on the screen while JUCE takes it for hidden, deaf to every click.
    const bool active = isActiveWindow();
    const bool deactivated = wasActive && !active;
    wasActive = active;
    if (hideWhenInactive && deactivated && !boxOfOursIsUp())
        setVisible(false);
}

bool VLDocumentWindow::boxOfOursIsUp()
{
    // A box of ours (an alert, a question, a dialog) takes the activation as it goes up and
    // holds the input until it is answered: the window stays where the user left it
    // meanwhile. Windows gives a box the activation as it shows, before it is made modal, so
    // the box taking it counts as well.
    if (juce::Component::getNumCurrentlyModalComponents() > 0)
        return true;
    juce::TopLevelWindow* taker = juce::TopLevelWindow::getActiveTopLevelWindow();
    return dynamic_cast<juce::AlertWindow*>(taker) != nullptr ||
           dynamic_cast<juce::DialogWindow*>(taker) != nullptr;
}

void VLDocumentWindow::closeButtonPressed()
{
    if (hideOnClose)
    {
        setVisible(false);
        return;
    }
    for (juce::Component* child : getChildren())
        child->postCommandMessage(commandWindowClosing);
    if (owner != nullptr)
        owner->postCommandMessage(commandWindowClosed);
    else
        delete this;
}

} // namespace velmora
