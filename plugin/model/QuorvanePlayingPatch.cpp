/*
 * Brings a patch to the engine and keeps what is known of the one last taken. loadBankSlot packs a
 * slot's patch for loadPacked, which checks it and calls post; there the bytes are remembered only
 * once the engine has accepted them. A restore calls handOver first, which remembers them at once
 * since there may be no engine yet, then postHandedOver, or loadIntoNewEngine when one is built.
 * Both ways go through remember, so bytes, compressor values and host parameters change together.
 */
#include "plugin/model/QuorvanePlayingPatch.h"

#include "banks/VLBankFileManager.h"
#include "banks/VLPromptService.h"
#include "foundation/VLException.h"
#include "foundation/VLMetaData.h"
#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneHostParameters.h"
#include "plugin/model/QuorvaneLibrary.h"
#include "plugin/model/QuorvanePatchBytes.h"
#include "plugin/model/QuorvanePatchLoadCodes.h"

namespace velmora
{

namespace
{
using patchload::noResources;
using patchload::patchErrorCode;
using patchload::resultDone;
using patchload::resultNoResources;
using patchload::resultQueued;
using patchload::unknownError;
} // namespace

QuorvanePlayingPatch::QuorvanePlayingPatch(QuorvaneEngineHost& h, QuorvaneHostParameters& p)
    : host(h), parameters(p)
{
}

QuorvanePatchOrigin QuorvanePlayingPatch::loadBankSlot(int bankIndex, int slotIndex)
{
    QuorvanePatchOrigin origin;
    if (library == nullptr)
        return origin;
    // The bank may come back under another index, so the reads below must use the returned one.
    bankIndex = library->openBankIfBack(bankIndex);
    library->refreshDirectory();
    VLBankFileManager& bankManager = library->bankManager();
    const juce::MemoryBlock raw = bankManager.readPatchData(bankIndex, slotIndex);
    // Read before the size test, so the origin carries the metadata even when nothing loads.
    origin.metadata = bankManager.getPatchMetadata(bankIndex, slotIndex);
    if (raw.getSize() > 8)
    {
        const juce::MemoryBlock packed =
            VLBankFileManager::packPatchWithMetadata(raw, origin.metadata);
        if (packed.getSize() > 1)
        {
            // Under the instance lock: a build on a host thread looks at it.
            const auto setFromBank = [this](bool value)
            {
                const juce::ScopedLock lock(host.lock());
                fromBank = value;
            };
            // The flag is set before the post because the lock is released between the two: set
            // afterwards, a build could find the new patch without it. A failed load puts the old
            // value back, as the earlier patch's refresh may still be due.
            const bool wasFromBank = fromBank;
            setFromBank(true);
            origin.loaded = loadPacked(packed);
            if (origin.loaded)
                origin.bankUuid = bankManager.getBankUuid(bankIndex).bytes();
            else
                setFromBank(wasFromBank);
        }
    }
    return origin;
}

bool QuorvanePlayingPatch::loadPacked(const juce::MemoryBlock& blob)
{
    try
    {
        const QuorvaneCheckedPatch checked = checkPackedPatch(blob);
        if (checked.error.isNotEmpty())
        {
            showLoadFailed(checked.error);
            return false;
        }
        if (!checked.payload.isEmpty())
        {
            // Held across post and the remember inside it, so no other holder of the lock sees a
            // half-changed patch. A throw below leaves this scope, which releases this lock before
            // the box is shown.
            const juce::ScopedLock lock(host.lock());
            const std::int32_t result = post(checked.payload);
            if (result == resultNoResources)
                throw VLException(patchErrorCode, noResources);
            // Having no engine ends here too, since post then returns 0.
            if (result != resultDone && result != resultQueued)
                throw VLException(patchErrorCode, unknownError);
        }
        return true;
    }
    catch (const VLException& failure)
    {
        const VLSmartPtr<VLString> message = failure.getMessage();
        showLoadFailed(message.isNull() ? juce::String(unknownError)
                                        : juce::String(message->cStr()));
        return false;
    }
}

void QuorvanePlayingPatch::showLoadFailed(const juce::String& message)
{
    if (prompts != nullptr)
        prompts->showAlert(VLPromptIcon::warning, "Patch Load Failed", message);
}

std::int32_t QuorvanePlayingPatch::post(const juce::MemoryBlock& payload)
{
    VLRenderEngine* engine = host.engine();
    const std::int32_t result =
        engine == nullptr
            ? 0
            : engine->postPatchLoad(payload.getData(), static_cast<std::int32_t>(payload.getSize()),
                                    host.partId(), fadeSeconds, this, &lastSerial);
    // A refused post leaves the earlier patch remembered. remember takes its own copy, so the
    // caller's block may go.
    if (result == resultDone || result == resultQueued)
        remember(payload);
    return result;
}

void QuorvanePlayingPatch::handOver(juce::MemoryBlock bytes,
                                    const QuorvaneStateRecord::CompressorSetting& setting)
{
    remember(std::move(bytes));
    fromBank = true;
    compressorForLoad = setting;
}

// The caller must have checked that there is an engine; handOver must have come first, as it
// supplies the bytes.
bool QuorvanePlayingPatch::postHandedOver()
{
    const std::int32_t posted =
        host.engine()->postPatchLoad(loaded.getData(), static_cast<std::int32_t>(loaded.getSize()),
                                     host.partId(), fadeSeconds, this, &lastSerial);
    if (posted == VLRenderEngine::kServiceQueued)
        return true;
    // handOver had already marked the patch as playing. The bytes stay, but with the mark gone
    // playsAsLoaded no longer matches them, so a later restore of the same patch is posted again.
    playing = false;
    return false;
}

bool QuorvanePlayingPatch::waitUntilTakenUp(int milliseconds)
{
    // The serial is that of the latest post by either way, so this may wait for a patch the window
    // chose.
    return host.engine()->waitForPatchLoad(lastSerial, milliseconds);
}

void QuorvanePlayingPatch::loadIntoNewEngine()
{
    host.loadIntoNewPart(loaded);
}

void QuorvanePlayingPatch::remember(juce::MemoryBlock bytes)
{
    // The facts are read before the move below empties the block. Bytes that do not load still
    // become the patch, with no parameter in use and compressor values of 0.
    const QuorvanePatchFacts facts =
        factsOf(bytes.getData(), static_cast<std::int32_t>(bytes.getSize()));
    loaded = std::move(bytes);
    playing = true;
    ownCompressor = facts.compressor;
    // The host reads its parameters from the patch handed over at once, before the engine
    // has switched to it (a host restoring a project reads them at once).
    parameters.install(facts.usedParameters);
}

} // namespace velmora
