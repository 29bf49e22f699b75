/*
 * Drives rendering between a host with blocks of any size and a renderer that works in blocks of
 * kInternalBlockFrames. Host input is converted to double and queued in one FIFO per channel,
 * resampled into scratch blocks and handed to the renderer manager, which writes straight into the
 * output FIFOs; from there the frames are faded, converted and copied to the host. The processing
 * call and the state changes meet on the engine lock held by the attributes. A state change stops
 * the event thread before it takes that lock and starts it again after letting go. Mutes, metering
 * and peaks are atomics that need no lock.
 */
#include "engine/VLRenderEngine.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLCircularBuffer.h"
#include "dsp/VLPcmResampler.h"
#include "engine/VLControlManager.h"
#include "engine/VLEventThread.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLEventManager.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOperatorRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora
{

namespace
{

constexpr std::int32_t kBytesPerFrame = static_cast<std::int32_t>(sizeof(double));
constexpr std::int32_t kBlockBytes = kInternalBlockFrames * kBytesPerFrame;
constexpr std::int32_t kInputScratchCount = 4;

/** The host sample formats this engine converts: bytes per sample and the converters for
    interleaved and planar buffers. Unsigned 8-bit is written but never read. */
struct SampleFormat
{
    std::int32_t format;
    std::int32_t bytes;
    VLPcmReader readInterleaved;
    VLPcmReader readPlanar;
    VLPcmWriter writeInterleaved;
    VLPcmWriter writePlanar;
};

// Not constexpr: the converters are constant pointers defined in their own file.
const SampleFormat kSampleFormats[] = {
    {1, 1, nullptr, nullptr, pcmWriteU8Interleaved, pcmWriteU8Planar},
    {2, 1, pcmReadS8Interleaved, pcmReadS8Planar, pcmWriteS8Interleaved, pcmWriteS8Planar},
    {4, 2, pcmReadS16Interleaved, pcmReadS16Planar, pcmWriteS16Interleaved, pcmWriteS16Planar},
    {5, 4, pcmReadS32Interleaved, pcmReadS32Planar, pcmWriteS32Interleaved, pcmWriteS32Planar},
    {6, 4, pcmReadFloatInterleaved, pcmReadFloatPlanar, pcmWriteFloatInterleaved,
     pcmWriteFloatPlanar},
};

/** The format's row; null for an unknown format or a layout other than interleaved (1) or
    planar (2). */
const SampleFormat* findFormat(std::int32_t format, std::int32_t layout = 1)
{
    // The layout check comes first, so a bad layout gives null even for a known format. The
    // default of 1 lets sampleBytes look a row up by format alone.
    if (layout != 1 && layout != 2)
        return nullptr;
    for (const SampleFormat& row : kSampleFormats)
        if (row.format == format)
            return &row;
    return nullptr;
}

std::int32_t sampleBytes(std::int32_t format)
{
    const SampleFormat* row = findFormat(format);
    return row != nullptr ? row->bytes : 0;
}

// Null also comes back for format 1, whose row has no readers; callers must test the result before
// storing it.
VLPcmReader selectReader(std::int32_t format, std::int32_t layout)
{
    const SampleFormat* row = findFormat(format, layout);
    if (row == nullptr)
        return nullptr;
    return layout == 1 ? row->readInterleaved : row->readPlanar;
}

VLPcmWriter selectWriter(std::int32_t format, std::int32_t layout)
{
    const SampleFormat* row = findFormat(format, layout);
    if (row == nullptr)
        return nullptr;
    return layout == 1 ? row->writeInterleaved : row->writePlanar;
}

/** Commits up to `frames` frames of an input nobody reads without converting them, so that
    the FIFO keeps its timing for the moment the input comes into use; the frames that found
    no room are returned. */
std::int32_t commitUnconverted(VLCircularBuffer& fifo, std::int32_t frames)
{
    while (frames > 0 && fifo.hasStorage())
    {
        const std::int32_t k = std::min(frames, fifo.getFreeCount() / kBytesPerFrame);
        if (k == 0)
            break;
        // The free count is taken anew on each pass, and k is cut to whole frames, so a FIFO with
        // 20 bytes free takes two frames of 8 bytes and leaves the rest to the caller.
        fifo.commitWrite(k * kBytesPerFrame);
        frames -= k;
    }
    return frames;
}

/** Consumes up to `frames` frames of an input nobody reads, as the same-rate resampler would,
    without looking at them (no span is asked for, so no wrapped bytes are mirrored). */
void discardUnread(VLCircularBuffer& fifo, std::int32_t frames)
{
    while (frames > 0)
    {
        const std::int32_t k = std::min(frames, fifo.getFillCount() / kBytesPerFrame);
        if (k == 0)
            break;
        fifo.commitRead(k * kBytesPerFrame);
        frames -= k;
    }
}

// NaN and infinity fail isfinite, and zero fails the comparison. The engine rate is later used as
// a divisor, so none of these may get through.
bool positiveRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}

} // namespace

