#pragma once

#include "plugin/files/QuorvaneStateRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora
{

class QuorvaneCompressorKeeper;
class QuorvaneEngineHost;
class QuorvaneLibrary;
class QuorvaneMessageThreadWork;
class QuorvanePlayingPatch;

/** What a restore leaves to the window once the engine has it: the record as restored, what
    became of the patch it names and where that patch's bank is now. */
struct QuorvaneRestoreOutcome
{
    /** What the restore did about the patch its record names. */
    enum class Patch
    {
        /** The record names none: the patch that plays (if any) goes on, the record goes on
            naming it, and the window says nothing. */
        none,
        /** Read from its bank file by the restore and handed to the engine (or, without one,
            to the next build): the window only shows its name and picture. */
        handedOver,
        /** Left to the window, which loads it from its bank, or says that it is missing. */
        toLoad
    };

    Patch patch = Patch::none;
    QuorvaneStateRecord record;
    /** The bank of the named patch, opened again when its file was missing and is back; -1
        when its file is still missing, and for Patch::none. */
    int bank = -1;
    /** The librarian's state was read again (the record may name the identity another
        instance gave the bank first): its tables follow. */
    bool librarianReread = false;
};

/** The instance's state record (QuorvaneStateRecord) and its two roads: the host's state calls
    and the presets. It gathers the record from the engine, restores one into it, decides what a
    restore reloads, and keeps the rule of the host's own copy of the state.

    A restore takes the record, sanitised; when its record names a patch that the bank directory
    finds, the patch is read from its bank file and handed to the engine at once, unless it
    already plays as loading it again would leave it (a host that keeps its own copy of the state
    hands back what plays, and a reload would cross-fade the patch with itself). What a restore
    leaves for the window (the preset box, the knobs, a patch the directory did not know) waits
    for followUp() on the message thread; until then state queries give the restored record
    unchanged.

    Threads and locks: the state calls come on any host thread but the audio thread; the message
    thread restores presets and follows restores up. Everything is under the instance lock
    (QuorvaneEngineHost::lock()), taken here or held by the caller, but for the lock-free
    stale-write flag and the preset box's selection, which host queries read. A restore that waits
    for its patch holds the lock for up to two seconds while the event thread switches the patch
    in: nothing the event or the audio thread needs may wait on that lock. */
class QuorvaneStateKeeper
{
public:
    QuorvaneStateKeeper(QuorvaneEngineHost& host, QuorvaneMessageThreadWork& work,
                        QuorvanePlayingPatch& patch, QuorvaneCompressorKeeper& compressor);

    /** Where restores look up the bank files that records name; until it is set they find
        none. Message thread, before any restore. */
    void setLibrary(QuorvaneLibrary* bankSide) noexcept { library = bankSide; }

    // ---- The host's state calls (any host thread but the audio thread) ----

    /** The state record (320 bytes), gathered from the engine while one runs, else as last
        gathered or restored. Takes the lock. */
    juce::MemoryBlock getState();
    /** Restores the record from a block of any length, sanitised; without an engine it is
        kept and applied once one is built. A host that hands back the very record it last had
        from or gave the instance, after the user chose a patch or a preset in the window, hands
        back a copy older than that choice: the choice stands, and the parameter values the host
        sends with its copy are held off too (holdsStaleParameterWrites). Takes the lock; waits
        (bounded) until the restored patch plays. */
    void setState(const juce::MemoryBlock& block);
    /** True from such a stale copy held off until the host goes on (a block, a prepare, a state
        call): its parameter writes are those of the copy. Any thread, lock-free. */
    bool holdsStaleParameterWrites() const noexcept
    {
        return staleParameterWrites.load(std::memory_order_relaxed);
    }
    /** The host has gone on: its parameter writes count again. Any thread (the audio thread
        too: lock-free, no allocation). */
    void endStaleParameterWrites() noexcept
    {
        if (staleParameterWrites.load(std::memory_order_relaxed))
            staleParameterWrites.store(false, std::memory_order_relaxed);
    }

    // ---- Restores and their follow-up ----

    /** A restore: takes the record, hands its patch and values to the engine (waiting, when
        asked, until the patch plays from the next block), and leaves the window's side to the
        message thread. Any thread but the audio thread; takes the lock. */
    void restore(const void* data, std::size_t size, bool waitForPatch);
    /** A patch or a preset was chosen in the window: the host's copy is older than what plays.
        Message thread; takes the lock. */
    void noteChoiceInWindow();
    /** A restore waits for its window side; state queries give its record unchanged. Lock
        held. */
    bool isRestorePending() const noexcept { return restorePending; }
    /** A restore made while no engine ran goes to the engine that stands now (its default
        mappings made, the preset list loaded); false when none is pending or no engine runs.
        Takes the lock. */
    bool applyPendingRestore();
    /** The model's side of a restore's follow-up: the restore stops pending, the librarian's
        state is read again and the named patch's bank looked up (opened when its file is
        back). Empty when no restore is pending or no engine runs. Message thread; lock held by
        the caller for the whole follow-up. */
    std::optional<QuorvaneRestoreOutcome> followUp();

    // ---- The record and the engine (lock held, with an engine) ----

    /** Gathers the record from the engine: parameter values, MIDI mappings, the compressor as
        it settles, the preset selection and the output volume. Nothing without an engine. */
    void gather();
    /** Takes each parameter's value as the engine last stored it into the record. */
    void gatherParameterValues();
    /** The record's engine side: the compressor setting, volume, parameter values and MIDI
        mappings. */
    void applyToEngine();
    /** The record as a state query would give it. Takes the lock. */
    QuorvaneStateRecord currentRecord();

    // ---- Record fields (any thread; take the lock) ----

    /** The record as it is now (a copy). */
    QuorvaneStateRecord record() const;
    /** Bank identity and slot of the patch loaded in the window. */
    void setPatchOrigin(const std::array<std::uint8_t, 16>& bankUuid, int slotIndex);
    void setViewMode(int mode);
    void setPresetIndex(int index);
    /** The preset box's selection and size, for state queries on host threads. Lock-free. */
    void setPresetSelection(int index) noexcept { selectedPresetIndex.store(index); }
    void setPresetCount(int count) noexcept { presetCount.store(count); }

private:
    /** Takes the restored bytes as the record, sanitised, and reads the patch it names from
        its bank file into the playing patch (restoredPatch says how far that went). A record
        that names no patch keeps the one the instance plays. Lock held. */
    void chooseWhatToReload(const void* data, std::size_t size);
    /** Whether the patch is the one that plays, playing or on its way, and a record's compressor
        setting leaves it as loading it again with that setting would: the same values once any
        load still on its way has settled. Lock held. */
    bool playsAsLoaded(const juce::MemoryBlock& bytes,
                       const QuorvaneStateRecord::CompressorSetting& setting) const;
    /** Posts the patch the restore read to the engine and, when asked, waits (bounded) until
        it plays; the record's compressor then applies to it. Lock held, with an engine. */
    void handRestoredPatch(bool wait);

    /** The longest a restore waits for its patch to switch in. The switch waits while an
        earlier one still fades out, which only rendered blocks finish. */
    static constexpr int restoreWaitMilliseconds = 2000;

    QuorvaneEngineHost& host;
    QuorvaneMessageThreadWork& work;
    QuorvanePlayingPatch& patch;
    QuorvaneCompressorKeeper& compressor;
    QuorvaneLibrary* library = nullptr;

    QuorvaneStateRecord stateRecord;
    /** Set by a restore, cleared once its window side has run. */
    bool restorePending = false;
    QuorvaneRestoreOutcome::Patch restoredPatch = QuorvaneRestoreOutcome::Patch::none;
    /** The restore names the patch that plays (or is on its way), whatever chose it, with
        settings that leave it as loading it again would: it is not loaded again. */
    bool restoredPatchPlays = false;
    /** The record as the host holds it: the bytes the last state query gave it or the last
        restore handed over (empty before either). */
    juce::MemoryBlock hostCopy;
    /** The user chose a patch or a preset in the window since the host last read or restored
        the record: the host's copy is older than what plays. */
    bool chosenSinceHostCopy = false;
    std::atomic<bool> staleParameterWrites{false};
    std::atomic<int> selectedPresetIndex{-1};
    std::atomic<int> presetCount{0};
};

} // namespace velmora
