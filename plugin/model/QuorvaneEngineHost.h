#pragma once

#include "engine/VLRenderEngine.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "plugin/model/QuorvaneOpenPatch.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{

class QuorvaneMessageThreadWork;
class VLMidiLearnEngine;

/** The render engine's lifetime, and what the instance asks of the engine.

    It owns the engine (built at every prepare-to-play, none before the first), the instance
    lock, the engine pointer the audio thread reads without a lock, the configuration, the part
    and the ids of its control values, the bits of moved parameters, the open patch and the
    MIDI-learn overlay's view of the engine.

    Threads and locks:
    - build and release run on the host thread of prepare-to-play or in the destructor, with
      the instance lock held and no block running: the engine pointer, and everything hung on
      it (listeners, the open patch), changes only there.
    - The instance lock (recursive) guards the engine's lifetime: every use of the engine off
      the audio thread takes it and checks for a null engine. Lock order: the instance lock,
      then the accessor lock (the open patch's), then the engine's own locks.
    - The audio thread reads engine() without a lock, takes none of ours, allocates nothing.
    - The control-value listener (often the audio thread) only sets a bit; the patch-changed
      listener (the event thread) swaps the open patch under the accessor lock and marks the
      refresh for the message thread, and never takes the instance lock (a restore waits for
      the event thread with it held). */
class QuorvaneEngineHost
{
public:
    static constexpr int numParameters = 16;

    /** The old engine's mapping tables and flags, carried to the new engine of a later build. */
    struct KeptTables
    {
        VLSmartPtr<VLRiffPacker> midiMap;
        VLSmartPtr<VLRiffPacker> parameterMap;
        /** The control values the tables name: the 16 parameter values, then the part volume. */
        std::vector<std::uint16_t> ids;
        bool muteOutput = false;
        bool muteInput = false;
    };

    /** Patch changes are marked in the work (which must outlive this host). */
    explicit QuorvaneEngineHost(QuorvaneMessageThreadWork& work);
    ~QuorvaneEngineHost();

    // ---- Host thread of prepare-to-play or destructor: instance lock held, no block running ----

    /** Builds an engine for the configuration (after release): the part, listeners of the 16
        parameter control values, default mappings, metering, the patch-changed listener.
        False, and no engine, when the engine refuses the configuration. */
    bool build(const VLAudioConfig& configuration);
    /** Unhooks everything from the engine, stops its event thread, closes the open patch and
        deletes the engine; nothing without one. */
    void release();
    /** The engine's mapping tables and mute flags (an engine runs). */
    std::unique_ptr<KeptTables> keepTables() const;
    /** Gives the tables to the new engine when it numbers its control values as the old one
        did (only then do learnt mappings carry over whole), and the mute flags always. */
    void giveTables(const KeptTables& kept);
    /** Loads "ptch" bytes into the part of an engine just built, before its voice starts: the
        first block plays them. Nothing for empty bytes or without an engine. */
    void loadIntoNewPart(const juce::MemoryBlock& patch);
    /** Starts the part's free-running voice with no key held. */
    void startPartVoice();
    /** Whether the engines built from now on pass their input to their output while they play
        no patch, as the effect does; the instrument's stay silent. Before the first build. */
    void setPassesInputWithoutPatch(bool pass) noexcept { passInputWithoutPatch = pass; }

    // ---- Any thread ----

    /** The instance lock: the engine swap and every use of the engine off the audio thread. */
    juce::CriticalSection& lock() const noexcept { return instanceLock; }
    /** Lock-free. */
    bool hasEngine() const noexcept { return engineForAudio.load() != nullptr; }
    /** The engine, or null: under the instance lock, or on the audio thread. */
    VLRenderEngine* engine() const noexcept { return engineForAudio.load(); }
    /** The configuration of the last build; meaningful only while hasEngine(). */
    VLAudioConfig config() const noexcept { return audioConfig; }
    /** The engine's one part (0 without an engine). */
    std::int64_t partId() const noexcept { return part; }
    /** The part volume's control value id (0 without an engine). */
    std::uint16_t partVolumeId() const noexcept { return volumeId; }
    /** Control-value id of parameter k (0 when none, or k outside 0..15). Lock-free: written
        only while the engine is built (no audio running). */
    std::uint16_t parameterControlId(int k) const noexcept;
    /** Bit k: parameter k's control value moved since the bits were last taken. Lock-free. */
    std::uint32_t movedParameters() const noexcept { return moved.load(); }
    std::uint32_t takeMovedParameters() noexcept { return moved.exchange(0); }
    /** The open patch and the accessor lock. */
    QuorvaneOpenPatch& openPatch() noexcept { return patch; }
    const QuorvaneOpenPatch& openPatch() const noexcept { return patch; }
    /** The MIDI-learn overlay's view of the engine; null without an engine. */
    VLMidiLearnEngine* learnEngine() const noexcept;

    // ---- The engine's listeners (static, context = this host) ----

    /** The part's patch-changed listener. Event thread: swaps the open patch under the
        accessor lock and marks the refresh for the message thread. */
    static void patchChangedCallback(void* context, std::int64_t partId, std::int64_t proxyId,
                                     std::int32_t reserved);
    /** The listener of the 16 parameter control values. Any thread (often the audio thread):
        marks the parameter lock-free; nothing else. */
    static void controlValueChangedCallback(void* context, int id, const double* value,
                                            int reserved);

private:
    class LearnAdapter;

    QuorvaneMessageThreadWork& work;
    mutable juce::CriticalSection instanceLock;
    std::unique_ptr<VLRenderEngine> owned;
    /** The same engine for the audio thread and the lock-free readers. */
    std::atomic<VLRenderEngine*> engineForAudio{nullptr};
    VLAudioConfig audioConfig{};
    std::int64_t part = 0;
    std::uint16_t volumeId = 0;
    std::array<std::atomic<std::uint16_t>, numParameters> controlIds;
    std::atomic<std::uint32_t> moved{0};
    QuorvaneOpenPatch patch;
    std::unique_ptr<LearnAdapter> learnAdapter;
    bool passInputWithoutPatch = false;
};

} // namespace velmora
