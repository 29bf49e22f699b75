#include "plugin/model/QuorvaneInstance.h"

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "banks/VLPromptService.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"
#include "foundation/VLLog.h"
#include "foundation/VLMetaData.h"
#include "plugin/model/QuorvanePatchBytes.h"

#include <juce_events/juce_events.h>

namespace velmora
{

namespace
{
/** A settings folder the start-up reset may delete: ours by name, never home or a root. */
bool isDeletableSettingsFolder(const juce::File& folder)
{
    return folder != juce::File() &&
           folder.getFileName() == QuorvaneInstance::settingsFolderName() &&
           folder != juce::File::getSpecialLocation(juce::File::userHomeDirectory) &&
           folder.getParentDirectory() != folder;
}

bool onMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

juce::String metadataName(const VLMetaData& metadata)
{
    const VLString name = metadata.getName();
    return textFromPatchBytes(name.cStr(), name.length());
}

} // namespace

juce::String QuorvaneInstance::settingsFolderName()
{
    return "Velmora_Quorvane_" + juce::String(1);
}

QuorvaneInstance::QuorvaneInstance(Options optionsIn) : options(std::move(optionsIn))
{
    jassert(options.prompts != nullptr);
    VLPromptService& promptService = *options.prompts;
    settingsStore = std::make_unique<VLAppPersistentProps>(settingsFolderName(),
                                                           settingsFolderName(), promptService);
    presetList =
        std::make_unique<QuorvanePresets>(engineHost, stateKeeper, *settingsStore, promptService,
                                          [this]
                                          {
                                              if (listener != nullptr)
                                                  listener->presetsChanged();
                                          });
    settingsStore->setUnwritableHandler([this] { settingsCannotBeSaved(); });

    bool existed = true;
    settingsStore->getSettingsDirectory(&existed);
    firstRun = !existed;
    offerStartupReset();
    // Writes killed half-way (a crashed or killed host) leave their temporaries behind.
    settingsStore->removeStaleTemporaries();
    settingsStore->setBool("show_help_buttons", false);

    bankSide = std::make_unique<QuorvaneLibrary>(
        *settingsStore, promptService, engineHost, options.bankScanFolder,
        [this] { settingsCannotBeSaved(); },
        [this]
        {
            if (listener != nullptr)
                listener->libraryChanged();
        });
    stateKeeper.setLibrary(bankSide.get());
    playingPatch.setLoadServices(bankSide.get(), &promptService);
    bankSide->refreshDirectory();
}

QuorvaneInstance::~QuorvaneInstance()
{
    listener = nullptr;
    work.cancel();
    // The owner released the engine before; an instance dropped without that (tests, hosts
    // that never prepared) releases it here, so nothing the engine calls outlives us.
    release();
}

// ---------------------------------------------------------------------------------------------
// Settings

void QuorvaneInstance::offerStartupReset()
{
    if (!options.shiftHeld || !options.shiftHeld())
        return;
    const juce::File folder = settingsStore->getSettingsDirectory();
    if (folder == juce::File() || !folder.isDirectory())
        return;
    juce::WeakReference<QuorvaneInstance> self(this);
    options.prompts->askYesNo(VLPromptIcon::warning, "Application Reset",
                              "Clear all persistent settings of Quorvane (settings, presets and "
                              "the bank librarian's state)?",
                              [self](bool yes)
                              {
                                  if (yes && self != nullptr)
                                      self->resetSettings();
                              });
}

void QuorvaneInstance::resetSettings()
{
    const juce::File folder = settingsStore->getSettingsDirectory();
    if (!isDeletableSettingsFolder(folder))
        return;
    folder.deleteRecursively();
    // The instance goes on with default settings in a fresh, empty folder. The answer may
    // come after the librarian read its state from the old one: it starts again, and so
    // does the first-run scan.
    settingsStore->getSettingsDirectory();
    if (bankSide == nullptr)
        return;
    bankSide->restartIn(folder);
}

void QuorvaneInstance::settingsCannotBeSaved()
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::WeakReference<QuorvaneInstance> self(this);
        juce::MessageManager::callAsync(
            [self]
            {
                if (self != nullptr)
                    self->settingsCannotBeSaved();
            });
        return;
    }
    // A folder that cannot be written is said once, in the window and the log: a box at
    // every start would hold the keyboard, and a host may close us while it is up.
    if (notice.isNotEmpty())
        return;
    notice = "Settings cannot be saved in " +
             settingsStore->getPropertiesFile().getParentDirectory().getFullPathName();
    logMessage("WARNING", "velmora::QuorvaneInstance::settingsCannotBeSaved", "%s",
               notice.toRawUTF8());
    if (listener != nullptr)
        listener->settingsCannotBeSaved(notice);
}

// ---------------------------------------------------------------------------------------------
// The engine's life

