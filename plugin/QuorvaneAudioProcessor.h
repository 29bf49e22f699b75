#pragma once

#include "plugin/QuorvaneMainComponent.h"
#include "plugin/QuorvaneMessageThreadSleeper.h"
#include "plugin/model/QuorvaneDryDelay.h"
#include "widgets/VLXErrorGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace velmora
{

/** Which deliverable a processor is made for: the variants differ only in their identity
    values, which the VST wrapper takes from the build, and in the tail they report. */
enum class QuorvaneVariant
{
    instrument,
    effect
};

/** The plug-in as the host sees it, through JUCE's VST 2.4 wrapper: 16 host parameters that
    drive the loaded patch's parameters through the instance's host map, one program, four
    input and two output channels, and the state record as the chunk.

    The processor owns the main component (never null between construction and destruction),
    which owns the instance's model (QuorvaneInstance); every host call reaches the model
    through getMainComponent()->getInstance(). The model builds its engine at every
    prepareToPlay, keeping the instance's sound and settings; the processor releases it before
    it deletes the main component. The latency reported (from
    construction on) is the engine's constant one; a bypassed instance delays its dry input by
    the same amount.

    Threads: processBlock on the host's audio thread under JUCE's callback lock (allocates
    nothing); setParameter and getParameter from any host thread (lock-free); state calls on
    the host's chunk thread; createEditor on the message thread. */
class QuorvaneAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numHostParameters = 16;
    static constexpr int numInputChannels = 4;
    static constexpr int numOutputChannels = 2;
    /** Frames of the cross-fade between the engine's output and the delayed dry input when
        the host switches bypass on or off. */
    static constexpr int bypassFadeFrames = 256;

    explicit QuorvaneAudioProcessor(QuorvaneVariant variant = QuorvaneVariant::instrument);
    ~QuorvaneAudioProcessor() override;

    QuorvaneVariant getVariant() const noexcept { return variant; }
    QuorvaneMainComponent* getMainComponent() const noexcept { return mainComponent.get(); }

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int estimatedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** While the host bypasses the instance: the engine keeps running on the block (so its
        timeline and the patch's state go on), but the output is the dry input of channels 1
        and 2 delayed by the reported latency, so a bypassed track keeps its place in time.
        Switching either way cross-fades over bypassFadeFrames. Audio thread. */
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    bool silenceInProducesSilenceOut() const override;
    /** 0 for the instrument. The effect reports a tail too short to count in samples: an
        effect with no tail at all would tell hosts that it is silent while stopped, and the
        running patch keeps sounding without input. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumParameters() override;
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    juce::String getParameterLabel(int index) const override;
    void setParameter(int index, float value) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destination) override;
    void getCurrentProgramStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation(const void* data, int sizeInBytes) override;

    void numChannelsChanged() override;

    // The host-notification callbacks handed to the instance's host parameters, with the
    // processor as context. A host slot at or past the number of parameters (compared
    // unsigned, so -1 too) is refused.
    static void hostBeginGestureCallback(void* context, int hostSlot);
    static void hostEndGestureCallback(void* context, int hostSlot);
    static void hostSetParameterCallback(void* context, int hostSlot, float value);
    static void hostUpdateDisplayCallback(void* context);

private:
    static BusesProperties pinnedBuses();
    /** The host block, bypassed or not (audio thread, allocates nothing). */
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    juce::AudioProcessorParameter* parameterForSlot(int hostSlot) const;
    void restoreState(const void* data, int sizeInBytes);

    const QuorvaneVariant variant;
    // The wrapper's message thread sleeps while the instances in this process have no work.
    juce::SharedResourcePointer<QuorvaneMessageThreadSleeper> messageThreadSleeper;
    // The X errors of the instances' windows stay ours, for as long as an instance lives.
    juce::SharedResourcePointer<VLXErrorGuard> xErrorGuard;
    std::unique_ptr<QuorvaneMainComponent> mainComponent;

    /** What a bypassed instance plays. */
    QuorvaneDryDelay dryDelay{bypassFadeFrames};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvaneAudioProcessor)
};

} // namespace velmora
