#include "plugin/QuorvaneAudioProcessor.h"

#include "plugin/QuorvaneAudioProcessorEditor.h"
#include "plugin/QuorvaneParameter.h"

#include "foundation/VLLog.h"
#include "widgets/VLJucePromptService.h"

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{
constexpr int maxBlockChannels = 8;
constexpr int maxMidiBytesPerBlock = 256;
constexpr std::int32_t channelPerBuffer = 2;
constexpr std::int32_t float32Samples = 6;
constexpr int engineChannels = 2;
// Far below one sample at any rate, so hosts asking for the tail in samples read 0.
constexpr double effectTailSeconds = 1.0e-9;
constexpr int latencyFrames = VLRenderEngine::kHostLatencyFrames;
// The longest slice of a host block before the first prepare says how long blocks will be.
constexpr int defaultSliceFrames = 4096;
/** Patch parameters a host slot may drive (0..31). */
constexpr int numPatchParameters = 32;

/** JUCE's reports (a thread it had to kill, a window it could not set up), which it writes to
    standard error while no logger is set: in a plug-in that stream is the host's. They go to
    the diagnostic log instead, and nowhere while it is off. Set once per process, unless the
    program set a logger of its own, and let go again when this copy of JUCE is unloaded. */
class DiagnosticLogger final : public juce::Logger
{
public:
    DiagnosticLogger()
    {
        if (juce::Logger::getCurrentLogger() == nullptr)
            juce::Logger::setCurrentLogger(this);
    }

    ~DiagnosticLogger() override
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger(nullptr);
    }

private:
    void logMessage(const juce::String& message) override
    {
        velmora::logMessage("JUCE", "", "%s", message.toRawUTF8());
    }
};

void routeJuceReportsToTheLog()
{
    static DiagnosticLogger logger;
}

} // namespace

juce::AudioProcessor::BusesProperties QuorvaneAudioProcessor::pinnedBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::discreteChannels(numInputChannels), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

QuorvaneAudioProcessor::QuorvaneAudioProcessor(QuorvaneVariant variantIn)
    : juce::AudioProcessor(pinnedBuses()), variant(variantIn)
{
    routeJuceReportsToTheLog();
    VLXErrorGuard::keepUntilShutdown();
    for (int index = 0; index < numHostParameters; ++index)
        addParameter(new QuorvaneParameter(*this, index));
    mainComponent = std::make_unique<QuorvaneMainComponent>();
    // An effect that plays no patch (none chosen yet, or one that cannot be found) leaves the
    // track as it came, as bypass does; an instrument without one is silent.
    mainComponent->getInstance().engine().setPassesInputWithoutPatch(variant ==
                                                                     QuorvaneVariant::effect);
    QuorvaneHostParameters& parameters = mainComponent->getInstance().parameters();
    parameters.setBeginGestureCallback(&hostBeginGestureCallback, this);
    parameters.setEndGestureCallback(&hostEndGestureCallback, this);
    parameters.setSetParameterCallback(&hostSetParameterCallback, this);
    parameters.setUpdateDisplayCallback(&hostUpdateDisplayCallback, this);
    // Hosts read the initial delay when they load the plug-in, before any resume.
    setLatencySamples(latencyFrames);
    dryDelay.prepare(latencyFrames, defaultSliceFrames);
}

QuorvaneAudioProcessor::~QuorvaneAudioProcessor()
{
    mainComponent->getInstance().release();
    mainComponent.reset();
}

const juce::String QuorvaneAudioProcessor::getName() const
{
    return "Quorvane 1.2";
}

void QuorvaneAudioProcessor::prepareToPlay(double sampleRate, int estimatedSamplesPerBlock)
{
    VLAudioConfig configuration{};
    configuration.hostRate = sampleRate;
    configuration.engineRate = sampleRate;
    configuration.blockFrames = estimatedSamplesPerBlock;
    configuration.inputChannels = engineChannels;
    configuration.inputLayout = channelPerBuffer;
    configuration.inputFormat = float32Samples;
    configuration.outputChannels = engineChannels;
    configuration.outputLayout = channelPerBuffer;
    configuration.outputFormat = float32Samples;
    mainComponent->getInstance().state().endStaleParameterWrites();
    mainComponent->getInstance().prepare(configuration);
    // The wrapper hands this to the host as the plug-in's initial delay when it resumes.
    setLatencySamples(latencyFrames);
    dryDelay.prepare(latencyFrames, std::max(estimatedSamplesPerBlock, defaultSliceFrames));
}

