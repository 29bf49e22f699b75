#pragma once

#include "engine/VLResultCodes.h"
#include "dsp/VLOnOffRamp.h"
#include "dsp/VLPcmConverters.h"
#include "network/VLControlValue.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLPatchRenderer.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora
{

class VLCircularBuffer;
class VLControlManager;
class VLControlValue;
class VLEventManager;
class VLEventThread;
class VLMidiManager;
class VLParameterManager;
class VLPcmResampler;
class VLRendererManager;

/** What the host hands the engine: rates, its largest block, and the channel count, layout
    and sample format of each direction. Layout 1 is one interleaved buffer, layout 2 a
    table of one buffer pointer per channel. Formats: 1 unsigned 8-bit (output only), 2
    signed 8-bit, 4 16-bit, 5 32-bit integer, 6 32-bit float. */
struct VLAudioConfig
{
    double hostRate;
    double engineRate;
    std::int32_t blockFrames;
    std::int32_t inputChannels;
    std::int32_t inputLayout;
    std::int32_t inputFormat;
    std::int32_t outputChannels;
    std::int32_t outputLayout;
    std::int32_t outputFormat;
};

/** The top of the audio engine: it owns the attributes with the engine lock and the operator
    registry, the event manager and its worker thread, the control, MIDI and parameter
    managers and the renderer manager with its parts.

    Block path (audio thread): pushInput converts the host's input channels into one FIFO of
    doubles per channel; renderOutput renders fixed internal blocks of 256 frames whenever an
    output FIFO holds fewer frames than the host asks for, and converts the rendered doubles
    into the host's output format. processBlock does both for a block of any size, in slices
    of at most the configured block, and may work in place (the output buffers being the
    input buffers). Every FIFO span is contiguous (the rings run mirrored), so an internal
    block always reads and writes whole 256-double spans.

    Latency: every output FIFO is primed with one internal block of silence whenever running
    starts and on reset, so that a block is rendered only from input that the host has
    already delivered. The delay from input to output is then the same for every host block
    size: the 256 primed frames, one frame of the input resampler and whatever the running
    patches add (an Output operator's compressor looks 32 frames ahead). getLatencyFrames
    reports it.

    Lifecycle: construct (inactive, default configuration), configureAudio, setActive(true)
    (managers active, FIFOs and scratch allocated, event thread started), per host block
    pushInput + renderOutput or processBlock, delete. The engine does not guard its own
    lifetime: nobody may be inside an engine call when it is deleted.

    Threads and locks:
    - pushInput: audio thread, no lock; renderOutput and processBlock: audio thread, under
      the engine lock for the whole call. Allocation-free.
    - configureAudio, setActive, setRunning, reset and the destructor: the owner's thread,
      never while the audio thread may be in pushInput, and never while the caller holds the
      engine lock: they stop the event thread (and wait for it) before they take the lock,
      since the event thread may be waiting for that lock inside a patch switch.
    - The mute, metering and pass-input flags and the input peaks: any thread, lock-free.

    Passing the input: with setPassInputWhileIdle on (the effect), an internal block in
    which no part plays a patch carries the input, delayed by kOutputLookAheadFrames so that
    it keeps the time of a patch's output and of the latency reported, unchanged otherwise.
    When a patch starts or stops playing, the passed input and the parts' mix cross-fade
    over kMuteFadeFrames (a patch that starts takes over from the frame its output begins,
    kOutputLookAheadFrames into its first block); the first block after running starts
    takes its side at once.

    Services for the shell (below the block path): posting part work to the engine's threads,
    creating the part, its settings, patch accessors, listeners, taps, meters, MIDI learn and
    the default mappings. They find a part by its id and answer with the kService
    codes below. No service throws.
    Parts are created (createPart) and removed (the part events) under the engine lock;
    services called from the message thread rely on the shell not removing parts meanwhile.

    Result codes: 1 done, 6 block rendered, 11 refused configuration, 19 engine not active
    (or not running). */
class VLRenderEngine : public VLObject, public VLResultCodes
{
public:
    /** The result codes of the services for the shell and of the plain functions over an
        engine or an accessor (engine/VLRenderEngineApi.h). */
    static constexpr std::int32_t kServiceDone = 1;
    /** Nothing to learn. */
    static constexpr std::int32_t kServiceNothingLearnt = 2;
    /** Queued (also: no controller learnt). */
    static constexpr std::int32_t kServiceQueued = 6;
    /** MIDI handed on, or the engine's control-value id reported. */
    static constexpr std::int32_t kServiceMidiHandedOn = 7;
    static constexpr std::int32_t kServiceIdReported = 7;
    /** No part created, mapping refused, absent part of a patch load. */
    static constexpr std::int32_t kServiceNotDone = 9;
    /** A required output is null. */
    static constexpr std::int32_t kServiceNullOutput = 11;
    /** Absent part, control value not in use or no proxy with that id. */
    static constexpr std::int32_t kServiceAbsent = 12;
    /** Channel outside 0-15, controller outside 0-255, key outside 0-127, host parameter
        outside 0-31, meter channel. */
    static constexpr std::int32_t kServiceOutOfRange = 13;
    static constexpr std::int32_t kServiceNoData = 14;
    /** Meter off, or an accessor without a view. */
    static constexpr std::int32_t kServiceMeterOff = 19;
    static constexpr std::int32_t kServiceNoView = 19;
    /** No free event, or 16 parts exist. */
    static constexpr std::int32_t kServiceNoEvent = 22;
    static constexpr std::int32_t kServiceOutOfMemory = 23;

    /** Channel limits: two input resamplers, and the renderer's eight output slots. */
    static constexpr std::int32_t kMaxInputChannels = 2;
    static constexpr std::int32_t kMaxOutputChannels = 8;
    /** Largest block configureAudio accepts (keeps the FIFO sizes inside 32 bits). */
    static constexpr std::int32_t kMaxBlockFrames = 1 << 20;
    /** Input FIFO frames and output FIFO frames per frame of max(block frames, 256). */
    static constexpr std::int32_t kInputFifoBlocks = 16;
    static constexpr std::int32_t kOutputFifoBlocks = 6;
    /** Frames of silence every output FIFO is primed with. */
    static constexpr std::int32_t kPrimeFrames = kInternalBlockFrames;
    /** Frames over which muting and unmuting the output fade (5.8 ms at 44.1 kHz). */
    static constexpr std::int32_t kMuteFadeFrames = 256;
    /** Frames the input resampler delays by (its first output is the previous sample). */
    static constexpr std::int32_t kResamplerDelayFrames = 1;
    /** The look-ahead of an Output operator's compressor: a patch that ends in one (every
        patch that sounds does) delays by this much more. */
    static constexpr std::int32_t kOutputLookAheadFrames = 32;
    /** The latency a host is told: that of a patch ending in an Output operator, so that it
        is the same before, during and after patch loads. */
    static constexpr std::int32_t kHostLatencyFrames =
        kPrimeFrames + kResamplerDelayFrames + kOutputLookAheadFrames;
    /** Control values the table holds while active: (layer slots + patch parameters) x 16
        + 33. */
    static std::int32_t controlTableSize(const VLRenderEngineAttributes& attributes);

    /** The default configuration {44100, 44100, 256, 2 planar float in, 2 planar float
        out}. */
    static VLAudioConfig defaultConfig();

    /** A complete, inactive engine: attributes, every operator kind, event manager (worker
        category 5, then audio category 4), event thread (not started), control, MIDI,
        parameter and renderer managers registered in that order, the default configuration
        and two input resamplers. */
    VLRenderEngine();
    /** Stops the event thread, then tears down managers, parts, FIFOs and attributes. */
    ~VLRenderEngine() override;

    VLRenderEngine(const VLRenderEngine&) = delete;
    VLRenderEngine& operator=(const VLRenderEngine&) = delete;

    /** Never copied: null. */
    VLObject* clone() const override { return nullptr; }
    /** "VLRenderEngine". */
    const char* getClassName() const override;

    /** Stops the event thread (a load in progress waits, it is not lost), wakes it; under
        the engine lock resets every part, the gain ramps,
        the control manager and the input resamplers, empties the FIFOs and primes the
        output FIFOs again; then starts the event thread again. */
    void reset() override;

    /** On: managers active, the control table sized, the renderer manager registered for
        events (again, after an earlier off), the engine's own control value taken, running
        started. Off: running stopped, the renderer manager unregistered and inactive, the
        engine's value released, the table emptied, the event manager inactive. */
    void setActive(bool active) override;

    /** Starts or stops the processing resources (FIFOs, scratch, the renderer's mixer
        scratch) and the event thread. Starting primes the output FIFOs and restarts the
        input resamplers. */
    virtual void setRunning(bool running);
    bool isRunning() const { return running.load(std::memory_order_acquire); }

    /** Applies a configuration. Refused with 11, changing nothing: more than 2 input or 8
        output channels, no output channel, negative counts, rates that are not positive
        numbers, or a block above kMaxBlockFrames. Refused with 11 part-way: an input format
        of 1, 3 or above 6, an output format of 3 or above 6, a layout other than 1 or 2
        (what was set so far stays, the FIFOs are not rebuilt and a running engine stays
        stopped). Otherwise the FIFOs are rebuilt for the block size and 1 is returned; an
        active engine runs again afterwards. */
    std::int32_t configureAudio(const VLAudioConfig& config);

    /** Converts frames of the host's input channels into the input FIFOs. channels is what
        the input layout says (one interleaved buffer, or a table of channel pointers);
        channelCount is how many channels it holds (only the configured ones are read).
        Frames that find no room are dropped and reported in framesLeft (for the last channel
        read). An engine that is not running writes nothing and reports every frame as left.
        Returns 1. Audio thread, no lock. */
    std::int32_t pushInput(const void* channels, std::int32_t channelCount, std::int32_t frames,
                           std::int32_t& framesLeft);

    /** Runs the queued audio-category work, renders as many internal blocks as the host
        block needs and writes frames frames into every configured output channel (silence
        while the output is muted; muting and unmuting fade over kMuteFadeFrames, except on
        the first block after the engine starts, which takes the flag as it is). Blocks larger
        than the configured block are served in slices of at most that size. Returns 6 with
        framesWritten = frames; 19 when the engine is not active (nothing written,
        framesWritten untouched) or not running (silence written). Audio thread; takes the
        engine lock. */
    std::int32_t renderOutput(void* outputs, std::int32_t frames, std::int32_t& framesWritten);

    /** pushInput and renderOutput for a host block of any size, slice by slice (at most the
        configured block each), so that no FIFO overflows. inputs and outputs may be the same
        buffers: a slice's output is written only after its input went into the FIFOs. The
        audio-category work runs once at the start and the control values are committed once
        at the end, as for one renderOutput. Same results as renderOutput. */
    std::int32_t processBlock(const void* inputs, std::int32_t inputChannelCount, void* outputs,
                              std::int32_t frames, std::int32_t& framesWritten);

    /** Frames from an input sample to the output sample it becomes: kPrimeFrames +
        kResamplerDelayFrames + the largest latency of the running patches. Any thread; takes
        the engine lock to look at the parts. */
    std::int32_t getLatencyFrames();

    /** Flags: the shell may also store them directly. Any thread. The output follows its
        mute flag through a fade of kMuteFadeFrames that the audio thread runs. */
    std::int32_t setMuteInput(bool mute);
    std::int32_t setMuteOutput(bool mute);
    std::int32_t setMeteringEnabled(bool enabled);
    /** Whether blocks in which no part plays a patch pass the input (see the class
        comment). Off at construction. */
    void setPassInputWhileIdle(bool pass) { passInput.store(pass, std::memory_order_relaxed); }
    bool passesInputWhileIdle() const { return passInput.load(std::memory_order_relaxed); }
    bool isInputMuted() const { return muteInput.load(std::memory_order_relaxed); }
    bool isOutputMuted() const { return muteOutput.load(std::memory_order_relaxed); }
    bool isMeteringEnabled() const { return meteringEnabled.load(std::memory_order_relaxed); }

    /** Peak of input channel c (0..7) since it was last cleared, as fixed point x *
        2147483647; 0 outside the channels. The atomic is what the meters compare-exchange
        on. */
    std::atomic<std::int32_t>* inputPeak(std::int32_t channel);

    /** The configuration applied last (the refused fields of a failed call included). */
    const VLAudioConfig& getAudioConfig() const { return config; }
    std::int32_t getEngineControlValueId() const { return engineValueId; }

    // ---- Posting work to the parts ----

    /** Event 16 (reset every part) for the audio thread: 1; 22 when no event is free. Any
        thread. */
    std::int32_t postResetAllParts();
    /** Event 8 (start the part's voice) for the audio thread: 6; 12 absent part; 22. */
    std::int32_t postTriggerPart(std::int64_t partId);
    /** Copies the patch bytes and queues event 5 for the event thread, which loads them into
        layer 0 of the part and cross-fades: fade blocks = fadeSeconds × sample rate / 256
        rounded up; the completion record carries (context, part id, 0, 0) without a
        function. 6 queued; 14 no bytes; 9 absent part; 22 no free event. When queued, the
        load's serial goes to `serial` (when given), for waitForPatchLoad. Any thread. */
    std::int32_t postPatchLoad(const void* bytes, std::int32_t length, std::int64_t partId,
                               double fadeSeconds, void* context, std::int64_t* serial = nullptr);
    /** Waits at most `milliseconds` until the event thread has taken up the load posted with
        that serial: switched in (it plays from the next block on), refused, or given way to a
        newer load. True when it has. A load waits while an earlier switch still fades out,
        which rendered blocks finish, or the event thread once no block has come for a while:
        bounded for that reason. Any thread but the event thread and the audio thread. */
    bool waitForPatchLoad(std::int64_t serial, std::int32_t milliseconds);

    // ---- The part and its settings ----

    /** A part with polyphony 1, saved in presets, part-list listeners told: 1 with its id;
        9 when none came back; 22 when 16 parts exist; 11 null out. Takes the engine lock. */
    std::int32_t createPart(std::int64_t* partId);
    /** Parameter control values of the part: 1; 12; 11 null out. */
    std::int32_t getPartParameterCount(std::int64_t partId, std::int32_t* count);
    /** The Output settings of the part's first voice (get) or of every voice (set): 1; 12;
        11 null out. The part takes its voice-list lock and then the engine lock: callers
        hold neither. */
    std::int32_t getPartPreCompressionVolume(std::int64_t partId, double* value);
    std::int32_t setPartPreCompressionVolume(std::int64_t partId, double value);
    /** Compressor release time in seconds. */
    std::int32_t getPartCompressorRollOff(std::int64_t partId, double* value);
    std::int32_t setPartCompressorRollOff(std::int64_t partId, double value);
    std::int32_t getPartCompressorThreshold(std::int64_t partId, double* value);
    std::int32_t setPartCompressorThreshold(std::int64_t partId, double value);
    /** Note on / off (velocity 0) for every part, first slot first: 1. Takes the engine
        lock, since notes change voice records the audio thread walks. */
    std::int32_t noteOnAll(std::int32_t note, double velocity);
    std::int32_t noteOffAll(std::int32_t note);
    /** Stores a control value (applied at the next block): 1; 12 id not in use. Any thread,
        lock-free. */
    std::int32_t setControlValue(std::uint16_t id, double value);
    /** The MIDI manager's controller input for one host block: 7. Audio thread. */
    std::int32_t processMidiData(const std::uint8_t* bytes, std::int32_t length);

    // ---- Patch accessors, listeners, taps and meters ----

    /** Opens a view of the proxy a part published under the id (from a patch-change
        callback): 1 with the record in out; 11 null out; 12 no such proxy; 23 out of memory.
        Takes the engine lock (a part may be removed meanwhile). */
    std::int32_t openPatchAccessor(std::int64_t proxyId, VLPatchAccessorProxy** out);
    /** Closes the first open accessor of the id and deletes its record; an id without one
        does nothing. Takes the engine lock. */
    void closePatchAccessor(std::int64_t proxyId);
    /** Number of open accessors. Takes the engine lock. */
    std::int32_t getOpenAccessorCount();
    /** The part's patch-change listener (null function: every listener removed): 1; 12.
        Takes the engine lock. */
    std::int32_t addPatchChangeListener(std::int64_t partId, VLPatchChangeFunction function,
                                        void* context);
    /** The control manager's listeners of the value: 1; 12 id not in use. Take the engine
        lock. */
    std::int32_t addControlListener(std::uint16_t id, VLControlValueListener function,
                                    void* context);
    std::int32_t removeControlListener(std::uint16_t id, VLControlValueListener function,
                                       void* context);
    /** The part's data taps on its output: the part's result; 12. Not the audio thread. */
    std::int32_t addDataTap(std::int64_t partId, VLPartDataTapFunction function, void* context);
    std::int32_t removeDataTap(std::int64_t partId, VLPartDataTapFunction function, void* context);
    /** The part's peak meters on or off: 1; 12. */
    std::int32_t setPartMetering(std::int64_t partId, bool on);
    /** Source 0: the input peak of the channel since the last reading (cleared with one
        compare-exchange, so a peak stored in between survives): 1, nothing written while
        metering is off; 13 channel outside 0-7. The engine's own id reads 0.0 (19 while
        metering is off). Any other source is a part: its meter (12; 13; 19 meters off).
        11 null out. Any thread, lock-free. */
    std::int32_t getSignalLevel(std::int64_t source, std::int32_t channel, double* level);

    // ---- MIDI learn and mappings (under the MIDI manager's own lock) ----

    /** Learns the first controller of the bytes for the control value (see
        VLMidiManager::mapControllerFromData): 1; 6 nothing learnt; 9 or 13 refused. */
    std::int32_t mapMidiContinousControllerFromData(std::uint16_t id, const std::uint8_t* bytes,
                                                    std::int32_t length, std::int32_t* marker,
                                                    std::int32_t* channel, std::int32_t* controller,
                                                    std::int32_t* bytesUsed);
    /** Adds a controller mapping: 1; 9; 13. Held keys reset. */
    std::int32_t midiMapAddCCToControlValue(std::uint16_t id, std::int32_t channel,
                                            std::int32_t controller);
    /** Learns a key range from the first note message: held keys of a note on (width at
        least 2), the released key of a note off, one-based key numbers. mapKeyRangeToPart's
        result, or 2 when there is nothing to learn. */
    std::int32_t mapMidiKeyRangeFromData(std::int64_t partId, const std::uint8_t* bytes,
                                         std::int32_t length);
    /** Maps keys low..high (a single key when high < low) of the channel to the part: 1; 13
        channel outside 0-15 or a key outside 0-127; 12 absent part. Held keys reset. */
    std::int32_t mapKeyRangeToPart(std::int32_t channel, std::int32_t low, std::int32_t high,
                                   std::int64_t partId);
    /** Removes the part's key mappings: 1; 12. */
    std::int32_t unmapPartKeys(std::int64_t partId);
    /** Removes the controller mappings of the value: 1; 12 id not in use. */
    std::int32_t unmapControlValue(std::uint16_t id);
    /** Controllers 0..n-1 of every channel and host parameters 0..n-1 to the part's n
        parameters, every key of every channel to the part: 1; 12. */
    std::int32_t mapPartDefaults(std::int64_t partId);

    VLRenderEngineAttributes& getAttributes() { return attributes; }
    VLEventManager* getEventManager() const { return eventManager.get(); }
    VLEventThread* getEventThread() const { return eventThread.get(); }
    VLControlManager* getControlManager() const { return controlManager.get(); }
    VLMidiManager* getMidiManager() const { return midiManager.get(); }
    VLParameterManager* getParameterManager() const { return parameterManager.get(); }
    VLRendererManager* getRendererManager() const { return rendererManager.get(); }

private:
    static void onPartRemoved(void* context, VLPatchRenderer* part);
    /** Engine lock held. */
    void closeAllAccessors();
    void stopEventThread();
    void startEventThreadIfRunning();
    /** The resource part of setRunning; engine lock held, event thread stopped. */
    void applyRunning(bool on);
    void freeFifos();
    void primeOutputs();
    std::int32_t pushLocked(const void* channels, std::int32_t channelCount,
                            std::int32_t frameOffset, std::int32_t frames);
    void renderSlice(void* outputs, std::int32_t frameOffset, std::int32_t frames);
    bool renderInternalBlock();
    /** Cross-fades the block just rendered toward the delayed input while no part plays a
        patch (see the class comment). Audio thread, engine lock. */
    void passInputWhileIdle(std::int32_t inputCount, std::int32_t outputCount);
    /** Forgets the input held for passing; the next block takes its side at once. */
    void clearPassedInput();
    bool inputChannelLive(std::int32_t channel);
    void readInputChannel(std::int32_t channel);
    void notePeak(std::int32_t channel, const double* samples, std::int32_t n);
    std::int32_t sliceFrames() const;
    /** The host buffer moved on by frames frames: an interleaved buffer is offset, a planar
        table is copied into table (kMaxOutputChannels entries) with every pointer offset. */
    static void* offsetHost(const void* host, std::int32_t layout, std::int32_t channels,
                            std::int32_t bytesPerSample, std::int32_t frames, void** table);

    // Declared first: the managers below use the attributes and the engine lock.
    VLRenderEngineAttributes attributes;
    std::unique_ptr<VLEventManager> eventManager;
    std::unique_ptr<VLEventThread> eventThread;
    std::unique_ptr<VLControlManager> controlManager;
    std::unique_ptr<VLMidiManager> midiManager;
    std::unique_ptr<VLParameterManager> parameterManager;
    std::unique_ptr<VLRendererManager> rendererManager;

    /** Open accessors, guarded by the engine lock. */
    VLVector<VLPatchAccessorProxy*> accessors;

    std::int32_t engineValueId = 0;
    VLControlValue* engineValue = nullptr;
    bool rendererRegistered = false;

    VLAudioConfig config{};
    std::atomic<bool> running{false};
    std::atomic<bool> meteringEnabled{false};
    std::atomic<bool> muteInput{false};
    std::atomic<bool> muteOutput{false};
    /** The output's gain as the mute flag moves it; audio thread. Until the first slice after
        the engine starts, the gain has not been heard and jumps to the flag's end. */
    VLOnOffRamp outputGain{kMuteFadeFrames, 1.0f};
    bool outputGainHeard = false;
    std::atomic<bool> passInput{false};
    /** The share of the passed input in the output, 1 while no patch plays; audio thread.
        Until the first block after the engine starts it jumps to its end. */
    VLOnOffRamp passGain{kMuteFadeFrames, 0.0f};
    bool passGainHeard = false;
    /** The last kOutputLookAheadFrames frames of each input channel, passed at the start of
        the next block. */
    double passDelay[kMaxInputChannels][kOutputLookAheadFrames] = {};
    std::atomic<std::int32_t> inputPeaks[8] = {};

    std::unique_ptr<VLPcmResampler> resamplers[kMaxInputChannels];
    std::unique_ptr<VLCircularBuffer> inputFifos[kMaxInputChannels];
    std::unique_ptr<VLCircularBuffer> outputFifos[kMaxOutputChannels];
    std::unique_ptr<double[]> inputScratch[4];
    const double* renderInputs[kMaxInputChannels] = {};
    // Input channels that nobody reads or meters are neither converted nor resampled; their
    // FIFOs only keep time. A channel that comes back into use finds the frames it skipped
    // (and the resampler's held sample) still in its FIFO: that many frames are read as
    // silence.
    bool inputSkipped[kMaxInputChannels] = {};
    std::int32_t staleInputFrames[kMaxInputChannels] = {};
    double* renderOutputs[kMaxOutputChannels] = {};

    VLPcmReader inputConverter = nullptr;
    VLPcmWriter outputConverter = nullptr;
    VLPcmSilencer outputSilencer = nullptr;
    std::int32_t inputStride = 0;
    std::int32_t inputSampleBytes = 0;
    std::int32_t outputStride = 0;
    std::int32_t outputSampleBytes = 0;
    std::int32_t fifoBlockFrames = kInternalBlockFrames;
};

} // namespace velmora