void QuorvaneInstance::prepare(const VLAudioConfig& configuration)
{
    const juce::ScopedLock lock(engineHost.lock());
    // Hosts prepare again at every suspend and resume, block-size or rate change: the instance
    // goes on as it was. A restore still waiting for its widgets brings its own state instead.
    std::unique_ptr<QuorvaneEngineHost::KeptTables> kept;
    if (engineHost.hasEngine() && !stateKeeper.isRestorePending())
    {
        // A bank patch whose refresh is still to come has not yet handed its own compressor
        // values over: they are taken as it plays them once it has switched in, but for what
        // the restore that loaded it sets.
        compressorKeeper.keepWhatPlays();
        stateKeeper.gather();
        kept = engineHost.keepTables();
    }
    else if (engineHost.hasEngine())
    {
        // The restore is in this engine already, and what the host wrote since (Audacity
        // sends every parameter after the state, then sets its rate) overrides it.
        stateKeeper.gatherParameterValues();
    }
    release();
    if (!engineHost.build(configuration))
        return;
    playingPatch.forgetSerial(); // the build loads the patch itself
    if (kept != nullptr || stateKeeper.isRestorePending())
    {
        // The new engine is given the instance as it was: the patch it played, the record's
        // compressor, volume and parameter values, and (kept) the old engine's mapping tables
        // and mute flags. A restore still pending brings its own patch (or, when its record
        // names none or a bank the window has still to find, the one the instance played)
        // and values; the host reads them before the window follows.
        playingPatch.loadIntoNewEngine();
        stateKeeper.applyToEngine();
        if (kept != nullptr)
            engineHost.giveTables(*kept);
    }
    engineHost.startPartVoice();

    // The listener belongs to the message thread: when the host prepares from another thread,
    // the message thread hooks it a moment later.
    if (juce::MessageManager::existsAndIsCurrentThread())
        hookAfterBuild();
    work.markEngineRebuilt();
}

void QuorvaneInstance::release()
{
    const juce::ScopedLock lock(engineHost.lock());
    if (!engineHost.hasEngine())
        return;
    // The record outlives the engine: a host that saves while none runs gets its last values.
    if (!stateKeeper.isRestorePending())
        stateKeeper.gather();
    // Learning must not reach the engine from here on.
    if (listener != nullptr)
        listener->engineReleased();
    hookedEngine = nullptr;
    engineHost.release();
}

// ---------------------------------------------------------------------------------------------
// Work for the message thread

void QuorvaneInstance::hookAfterBuild()
{
    const juce::ScopedLock lock(engineHost.lock());
    VLRenderEngine* engine = engineHost.engine();
    if (hookedEngine == engine && engine != nullptr)
        return;
    hookedEngine = engine;
    if (engine != nullptr)
        loadPresetList();
    if (listener != nullptr)
        listener->engineHooked();
}

void QuorvaneInstance::runEngineWork(bool engineRebuilt, bool patchChanged)
{
    if (engineRebuilt)
    {
        bankSide->refreshDirectory();
        hookAfterBuild();
        // Both read or write the disk: without the instance lock, which host calls (a state
        // query, a project save) take and must never wait for.
        bankSide->scanOnce();
        settingsStore->save();
        if (listener != nullptr)
            listener->engineRebuilt();
        ++engineRebuiltCount;
    }
    if (patchChanged)
        refreshAfterPatchChange();
}

void QuorvaneInstance::runStateWork(bool presetReload, bool restoreFollowUp)
{
    if (presetReload)
        loadPresetList();
    if (restoreFollowUp)
        followUpRestore();
}

void QuorvaneInstance::refreshAfterPatchChange()
{
    QuorvanePatchShown facts;
    {
        const juce::ScopedLock lock(engineHost.lock());
        VLRenderEngine* engine = engineHost.engine();
        const std::int64_t partId = engineHost.partId();
        // The part finishes its switch (used flags) just after it tells us: look again at
        // the next turn while it is still at it.
        if (engine != nullptr)
        {
            const VLPatchRenderer* part = engine->getRendererManager()->findPart(partId);
            if (part != nullptr && part->getSwitchState() != VLPatchRenderer::kSwitchIdle)
            {
                work.lookAgainSoon();
                return;
            }
        }

        facts.viewMode = stateKeeper.record().getViewMode();
        stateKeeper.setViewMode(facts.viewMode);
        // A patch from a bank brings its own compressor, but for what the restore that loaded
        // it sets; any other patch takes what the instance keeps.
        compressorKeeper.settleAfterPatchChange(playingPatch.isFromBank()
                                                    ? playingPatch.settingForLoad()
                                                    : compressorKeeper.keptSetting());
        playingPatch.setFromBank(false);
        playingPatch.setSettingForLoad({});

        const QuorvaneOpenPatch& openPatch = engineHost.openPatch();
        const juce::ScopedLock accessor(openPatch.lock());
        const VLPatchAccessorProxy* patchAccessor = openPatch.accessor();
        facts.patchLoaded = patchAccessor != nullptr && engine != nullptr;
        facts.keyboardEnabled = facts.patchLoaded && openPatch.hasKeyInput();
        std::array<bool, QuorvanePatchShown::numParameters>& used = facts.usedParameters;
        if (facts.patchLoaded)
        {
            const VLRendererManager& renderers = *engine->getRendererManager();
            for (int i = 0; i < QuorvanePatchShown::numParameters; ++i)
            {
                VLScopedLock engineLock(engine->getAttributes().getEngineLock());
                used[static_cast<size_t>(i)] = renderers.getPartParameterValueId(partId, i) != 0 &&
                                               renderers.isPartParameterUsed(partId, i);
            }
        }
        facts.usedParameterCount = hostParameters.install(used);
        for (int i = 0; i < QuorvanePatchShown::numParameters; ++i)
        {
            if (used[static_cast<size_t>(i)])
            {
                std::int32_t length = 0;
                const char* text = patchAccessor->getParameterDescription(i, &length);
                facts.descriptions[static_cast<size_t>(i)] = textFromPatchBytes(text, length);
            }
        }
        shownFacts = facts;
    }

    if (listener != nullptr)
        listener->patchChanged(facts);
    ++patchRefreshCount;
    // The host re-reads names at once: not under the instance lock.
    hostParameters.notifyUpdateDisplay();
}