// Sixteen entries per layer slot and per patch parameter plus 33 fixed ones: 2 slots and 3
// parameters give (2 + 3) * 16 + 33 = 113.
std::int32_t VLRenderEngine::controlTableSize(const VLRenderEngineAttributes& attributes)
{
    return (attributes.getLayerSlotCount() + attributes.getPatchParameterCount()) * 16 + 33;
}

VLAudioConfig VLRenderEngine::defaultConfig()
{
    return VLAudioConfig{44100.0, 44100.0, 256, 2, 2, 6, 2, 2, 6};
}

VLRenderEngine::VLRenderEngine()
{
    registerOperatorKinds(attributes);

    eventManager = std::make_unique<VLEventManager>();
    eventManager->addThreadCategory(kWorkerThreadCategory);
    eventManager->addThreadCategory(kAudioThreadCategory);
    eventThread = std::make_unique<VLEventThread>(eventManager.get(), this);

    // Registered in this order, so that an event without a target reaches them in it.
    controlManager = std::make_unique<VLControlManager>(eventManager.get(), &attributes);
    eventManager->registerHandler(controlManager.get());
    midiManager = std::make_unique<VLMidiManager>(eventManager.get(), controlManager.get());
    eventManager->registerHandler(midiManager.get());
    parameterManager =
        std::make_unique<VLParameterManager>(eventManager.get(), controlManager.get());
    eventManager->registerHandler(parameterManager.get());
    rendererManager =
        std::make_unique<VLRendererManager>(eventManager.get(), &attributes, controlManager.get());
    eventManager->registerHandler(rendererManager.get());
    rendererRegistered = true;
    rendererManager->setPartRemovalListener(&VLRenderEngine::onPartRemoved, this);

    // This has to come after the managers are built, because configuring resets both the event
    // manager and the control manager.
    configureAudio(defaultConfig());

    for (auto& resampler : resamplers)
        resampler = std::make_unique<VLPcmResampler>();
}

// The event thread is stopped first, since it may be using the objects destroyed below. The
// managers then go in the reverse of their order of creation, as the later ones were given
// pointers to the earlier ones. The event manager outlives them all, and the event thread too,
// which was built with a pointer to it.
VLRenderEngine::~VLRenderEngine()
{
    stopEventThread();
    for (auto& scratch : inputScratch)
        scratch.reset();
    for (auto& resampler : resamplers)
        resampler.reset();
    {
        VLScopedLock guard(attributes.getEngineLock());
        closeAllAccessors();
    }
    rendererManager.reset();
    parameterManager.reset();
    midiManager.reset();
    controlManager.reset();
    eventManager->setActive(false);
    eventThread.reset();
    eventManager.reset();
    freeFifos();
}

const char* VLRenderEngine::getClassName() const
{
    return "VLRenderEngine";
}

void VLRenderEngine::stopEventThread()
{
    // Never with the engine lock held: the thread may be waiting for it inside a switch.
    if (eventThread->isRunning())
    {
        eventThread->stop();
        eventManager->reset();
    }
}

void VLRenderEngine::startEventThreadIfRunning()
{
    if (isRunning())
        eventThread->start();
}

void VLRenderEngine::setRunning(bool on)
{
    stopEventThread();
    {
        VLScopedLock guard(attributes.getEngineLock());
        applyRunning(on);
    }
    startEventThreadIfRunning();
}