void QuorvaneAudioProcessor::releaseResources() {}

void QuorvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, false);
}

void QuorvaneAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer,
                                                  juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, true);
}

void QuorvaneAudioProcessor::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                         bool bypassed)
{
    const int bufferChannels = buffer.getNumChannels();
    const int numIn = std::min({getTotalNumInputChannels(), bufferChannels, maxBlockChannels});
    const int numOut = std::min({getTotalNumOutputChannels(), bufferChannels, maxBlockChannels});
    if (numOut <= 0)
        return;

    // The raw bytes of the block's events, sample offsets dropped; the last event is cut
    // where the limit falls and later ones are dropped.
    std::uint8_t midiBytes[maxMidiBytesPerBlock];
    int midiCount = 0;
    for (const auto event : midi)
    {
        const int take = std::min(event.numBytes, maxMidiBytesPerBlock - midiCount);
        if (take > 0)
            std::memcpy(midiBytes + midiCount, event.data, static_cast<std::size_t>(take));
        midiCount += std::max(take, 0);
        if (midiCount >= maxMidiBytesPerBlock)
            break;
    }

    QuorvaneInstance& instance = mainComponent->getInstance();
    QuorvaneBlockPath& blocks = instance.blocks();
    instance.state().endStaleParameterWrites();
    blocks.addMidiBytes(midiCount);
    blocks.countHostBlock();
    if (midiCount > 0)
        blocks.handleMidi(midiBytes, midiCount);

    // JUCE's buffer is processed in place: each slice's input goes into the dry delay and the
    // engine before the engine's output replaces it.
    const int numFrames = buffer.getNumSamples();
    const int sliceFrames = dryDelay.sliceFrames();
    for (int done = 0; done < numFrames;)
    {
        const int frames = std::min(numFrames - done, sliceFrames);
        const float* inputs[maxBlockChannels] = {};
        float* outputs[maxBlockChannels] = {};
        for (int channel = 0; channel < numIn; ++channel)
            inputs[channel] = buffer.getReadPointer(channel, done);
        for (int channel = 0; channel < numOut; ++channel)
            outputs[channel] = buffer.getWritePointer(channel, done);
        dryDelay.write(inputs, frames);
        blocks.pushInput(inputs, numIn, frames);
        blocks.renderOutput(outputs, numOut, frames);
        dryDelay.mixInto(outputs, numOut, frames, bypassed);
        done += frames;
    }

    // Channels 3 and 4 are left alone: JUCE's VST wrapper hands the host's own input buffers
    // over for the input-only channels, and a plug-in never writes a host's input.
}

bool QuorvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Hosts see exactly four inputs and two outputs, whatever they offer.
    return layouts.getMainInputChannels() == numInputChannels &&
           layouts.getMainOutputChannels() == numOutputChannels;
}

const juce::String QuorvaneAudioProcessor::getInputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

const juce::String QuorvaneAudioProcessor::getOutputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

bool QuorvaneAudioProcessor::isInputChannelStereoPair(int) const
{
    return true;
}

bool QuorvaneAudioProcessor::isOutputChannelStereoPair(int) const
{
    return true;
}

bool QuorvaneAudioProcessor::silenceInProducesSilenceOut() const
{
    return false;
}

double QuorvaneAudioProcessor::getTailLengthSeconds() const
{
    return variant == QuorvaneVariant::effect ? effectTailSeconds : 0.0;
}

bool QuorvaneAudioProcessor::acceptsMidi() const
{
    return true;
}

bool QuorvaneAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* QuorvaneAudioProcessor::createEditor()
{
    // Without a display there is no editor: the wrapper then tells the host so (effEditGetRect
    // and effEditOpen answer 0), and no window is made that would need one.
    if (!VLJucePromptService::hasDisplay())
        return nullptr;
    // A handler the host or another plug-in installed since would get our X errors.
    xErrorGuard->reclaim();
    return QuorvaneAudioProcessorEditor::create(*this, mainComponent.get());
}

bool QuorvaneAudioProcessor::hasEditor() const
{
    return true;
}

int QuorvaneAudioProcessor::getNumParameters()
{
    return mainComponent != nullptr ? numHostParameters : 0;
}

