#include "plugin/model/QuorvaneStateKeeper.h"

#include "banks/VLBankFileManager.h"
#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "plugin/model/QuorvaneCompressorKeeper.h"
#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneLibrary.h"
#include "plugin/model/QuorvaneMessageThreadWork.h"
#include "plugin/model/QuorvanePatchBytes.h"
#include "plugin/model/QuorvanePlayingPatch.h"

namespace velmora
{

namespace
{
constexpr int numParameters = QuorvaneStateRecord::numParameters;

/** Whether the record names a patch: a bank's identity and a slot in it. */
bool namesPatch(const QuorvaneStateRecord& record)
{
    return !record.hasNoBank() && record.getSlotIndex() >= 0;
}
} // namespace

QuorvaneStateKeeper::QuorvaneStateKeeper(QuorvaneEngineHost& h, QuorvaneMessageThreadWork& w,
                                         QuorvanePlayingPatch& p, QuorvaneCompressorKeeper& c)
    : host(h), work(w), patch(p), compressor(c)
{
}

// ---- The state calls (any host thread) ----

juce::MemoryBlock QuorvaneStateKeeper::getState()
{
    const juce::ScopedLock lock(host.lock());
    // Without an engine (none built yet, or a configuration the engine refused) the record
    // is what was last gathered or restored: a project saved then keeps the instance's state.
    if (host.engine() != nullptr && !restorePending)
        gather();
    juce::MemoryBlock state(stateRecord.getData(), QuorvaneStateRecord::size);
    hostCopy = state;
    chosenSinceHostCopy = false;
    endStaleParameterWrites();
    return state;
}

void QuorvaneStateKeeper::setState(const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock(host.lock());
    if (chosenSinceHostCopy && block == hostCopy)
    {
        // A host that keeps a copy of an effect's state of its own (Audacity) hands it back
        // whenever it starts to play the effect, and reads it again only when the user
        // applies it: after a choice in this window that copy is the state from before the
        // choice, and its parameter values, sent next, are those of the patch before it.
        // What the user chose plays on, until the host reads it.
        staleParameterWrites.store(true);
        return;
    }
    hostCopy = block;
    chosenSinceHostCopy = false;
    endStaleParameterWrites();
    // A host may render right after the restore, as fast as it can (an offline render or an
    // export): the restore returns once the patch plays. A host calls this outside its audio
    // thread, where waiting is allowed.
    restore(block.getData(), block.getSize(), true);
}

void QuorvaneStateKeeper::noteChoiceInWindow()
{
    const juce::ScopedLock lock(host.lock());
    chosenSinceHostCopy = true;
    endStaleParameterWrites();
}

// ---- Restores ----

void QuorvaneStateKeeper::restore(const void* data, std::size_t size, bool waitForPatch)
{
    const juce::ScopedLock lock(host.lock());
    chooseWhatToReload(data, size);
    restorePending = true;
    if (host.engine() == nullptr)
        return; // the build hands the patch over; the window follows it (preset list loaded)
    applyToEngine();
    handRestoredPatch(waitForPatch);
    work.restoreFollowUp();
}

void QuorvaneStateKeeper::chooseWhatToReload(const void* data, std::size_t size)
{
    const QuorvaneStateRecord before = stateRecord;
    stateRecord.copyFrom(data, size);
    restoredPatchPlays = false;
    // The host's bytes are outside input: sliders, the engine and the next save see them only
    // as sane values.
    stateRecord.sanitise();
    if (!namesPatch(stateRecord))
    {
        // What a host stores before any patch was chosen, and may hand back after one was:
        // the patch that plays (or an earlier restore's, still on its way) goes on, and the
        // record goes on naming it.
        if (namesPatch(before))
        {
            stateRecord.setBankUuid(before.getBankUuid());
            stateRecord.setSlotIndex(before.getSlotIndex());
        }
        restoredPatchPlays = true;
        return;
    }
    restoredPatch = QuorvaneRestoreOutcome::Patch::toLoad;
    const QuorvaneStateRecord::Uuid uuid = stateRecord.getBankUuid();
    const juce::File file = library != nullptr ? library->findInDirectory(uuid) : juce::File();
    if (file != juce::File())
    {
        juce::MemoryBlock bytes = patchOfSlot(file, stateRecord.getSlotIndex());
        if (bytes.getSize() == 0)
            return;
        restoredPatch = QuorvaneRestoreOutcome::Patch::handedOver;
        // A host that keeps its own copy of the state hands it back to the instance that
        // plays it (Audacity's dialog reads it at Apply, restores it at once and renders):
        // loading the same patch again would cross-fade it with itself, a dip at the start of
        // the render, whatever chose it first.
        if (playsAsLoaded(bytes, stateRecord.getCompressorSetting()))
        {
            restoredPatchPlays = true;
            return;
        }
        patch.handOver(std::move(bytes), stateRecord.getCompressorSetting());
        return;
    }
}

bool QuorvaneStateKeeper::playsAsLoaded(const juce::MemoryBlock& bytes,
                                        const QuorvaneStateRecord::CompressorSetting& setting) const
{
    // Loading the patch again brings its own output stage, then the fields the setting
    // carries: the patch that plays is left as that would leave it only when what it plays
    // for the other fields is its own.
    return host.engine() != nullptr && patch.plays() && bytes == patch.bytes() &&
           patch.patchCompressor().with(setting) == compressor.settled();
}

void QuorvaneStateKeeper::handRestoredPatch(bool wait)
{
    if (restoredPatch != QuorvaneRestoreOutcome::Patch::handedOver || host.engine() == nullptr)
        return;
    if (!restoredPatchPlays)
    {
        if (!patch.postHandedOver())
        {
            // The window loads it again, and says why when that fails too.
            restoredPatch = QuorvaneRestoreOutcome::Patch::toLoad;
            return;
        }
    }
    // The patch brings its own output stage when it switches in: what the record sets of it
    // applies from the first block too. A patch the window chose a moment ago may still be
    // on its way: the render that follows plays it from its first block as well.
    if (wait && patch.waitUntilTakenUp(restoreWaitMilliseconds))
        compressor.apply(stateRecord.getCompressorSetting());
}

bool QuorvaneStateKeeper::applyPendingRestore()
{
    const juce::ScopedLock lock(host.lock());
    if (!restorePending || host.engine() == nullptr)
        return false;
    applyToEngine();
    return true;
}

std::optional<QuorvaneRestoreOutcome> QuorvaneStateKeeper::followUp()
{
    const juce::ScopedLock lock(host.lock());
    if (host.engine() == nullptr || !restorePending)
        return std::nullopt;
    restorePending = false;

    QuorvaneRestoreOutcome outcome;
    outcome.record = stateRecord;
    outcome.patch = restoredPatch;
    restoredPatch = QuorvaneRestoreOutcome::Patch::none;
    if (library == nullptr)
        return outcome;
    // The record may name the identity another instance gave the bank first.
    outcome.librarianReread = library->bankManager().readLibrarianStateAgain();
    // A bank whose file was missing may be back: the record names it, so it is looked at.
    if (outcome.patch != QuorvaneRestoreOutcome::Patch::none)
        outcome.bank = library->openBankIfBack(
            library->bankManager().findBankByUuid(VLUuid(stateRecord.getBankUuid())));
    return outcome;
}

// ---- The record and the engine ----

void QuorvaneStateKeeper::gather()
{
    const juce::ScopedLock lock(host.lock());
    if (host.engine() == nullptr)
        return;
    gatherParameterValues();
    VLControlManager& controls = *host.engine()->getControlManager();
    VLMidiManager& midi = *host.engine()->getMidiManager();
    for (int k = 0; k < numParameters; ++k)
    {
        const std::uint16_t id = host.parameterControlId(k);
        std::int32_t channel = -1;
        std::int32_t controller = -1;
        if (id == 0 || !midi.findMappingForValueId(id, channel, controller))
            channel = controller = -1;
        stateRecord.setMidiController(k, controller);
        stateRecord.setMidiChannel(k, channel);
    }
    // A patch chosen a moment ago may still be on its way, with the window keeping the values
    // of the one before: the record holds what the chosen one plays.
    const QuorvaneStateRecord::CompressorValues settled = compressor.settled();
    stateRecord.setThreshold(settled.threshold);
    stateRecord.setRollOff(settled.rollOff);
    stateRecord.setPreCompressionVolume(settled.preCompression);
    stateRecord.setPresetIndex(selectedPresetIndex.load());
    if (controls.isControlValueInUse(host.partVolumeId()))
        stateRecord.setOutputVolume(controls.getStoredControlValue(host.partVolumeId()));
}

void QuorvaneStateKeeper::gatherParameterValues()
{
    VLControlManager& controls = *host.engine()->getControlManager();
    for (int k = 0; k < numParameters; ++k)
    {
        const std::uint16_t id = host.parameterControlId(k);
        // The value last stored, not the one applied by the last block: a host may save
        // right after a change without running audio in between.
        if (controls.isControlValueInUse(id))
            stateRecord.setParameterValue(k, controls.getStoredControlValue(id));
    }
}

void QuorvaneStateKeeper::applyToEngine()
{
    // The preset index stands as the box will show it once the window follows.
    const int index = stateRecord.getPresetIndex();
    selectedPresetIndex.store(index >= 0 && index < presetCount.load() ? index : -1);

    // A field the record does not set leaves the playing patch as it is; the patch the record
    // names takes the same setting once it plays (the refresh after its patch change).
    compressor.apply(stateRecord.getCompressorSetting());

    VLControlManager& controls = *host.engine()->getControlManager();
    VLMidiManager& midi = *host.engine()->getMidiManager();
    controls.setControlValue(host.partVolumeId(), stateRecord.getOutputVolume());
    for (int k = 0; k < numParameters; ++k)
    {
        const std::uint16_t id = host.parameterControlId(k);
        if (id == 0)
            continue;
        controls.setControlValue(id, stateRecord.getParameterValue(k));
        const std::int32_t controller = stateRecord.getMidiController(k);
        const std::int32_t channel = stateRecord.getMidiChannel(k);
        if (controller < 0 || channel < 0)
        {
            if (controls.isControlValueInUse(id))
                midi.unmapControlValueId(id);
        }
        else
        {
            if (channel <= 15 && controller <= 255)
                midi.setMidiControlToValueId(channel, controller, id);
            midi.resetHeldKeys();
        }
    }
}

QuorvaneStateRecord QuorvaneStateKeeper::currentRecord()
{
    const juce::ScopedLock lock(host.lock());
    if (host.engine() != nullptr && !restorePending)
        gather();
    return stateRecord;
}

// ---- Record fields ----

QuorvaneStateRecord QuorvaneStateKeeper::record() const
{
    const juce::ScopedLock lock(host.lock());
    return stateRecord;
}

void QuorvaneStateKeeper::setPatchOrigin(const std::array<std::uint8_t, 16>& bankUuid,
                                         int slotIndex)
{
    const juce::ScopedLock lock(host.lock());
    stateRecord.setBankUuid(bankUuid);
    stateRecord.setSlotIndex(slotIndex);
}

void QuorvaneStateKeeper::setViewMode(int mode)
{
    const juce::ScopedLock lock(host.lock());
    stateRecord.setViewMode(mode);
}

void QuorvaneStateKeeper::setPresetIndex(int index)
{
    const juce::ScopedLock lock(host.lock());
    stateRecord.setPresetIndex(index);
}

} // namespace velmora