// Callers stop the event thread and hold the engine lock, because buffers are allocated or freed
// here. Switching on also returns the resamplers, the primed output and both gain ramps to their
// starting state, so nothing from an earlier run is heard.
void VLRenderEngine::applyRunning(bool on)
{
    rendererManager->setupScratchBuffers(on);
    controlManager->setNotifyEnabled(on);
    eventManager->flushAllCategories();

    for (std::int32_t c = 0; c < kInputScratchCount; ++c)
    {
        inputScratch[c].reset();
        // The empty parentheses zero the block. That matters because readInputChannel leaves old
        // samples in place when the FIFO runs dry, and on the first block those must be silence.
        if (on)
            inputScratch[c].reset(new double[kInternalBlockFrames]());
    }
    for (auto& fifo : inputFifos)
        if (fifo)
            fifo->allocate(on);
    for (auto& fifo : outputFifos)
        if (fifo)
            fifo->allocate(on);
    if (on)
    {
        for (auto& resampler : resamplers)
            if (resampler)
                resampler->reset();
        primeOutputs();
        outputGainHeard = false;
        clearPassedInput();
    }
    // Stored last and with release order, so that a thread which reads true with an acquire load
    // also sees the buffers set up above.
    running.store(on, std::memory_order_release);
}

// Puts kPrimeFrames of lead into each output FIFO that has storage. The lead delays everything
// rendered afterwards, which is why getLatencyFrames counts it.
void VLRenderEngine::primeOutputs()
{
    for (auto& fifo : outputFifos)
        if (fifo && fifo->hasStorage())
            fifo->prefill(kPrimeFrames * kBytesPerFrame);
}

void VLRenderEngine::freeFifos()
{
    for (auto& fifo : inputFifos)
        fifo.reset();
    for (auto& fifo : outputFifos)
        fifo.reset();
}

// Both directions begin by stopping the rendering, so the control table is never resized while
// blocks are being rendered. On the way up the table gets its size before a value is taken from
// it; on the way down the engine's value is given back before the table shrinks to 0. An
// engineValueId of 0 means that no value is held.
void VLRenderEngine::setActive(bool on)
{
    stopEventThread();
    {
        VLScopedLock guard(attributes.getEngineLock());
        applyRunning(false);
        if (on)
        {
            eventManager->setActive(true);
            controlManager->resizeControlValues(controlTableSize(attributes));
            // Deactivation takes the renderer manager off the event list; bring it back, or
            // no part event would arrive after an off and on.
            if (!rendererRegistered)
            {
                eventManager->registerHandler(rendererManager.get());
                rendererRegistered = true;
            }
            rendererManager->setActive(true);
            engineValueId = controlManager->findFreeControlValue();
            engineValue =
                engineValueId != 0
                    ? controlManager->acquireControlValue(static_cast<std::uint16_t>(engineValueId))
                    : nullptr;
            applyRunning(true);
        }
        else
        {
            eventManager->unregisterHandler(rendererManager->getId());
            rendererRegistered = false;
            rendererManager->setActive(false);
            if (engineValueId != 0)
                controlManager->releaseControlValue(static_cast<std::uint16_t>(engineValueId));
            engineValueId = 0;
            engineValue = nullptr;
            controlManager->resizeControlValues(0);
            eventManager->setActive(false);
        }
        VLObject::setActive(on);
    }
    startEventThreadIfRunning();
}

void VLRenderEngine::reset()
{
    // A voice's reset touches every layer, the spare that a load may be filling on the
    // event thread included: the thread is held off while the parts are reset.
    stopEventThread();
    eventManager->reset();
    {
        VLScopedLock guard(attributes.getEngineLock());
        rendererManager->reset();
        controlManager->reset();
        for (auto& resampler : resamplers)
            resampler->reset();
        for (auto& fifo : inputFifos)
            if (fifo)
                fifo->clear();
        // The FIFOs have just been emptied, so no unconverted frames are left to be silenced.
        std::fill(std::begin(staleInputFrames), std::end(staleInputFrames), 0);
        for (auto& fifo : outputFifos)
            if (fifo)
                fifo->clear();
        // Clearing also removed the lead from the output FIFOs, so it is put back to keep the
        // latency as reported.
        primeOutputs();
        clearPassedInput();
    }
    startEventThreadIfRunning();
}

