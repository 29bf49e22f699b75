/*
 * Turns posted commands, button clicks, keys and focus changes into calls on the model and the
 * window's parts. Little is decided here: a click goes to the librarian, the engine controls, a
 * menu or MIDI learn, and what is left goes to the preset part. Commands arrive later through the
 * message queue, so they are dropped unless the window is ready.
 */
#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLPromptService.h"
#include "foundation/VLXmlElement.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLMidiKeyboard.h"

#include <cstdio>

namespace velmora
{

void QuorvaneMainComponent::handleCommandMessage(int commandId)
{
    if (!isReady())
        return;
    switch (commandId)
    {
    case commandPatchChanged:
        instance.refreshAfterPatchChange();
        break;
    case commandControlValuesChanged:
        windowKnobs->showMovedParameters();
        break;
    case commandRelayout:
        resized();
        break;
    case commandRepaint:
        repaint();
        break;
    case commandColoursChanged:
        windowPainter->setUpColours();
        break;
    case commandApplyWindowSettings:
    {
        // Held until the case is left, so the early break releases it too.
        const juce::ScopedLock lock(instance.engine().lock());
        const juce::String text = instance.settings().getString("vl_custom_app_values");
        if (text.isEmpty() || librarianWindow == nullptr)
            break;
        VLXmlElement document(text.toRawUTF8());
        VLSmartPtr<VLXmlElement> dimensions = document.findChildNamed("dimension_settings");
        VLSmartPtr<VLXmlElement> librarian = dimensions
                                                 ? dimensions->findChildNamed("bank_mgr_settings")
                                                 : VLSmartPtr<VLXmlElement>();
        // Null when either nested element is absent; the librarian then keeps its present state.
        if (librarian)
            librarianWindow->getLibrarian().restoreUiState(*librarian);
        break;
    }
    default:
        break;
    }
}

void QuorvaneMainComponent::buttonClicked(juce::Button* button)
{
    const auto is = [this, button](ButtonId id) { return button == buttons[id].get(); };
    if (is(showLibrarianButton))
    {
        showLibrarian();
    }
    else if (is(resetButton))
    {
        instance.controls().postReset();
    }
    else if (is(viewButton))
    {
        displayArea.showMenu();
    }
    else if (is(muteOutputButton))
    {
        // The flag lives in the engine: a new engine starts unmuted whatever the button shows.
        instance.controls().setMuteOutput(button->getToggleState());
    }
    else if (is(helpButton))
    {
        help.showMenu();
    }
    else if (is(mapMidiButton))
    {
        // The button toggles itself on a click before listeners hear of it, so this state is
        // already the new one: down starts mapping, up ends it.
        setMappingMode(button->getToggleState() ? 1 : modeOff);
    }
    else
    {
        presetPart->buttonClicked(button);
    }
}

void QuorvaneMainComponent::setViewMode(int mode)
{
    instance.state().setViewMode(mode);
    displayArea.showViewMode(mode);
}

bool QuorvaneMainComponent::keyPressed(const juce::KeyPress& key)
{
    help.keyTyped(key);
    // Claims every key, used or not, so JUCE passes none on to a parent component.
    return true;
}

bool QuorvaneMainComponent::keyStateChanged(bool)
{
    // JUCE does not say which key changed, so presses and releases take the same path.
    return keyboardPart->playComputerKeys();
}

void QuorvaneMainComponent::focusLost(FocusChangeType)
{
    keyboardPart->focusLost();
}

void QuorvaneMainComponent::focusOfChildComponentChanged(FocusChangeType cause)
{
    // JUCE also calls this when a child gains the focus, so moving between widgets ends held notes
    // too.
    focusLost(cause);
}

} // namespace velmora
