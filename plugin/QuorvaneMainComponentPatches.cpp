#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFileManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"
#include "foundation/VLMetaData.h"
#include "foundation/VLRiffPacker.h"
#include "plugin/model/QuorvanePatchBytes.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSlider.h"

namespace velmora
{

namespace
{
constexpr const char* slotDragDescription = "VLBankItemSelectComponent_patchData";

juce::String metadataName(const VLMetaData& metadata)
{
    const VLString name = metadata.getName();
    return textFromPatchBytes(name.cStr(), name.length());
}

} // namespace

void QuorvaneMainComponent::bankPatchLoadCallback(void* context)
{
    if (context != nullptr)
        static_cast<QuorvaneMainComponent*>(context)->loadSelectedPatch();
}

bool QuorvaneMainComponent::isInterestedInDragSource(const SourceDetails& details)
{
    return details.description.toString() == slotDragDescription;
}

void QuorvaneMainComponent::itemDropped(const SourceDetails& details)
{
    if (!isInterestedInDragSource(details))
        return;
    // The selection file is shared by every instance in the process: a slot dragged from
    // another instance's librarian would be looked up in this instance's banks. Only our own
    // librarian's selection is ours to load.
    juce::Component* source = details.sourceComponent.get();
    const bool fromOwnLibrarian = source != nullptr && librarianWindow != nullptr &&
                                  (source == &librarianWindow->getLibrarian() ||
                                   librarianWindow->getLibrarian().isParentOf(source));
    if (fromOwnLibrarian)
        loadSelectedPatch();
    else
        showPatchLoadFailed("Patch load failed",
                            "This patch belongs to another window's bank librarian.  Load it "
                            "from this window's librarian.");
}

void QuorvaneMainComponent::loadSelectedPatch()
{
    int bank = -1;
    int slot = -1;
    if (library->singleSelection(bank, slot))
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
        showPatchLoadFailed("Patch load failed", "Wrong number of patches.  Select only one.");
    library->deleteSelectionFile();
}

bool QuorvaneMainComponent::loadBankPatch(int bankIndex, int slotIndex)
{
    const QuorvanePatchOrigin origin = playingPatch.loadBankSlot(bankIndex, slotIndex);
    if (origin.loaded)
    {
        showPatchName(origin.metadata);
        stateKeeper.setPatchOrigin(origin.bankUuid, slotIndex);
    }
    updateMetadataImage(origin.metadata);
    return origin.loaded;
}

void QuorvaneMainComponent::showPatchName(const VLSmartPtr<VLMetaData>& metadata)
{
    patchName = metadata.isNull() ? juce::String("unnamed") : metadataName(*metadata);
}

void QuorvaneMainComponent::showPatchLoadFailed(const juce::String& title,
                                                const juce::String& message)
{
    prompts->showAlert(VLPromptIcon::warning, title, message);
}

void QuorvaneMainComponent::updateMetadataImage(const VLSmartPtr<VLMetaData>& metadata)
{
    if (metadata.isNull())
        return;
    const VLSmartPtr<VLRiffPacker> chunk = metadata->getImageChunk();
    if (chunk.isNull())
        return;
    metadataImage = QuorvaneDisplayArea::fitMetadataImage(imageFromChunk(chunk));
}

void QuorvaneMainComponent::refreshAfterPatchChange()
{
    if (!isReady())
        return;
    std::array<juce::String, numParameterSliders> descriptions;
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

        setViewMode(getRecordViewMode());
        // A patch from a bank brings its own compressor, but for what the restore that loaded
        // it sets; any other patch takes what the window keeps.
        settleCompressorAfterPatchChange(playingPatch.isFromBank() ? playingPatch.settingForLoad()
                                                                   : compressor.keptSetting());
        playingPatch.setFromBank(false);
        playingPatch.setSettingForLoad({});

        const QuorvaneOpenPatch& openPatch = engineHost.openPatch();
        const juce::ScopedLock accessor(openPatch.lock());
        const VLPatchAccessorProxy* patchAccessor = openPatch.accessor();
        patchLoaded = patchAccessor != nullptr && engine != nullptr;
        keyboardEnabled = patchLoaded && openPatch.hasKeyInput();
        std::array<bool, numParameterSliders> used{};
        if (patchLoaded)
        {
            const VLRendererManager& renderers = *engine->getRendererManager();
            for (int i = 0; i < numParameterSliders; ++i)
            {
                VLScopedLock engineLock(engine->getAttributes().getEngineLock());
                used[static_cast<size_t>(i)] = renderers.getPartParameterValueId(partId, i) != 0 &&
                                               renderers.isPartParameterUsed(partId, i);
            }
        }
        parameterUsed = used;
        usedParameterCount = hostParameters.install(used);
        for (int i = 0; i < numParameterSliders; ++i)
        {
            if (used[static_cast<size_t>(i)])
            {
                std::int32_t length = 0;
                const char* text = patchAccessor->getParameterDescription(i, &length);
                descriptions[static_cast<size_t>(i)] = textFromPatchBytes(text, length);
            }
        }
    }

    keyboardPart->applyFacts(keyboardEnabled, patchLoaded);
    windowKnobs->applyFacts(parameterUsed, descriptions);
    ++patchRefreshCount;
    // The host re-reads names at once: not under the UI lock.
    hostParameters.notifyUpdateDisplay();
    resized();
}

} // namespace velmora