std::int32_t VLRenderEngine::configureAudio(const VLAudioConfig& request)
{
    // These tests run before anything is touched, so a request turned down here leaves the engine
    // running as it was. A small, zero or even negative blockFrames passes, because the FIFO size
    // below is raised to at least one internal block.
    if (request.inputChannels < 0 || request.inputChannels > kMaxInputChannels ||
        request.outputChannels < 1 || request.outputChannels > kMaxOutputChannels ||
        !positiveRate(request.hostRate) || !positiveRate(request.engineRate) ||
        request.blockFrames > kMaxBlockFrames)
        return kResultBadConfiguration;

    const bool wasActive = isActive();
    if (wasActive)
        stopEventThread();
    std::int32_t result = kResultDone;
    {
        VLScopedLock guard(attributes.getEngineLock());
        if (wasActive)
            applyRunning(false);
        config = request;
        attributes.configure(request.engineRate, request.hostRate / request.engineRate,
                             request.outputChannels, request.inputChannels);

        const VLPcmReader reader = selectReader(request.inputFormat, request.inputLayout);
        if (reader == nullptr)
            return kResultBadConfiguration;
        inputConverter = reader;
        inputSampleBytes = sampleBytes(request.inputFormat);
        inputStride =
            request.inputLayout == 1 ? request.inputChannels * inputSampleBytes : inputSampleBytes;

        const VLPcmWriter writer = selectWriter(request.outputFormat, request.outputLayout);
        if (writer == nullptr)
            return kResultBadConfiguration;
        outputConverter = writer;
        outputSilencer = request.outputLayout == 1 ? pcmSilenceInterleaved : pcmSilencePlanar;
        outputSampleBytes = sampleBytes(request.outputFormat);
        outputStride = request.outputLayout == 1 ? request.outputChannels * outputSampleBytes
                                                 : outputSampleBytes;

        // The FIFOs are replaced while rendering is stopped. Channels beyond the new counts stay
        // null, so code that walks the whole arrays must test each entry.
        freeFifos();
        fifoBlockFrames = std::max(request.blockFrames, kInternalBlockFrames);
        for (std::int32_t c = 0; c < request.inputChannels; ++c)
            inputFifos[c] = std::make_unique<VLCircularBuffer>(
                fifoBlockFrames * kInputFifoBlocks * kBytesPerFrame, true);
        for (std::int32_t c = 0; c < request.outputChannels; ++c)
            outputFifos[c] = std::make_unique<VLCircularBuffer>(
                fifoBlockFrames * kOutputFifoBlocks * kBytesPerFrame, true);

        eventManager->reset();
        controlManager->reset();
        if (wasActive)
            applyRunning(true);
    }
    if (wasActive)
        startEventThreadIfRunning();
    return result;
}

// Returns the host buffer moved on by a number of frames. For interleaved data this is one
// pointer: 10 frames of 2 channels at 2 bytes move it by 10 * 2 * 2 = 40 bytes. For planar data
// each channel pointer moves by 10 * 2 = 20 bytes and is written to the caller's table, which is
// then the result, so it must not be used after that table is gone. A null channel pointer stays
// null.
void* VLRenderEngine::offsetHost(const void* host, std::int32_t layout, std::int32_t channels,
                                 std::int32_t bytesPerSample, std::int32_t frames, void** table)
{
    if (host == nullptr)
        return nullptr;
    const std::size_t step = static_cast<std::size_t>(frames) * bytesPerSample;
    if (layout == 1)
        return const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(host)) +
               step * static_cast<std::size_t>(channels);
    const auto* pointers = static_cast<std::uint8_t* const*>(host);
    for (std::int32_t c = 0; c < channels && c < kMaxOutputChannels; ++c)
        table[c] = pointers[c] != nullptr ? pointers[c] + step : nullptr;
    return table;
}

