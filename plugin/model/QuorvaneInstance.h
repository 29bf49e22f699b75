#pragma once

#include "plugin/model/QuorvaneBlockPath.h"
#include "plugin/model/QuorvaneCompressorKeeper.h"
#include "plugin/model/QuorvaneEngineControls.h"
#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneHostParameters.h"
#include "plugin/model/QuorvaneInstanceListener.h"
#include "plugin/model/QuorvaneLibrary.h"
#include "plugin/model/QuorvaneMessageThreadWork.h"
#include "plugin/model/QuorvanePlayingPatch.h"
#include "plugin/model/QuorvanePresets.h"
#include "plugin/model/QuorvaneStateKeeper.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora
{

class VLAppPersistentProps;
class VLMetaData;
class VLPromptService;

/** What a view shows of the engine when it opens or an engine was hooked: the engine's own
    values, the volume the record keeps and the compressor the instance keeps. */
struct QuorvaneWindowValues
{
    QuorvaneEngineControls::ShownValues engine;
    double keptVolume = 0.0;
    QuorvaneStateRecord::CompressorValues compressor;
};

/** One instance's model: everything an instance is, which lives as long as the instance and
    needs no window. It owns, in this order: the work host threads leave for the message thread
    (it runs that work itself), the engine host (the engine, the instance lock, the open patch),
    the engine controls, the block path, the host parameters, the playing patch, the compressor
    keeper, the state keeper, the settings store, the library and the presets; and what the
    last refresh after a patch change found.

    Whoever makes it (the window, which owns it) passes the prompt service that outlives it.
    One listener (the window) hears what changed; the instance does its own part of every
    change first, so nothing is lost while no listener is set.

    Threads and locks: prepare and release on the host thread of prepare-to-play (or the
    owner's destructor), with the instance lock held and no block running; the block path on
    the audio thread; the state calls on any host thread but the audio thread; everything else
    on the message thread. Lock order: the instance lock, then the accessor lock, then the
    engine's own locks. The host is called last, with no lock held. */
class QuorvaneInstance : private QuorvaneMessageThreadWork::Handler
{
public:
    /** What construction may take from outside instead of the system: tests script the
        dialogs, hold Shift and choose where the first-run bank scan looks. */
    struct Options
    {
        /** The dialogs (not owned; must outlive the instance). Required by the instance; a
            window made with none makes its own. */
        VLPromptService* prompts = nullptr;
        /** Whether Shift is held at construction. Empty: the keyboard hardware is asked. */
        std::function<bool()> shiftHeld;
        /** Where the first-run scan looks for bank files (and below). Empty: the folder of
            the plug-in file. */
        juce::File bankScanFolder;
    };

    /** The settings folder's last component; the start-up reset deletes nothing else. */
    static juce::String settingsFolderName();

    /** Makes the settings store, the library and the presets and offers the start-up reset
        (Shift held); builds no engine. Message thread. */
    explicit QuorvaneInstance(Options options);
    /** The engine has been released before (release), or is released here. */
    ~QuorvaneInstance() override;

    /** The one listener (null: none). Message thread; the listener must unregister before it
        goes. */
    void setListener(QuorvaneInstanceListener* newListener) noexcept { listener = newListener; }

    // ---- The engine's life (host thread of prepare-to-play, or destructor) ----

    /** Tears down any engine and builds a new one for the configuration. A later build hands
        the new engine the instance as it was: the first block plays the same patch with the
        same settings; a restore still waiting for its window side brings its own. Never while
        this instance processes a block. Takes the instance lock. */
    void prepare(const VLAudioConfig& configuration);
    /** Gathers the record, unhooks everything from the engine and deletes it; nothing without
        an engine. Takes the instance lock. */
    void release();

    // ---- Message thread ----

    /** What the engine build leaves to the message thread: the listener's learn controls, the
        preset list and the values to show. Nothing when this engine is hooked already. Takes
        the instance lock. */
    void hookAfterBuild();
    /** After a patch change: the view mode, the compressor settled, the used parameters, the
        host map; then the listener, then the host's display. A switch still finishing is
        looked at again soon. Takes the instance lock (not while the host is called). */
    void refreshAfterPatchChange();
    /** Reloads the preset list and selects the record's preset; a restore made while no
        engine ran follows up now. Off the message thread it is queued. */
    void loadPresetList();
    /** Selects the preset entry (-1 or outside the list: none) for host queries and the
        listener. */
    void selectPresetEntry(int index);
    /** The patch is no longer the preset's: none is selected, the record names none. */
    void forgetPresetSelection();
    /** Reads, packs and posts the slot's patch; the name, bank and slot follow on success
        (true); a picture in the slot's metadata goes to the listener. A bank whose file is
        missing is opened first when it is back; while it is not, nothing loads. */
    bool loadBankPatch(int bankIndex, int slotIndex);
    /** Checks and posts a packed patch with the fade: true on success, else the "Patch Load
        Failed" box with the reason. */
    bool loadPatchData(const juce::MemoryBlock& blob) { return playingPatch.loadPacked(blob); }
    /** The librarian's single selected slot plays, chosen by the user (no preset, its own
        compressor), else the "Patch load failed" box; the selection file goes. */
    void playSelectedSlot();
    /** The values a view shows at once. Takes the instance lock. */
    QuorvaneWindowValues valuesToShow();

    // ---- The parts ----

    QuorvaneEngineHost& engine() noexcept { return engineHost; }
    QuorvaneEngineControls& controls() noexcept { return engineControls; }
    QuorvaneBlockPath& blocks() noexcept { return blockPath; }
    QuorvaneHostParameters& parameters() noexcept { return hostParameters; }
    QuorvanePlayingPatch& patch() noexcept { return playingPatch; }
    QuorvaneCompressorKeeper& compressor() noexcept { return compressorKeeper; }
    QuorvaneStateKeeper& state() noexcept { return stateKeeper; }
    QuorvaneLibrary& library() const noexcept { return *bankSide; }
    QuorvanePresets& presets() const noexcept { return *presetList; }
    VLAppPersistentProps& settings() const noexcept { return *settingsStore; }
    VLPromptService& prompts() const noexcept { return *options.prompts; }

    // ---- What the model knows for the view (message thread) ----

    bool isFirstRun() const noexcept { return firstRun; }
    /** The name of the patch loaded from a bank ("unnamed" without one; empty before any). */
    const juce::String& patchName() const noexcept { return shownName; }
    /** The picture of the last loaded patch whose slot had one (null before any). */
    const VLSmartPtr<VLRiffPacker>& patchPicture() const noexcept { return shownPicture; }
    /** What the last refresh after a patch change found. */
    const QuorvanePatchShown& patchFacts() const noexcept { return shownFacts; }
    /** The settings notice (empty while the settings can be saved). */
    const juce::String& settingsNotice() const noexcept { return notice; }
    /** How many engine builds and patch-change refreshes the message thread has followed. */
    int getEngineRebuiltCount() const noexcept { return engineRebuiltCount; }
    int getPatchRefreshCount() const noexcept { return patchRefreshCount; }

private:
    /** An engine build's and a patch change's work: the model's part, then the listener. */
    void runEngineWork(bool engineRebuilt, bool patchChanged) override;
    /** The preset list reloaded, then a restore's follow-up. */
    void runStateWork(bool presetReload, bool restoreFollowUp) override;
    /** A restore's window side: the preset entry, the librarian, the patch it names; then the
        listener. Takes the instance lock for the whole of it. */
    void followUpRestore();
    /** The name and picture of a patch loaded from a bank slot. */
    void showOrigin(const VLSmartPtr<VLMetaData>& metadata, bool named);
    void offerStartupReset();
    /** The "Application Reset" question's Yes: a fresh settings folder, the librarian's state
        read from it again. */
    void resetSettings();
    /** The settings cannot be saved: logged and told once (re-posted from other threads). */
    void settingsCannotBeSaved();

    Options options;
    QuorvaneMessageThreadWork work{*this};
    QuorvaneEngineHost engineHost{work};
    QuorvaneEngineControls engineControls{engineHost};
    QuorvaneBlockPath blockPath{engineHost};
    QuorvaneHostParameters hostParameters{engineHost};
    /** The patch that plays, whoever chose it. Under the instance lock. */
    QuorvanePlayingPatch playingPatch{engineHost, hostParameters};
    QuorvaneCompressorKeeper compressorKeeper{engineHost, playingPatch};
    QuorvaneStateKeeper stateKeeper{engineHost, work, playingPatch, compressorKeeper};
    std::unique_ptr<VLAppPersistentProps> settingsStore;
    /** Made once the settings are. */
    std::unique_ptr<QuorvaneLibrary> bankSide;
    std::unique_ptr<QuorvanePresets> presetList;
    bool firstRun = false;
    int engineRebuiltCount = 0;
    int patchRefreshCount = 0;
    /** The engine the listener was last hooked to. */
    VLRenderEngine* hookedEngine = nullptr;
    QuorvanePatchShown shownFacts;
    juce::String shownName;
    VLSmartPtr<VLRiffPacker> shownPicture;
    juce::String notice;
    QuorvaneInstanceListener* listener = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE(QuorvaneInstance)
    JUCE_DECLARE_NON_COPYABLE(QuorvaneInstance)
};

} // namespace velmora
