#include "plugin/QuorvaneAudioProcessorEditor.h"

#include "plugin/QuorvaneMainComponent.h"
#include "widgets/VLXEventDrain.h"

namespace velmora
{

QuorvaneAudioProcessorEditor::QuorvaneAudioProcessorEditor(juce::AudioProcessor& processor)
    : juce::AudioProcessorEditor(processor)
{
    setSize(initialWidth, initialHeight);
}

QuorvaneAudioProcessorEditor::~QuorvaneAudioProcessorEditor()
{
    // The main component belongs to the processor: give it back, delete anything else.
    if (mainComponent != nullptr)
        removeChildComponent(mainComponent);
    deleteAllChildren();
#if JUCE_LINUX || JUCE_BSD
    // When the host closes the instance with the editor still open, JUCE's wrapper lets its
    // own message thread run again as soon as the frame around us lets go of the host's event
    // loop, before the frame's window is gone: that thread would repaint a window being
    // deleted on the host's. The window goes now, while the host still drives the loop.
    if (frame != nullptr && frame->isOnDesktop())
        frame->removeFromDesktop();
#endif
}

void QuorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    // The frame takes us out of itself before it deletes us: remember it while we are in it.
    if (auto* parent = getParentComponent())
        frame = parent;
    // On the screen (the frame is in the host's window): events that JUCE's own requests read
    // into the X queue must not wait there for the next input.
    if (getPeer() != nullptr)
        VLXEventDrain::watchWhileWindowsShow();
}

QuorvaneAudioProcessorEditor*
QuorvaneAudioProcessorEditor::create(juce::AudioProcessor& processor,
                                     QuorvaneMainComponent* mainComponent)
{
    auto* editor = new QuorvaneAudioProcessorEditor(processor);
    editor->mainComponent = mainComponent;
    if (mainComponent != nullptr)
    {
        editor->addAndMakeVisible(mainComponent);
        mainComponent->setBounds(0, 0, mainWidth, mainHeight);
    }
    editor->resized();
    return editor;
}

void QuorvaneAudioProcessorEditor::paint(juce::Graphics&) {}

void QuorvaneAudioProcessorEditor::resized()
{
    if (mainComponent == nullptr)
        return;
    const int width = mainComponent->getWidth();
    const int height = mainComponent->getHeight();
    if (width != 0 && height != 0 && (width != getWidth() || height != getHeight()))
        setBounds(0, 0, width, height);
}

} // namespace velmora