std::int32_t VLRenderEngine::pushInput(const void* channels, std::int32_t channelCount,
                                       std::int32_t frames, std::int32_t& framesLeft)
{
    // Frames that found no room are reported through framesLeft alone; the result is kResultDone
    // even when nothing was taken.
    framesLeft = pushLocked(channels, channelCount, 0, frames);
    return kResultDone;
}

std::int32_t VLRenderEngine::pushLocked(const void* channels, std::int32_t channelCount,
                                        std::int32_t frameOffset, std::int32_t frames)
{
    // The two early returns differ in meaning: with no frames there is nothing left over, while a
    // stopped engine or a null buffer leaves all the frames with the caller.
    if (frames <= 0)
        return 0;
    if (!isRunning() || channels == nullptr)
        return frames;
    const std::int32_t count = std::min(channelCount, config.inputChannels);
    const std::int32_t layout = config.inputLayout;
    std::int32_t left = frames;
    void* table[kMaxOutputChannels] = {};
    for (std::int32_t c = 0; c < count; ++c)
    {
        VLCircularBuffer* fifo = inputFifos[c].get();
        const bool live = inputChannelLive(c);
        std::int32_t remaining = frames;
        if (!live && fifo != nullptr)
            remaining = commitUnconverted(*fifo, remaining);
        // The FIFO may offer a shorter span than asked for, for example where its storage wraps.
        // If 256 frames are wanted and 200 are offered, the second pass starts at host frame
        // frameOffset + 200 for the other 56. A full FIFO ends the loop.
        for (std::int32_t done = 0; live && remaining > 0 && fifo != nullptr;)
        {
            std::int32_t bytes = remaining * kBytesPerFrame;
            auto* span = reinterpret_cast<double*>(fifo->getWritePointer(bytes));
            const std::int32_t k = bytes / kBytesPerFrame;
            if (span == nullptr || k == 0)
                break;
            // A table of channel pointers is read only as far as the caller filled it.
            const void* source =
                offsetHost(channels, layout, layout == 1 ? config.inputChannels : count,
                           inputSampleBytes, frameOffset + done, table);
            inputConverter(k, c, config.inputChannels, span, source);
            // A faulty source upstream may send infinities or NaNs; as silence they cannot
            // poison the state of the resampler or of anything the patch runs them through.
            vecSilenceNonFinite(k, span);
            fifo->commitWrite(k * kBytesPerFrame);
            remaining -= k;
            done += k;
        }
        left = remaining;
    }
    return left;
}

std::int32_t VLRenderEngine::sliceFrames() const
{
    return fifoBlockFrames;
}

std::int32_t VLRenderEngine::renderOutput(void* outputs, std::int32_t frames,
                                          std::int32_t& framesWritten)
{
    return processBlock(nullptr, 0, outputs, frames, framesWritten);
}

// Holds the engine lock for the whole call, so no switch or reconfiguration can happen in the
// middle of a block. Events of the audio category are handled even when the engine is active but
// not running; the host then gets silence, and control values are committed as on the normal path.
// An inactive engine returns at once and leaves the outputs and framesWritten alone.
std::int32_t VLRenderEngine::processBlock(const void* inputs, std::int32_t inputChannelCount,
                                          void* outputs, std::int32_t frames,
                                          std::int32_t& framesWritten)
{
    VLScopedLock guard(attributes.getEngineLock());
    if (!isActive())
        return kResultNotRunning;
    frames = std::max(frames, 0);
    eventManager->processEvents(kAudioThreadCategory, false);

    if (!isRunning())
    {
        void* table[kMaxOutputChannels] = {};
        if (outputs != nullptr && outputSilencer != nullptr)
            for (std::int32_t c = 0; c < config.outputChannels; ++c)
                outputSilencer(outputSampleBytes, frames, c, config.outputChannels,
                               offsetHost(outputs, config.outputLayout, config.outputChannels,
                                          outputSampleBytes, 0, table));
        framesWritten = frames;
        controlManager->commitControlValues();
        return kResultNotRunning;
    }

    const std::int32_t limit = sliceFrames();
    // Input and output advance together in slices, so the FIFOs need never hold a large host block
    // at once. With a limit of 256, a call for 1000 frames runs as 256, 256, 256 and 232.
    for (std::int32_t offset = 0; offset < frames;)
    {
        const std::int32_t n = std::min(limit, frames - offset);
        if (inputs != nullptr)
            pushLocked(inputs, inputChannelCount, offset, n);
        renderSlice(outputs, offset, n);
        offset += n;
    }
    framesWritten = frames;
    controlManager->commitControlValues();
    return kResultRendered;
}

