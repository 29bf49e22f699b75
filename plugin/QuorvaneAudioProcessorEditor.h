#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{

class QuorvaneMainComponent;

/** The window JUCE's wrapper puts into the host's editor frame. It borrows the processor's
    main component (not owned; it outlives every editor), shows it at the main component's
    size and hands it back untouched when deleted, so every widget keeps its state between
    openings. Message thread only. */
class QuorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int initialWidth = 650;
    static constexpr int initialHeight = 200;
    static constexpr int mainWidth = 750;
    static constexpr int mainHeight = 200;

    explicit QuorvaneAudioProcessorEditor(juce::AudioProcessor& processor);
    ~QuorvaneAudioProcessorEditor() override;

    /** The processor's editor: the main component (may be null) laid out at 750 by 200, and
        the editor taking its size. */
    static QuorvaneAudioProcessorEditor* create(juce::AudioProcessor& processor,
                                                QuorvaneMainComponent* mainComponent);

    QuorvaneMainComponent* getMainComponent() const noexcept { return mainComponent; }

    void paint(juce::Graphics&) override;
    /** Takes over the main component's size when it has one that differs from the editor's;
        never resizes the main component. */
    void resized() override;
    void parentHierarchyChanged() override;

private:
    QuorvaneMainComponent* mainComponent = nullptr;
    /** JUCE's window around us in the host's frame. */
    juce::Component::SafePointer<juce::Component> frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvaneAudioProcessorEditor)
};

} // namespace velmora
