#include "plugin/QuorvaneAudioProcessorEditor.h"

#include "plugin/QuorvaneMainComponent.h"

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
