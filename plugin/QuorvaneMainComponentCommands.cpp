#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLPromptService.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLog.h"
#include "foundation/VLPlatform.h"
#include "foundation/VLXmlElement.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLPLLWaveformDisplay.h"
#include "widgets/VLSpectrogram3d.h"
#include "widgets/VLSpectrogramDisplay.h"
#include "widgets/VLSpectrumDisplay.h"
#include "widgets/VLStrangeAttractor.h"
#include "widgets/VLWaveformDisplay.h"

#include <cstdio>

namespace velmora
{

namespace
{
// View menu items and the view modes they choose.
constexpr int viewModeOfItem[] = {0, 1, 2, 3, 4, 5, 7};

// Display kinds of setDisplayView.
constexpr int kindNone = 1;
constexpr int kindWaveform = 2;
constexpr int kindPhaseLocked = 3;
constexpr int kindSpectrum = 4;
constexpr int kindSpectrogram = 5;
constexpr int kindSpectrogram3d = 6;
constexpr int kindAttractor = 8;
} // namespace

void QuorvaneMainComponent::handleCommandMessage(int commandId)
{
    if (!isReady())
        return;
    switch (commandId)
    {
    case commandPatchChanged:
        refreshAfterPatchChange();
        break;
    case commandControlValuesChanged:
        handleControlValuesChanged();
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
        const juce::ScopedLock lock(uiLock);
        const juce::String text = settings->getString("vl_custom_app_values");
        if (text.isEmpty() || librarianWindow == nullptr)
            break;
        VLXmlElement document(text.toRawUTF8());
        VLSmartPtr<VLXmlElement> dimensions = document.findChildNamed("dimension_settings");
        VLSmartPtr<VLXmlElement> librarian = dimensions
                                                 ? dimensions->findChildNamed("bank_mgr_settings")
                                                 : VLSmartPtr<VLXmlElement>();
        if (librarian)
            librarianWindow->getLibrarian().restoreUiState(*librarian);
        break;
    }
    case commandEngineRebuilt:
        handleEngineRebuilt();
        break;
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
        const juce::ScopedLock lock(uiLock);
        if (engine != nullptr)
            engine->postResetAllParts();
    }
    else if (is(viewButton))
    {
        showViewMenu();
    }
    else if (is(muteOutputButton))
    {
        // The flag lives in the engine: a new engine starts unmuted whatever the button shows.
        const juce::ScopedLock lock(uiLock);
        if (engine != nullptr)
            engine->setMuteOutput(button->getToggleState());
    }
    else if (is(helpButton))
    {
        help.showMenu();
    }
    else if (is(mapMidiButton))
    {
        setMappingMode(button->getToggleState() ? 1 : modeOff);
    }
    else if (is(savePresetButton))
    {
        savePreset();
    }
    else if (is(savePresetAsButton))
    {
        savePresetAs();
    }
    else if (is(clearMapButton))
    {
        clearSelectedPreset();
    }
}

void QuorvaneMainComponent::showViewMenu()
{
    juce::Component::SafePointer<QuorvaneMainComponent> self(this);
    prompts->choosePopupItem(
        juce::StringArray{"Metadata Image", "Scroll Waveform", "Phase Lock Waveform", "Spectrum",
                          "Spectrogram", "3d Spectrogram", "Strange Attractor"},
        [self](int item)
        {
            if (self != nullptr && item >= 0 && item < static_cast<int>(std::size(viewModeOfItem)))
                self->setViewMode(viewModeOfItem[item]);
        });
}

void QuorvaneMainComponent::setViewMode(int mode)
{
    {
        const juce::ScopedLock lock(uiLock);
        stateRecord.setViewMode(mode);
    }
    int kind = kindNone;
    if (mode >= 1 && mode <= 5)
        kind = mode + 1;
    else if (mode == 7)
        kind = kindAttractor;
    setDisplayView(kind);
    postCommandMessage(commandRepaint);
}

void QuorvaneMainComponent::setDisplayView(int kind)
{
    const juce::ScopedLock lock(uiLock);
    if (currentDisplay != nullptr)
    {
        // The tap goes first: its removal returns only when no block still writes into the
        // display, which can then be deleted.
        if (engine != nullptr)
            engine->removeDataTap(partId, &QuorvaneMainComponent::dataTapCallback, this);
        currentDisplay->reset(false);
        removeChildComponent(currentDisplay.get());
        currentDisplay.reset();
    }

    std::unique_ptr<VLDataAnimator> display;
    switch (kind)
    {
    case kindWaveform:
        display = std::make_unique<VLWaveformDisplay>();
        break;
    case kindPhaseLocked:
        display = std::make_unique<VLPLLWaveformDisplay>();
        break;
    case kindSpectrum:
        display = std::make_unique<VLSpectrumDisplay>();
        break;
    case kindSpectrogram:
        display = std::make_unique<VLSpectrogramDisplay>(QuorvaneWindowLayout::displayArea());
        break;
    case kindSpectrogram3d:
        display = std::make_unique<VLSpectrogram3d>();
        break;
    case kindAttractor:
        display = std::make_unique<VLStrangeAttractor>();
        break;
    default:
        return; // the metadata image shows in the display area
    }
    display->reset(true);
    addAndMakeVisible(*display);
    display->toBack();
    display->setAnimating(true);
    currentDisplay = std::move(display);
    if (engine != nullptr)
        engine->addDataTap(partId, &QuorvaneMainComponent::dataTapCallback, this);
    resized();
}

void QuorvaneMainComponent::dataTapCallback(void* context, std::int64_t, const void*, const void*,
                                            const double* samples, std::int32_t byteCount)
{
    if (context == nullptr)
        return;
    // The tap is registered only while a display is shown and removed before it goes.
    auto* self = static_cast<QuorvaneMainComponent*>(context);
    if (VLDataAnimator* display = self->currentDisplay.get())
        if (display->write(samples, byteCount))
            self->displaySoundArrived.store(true); // a display at rest has something to show
}

bool QuorvaneMainComponent::keyPressed(const juce::KeyPress& key)
{
    help.keyTyped(key);
    return true;
}

bool QuorvaneMainComponent::keyStateChanged(bool)
{
    return keyboardPart->playComputerKeys();
}

void QuorvaneMainComponent::focusLost(FocusChangeType)
{
    keyboardPart->focusLost();
}

void QuorvaneMainComponent::focusOfChildComponentChanged(FocusChangeType cause)
{
    focusLost(cause);
}

} // namespace velmora
