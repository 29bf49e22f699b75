#include "plugin/QuorvaneMainComponent.h"

#include "banks/VLBankFile.h"
#include "banks/VLBankFileManager.h"
#include "librarian/VLBankMgrComponent.h"
#include "librarian/VLBankMgrWindow.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLException.h"
#include "foundation/VLLocker.h"
#include "foundation/VLMetaData.h"
#include "foundation/VLRiffPacker.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSlider.h"

namespace velmora
{

namespace
{
constexpr const char* slotDragDescription = "VLBankItemSelectComponent_patchData";
constexpr std::int32_t resultDone = 1;
constexpr std::int32_t resultQueued = 6;
constexpr std::int32_t resultNoResources = 22;
constexpr std::int32_t patchErrorCode = 9;
constexpr std::int32_t midiKeyInputTypeId = 0xB70004;
/** Version 0.9.3 as ((a x 100 + b) x 10 + c) x 100. */
constexpr std::uint32_t oldestPatchVersion = 9300;
/** A version record's three numbers that count. */
constexpr std::int32_t versionBytes = 12;

constexpr const char* corruptPatch = "Error:  Invalid or corrupt patch.";
constexpr const char* unparsablePatch = "Error:  Invalid patch data.";
constexpr const char* noResources = "Error:  Not enough resources to load patch.";
constexpr const char* unknownError = "Error:  Unknown error loading patch.";

std::int32_t readInt32(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

/** The first chunk of the id in the tree, own children before their subtrees, leaving the
    metadata record out: its picture holds a "data" leaf of its own. */
VLSmartPtr<VLRiffPacker> findPatchChunk(const VLRiffPacker& tree, std::int32_t id)
{
    VLSmartPtr<VLRiffPacker> own = tree.findChild(id, 0);
    if (!own.isNull())
        return own;
    for (std::int32_t i = 0; i < tree.childCount(); ++i)
    {
        const VLSmartPtr<VLRiffPacker> child = tree.childAt(i);
        if (child.isNull() || child->getChunkId() == kChunkIdMetadata)
            continue;
        VLSmartPtr<VLRiffPacker> found = findPatchChunk(*child, id);
        if (!found.isNull())
            return found;
    }
    return {};
}

juce::String metadataName(const VLMetaData& metadata)
{
    const VLString name = metadata.getName();
    return QuorvaneMainComponent::textFromPatchBytes(name.cStr(), name.length());
}

/** Whether the tree's version record (when it has one with its three numbers) names a patch
    older than the oldest the engine plays. */
bool isTooOld(const VLRiffPacker& tree)
{
    // A record too short for its three numbers counts as no record.
    const VLSmartPtr<VLRiffPacker> version = findPatchChunk(tree, kChunkIdVersion);
    if (version.isNull() || version->getPayloadLength() < versionBytes)
        return false;
    const std::uint8_t* v = version->getPayload();
    const auto a = static_cast<std::uint32_t>(readInt32(v));
    const auto b = static_cast<std::uint32_t>(readInt32(v + 4));
    const auto c = static_cast<std::uint32_t>(readInt32(v + 8));
    return (1000u * a + 10u * b + c) * 100u < oldestPatchVersion;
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

bool QuorvaneMainComponent::ownSingleSelection(int& bank, int& slot) const
{
    std::int32_t selectedBank = -1;
    std::int32_t selectedSlot = -1;
    if (bankManager->getSelectedBank(&selectedBank) != 1 ||
        bankManager->getSelectedPatch(&selectedSlot) != 1)
        return false;
    bank = selectedBank;
    slot = selectedSlot;
    return bank >= 0 && slot >= 0;
}

void QuorvaneMainComponent::loadSelectedPatch()
{
    int bank = -1;
    int slot = -1;
    if (ownSingleSelection(bank, slot))
    {
        // A patch chosen in the librarian plays with its own compressor, and is no preset.
        if (loadBankPatch(bank, slot))
        {
            {
                const juce::ScopedLock lock(uiLock);
                compressorForLoad = {};
            }
            forgetPresetSelection();
            noteChoiceInWindow();
        }
    }
    else
        showPatchLoadFailed("Patch load failed", "Wrong number of patches.  Select only one.");
    bankManager->deleteSelectionFile();
}

int QuorvaneMainComponent::openBankIfBack(int bankIndex)
{
    if (bankIndex < 0 || !bankManager->isBankMissing(bankIndex))
        return bankIndex;
    if (!bankManager->openIfBack(bankIndex))
        return -1;
    refreshBankDirectory();
    refreshLibrarian();
    return bankIndex;
}

bool QuorvaneMainComponent::loadBankPatch(int bankIndex, int slotIndex)
{
    bankIndex = openBankIfBack(bankIndex);
    refreshBankDirectory();
    bool loaded = false;
    const juce::MemoryBlock raw = bankManager->readPatchData(bankIndex, slotIndex);
    const VLSmartPtr<VLMetaData> metadata = bankManager->getPatchMetadata(bankIndex, slotIndex);
    if (raw.getSize() > 8)
    {
        const juce::MemoryBlock packed = VLBankFileManager::packPatchWithMetadata(raw, metadata);
        if (packed.getSize() > 1)
        {
            // Under the UI lock: a build on a host thread looks at it.
            const auto setFromBank = [this](bool value)
            {
                const juce::ScopedLock lock(uiLock);
                fromBank = value;
            };
            const bool wasFromBank = fromBank;
            setFromBank(true);
            loaded = loadPatchData(packed);
            if (loaded)
            {
                showPatchName(metadata);
                setRecordPatchOrigin(bankManager->getBankUuid(bankIndex).bytes(), slotIndex);
            }
            else
            {
                setFromBank(wasFromBank);
            }
        }
    }
    updateMetadataImage(metadata);
    return loaded;
}

bool QuorvaneMainComponent::loadPatchData(const juce::MemoryBlock& blob)
{
    try
    {
        if (blob.getSize() < 32)
            throw VLException(patchErrorCode, corruptPatch);
        const VLRiffPacker tree(blob.getData(), static_cast<std::int64_t>(blob.getSize()), false);
        if (!tree.isValid())
            throw VLException(patchErrorCode, unparsablePatch);

        if (isTooOld(tree))
            throw VLException(patchErrorCode, corruptPatch);

        const VLSmartPtr<VLRiffPacker> data = findPatchChunk(tree, kChunkIdData);
        if (!data.isNull() && data->getPayloadLength() > 0)
        {
            const juce::ScopedLock lock(uiLock);
            const std::int32_t result =
                engine == nullptr
                    ? 0
                    : engine->postPatchLoad(data->getPayload(), data->getPayloadLength(), partId,
                                            patchFadeSeconds, this, &loadedPatchSerial);
            if (result == resultNoResources)
                throw VLException(patchErrorCode, noResources);
            if (result != resultDone && result != resultQueued)
                throw VLException(patchErrorCode, unknownError);
            rememberLoadedPatch(juce::MemoryBlock(data->getPayload(), data->getPayloadLength()));
        }
        return true;
    }
    catch (const VLException& failure)
    {
        const VLSmartPtr<VLString> message = failure.getMessage();
        showPatchLoadFailed("Patch Load Failed", message.isNull() ? juce::String(unknownError)
                                                                  : juce::String(message->cStr()));
        return false;
    }
}

juce::MemoryBlock QuorvaneMainComponent::patchOfSlot(const juce::File& bankPath, int slot)
{
    // A reader of its own: the bank-file manager's belong to the message thread.
    try
    {
        VLBankFile bank;
        if (bank.openPackedFile(bankPath, false) == resultDone)
        {
            const juce::MemoryBlock raw = bank.readPatchData(slot);
            // What loadBankPatch would refuse or find nothing in is left to it: it says why.
            if (raw.getSize() <= 8)
                return {};
            const VLRiffPacker tree(raw.getData(), static_cast<std::int64_t>(raw.getSize()), false);
            if (!tree.isValid() || isTooOld(tree))
                return {};
            const VLSmartPtr<VLRiffPacker> data = findPatchChunk(tree, kChunkIdData);
            if (!data.isNull() && data->getPayloadLength() > 0)
                return juce::MemoryBlock(data->getPayload(),
                                         static_cast<std::size_t>(data->getPayloadLength()));
        }
    }
    catch (const VLException&)
    {
    }
    return {};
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
    {
        const juce::ScopedLock lock(uiLock);
        // The part finishes its switch (used flags) just after it tells us: look again at
        // the next turn while it is still at it.
        if (engine != nullptr)
        {
            const VLPatchRenderer* part = engine->getRendererManager()->findPart(partId);
            if (part != nullptr && part->getSwitchState() != VLPatchRenderer::kSwitchIdle)
            {
                pendingWork.fetch_or(pendingPatchChanged); // the drain timer looks again
                return;
            }
        }

        setViewMode(getRecordViewMode());
        // A patch from a bank brings its own compressor, but for what the restore that loaded
        // it sets; any other patch takes what the window keeps.
        settleCompressorAfterPatchChange(fromBank ? compressorForLoad : keptCompressor());
        fromBank = false;
        compressorForLoad = {};

        const juce::ScopedLock accessor(accessorLock);
        keyboardEnabled = false;
        patchLoaded = patchAccessor != nullptr && engine != nullptr;
        std::array<bool, numParameterSliders> used{};
        if (patchLoaded)
        {
            for (std::int32_t i = 0; i < patchAccessor->getOperatorCount(); ++i)
            {
                const std::int64_t id = patchAccessor->getOperatorId(i);
                if (id != 0 && patchAccessor->getOperatorTypeId(id) == midiKeyInputTypeId)
                {
                    keyboardEnabled = true;
                    break;
                }
            }
            const VLRendererManager& renderers = *engine->getRendererManager();
            for (int i = 0; i < numParameterSliders; ++i)
            {
                VLScopedLock engineLock(engine->getAttributes().getEngineLock());
                used[static_cast<size_t>(i)] = renderers.getPartParameterValueId(partId, i) != 0 &&
                                               renderers.isPartParameterUsed(partId, i);
            }
        }
        parameterUsed = used;
        usedParameterCount = installHostMap(used);
        for (int i = 0; i < numParameterSliders; ++i)
        {
            juce::String tooltip;
            if (used[static_cast<size_t>(i)])
            {
                std::int32_t length = 0;
                const char* text = patchAccessor->getParameterDescription(i, &length);
                tooltip = textFromPatchBytes(text, length);
            }
            getParameterSlider(i).setTooltip(tooltip);
        }
    }

    keyboardPart->applyFacts(keyboardEnabled, patchLoaded);
    for (int i = 0; i < numParameterSliders; ++i)
    {
        const bool inUse = parameterUsed[static_cast<size_t>(i)];
        getParameterSlider(i).setEnabled(inUse);
        getParameterSlider(i).setVisible(inUse);
    }
    ++patchRefreshCount;
    // The host re-reads names at once: not under the UI lock.
    notifyHostUpdateDisplay();
    resized();
}

} // namespace velmora