void VLRenderEngine::renderSlice(void* outputs, std::int32_t frameOffset, std::int32_t frames)
{
    const std::int32_t needed = frames * kBytesPerFrame;
    VLCircularBuffer* first = outputFifos[0].get();
    // Each internal block adds the same number of frames to every output FIFO, so the fill of
    // channel 0 stands for all. Frames beyond the need stay queued for the next slice. A block
    // that cannot be rendered ends the loop, and the shortage is filled with silence below.
    while (first != nullptr && first->getFillCount() < needed)
        if (!renderInternalBlock())
            break;

    const std::int32_t channels = config.outputChannels;
    void* table[kMaxOutputChannels] = {};
    void* host =
        offsetHost(outputs, config.outputLayout, channels, outputSampleBytes, frameOffset, table);
    const bool on = !isOutputMuted();
    if (!outputGainHeard)
    {
        // The first slice after a start takes the mute state at once, without a fade.
        outputGain.settle(on);
        outputGainHeard = true;
    }
    // Between the ends every channel takes the same gains, frame by frame, from this copy.
    const VLOnOffRamp start = outputGain;
    const bool silent = start.isSettled(false) && !on;
    for (std::int32_t c = 0; c < channels; ++c)
    {
        VLCircularBuffer* fifo = outputFifos[c].get();
        std::int32_t bytes = needed;
        auto* span = reinterpret_cast<double*>(fifo->getReadPointer(bytes));
        const std::int32_t k = span != nullptr ? bytes / kBytesPerFrame : 0;
        if (host != nullptr)
        {
            // When frames are short the whole slice is silenced first, and the converter then
            // overwrites the first k frames; the tail stays silent.
            if (silent || k < frames)
                outputSilencer(outputSampleBytes, frames, c, channels, host);
            if (!silent && k > 0)
            {
                // The frames are read once: the fade is applied where they lie.
                if (!start.isSettled(on))
                {
                    outputGain = start;
                    for (std::int32_t i = 0; i < k; ++i)
                        span[i] *= outputGain.next(on);
                }
                outputConverter(k, c, channels, host, span);
            }
        }
        // The frames are consumed even when muted or when the host gave no buffer, so that the
        // output keeps its place in time.
        fifo->commitRead(k * kBytesPerFrame);
    }
    // The ramp moves on once per slice, by the frames asked for and not per channel, so it also
    // advances when no channel applied it.
    outputGain = start;
    for (std::int32_t i = 0; i < frames && !outputGain.isSettled(on); ++i)
        outputGain.next(on);
}

void VLRenderEngine::notePeak(std::int32_t channel, const double* samples, std::int32_t n)
{
    double peak = vecPeakAbs(n, samples);
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(peak > 0.0))
        peak = 0.0;
    if (peak > 1.0)
        peak = 1.0;
    // The peak is kept as a fraction of the largest 32-bit integer: 0.5 is stored as 1073741823.
    // The limit to 1.0 above keeps the product in range.
    const auto fixed = static_cast<std::int32_t>(peak * 2147483647.0);
    std::atomic<std::int32_t>& stored = inputPeaks[channel];
    std::int32_t seen = stored.load(std::memory_order_relaxed);
    // One attempt only: a reader that cleared the peak in between wins.
    if (fixed > seen)
        stored.compare_exchange_strong(seen, fixed, std::memory_order_acq_rel);
}

