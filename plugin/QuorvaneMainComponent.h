#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{

/** The audio configuration record that the processor fills at every prepare-to-play and the
    engine build takes: rates in Hz, the host's block size in frames, channel counts, channel
    layout 2 (one buffer per channel) and sample format 6 (32-bit float). */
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

/** The main window and the plug-in's only road to the audio side. The processor owns it for
    its whole life; an editor only borrows it.

    This is the shell's first form: it holds what the processor reads and writes (the host
    map, the parameter values and texts, the state record, the MIDI byte counter, the MIDI
    learn mode and the four host callbacks) and answers the processor's block calls, but it
    owns no render engine yet. Without one, a built "engine" is a flag, every rendered block
    is silence, and MIDI bytes are counted and dropped. The operations keep the names and
    contracts the real main window has, so that the engine, the widgets, patch loading and
    the full state record fill in behind them.

    Threads: the host callbacks, the texts for the host and the state calls may come from any
    host thread; the block calls from the audio thread; widget work from the message thread.
    The host map, the parameter values, the engine flag, the MIDI learn mode and the MIDI byte
    counter are atomics; the texts and the record sit under the accessor lock. */
class QuorvaneMainComponent : public juce::Component
{
public:
    static constexpr int numHostSlots = 16;
    static constexpr int numPatchParameters = 32;
    static constexpr std::size_t stateRecordSize = 320;

    /** The host-notification callbacks: each gets back the context it was installed with. */
    using HostGestureCallback = void (*)(void* context, int hostSlot);
    using HostSetParameterCallback = void (*)(void* context, int hostSlot, float value);
    using HostUpdateDisplayCallback = void (*)(void* context);

    /** Builds no engine. Host map all -1, record all zero but slot -1 and volume 1.0. */
    QuorvaneMainComponent();
    ~QuorvaneMainComponent() override;

    // Host callbacks, written once by the processor's constructor before any host call.
    void setHostBeginGestureCallback(HostGestureCallback function, void* context);
    void setHostEndGestureCallback(HostGestureCallback function, void* context);
    void setHostSetParameterCallback(HostSetParameterCallback function, void* context);
    void setHostUpdateDisplayCallback(HostUpdateDisplayCallback function, void* context);

    /** Tears down any engine and builds a new one for the configuration. Called by the
        processor's prepare-to-play; never while the same instance processes a block. */
    void buildEngine(const VLAudioConfig& configuration);
    /** Releases the engine; does nothing without one. */
    void releaseEngine();
    /** Any thread. */
    bool hasEngine() const noexcept { return engineBuilt.load(std::memory_order_acquire); }
    /** The configuration of the last build; meaningful only while hasEngine(). */
    VLAudioConfig getAudioConfig() const noexcept { return audioConfig; }

    // ---- The host block (audio thread, no allocation, no lock) ----

    /** The MIDI byte counter: added to by the audio thread, read and cleared by the MIDI
        activity meter. */
    void addMidiBytes(int count) noexcept { midiByteCount.fetch_add(count); }
    /** True while MIDI learn takes the host's MIDI bytes instead of the MIDI manager. */
    bool isMidiMappingActive() const noexcept { return midiMappingMode.load() != 0; }
    /** MIDI learn's view of the block's bytes. */
    void performMappingFromMidiData(const std::uint8_t* bytes, int count) noexcept;
    /** The MIDI manager's view of the block's bytes: controllers move mapped control values. */
    void processMidiDataBuffer(const std::uint8_t* bytes, int count) noexcept;
    /** Hands the host's input channels to the engine. */
    void pushInput(const float* const* channels, int numChannels, int numFrames) noexcept;
    /** Writes the engine's output into the host's channels: silence without a sounding patch
        or engine. */
    void renderOutput(float* const* channels, int numChannels, int numFrames) noexcept;

    // ---- Host parameters (any thread) ----

    /** The patch parameter that host slot i drives, or -1 (also for a slot outside 0..15). */
    int getHostMapEntry(int hostSlot) const noexcept;
    /** Writes patch parameter j (0..31) lock-free; ignored without an engine or out of range. */
    void setPatchParameter(int index, double value) noexcept;
    /** The stored value of patch parameter j; 0.0 without an engine or out of range. */
    double getPatchParameter(int index) const noexcept;
    /** Name and description of the patch parameter that host slot i drives: empty for a slot
        outside 0..15, an unmapped slot or while no patch is loaded; "-----" for empty text. */
    juce::String getParameterName(int hostSlot) const;
    juce::String getParameterText(int hostSlot) const;

    /** The refresh after a patch has loaded: host slot j drives the j-th used patch parameter
        (0..15), slot map and used flags follow, the other slots drive nothing, and the host is
        asked to re-read names and values. Names and descriptions are those of the loaded
        patch's parameters, index for index. */
    void refreshHostMaps(const std::array<bool, numHostSlots>& used, const juce::StringArray& names,
                         const juce::StringArray& descriptions);
    /** The host slot that patch parameter i is driven from, or -1. */
    int getSlotMapEntry(int parameterIndex) const noexcept;

    // ---- State (any host thread) ----

    /** The state record (320 bytes), or an empty block while no engine exists. */
    juce::MemoryBlock getState() const;
    /** Restores the record from a block of any length: the first 320 bytes, zero-padded.
        Ignored without an engine. */
    void setState(const juce::MemoryBlock& block);

    // ---- Meters (message thread) ----

    /** The MIDI activity meter's poll: bytes since the last poll / 50, at most 1.2. */
    static double midiActivityLevelCallback(void* context);

    void paint(juce::Graphics& g) override;

    // Host-notification helpers for the widgets: each calls its callback when installed.
    void notifyHostBeginGesture(int hostSlot) const;
    void notifyHostEndGesture(int hostSlot) const;
    void notifyHostSetParameter(int hostSlot, float value) const;
    void notifyHostUpdateDisplay() const;

private:
    template <typename Function> struct Callback
    {
        Function function = nullptr;
        void* context = nullptr;
    };

    Callback<HostGestureCallback> beginGestureCallback;
    Callback<HostGestureCallback> endGestureCallback;
    Callback<HostSetParameterCallback> setParameterCallback;
    Callback<HostUpdateDisplayCallback> updateDisplayCallback;

    std::atomic<bool> engineBuilt{false};
    VLAudioConfig audioConfig{};

    std::array<std::atomic<std::int32_t>, numHostSlots> hostMap;
    std::array<std::atomic<std::int32_t>, numHostSlots> slotMap;
    std::array<std::atomic<double>, numPatchParameters> patchParameterValues;
    std::atomic<std::int32_t> midiByteCount{0};
    std::atomic<std::int32_t> midiMappingMode{0};

    // Guards the texts, the patch flag and the record.
    mutable juce::CriticalSection accessorLock;
    bool patchLoaded = false;
    juce::StringArray parameterNames;
    juce::StringArray parameterDescriptions;
    std::array<std::uint8_t, stateRecordSize> stateRecord{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvaneMainComponent)
};

} // namespace velmora
