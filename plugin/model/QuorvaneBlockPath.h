#pragma once

#include <atomic>
#include <cstdint>

namespace velmora
{

class QuorvaneEngineHost;
class QuorvaneMidiLearnTarget;

/** The host block's way into the engine, and what the audio thread marks of it.

    The block calls run on the audio thread: they read the engine host's engine pointer
    without a lock (the host runs no block while the engine is built or released), take no
    lock, allocate nothing and post no message. What the window shows of the blocks (that they
    arrive, how many MIDI bytes they carried) is counted in atomics that the window watch and
    the MIDI light read.

    MIDI learn: while the learn target (the window's overlay) learns, a block's MIDI bytes go
    to it instead of the MIDI manager. The target is set and cleared on the message thread,
    which waits until no block is inside the old one; while the message thread re-registers
    the learn controls (ScopedLearnPause) a block skips learning rather than wait. */
class QuorvaneBlockPath
{
public:
    explicit QuorvaneBlockPath(QuorvaneEngineHost& host);

    // ---- Audio thread: no lock, no allocation ----

    /** The block's MIDI bytes: to the learn target while it learns, else to the engine. */
    void handleMidi(const std::uint8_t* bytes, int count) noexcept;
    /** The learn target's view of the block's bytes: skipped while learning is paused, and
        without a target. */
    void learnFromMidi(const std::uint8_t* bytes, int count) noexcept;
    /** The MIDI manager's view of the block's bytes: controllers move mapped control values.
        Nothing without an engine. */
    void routeToEngine(const std::uint8_t* bytes, int count) noexcept;
    /** Hands the host's input channels to the engine. */
    void pushInput(const float* const* channels, int numChannels, int numFrames) noexcept;
    /** Writes the engine's output into the host's channels; silence without an engine. */
    void renderOutput(float* const* channels, int numChannels, int numFrames) noexcept;
    /** Counts a host block: the window watch polls the level meters while blocks arrive. */
    void countHostBlock() noexcept
    {
        // One writer (the host's audio thread, under the wrapper's callback lock): a plain
        // store, no locked instruction on the block path.
        hostBlocks.store(hostBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    /** Adds to the MIDI byte counter that the MIDI activity light reads and clears. */
    void addMidiBytes(int count) noexcept { midiByteCount.fetch_add(count); }

    // ---- Readers ----

    /** How many host blocks arrived (any thread, lock-free). */
    std::uint32_t hostBlockCount() const noexcept
    {
        return hostBlocks.load(std::memory_order_relaxed);
    }
    /** The MIDI bytes since the last take (message thread or the window watch). */
    int takeMidiBytes() noexcept { return midiByteCount.exchange(0); }

    // ---- Message thread ----

    /** Sets the learn target (null: none) and returns once no block is inside the old one. */
    void setLearnTarget(QuorvaneMidiLearnTarget* target) noexcept;

    /** While it lives, blocks skip learning: the message thread changes the learn records.
        It waits until no block is inside the learn target. */
    class ScopedLearnPause
    {
    public:
        explicit ScopedLearnPause(QuorvaneBlockPath& path) noexcept;
        ~ScopedLearnPause();
        ScopedLearnPause(const ScopedLearnPause&) = delete;
        ScopedLearnPause& operator=(const ScopedLearnPause&) = delete;

    private:
        QuorvaneBlockPath& path;
    };

private:
    void waitForLearners() const noexcept;

    QuorvaneEngineHost& host;
    std::atomic<QuorvaneMidiLearnTarget*> learnTarget{nullptr};
    /** Set while the message thread changes the learn records; a block counts itself in
        learnUsers while inside the target, and skips learning rather than wait. */
    std::atomic<bool> learnPaused{false};
    std::atomic<int> learnUsers{0};
    std::atomic<std::int32_t> midiByteCount{0};
    std::atomic<std::uint32_t> hostBlocks{0};
};

} // namespace velmora