// Decides whether a channel's samples must really be converted and resampled, and keeps the record
// of skipping. Both pushing and reading call it, and whichever comes first after a change does the
// switch; the cleared flag keeps the other from counting again.
bool VLRenderEngine::inputChannelLive(std::int32_t channel)
{
    // Skipping keeps time only where the resampler would take a frame for every frame it
    // gives, which is the same-rate case.
    const bool live = isMeteringEnabled() || passesInputWhileIdle() ||
                      attributes.getRateRatio() != 1.0 || attributes.isInputChannelRead(channel);
    if (!live)
    {
        inputSkipped[channel] = true;
        return false;
    }
    if (inputSkipped[channel])
    {
        inputSkipped[channel] = false;
        VLCircularBuffer* fifo = inputFifos[channel].get();
        // Whatever is queued now was committed without conversion and holds no valid samples. With
        // 128 frames queued, the next 128 + kResamplerDelayFrames resampled frames are silenced;
        // the extra ones cover what is still inside the resampler.
        staleInputFrames[channel] =
            (fifo != nullptr ? fifo->getFillCount() / kBytesPerFrame : 0) + kResamplerDelayFrames;
    }
    return true;
}

// Fills one scratch block from the FIFO at the ratio of host rate to engine rate. Several passes
// may be needed, since a span can end before the block is full.
void VLRenderEngine::readInputChannel(std::int32_t channel)
{
    VLCircularBuffer* fifo = inputFifos[channel].get();
    if (!inputChannelLive(channel))
    {
        discardUnread(*fifo, kInternalBlockFrames);
        return;
    }
    VLPcmResampler* resampler = resamplers[channel].get();
    double* scratch = inputScratch[channel].get();
    const double step = attributes.getRateRatio();
    const bool metering = isMeteringEnabled();
    std::int32_t filled = 0;
    while (filled < kInternalBlockFrames)
    {
        // The span is trimmed to the fill: asking for everything reads the count once.
        std::int32_t bytes = std::numeric_limits<std::int32_t>::max();
        const auto* span = reinterpret_cast<const double*>(fifo->getReadPointer(bytes));
        const std::int32_t available = bytes / kBytesPerFrame;
        if (span == nullptr || available == 0)
            break; // the rest of the scratch keeps its previous samples
        std::int32_t consumed = 0;
        std::int32_t produced = 0;
        resampler->resampleStream(scratch + filled, span, kInternalBlockFrames - filled, available,
                                  step, consumed, produced);
        if (staleInputFrames[channel] > 0)
        {
            // With 100 stale frames and 64 produced, all 64 are zeroed and 36 wait for the next
            // pass. This is done before the metering, so stale samples leave no peak.
            const std::int32_t stale = std::min(staleInputFrames[channel], produced);
            std::fill(scratch + filled, scratch + filled + stale, 0.0);
            staleInputFrames[channel] -= stale;
        }
        if (metering && produced > 0)
            notePeak(channel, scratch + filled, produced);
        fifo->commitRead(consumed * kBytesPerFrame);
        filled += produced;
        // A pass that neither takes nor gives a frame would repeat for ever.
        if (consumed == 0 && produced == 0)
            break;
    }
}

// Renders one block directly into the storage of the output FIFOs. All spans are obtained before
// any input is read, so a failure returns with nothing consumed or committed, and the same block
// can be tried again later.
bool VLRenderEngine::renderInternalBlock()
{
    const std::int32_t outputCount = config.outputChannels;
    for (std::int32_t c = 0; c < outputCount; ++c)
    {
        std::int32_t bytes = kBlockBytes;
        renderOutputs[c] = reinterpret_cast<double*>(outputFifos[c]->getWritePointer(bytes));
        if (renderOutputs[c] == nullptr || bytes < kBlockBytes)
            return false;
    }
    const std::int32_t inputCount = config.inputChannels;
    const bool mute = isInputMuted();
    for (std::int32_t c = 0; c < inputCount; ++c)
    {
        // The input is read even when muted, so that its FIFO keeps draining. A skipped channel
        // gets the zero block, because its scratch still holds samples from before the skipping.
        readInputChannel(c);
        renderInputs[c] =
            mute || inputSkipped[c] ? attributes.getZeroBlock() : inputScratch[c].get();
    }
    rendererManager->render(inputCount, renderInputs, outputCount, renderOutputs,
                            kInternalBlockFrames, nullptr);
    if (passesInputWhileIdle())
        passInputWhileIdle(inputCount, outputCount);
    // Committed only now, because the idle pass-through above still rewrites the same spans.
    for (std::int32_t c = 0; c < outputCount; ++c)
        outputFifos[c]->commitWrite(kBlockBytes);
    return true;
}