// ---------------------------------------------------------------------------------------------
// Presets and restores

void QuorvaneInstance::loadPresetList()
{
    if (!onMessageThread())
    {
        work.presetReload();
        return;
    }
    const juce::ScopedLock lock(engineHost.lock());
    presetList->reload();
    selectPresetEntry(stateKeeper.record().getPresetIndex());
    // A record restored while there was no engine (many hosts restore before they prepare) is
    // applied now that the engine stands with its default mappings and the list is loaded.
    if (stateKeeper.applyPendingRestore())
        followUpRestore();
}

void QuorvaneInstance::selectPresetEntry(int index)
{
    const int shown = index >= 0 && index < presetList->size() ? index : -1;
    stateKeeper.setPresetSelection(shown);
    if (listener != nullptr)
        listener->presetSelected(shown);
}

void QuorvaneInstance::forgetPresetSelection()
{
    selectPresetEntry(-1);
    stateKeeper.setPresetIndex(-1);
}

void QuorvaneInstance::followUpRestore()
{
    const juce::ScopedLock lock(engineHost.lock());
    const std::optional<QuorvaneRestoreOutcome> outcome = stateKeeper.followUp();
    if (!outcome)
        return;
    const QuorvaneStateRecord& record = outcome->record;
    selectPresetEntry(record.getPresetIndex());
    if (outcome->librarianReread && listener != nullptr)
        listener->libraryChanged();
    const int slot = record.getSlotIndex();
    const int bank = outcome->bank;
    if (bank >= 0 && outcome->patch == QuorvaneRestoreOutcome::Patch::handedOver)
        showOrigin(bankSide->bankManager().getPatchMetadata(bank, slot), true);
    else if (bank >= 0 && outcome->patch == QuorvaneRestoreOutcome::Patch::toLoad)
    {
        if (loadBankPatch(bank, slot))
            playingPatch.setSettingForLoad(record.getCompressorSetting());
    }
    if (listener != nullptr)
        listener->restoreArrived(*outcome);
}

// ---------------------------------------------------------------------------------------------
// Patches from the librarian

bool QuorvaneInstance::loadBankPatch(int bankIndex, int slotIndex)
{
    const QuorvanePatchOrigin origin = playingPatch.loadBankSlot(bankIndex, slotIndex);
    if (origin.loaded)
        stateKeeper.setPatchOrigin(origin.bankUuid, slotIndex);
    showOrigin(origin.metadata, origin.loaded);
    return origin.loaded;
}

void QuorvaneInstance::showOrigin(const VLSmartPtr<VLMetaData>& metadata, bool named)
{
    if (named)
        shownName = metadata.isNull() ? juce::String("unnamed") : metadataName(*metadata);
    if (metadata.isNull())
        return;
    const VLSmartPtr<VLRiffPacker> picture = metadata->getImageChunk();
    if (picture.isNull())
        return;
    shownPicture = picture;
    if (listener != nullptr)
        listener->patchPictureChanged(picture);
}

void QuorvaneInstance::playSelectedSlot()
{
    int bank = -1;
    int slot = -1;
    if (bankSide->singleSelection(bank, slot))
    {
        // A patch chosen in the librarian plays with its own compressor, and is no preset.
        if (loadBankPatch(bank, slot))
        {
            {
                const juce::ScopedLock lock(engineHost.lock());
                playingPatch.setSettingForLoad({});
            }
            forgetPresetSelection();
            stateKeeper.noteChoiceInWindow();
        }
    }
    else
        options.prompts->showAlert(VLPromptIcon::warning, "Patch load failed",
                                   "Wrong number of patches.  Select only one.");
    bankSide->deleteSelectionFile();
}

QuorvaneWindowValues QuorvaneInstance::valuesToShow()
{
    const juce::ScopedLock lock(engineHost.lock());
    QuorvaneWindowValues values;
    values.engine = engineControls.takeShownValues();
    values.keptVolume = stateKeeper.record().getOutputVolume();
    values.compressor = compressorKeeper.kept();
    return values;
}

} // namespace velmora
