#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{

class QuorvaneAudioProcessor;

/** One of the 16 host parameters: a view of its owner's indexed parameter calls, so that the
    VST wrapper's names, display texts and values all come from the processor. Owned by JUCE
    once registered with the processor; any thread, as the processor's calls are. */
class QuorvaneParameter : public juce::AudioProcessorParameter
{
public:
    QuorvaneParameter(QuorvaneAudioProcessor& owner, int index);

    int getIndex() const noexcept { return index; }

    /** The text a host shows for a value (two decimals, "0.12"); the window's knobs show
        the same. */
    static juce::String valueText(float value);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    /** The whole name: the length limit is not applied. */
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    /** valueText; the length limit is not applied. */
    juce::String getText(float value, int maximumStringLength) const override;
    /** Reads the text as a number clamped to 0..1. Hosts probe text entry with arbitrary
        strings, so text that holds no finite number (also empty text) keeps the current
        value rather than zeroing the parameter. */
    float getValueForText(const juce::String& text) const override;

private:
    QuorvaneAudioProcessor& owner;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvaneParameter)
};

} // namespace velmora