const juce::String QuorvaneAudioProcessor::getParameterName(int index)
{
    return mainComponent != nullptr ? mainComponent->getInstance().parameters().parameterName(index)
                                    : juce::String();
}

float QuorvaneAudioProcessor::getParameter(int index)
{
    if (mainComponent == nullptr || !mainComponent->getInstance().engine().hasEngine())
        return 0.0f;
    const QuorvaneHostParameters& parameters = mainComponent->getInstance().parameters();
    const int patchIndex = parameters.hostMapEntry(index);
    if (patchIndex < 0 || patchIndex >= numPatchParameters)
        return 0.0f;
    return static_cast<float>(parameters.getPatchParameter(patchIndex));
}

const juce::String QuorvaneAudioProcessor::getParameterText(int index)
{
    return mainComponent != nullptr ? mainComponent->getInstance().parameters().parameterText(index)
                                    : juce::String();
}

juce::String QuorvaneAudioProcessor::getParameterLabel(int) const
{
    return {};
}

void QuorvaneAudioProcessor::setParameter(int index, float value)
{
    // The values a host sends with a stale copy of the state belong to the patch before the
    // user's choice (QuorvaneStateKeeper::setState).
    if (mainComponent == nullptr || !mainComponent->getInstance().engine().hasEngine() ||
        mainComponent->getInstance().state().holdsStaleParameterWrites())
        return;
    QuorvaneHostParameters& parameters = mainComponent->getInstance().parameters();
    const int patchIndex = parameters.hostMapEntry(index);
    if (patchIndex < 0 || patchIndex >= numPatchParameters)
        return;
    parameters.setPatchParameter(patchIndex, static_cast<double>(value));
}

int QuorvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int QuorvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void QuorvaneAudioProcessor::setCurrentProgram(int) {}

const juce::String QuorvaneAudioProcessor::getProgramName(int)
{
    return "quorvane";
}

void QuorvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void QuorvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    destination = mainComponent->getInstance().state().getState();
}

void QuorvaneAudioProcessor::getCurrentProgramStateInformation(juce::MemoryBlock& destination)
{
    destination = mainComponent->getInstance().state().getState();
}

void QuorvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

void QuorvaneAudioProcessor::setCurrentProgramStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

void QuorvaneAudioProcessor::restoreState(const void* data, int sizeInBytes)
{
    // The host's bytes may go away once the call returns: keep a copy of our own.
    juce::MemoryBlock block;
    if (data != nullptr && sizeInBytes > 0)
        block.append(data, static_cast<std::size_t>(sizeInBytes));
    mainComponent->getInstance().state().setState(block);
}

void QuorvaneAudioProcessor::numChannelsChanged() {}

juce::AudioProcessorParameter* QuorvaneAudioProcessor::parameterForSlot(int hostSlot) const
{
    const auto& parameters = getParameters();
    if (static_cast<unsigned>(hostSlot) >= static_cast<unsigned>(parameters.size()))
        return nullptr;
    return parameters[hostSlot];
}

void QuorvaneAudioProcessor::hostBeginGestureCallback(void* context, int hostSlot)
{
    if (context == nullptr)
        return;
    if (auto* parameter = static_cast<QuorvaneAudioProcessor*>(context)->parameterForSlot(hostSlot))
        parameter->beginChangeGesture();
}

void QuorvaneAudioProcessor::hostEndGestureCallback(void* context, int hostSlot)
{
    if (context == nullptr)
        return;
    if (auto* parameter = static_cast<QuorvaneAudioProcessor*>(context)->parameterForSlot(hostSlot))
        parameter->endChangeGesture();
}

void QuorvaneAudioProcessor::hostSetParameterCallback(void* context, int hostSlot, float value)
{
    if (context == nullptr)
        return;
    if (auto* parameter = static_cast<QuorvaneAudioProcessor*>(context)->parameterForSlot(hostSlot))
        parameter->setValueNotifyingHost(value);
}

void QuorvaneAudioProcessor::hostUpdateDisplayCallback(void* context)
{
    if (context != nullptr)
    {
        // Names and values only: the wrapper would also report a latency change otherwise.
        static_cast<QuorvaneAudioProcessor*>(context)->updateHostDisplay(
            ChangeDetails().withParameterInfoChanged(true));
    }
}

} // namespace velmora