// Mixes the input into the output while no part plays, delayed by the Output's look-ahead so that
// both line up in time. Fully idle, the delayed input replaces the output; during a change the two
// are crossfaded; with a part fully playing only the delay memory is kept up. The delay must not
// be longer than one block, since the tail is taken from a single block.
void VLRenderEngine::passInputWhileIdle(std::int32_t inputCount, std::int32_t outputCount)
{
    constexpr std::int32_t delay = kOutputLookAheadFrames;
    constexpr std::int32_t frames = kInternalBlockFrames;
    const bool idle = !rendererManager->isAnyPartPlaying();
    if (!passGainHeard)
    {
        passGain.settle(idle);
        passGainHeard = true;
    }
    // Every channel takes the same gains, frame by frame, from this copy.
    const VLOnOffRamp start = passGain;
    // A patch that starts to play is silent for its first frames, while its Output looks
    // ahead: the input hands over from the frame its output begins.
    const std::int32_t hold = start.isSettled(true) && !idle ? delay : 0;
    const std::int32_t channels = std::min(outputCount, kMaxInputChannels);
    for (std::int32_t c = 0; c < channels; ++c)
    {
        const double* in = c < inputCount ? renderInputs[c] : attributes.getZeroBlock();
        double* out = renderOutputs[c];
        double* held = passDelay[c];
        if (start.isSettled(true) && idle)
        {
            std::copy(held, held + delay, out);
            std::copy(in, in + frames - delay, out + delay);
        }
        else if (!start.isSettled(false) || idle)
        {
            passGain = start;
            for (std::int32_t i = 0; i < frames; ++i)
            {
                const double passed = i < delay ? held[i] : in[i - delay];
                const double gain = i < hold ? passGain.current() : passGain.next(idle);
                // The gains of the two signals add up to 1: at 0.25 the result is three quarters
                // output and one quarter input.
                out[i] = out[i] * (1.0 - gain) + passed * gain;
            }
        }
        // The last frames of this block become the first ones passed in the next. They are saved
        // after the mixing, which still needs the old ones, and also while a part plays, so a fade
        // back starts with current input.
        std::copy(in + frames - delay, in + frames, held);
    }
    passGain = start;
    // The shared ramp moves on once for the block, starting after the hold, just as it did within
    // each channel.
    for (std::int32_t i = hold; i < frames && !passGain.isSettled(idle); ++i)
        passGain.next(idle);
}

void VLRenderEngine::clearPassedInput()
{
    // Makes the next block settle the ramp at its end value, so that a fresh start has no
    // crossfade.
    passGainHeard = false;
    for (auto& channel : passDelay)
        std::fill(std::begin(channel), std::end(channel), 0.0);
}

// Adds up the delays on the path: the lead in the output FIFOs, the resampler and the renderer.
// The lock keeps the renderer manager from changing while it is asked.
std::int32_t VLRenderEngine::getLatencyFrames()
{
    VLScopedLock guard(attributes.getEngineLock());
    return kPrimeFrames + kResamplerDelayFrames + rendererManager->getLatencyFrames();
}

// Takes effect from the next internal block and without a fade, as renderInternalBlock simply
// swaps in the zero block.
std::int32_t VLRenderEngine::setMuteInput(bool mute)
{
    muteInput.store(mute, std::memory_order_relaxed);
    return kResultDone;
}

// Read once per slice in renderSlice, where the change is faded by the output ramp.
std::int32_t VLRenderEngine::setMuteOutput(bool mute)
{
    muteOutput.store(mute, std::memory_order_relaxed);
    return kResultDone;
}

std::int32_t VLRenderEngine::setMeteringEnabled(bool enabled)
{
    meteringEnabled.store(enabled, std::memory_order_relaxed);
    return kResultDone;
}

// Gives the caller the peak itself and not a copy, so a meter can read it and set it back to 0.
// Until then notePeak only raises it.
std::atomic<std::int32_t>* VLRenderEngine::inputPeak(std::int32_t channel)
{
    return channel >= 0 && channel < 8 ? &inputPeaks[channel] : nullptr;
}

} // namespace velmora
