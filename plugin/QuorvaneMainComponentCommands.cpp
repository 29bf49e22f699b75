#include "plugin/QuorvaneMainComponent.h"

#include "widgets/VLCommandIds.h"

namespace velmora
{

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
        setUpColours();
        break;
    case commandEngineRebuilt:
        handleEngineRebuilt();
        break;
    default:
        break;
    }
}

void QuorvaneMainComponent::buttonClicked(juce::Button*) {}

void QuorvaneMainComponent::showViewMenu() {}

void QuorvaneMainComponent::showHelpMenu() {}

void QuorvaneMainComponent::showAboutPanel() {}

void QuorvaneMainComponent::setViewMode(int) {}

void QuorvaneMainComponent::setDisplayView(int) {}

void QuorvaneMainComponent::dataTapCallback(void*, std::int64_t, const void*, const void*,
                                            const double*, std::int32_t)
{
}

bool QuorvaneMainComponent::keyPressed(const juce::KeyPress&)
{
    return true;
}

void QuorvaneMainComponent::handleNoteOn(juce::MidiKeyboardState*, int, int, float) {}

void QuorvaneMainComponent::handleNoteOff(juce::MidiKeyboardState*, int, int, float) {}

} // namespace velmora
