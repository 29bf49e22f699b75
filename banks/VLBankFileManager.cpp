#include "banks/VLBankFileManager.h"

#include "banks/VLBankFileFinder.h"
#include "banks/VLFileWriter.h"
#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "foundation/VLString.h"
#include "network/VLOperatorChunk.h"

#include <filesystem>

namespace velmora
{
namespace
{

// Runs a read of a bank file: a failure is logged under `where` and gives the empty value.
template <typename Read> auto readOrLog(const char* where, Read read) -> decltype(read())
{
    try
    {
        return read();
    }
    catch (const VLException& e)
    {
        logMessage("ERROR", where, "%s", e.getMessage()->cStr());
        return {};
    }
}

// How long a save waits for another instance's update of the librarian state to end; an update
// rewrites one small file, so only a stuck holder makes this run out.
constexpr int stateLockTimeoutMilliseconds = 10000;

bool isReadOnly(const juce::File& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file.getFullPathName().toStdString(), error);
    return !error && (status.permissions() & std::filesystem::perms::owner_write) ==
                         std::filesystem::perms::none;
}

VLString pathText(const juce::File& file)
{
    const juce::String full = file.getFullPathName();
    const char* utf8 = full.toRawUTF8();
    VLString text;
    text.assign(utf8, static_cast<std::int32_t>(full.getNumBytesAsUTF8()));
    return text;
}

juce::File fileFromText(const VLString& text)
{
    if (text.length() <= 0 || text.cStr() == nullptr)
        return {};
    const juce::String path = juce::String::fromUTF8(text.cStr(), static_cast<int>(text.length()));
    // A stored relative or empty path cannot name a bank.
    if (!juce::File::isAbsolutePath(path))
        return {};
    return juce::File(path);
}

} // namespace

VLBankFileManager::VLBankFileManager(VLPromptService& promptService) : prompts(promptService)
{
    slots.reserve(kSlotCount);
    for (std::int32_t i = 0; i < kSlotCount; ++i)
        slots.emplace_back(new VLPatch_wrapper());
}

VLBankFileManager::~VLBankFileManager() = default;

void VLBankFileManager::alert(const juce::String& title, const juce::String& message)
{
    (askingFor != nullptr ? *askingFor : prompts).showAlert(VLPromptIcon::warning, title, message);
}

// Banks ----------------------------------------------------------------------------------------

std::int32_t VLBankFileManager::getBankCount() const
{
    return static_cast<std::int32_t>(banks.size());
}

void VLBankFileManager::createBankFileOrThrow(const juce::File& path)
{
    VLBankFile bank;
    if (bank.createEmptyBank(path) != kResultSuccess)
        throw VLException(kErrorFileIo, "Could not write to file");
    VLSmartPtr<VLMetaData> metadata(new VLMetaData());
    const juce::String name = path.getFileNameWithoutExtension();
    metadata->setName(VLString(name.toRawUTF8()));
    metadata->setAuthor(VLString(""));
    metadata->setCreationTimeNow();
    metadata->setDescription(VLString(""));
    if (!bank.writeBankMetadata(metadata))
    {
        path.deleteFile();
        throw VLException(kErrorFileIo, "Could not write to file");
    }
}

bool VLBankFileManager::createBankFile(const juce::File& path)
{
    try
    {
        createBankFileOrThrow(path);
        return true;
    }
    catch (const VLException& e)
    {
        alert("Bank Load Failure", juce::String::fromUTF8(e.getMessage()->cStr()));
        return false;
    }
}

void VLBankFileManager::listBankOrThrow(std::int32_t index, const juce::File& path, bool repair,
                                        bool* damaged)
{
    VLSmartPtr<VLBankFile_wrapper> record(new VLBankFile_wrapper());
    VLBankFile& bank = record->bankFile;
    if (repair)
        bank.openAndRepair(path);
    else if (bank.openPackedFile(path, true) == kResultSuccess &&
             bank.validate() != kResultSuccess && damaged != nullptr)
        *damaged = true;
    if (damaged != nullptr && *damaged)
        return;
    if (bank.getPath() == juce::File() || bank.getKind() != kContainerKindBank)
        throw VLException(kErrorMalformedData, "Error:  Not a bank file.");
    if (bank.getVersionNumber() < kMinimumBankVersion)
        throw VLException(kErrorMalformedData, "Error:  Incompatible version.");
    record->metadata = bank.readBankMetadata();
    record->selected = false;
    giveIdentity(*record, false, true);
    banks.insert(banks.begin() + juce::jlimit(0, getBankCount(), index), record);
}

bool VLBankFileManager::addBank(std::int32_t index, const juce::File& path, bool saveState,
                                VLBankAddMode mode,
                                std::function<void(std::int32_t index)> listedLater,
                                VLPromptService* asker)
{
    const juce::ScopedValueSetter<VLPromptService*> asking(askingFor,
                                                           asker != nullptr ? asker : askingFor);
    index = juce::jlimit(0, getBankCount(), index);
    const bool interactive = mode == VLBankAddMode::interactive;
    bool damaged = false;
    try
    {
        if (path == juce::File() || !path.existsAsFile())
            createBankFileOrThrow(path);
        listBankOrThrow(index, path, false, interactive ? &damaged : nullptr);
    }
    catch (const VLException& e)
    {
        reloadPatchSlots();
        if (interactive)
            alert("Bank Load Failure", juce::String::fromUTF8(e.getMessage()->cStr()));
        else
            logMessage("WARNING", "velmora::VLBankFileManager::addBank", "%s left out: %s",
                       path.getFullPathName().toRawUTF8(), e.getMessage()->cStr());
        return false;
    }
    if (damaged)
    {
        // The question comes back on a later turn of the message loop: by then the list may
        // have changed, or the manager be gone.
        std::weak_ptr<char> living = alive;
        VLPromptService* const via = askingFor;
        VLBankFile::askToRepair(
            via != nullptr ? *via : prompts,
            [this, living, index, path, saveState, listedLater, via](bool yes)
            {
                if (living.expired())
                    return;
                const juce::ScopedValueSetter<VLPromptService*> askingAgain(askingFor, via);
                if (!yes)
                {
                    alert("Bank Load Failure", "Error:  Not a bank file.");
                    return;
                }
                const std::int32_t at = juce::jlimit(0, getBankCount(), index);
                try
                {
                    listBankOrThrow(at, path, true, nullptr);
                }
                catch (const VLException& e)
                {
                    reloadPatchSlots();
                    alert("Bank Load Failure", juce::String::fromUTF8(e.getMessage()->cStr()));
                    return;
                }
                if (saveState)
                    saveLibrarianState();
                if (listedLater)
                    listedLater(at);
            });
        return false;
    }
    return !saveState || saveLibrarianState();
}

std::int32_t VLBankFileManager::removeBank(std::int32_t index)
{
    if (index < 0 || index >= getBankCount())
    {
        saveLibrarianState();
        return 0;
    }
    const std::int32_t before = singleSelectedBank();
    banks.erase(banks.begin() + index);
    // The slots must not keep showing a bank that is gone while another one is now the
    // single selected bank.
    reloadIfSelectionChanged(before == index ? -2 : before);
    saveLibrarianState();
    return 1;
}

bool VLBankFileManager::moveSelectedBanks(std::int32_t n)
{
    const std::int32_t count = getBankCount();
    for (std::int32_t pass = 0; pass < std::abs(n); ++pass)
    {
        if (n < 0)
        {
            for (std::int32_t k = 0; k + 1 < count; ++k)
                if (!banks[k]->selected && banks[k + 1]->selected)
                    std::swap(banks[k], banks[k + 1]);
        }
        else
        {
            for (std::int32_t k = count - 1; k >= 1; --k)
                if (!banks[k]->selected && banks[k - 1]->selected)
                    std::swap(banks[k], banks[k - 1]);
        }
    }
    return saveLibrarianState();
}

bool VLBankFileManager::isBankLoaded(const juce::File& path) const
{
    const juce::File real = VLBankFileFinder::realFile(path);
    for (const auto& bank : banks)
    {
        const juce::File listed = bank->file();
        if (listed == path || VLBankFileFinder::realFile(listed) == real)
            return true;
    }
    return false;
}

juce::File VLBankFileManager::getBankFilePath(std::int32_t index) const
{
    if (index < 0 || index >= getBankCount())
        return {};
    return banks[index]->file();
}

bool VLBankFileManager::isBankMissing(std::int32_t index) const
{
    return index >= 0 && index < getBankCount() && banks[index]->missing;
}

VLBankFileManager::Opened VLBankFileManager::openListedFile(VLBankFile& bank,
                                                            const juce::File& path)
{
    // A file that is not there, or cannot be read, may be back later (a drive mounted again,
    // a folder moved back); only a file that reads as something else than a bank is damaged.
    if (!path.existsAsFile())
        return Opened::absent;
    const std::int32_t opened = bank.openPackedFile(path, true);
    if (opened == kResultNoFile || opened == kResultReadNotAllowed)
        return Opened::absent;
    if (opened != kResultSuccess || bank.validate() != kResultSuccess)
        return Opened::damaged;
    return Opened::whole;
}

VLSmartPtr<VLBankFile_wrapper> VLBankFileManager::missingBank(const StoredBank& entry)
{
    VLSmartPtr<VLBankFile_wrapper> record(new VLBankFile_wrapper());
    record->missing = true;
    record->missingPath = entry.path;
    record->selected = entry.selected;
    record->listedUuid = entry.uuid;
    record->metadata = VLSmartPtr<VLMetaData>(new VLMetaData());
    record->metadata->fromRiff(entry.metadata);
    record->carriesIdentity =
        VLBankFile::identityInRecord(entry.metadata, record->identityWhileMissing);
    // A record without an identity of the file's would be saved with the random one a new
    // record has, which the next load would take for the file's.
    if (!record->carriesIdentity)
        record->metadata->setUuid(entry.uuid);
    logMessage("WARNING", "velmora::VLBankFileManager", "bank file missing, kept listed: %s",
               entry.path.getFullPathName().toRawUTF8());
    return record;
}

void VLBankFileManager::markMissing(VLBankFile_wrapper& record)
{
    if (record.missing)
        return;
    logMessage("WARNING", "velmora::VLBankFileManager", "bank file gone, kept listed: %s",
               record.bankFile.getPath().getFullPathName().toRawUTF8());
    record.missingPath = record.bankFile.getPath();
    record.identityWhileMissing = record.uuid;
    record.carriesIdentity = record.uuidFromFile;
    record.missing = true;
    record.bankFile.close();
}

bool VLBankFileManager::reopen(VLBankFile_wrapper& record) const
{
    if (!record.missing)
        return true;
    Opened opened = Opened::absent;
    VLSmartPtr<VLMetaData> metadata;
    try
    {
        opened = openListedFile(record.bankFile, record.missingPath);
        if (opened == Opened::whole)
            metadata = record.bankFile.readBankMetadata();
    }
    catch (const VLException& e)
    {
        logMessage("ERROR", "velmora::VLBankFileManager::openIfBack", "%s", e.getMessage()->cStr());
        opened = record.missingPath.existsAsFile() ? Opened::damaged : Opened::absent;
    }
    if (opened != Opened::whole)
    {
        // A damaged file is left as it is until the next load of the state, which leaves it
        // out as it leaves out every damaged bank; nobody asked about it here.
        if (opened == Opened::damaged)
            logMessage("WARNING", "velmora::VLBankFileManager::openIfBack",
                       "%s is back but is not a whole bank; kept as missing",
                       record.missingPath.getFullPathName().toRawUTF8());
        record.bankFile.close();
        return false;
    }
    record.missing = false;
    record.metadata = metadata;
    giveIdentity(record, true, false);
    return true;
}

bool VLBankFileManager::openIfBack(std::int32_t index)
{
    if (index < 0 || index >= getBankCount())
        return false;
    if (!banks[index]->missing)
        return true;
    if (!reopen(*banks[index]))
        return false;
    if (singleSelectedBank() == index)
        reloadPatchSlots();
    return true;
}

bool VLBankFileManager::openMissingBanksThatAreBack()
{
    bool opened = false;
    for (std::int32_t i = 0; i < getBankCount(); ++i)
        if (banks[i]->missing && openIfBack(i))
            opened = true;
    return opened;
}

VLSmartPtr<VLMetaData> VLBankFileManager::getBankMetadata(std::int32_t index) const
{
    if (index < 0 || index >= getBankCount())
        return {};
    return banks[index]->metadata;
}

std::int32_t VLBankFileManager::storeBankMetadata(std::int32_t index)
{
    if (index < 0 || index >= getBankCount() || !banks[index]->bankFile.fileExists())
        return kResultNoFile;
    if (banks[index]->bankFile.writeBankMetadata(banks[index]->metadata))
        return kResultSuccess;
    logMessage("ERROR", "velmora::VLBankFileManager::storeBankMetadata", "could not write %s",
               banks[index]->bankFile.getPath().getFullPathName().toRawUTF8());
    return kResultUpdateFailed;
}

VLUuid VLBankFileManager::getBankUuid(std::int32_t index) const
{
    if (index < 0 || index >= getBankCount())
        return VLUuid();
    return banks[index]->uuid;
}

VLUuid VLBankFileManager::getBankListedUuid(std::int32_t index) const
{
    if (index < 0 || index >= getBankCount())
        return VLUuid();
    return banks[index]->listedUuid;
}

std::int32_t VLBankFileManager::findBankByUuid(const VLUuid& uuid) const
{
    for (std::int32_t i = 0; i < getBankCount(); ++i)
        if (banks[i]->uuid.equals(uuid))
            return i;
    for (std::int32_t i = 0; i < getBankCount(); ++i)
        if (banks[i]->listedUuid.equals(uuid))
            return i;
    return -1;
}

bool VLBankFileManager::identityOfAnotherFile(const VLUuid& identity,
                                              const VLBankFile_wrapper& record) const
{
    const juce::File file = VLBankFileFinder::realFile(record.file());
    for (const auto& bank : banks)
    {
        if (bank.get() == &record || VLBankFileFinder::realFile(bank->file()) == file)
            continue;
        if (bank->uuid.equals(identity) || bank->listedUuid.equals(identity) ||
            (!bank->metadata.isNull() && bank->metadata->getUuid().equals(identity)))
            return true;
    }
    return false;
}

void VLBankFileManager::giveIdentity(VLBankFile_wrapper& record, bool listed,
                                     bool writeToFile) const
{
    // A file's own identity is the same in every settings folder and every listing of the
    // file, so a record saved anywhere finds its bank wherever the file is listed. A copy of
    // a file carries the original's: the first listed keeps it, a later one gets its own.
    VLUuid carried;
    bool carries = false;
    if (record.missing)
    {
        carried = record.identityWhileMissing;
        carries = record.carriesIdentity;
    }
    else
    {
        carries = record.bankFile.readBankIdentity(carried);
    }
    if (carries && !identityOfAnotherFile(carried, record))
    {
        record.uuid = carried;
        record.uuidFromFile = true;
        if (!listed)
            record.listedUuid = carried;
        return;
    }
    if (!listed)
        record.listedUuid = VLUuid();
    record.uuid = record.listedUuid;
    record.uuidFromFile = false;
    if (!writeToFile || record.missing || record.metadata.isNull())
        return;
    // The file keeps it, so that it is the bank's identity wherever the file is listed next.
    record.metadata->setUuid(record.uuid);
    if (record.bankFile.writeBankMetadata(record.metadata))
        record.uuidFromFile = true;
    else
        logMessage("WARNING", "velmora::VLBankFileManager::giveIdentity",
                   "could not write the identity into %s",
                   record.bankFile.getPath().getFullPathName().toRawUTF8());
}

// Selection ------------------------------------------------------------------------------------

std::int32_t VLBankFileManager::getSelectedBank(std::int32_t* index) const
{
    std::int32_t count = 0;
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < getBankCount(); ++i)
        if (banks[i]->selected && count++ == 0)
            found = i;
    if (index != nullptr && count > 0)
        *index = count == 1 ? found : -1;
    return count;
}

std::int32_t VLBankFileManager::singleSelectedBank() const
{
    std::int32_t index = -1;
    getSelectedBank(&index);
    return index;
}

void VLBankFileManager::reloadIfSelectionChanged(std::int32_t before)
{
    if (singleSelectedBank() != before)
        reloadPatchSlots();
}

bool VLBankFileManager::isBankSelected(std::int32_t index) const
{
    return index >= 0 && index < getBankCount() && banks[index]->selected;
}

void VLBankFileManager::setBankSelected(std::int32_t index, bool selected)
{
    if (index < 0 || index >= getBankCount())
        return;
    const std::int32_t before = singleSelectedBank();
    banks[index]->selected = selected;
    reloadIfSelectionChanged(before);
}

void VLBankFileManager::deselectAllBanks()
{
    for (const auto& bank : banks)
        bank->selected = false;
    deleteSelectionFile();
    reloadPatchSlots();
}

std::int32_t VLBankFileManager::getSelectedPatch(std::int32_t* slot) const
{
    if (singleSelectedBank() < 0)
        return 0;
    std::int32_t count = 0;
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < kSlotCount; ++i)
        if (slots[i]->selected && count++ == 0)
            found = i;
    if (slot != nullptr && count > 0)
        *slot = count == 1 ? found : -1;
    return count;
}

bool VLBankFileManager::isPatchSelected(std::int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount && singleSelectedBank() >= 0 && slots[slot]->selected;
}

bool VLBankFileManager::slotHasPatch(std::int32_t slot) const
{
    return slot >= 0 && slot < kSlotCount && singleSelectedBank() >= 0 && slots[slot]->hasPatch;
}

void VLBankFileManager::setPatchSelected(std::int32_t slot, bool selected)
{
    if (singleSelectedBank() >= 0 && slot >= 0 && slot < kSlotCount)
        slots[slot]->selected = selected;
    writeSelectionFile();
}

void VLBankFileManager::deselectAllPatches()
{
    for (const auto& slot : slots)
        slot->selected = false;
    deleteSelectionFile();
}

std::int32_t VLBankFileManager::firstEmptyPatchSlot() const
{
    for (std::int32_t i = 0; i < kSlotCount; ++i)
        if (!slots[i]->hasPatch)
            return i;
    return kSlotCount;
}

// Slots and lookups ----------------------------------------------------------------------------

void VLBankFileManager::reloadPatchSlots()
{
    const std::int32_t selected = singleSelectedBank();
    if (selected < 0)
        return;
    VLBankFile_wrapper& record = *banks[selected];
    const auto clearSlots = [this]
    {
        for (const auto& slot : slots)
        {
            slot->selected = false;
            slot->hasPatch = false;
            slot->metadata = {};
        }
    };
    if (!reopen(record))
    {
        clearSlots();
        return;
    }
    VLBankFile& bank = record.bankFile;
    try
    {
        for (std::int32_t i = 0; i < kSlotCount; ++i)
        {
            slots[i]->selected = false;
            slots[i]->hasPatch = false;
            slots[i]->metadata = bank.readPatchMetadata(i);
            slots[i]->hasPatch = bank.readPatchData(i).getSize() > 1;
        }
    }
    catch (const VLException& e)
    {
        // The user listed it: it stays, as a missing bank, until its file is back.
        markMissing(record);
        clearSlots();
        alert("File I/O Exception", juce::String::fromUTF8(e.getMessage()->cStr()));
    }
}

VLSmartPtr<VLMetaData> VLBankFileManager::getSelectedSlotMetadata(std::int32_t slot)
{
    const std::int32_t selected = singleSelectedBank();
    if (selected < 0 || slot < 0 || slot >= kSlotCount)
        return {};
    const VLSmartPtr<VLMetaData>& record = slots[slot]->metadata;
    const VLSmartPtr<VLMetaData>& bankRecord = banks[selected]->metadata;
    if (!record.isNull() && !bankRecord.isNull() && bankRecord->isLocked())
        record->setLockedWithoutPassword(true);
    return record;
}

std::int32_t VLBankFileManager::storePatchMetadata(std::int32_t slot,
                                                   const VLSmartPtr<VLMetaData>& metadata,
                                                   bool saveState)
{
    const std::int32_t selected = singleSelectedBank();
    if (selected < 0)
        return kResultNoSelection;
    if (slot < 0 || slot >= kSlotCount || metadata.isNull())
        return kResultUpdateFailed;
    VLBankFile_wrapper& record = *banks[selected];
    if (record.missing || !record.bankFile.writePatchMetadata(slot, metadata))
    {
        // A bank whose file has gone stays listed until it is back; one whose file is there
        // but refuses the write is unloaded.
        if (record.missing || !record.bankFile.fileExists())
        {
            markMissing(record);
            reloadPatchSlots();
        }
        else
        {
            banks.erase(banks.begin() + selected);
        }
        alert("File I/O Exception", "Failed to access.  File moved?");
        return kResultUpdateFailed;
    }
    slots[slot]->metadata = metadata;
    slots[slot]->hasPatch = true;
    slots[slot]->selected = true;
    // The bank keeps its identity: every saved project and preset names the bank by it, and an
    // edit of a slot's name or picture must not make them lose their patch.
    if (saveState)
        saveLibrarianState();
    return kResultSuccess;
}

juce::MemoryBlock VLBankFileManager::readPatchData(std::int32_t bank, std::int32_t slot)
{
    if (bank < 0 || bank >= getBankCount() || slot < 0 || slot >= kSlotCount ||
        banks[bank]->missing)
        return {};
    return readOrLog("velmora::VLBankFileManager::readPatchData",
                     [&] { return banks[bank]->bankFile.readPatchData(slot); });
}

VLSmartPtr<VLMetaData> VLBankFileManager::getPatchMetadata(std::int32_t bank, std::int32_t slot)
{
    if (bank < 0 || bank >= getBankCount() || banks[bank]->missing)
        return {};
    return readOrLog("velmora::VLBankFileManager::getPatchMetadata",
                     [&] { return banks[bank]->bankFile.readPatchMetadata(slot); });
}

juce::MemoryBlock VLBankFileManager::packPatchWithMetadata(const juce::MemoryBlock& patch,
                                                           const VLSmartPtr<VLMetaData>& metadata)
{
    const VLRiffPacker parsed(patch.getData(), static_cast<std::int64_t>(patch.getSize()), false);
    VLSmartPtr<VLRiffPacker> root(new VLRiffPacker(kChunkIdPatchFile));
    for (const std::int32_t id : {kChunkIdData, kChunkIdPatchFilePcom, kChunkIdPatchFilePane})
        root->addChild(parsed.findChild(id));
    if (!metadata.isNull())
        root->addChild(metadata->toRiff());
    return serialiseTree(root);
}

// Librarian state and selection files ----------------------------------------------------------

bool VLBankFileManager::setStateFilePath(const juce::File& stateFile)
{
    stateFilePath = stateFile;
    selectionFilePath = stateFile.getSiblingFile("vl_bank_patch_selection.txt");
    if (stateFile != juce::File() && !selectionFilePath.exists())
        selectionFilePath.create();
    return true;
}

bool VLBankFileManager::loadLibrarianState()
{
    banks.clear();
    knownBanks.clear();
    stateIdentity = {};
    if (stateFilePath == juce::File() || !stateFilePath.existsAsFile())
    {
        if (stateFilePath != juce::File())
            stateFilePath.create();
        stateIdentity = VLFileLock::identityOf(stateFilePath);
        return true;
    }
    // Taken before reading: a file replaced while it is read looks changed at the next look.
    const VLFileLock::Identity seen = VLFileLock::identityOf(stateFilePath);
    juce::MemoryBlock content;
    if (!stateFilePath.loadFileAsData(content))
    {
        alert("Bank Librarian", "Could not open banks file.");
        return true;
    }
    stateIdentity = seen;
    if (content.getSize() == 0)
        return true;

    const VLRiffPacker tree(content.getData(), static_cast<std::int64_t>(content.getSize()), true);
    if (!tree.isValid())
    {
        saveLibrarianState();
        // Asked once the load has finished and the state is saved again, so that no load
        // waits for the user; Yes purges what is left of the corrupt state (its saved copy).
        std::weak_ptr<char> living = alive;
        prompts.askYesNo(
            VLPromptIcon::warning, "Load Banks Failure",
            "Skarnel has detected that persistent state for your loaded banks is corrupt.  Do "
            "you wish to purge this state and load reload banks manually (recommended)?",
            [this, living](bool purge)
            {
                if (!purge || living.expired() || stateFilePath == juce::File())
                    return;
                stateFilePath.deleteFile();
                stateFilePath.create();
                saveLibrarianState();
            });
        alert("Bank Librarian", "Some bank files failed to load.");
        return false;
    }

    knownBanks = storedBanks(tree);
    bool anyFailed = false;
    std::vector<bool> listedBefore;
    for (const StoredBank& entry : knownBanks)
    {
        if (entry.path == juce::File())
        {
            anyFailed = true;
            continue;
        }
        VLSmartPtr<VLBankFile_wrapper> record(new VLBankFile_wrapper());
        Opened opened = Opened::absent;
        try
        {
            opened = openListedFile(record->bankFile, entry.path);
            if (opened == Opened::whole)
            {
                record->selected = entry.selected;
                record->listedUuid = entry.uuid;
                record->metadata = record->bankFile.readBankMetadata();
            }
        }
        catch (const VLException&)
        {
            // Gone while it was read: away, like a file that was never there, not damaged.
            opened = entry.path.existsAsFile() ? Opened::damaged : Opened::absent;
        }
        if (opened == Opened::damaged)
        {
            anyFailed = true;
            continue;
        }
        // A file away for a while (a drive not mounted, a folder being moved) loses the user
        // nothing: the bank stays listed, and nothing is written for it.
        if (opened == Opened::absent)
            record = missingBank(entry);
        banks.push_back(record);
        listedBefore.push_back(entry.hasUuid);
    }
    // Once all are listed: which files carry an identity of their own depends on the others.
    // A load only reads; the files are written where the user lists a bank.
    for (std::size_t i = 0; i < banks.size(); ++i)
        giveIdentity(*banks[i], listedBefore[i], false);
    if (!anyFailed)
        return true;
    saveLibrarianState();
    alert("Bank Librarian", "Some bank files failed to load.");
    return false;
}

std::vector<VLBankFileManager::StoredBank> VLBankFileManager::storedBanks(const VLRiffPacker& tree)
{
    std::vector<StoredBank> stored;
    for (std::int32_t n = 0; n < tree.countChildren(kChunkIdBank); ++n)
    {
        const VLSmartPtr<VLRiffPacker> entry = tree.findChild(kChunkIdBank, n);
        const VLSmartPtr<VLRiffPacker> uuidChunk = entry->findChild(kChunkIdUuid);
        const VLSmartPtr<VLRiffPacker> selectedChunk = entry->findChild(kChunkIdSelected);
        const VLSmartPtr<VLRiffPacker> pathChunk = entry->findChild(kChunkIdPath);
        StoredBank bank;
        // Without a stored identity the bank keeps the random one it was given.
        const VLSmartPtr<VLRiffPacker> leaf =
            uuidChunk.isNull() ? VLSmartPtr<VLRiffPacker>() : uuidChunk->findChild(kChunkIdUuid);
        bank.hasUuid = !leaf.isNull() && leaf->getPayloadLength() >= VLUuid::kByteCount;
        bank.uuid.fromRiff(uuidChunk);
        if (!selectedChunk.isNull() && selectedChunk->getPayloadLength() >= 1 &&
            !pathChunk.isNull())
        {
            bank.selected = selectedChunk->getPayload()[0] != 0;
            bank.path = fileFromText(VLString(pathChunk));
        }
        bank.metadata = entry->findChild(kChunkIdMetadata);
        stored.push_back(bank);
    }
    return stored;
}

std::optional<std::vector<VLBankFileManager::StoredBank>>
VLBankFileManager::changedStateFile(VLFileLock::Identity& now) const
{
    now = VLFileLock::identityOf(stateFilePath);
    if (!now.valid || now == stateIdentity)
        return std::nullopt;
    juce::MemoryBlock content;
    if (!stateFilePath.loadFileAsData(content))
        return std::nullopt;
    if (content.getSize() == 0)
        return std::vector<StoredBank>();
    const VLRiffPacker tree(content.getData(), static_cast<std::int64_t>(content.getSize()), true);
    if (!tree.isValid())
        return std::nullopt;
    return storedBanks(tree);
}

bool VLBankFileManager::readLibrarianStateAgain()
{
    VLFileLock::Identity now;
    const std::optional<std::vector<StoredBank>> stored = changedStateFile(now);
    if (!stored)
        return false;
    const std::int32_t before = singleSelectedBank();
    const bool changed = mergeStoredBanks(*stored);
    knownBanks = *stored;
    stateIdentity = now;
    if (changed)
        reloadIfSelectionChanged(before);
    return changed;
}

bool VLBankFileManager::mergeStoredBanks(const std::vector<StoredBank>& stored)
{
    std::vector<juce::File> listedFiles;
    for (const auto& bank : banks)
        listedFiles.push_back(VLBankFileFinder::realFile(bank->file()));
    std::vector<juce::File> knownFiles;
    for (const StoredBank& known : knownBanks)
        knownFiles.push_back(VLBankFileFinder::realFile(known.path));
    // Copies of one file may be listed under one identity: a bank is known by its file too.
    auto wasKnown = [&](const VLUuid& uuid, const juce::File& file)
    {
        for (std::size_t k = 0; k < knownBanks.size(); ++k)
            if (file != juce::File() && knownFiles[k] == file &&
                (!knownBanks[k].hasUuid || knownBanks[k].uuid.equals(uuid)))
                return true;
        return false;
    };

    bool changed = false;
    std::vector<bool> inFile(banks.size(), false);
    std::vector<VLSmartPtr<VLBankFile_wrapper>> arrived;
    for (const StoredBank& entry : stored)
    {
        if (entry.path == juce::File())
            continue;
        const juce::File file = VLBankFileFinder::realFile(entry.path);
        // The same identity and file first, then the identity (a path spelled otherwise),
        // then the file (listed here under another identity).
        std::size_t found = banks.size();
        const auto sameIdentity = [&](std::size_t i)
        { return entry.hasUuid && banks[i]->listedUuid.equals(entry.uuid); };
        for (std::size_t i = 0; i < banks.size() && found == banks.size(); ++i)
            if (!inFile[i] && sameIdentity(i) && listedFiles[i] == file)
                found = i;
        for (std::size_t i = 0; i < banks.size() && found == banks.size(); ++i)
            if (!inFile[i] && sameIdentity(i))
                found = i;
        for (std::size_t i = 0; i < banks.size() && found == banks.size(); ++i)
            if (!inFile[i] && listedFiles[i] == file)
                found = i;
        if (found < banks.size())
        {
            inFile[found] = true;
            // The identity that went to the file first is the one saved states name.
            VLBankFile_wrapper& bank = *banks[found];
            if (entry.hasUuid && !bank.listedUuid.equals(entry.uuid))
            {
                bank.listedUuid = entry.uuid;
                if (!bank.uuidFromFile)
                    bank.uuid = entry.uuid;
                changed = true;
            }
        }
        else if (!wasKnown(entry.uuid, file))
        {
            const VLSmartPtr<VLBankFile_wrapper> record = openStoredBankQuietly(entry);
            if (!record.isNull())
                arrived.push_back(record);
        }
    }
    for (std::size_t i = banks.size(); i-- > 0;)
        if (!inFile[i] && wasKnown(banks[i]->listedUuid, listedFiles[i]))
        {
            banks.erase(banks.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
    for (const auto& record : arrived)
        banks.push_back(record);
    return changed || !arrived.empty();
}

VLSmartPtr<VLBankFile_wrapper>
VLBankFileManager::openStoredBankQuietly(const StoredBank& entry) const
{
    VLSmartPtr<VLBankFile_wrapper> record(new VLBankFile_wrapper());
    VLBankFile& bank = record->bankFile;
    // Another instance listed it; whether a damaged bank is repaired is asked where the user
    // adds it, never in the middle of this instance's work.
    Opened opened = Opened::absent;
    try
    {
        opened = openListedFile(bank, entry.path);
        if (opened == Opened::whole)
        {
            record->listedUuid = entry.uuid;
            record->metadata = bank.readBankMetadata();
            giveIdentity(*record, entry.hasUuid, false);
            return record;
        }
    }
    catch (const VLException& e)
    {
        logMessage("ERROR", "velmora::VLBankFileManager::readLibrarianStateAgain", "%s",
                   e.getMessage()->cStr());
        // Gone while it was read: away, like a file that was never there, not damaged.
        opened = entry.path.existsAsFile() ? Opened::damaged : Opened::absent;
    }
    if (opened == Opened::absent)
    {
        // Not here for now: left out, it would be dropped from the state at the next save.
        const VLSmartPtr<VLBankFile_wrapper> missing = missingBank(entry);
        giveIdentity(*missing, entry.hasUuid, false);
        return missing;
    }
    logMessage("WARNING", "velmora::VLBankFileManager::readLibrarianStateAgain",
               "bank left out, it cannot be opened: %s", entry.path.getFullPathName().toRawUTF8());
    return {};
}

bool VLBankFileManager::saveLibrarianState()
{
    // Every instance, in this process or another, updates this one file: the lock keeps their
    // updates apart, and what another saved since this manager last looked is taken in before
    // it is written over. A file replaced while a waiter waits passes the lock on to the new one.
    VLFileLock lock;
    if (stateFilePath == juce::File() || !stateFilePath.existsAsFile() ||
        isReadOnly(stateFilePath) ||
        !lock.lockExclusive(stateFilePath, stateLockTimeoutMilliseconds))
    {
        saveFailed();
        return false;
    }
    readLibrarianStateAgain();
    const juce::File backup(stateFilePath.getFullPathName() + "_bak");
    juce::MemoryBlock previous;
    if (stateFilePath.loadFileAsData(previous))
        VLFileWriter::writeFileAtomically(backup, previous.getData(), previous.getSize());

    VLSmartPtr<VLRiffPacker> root(new VLRiffPacker(kChunkIdBankManager));
    std::vector<StoredBank> written;
    for (const auto& bank : banks)
    {
        // Every listed bank is written: one whose file has gone stays in the state, as a
        // missing bank, until the file is back.
        if (!bank->missing && !bank->bankFile.fileExists())
            markMissing(*bank);
        VLSmartPtr<VLRiffPacker> entry(new VLRiffPacker(kChunkIdBank));
        entry->addChild(bank->listedUuid.toRiff());
        entry->addChild(pathText(bank->file()).toRiff(kChunkIdPath));
        entry->addChild(bank->metadata.isNull() ? VLMetaData().toRiff() : bank->metadata->toRiff());
        const std::uint8_t flag = bank->selected ? 1 : 0;
        entry->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdSelected, &flag, 1)));
        root->addChild(entry);
        written.push_back({bank->listedUuid, true, bank->selected, bank->file(), {}});
    }
    const std::int32_t size = root->chunkSize();
    juce::MemoryBlock bytes(static_cast<std::size_t>(size > 0 ? size : 0), true);
    VLFileLock::Identity writtenIdentity;
    if (size <= 0 || !root->writeChunk(bytes.getData(), true) ||
        !VLFileWriter::writeFileAtomically(stateFilePath, bytes.getData(), bytes.getSize(),
                                           &writtenIdentity))
    {
        saveFailed();
        return false;
    }
    lock.unlock();
    stateIdentity = writtenIdentity;
    knownBanks = std::move(written);
    return true;
}

void VLBankFileManager::setSaveFailureHandler(std::function<void()> handler)
{
    saveFailureHandler = std::move(handler);
}

void VLBankFileManager::saveFailed()
{
    if (saveFailureHandler)
        saveFailureHandler();
    else
        alert("Save Bank Librarian State", "Permissions or file path issue, could not save.");
}

void VLBankFileManager::writeSelectionFile()
{
    if (selectionFilePath == juce::File())
        return;
    std::int32_t bank = -1;
    std::int32_t slot = -1;
    getSelectedBank(&bank);
    getSelectedPatch(&slot);
    std::uint8_t bytes[8];
    storeInt32LE(bytes, bank);
    storeInt32LE(bytes + 4, slot);
    if (!VLFileWriter::writeFileAtomically(selectionFilePath, bytes, sizeof bytes))
        logMessage("WARNING", "velmora::VLBankFileManager::writeSelectionFile",
                   "could not write %s", selectionFilePath.getFullPathName().toRawUTF8());
}

std::int32_t VLBankFileManager::readSelectionFile(std::int32_t& bank, std::int32_t& slot) const
{
    bank = -1;
    slot = -1;
    juce::FileInputStream input(selectionFilePath);
    if (selectionFilePath == juce::File() || !input.openedOk())
        return kResultNoSelection;
    std::uint8_t bytes[8];
    // The file is created empty at start: missing bytes are no selection, not bank 0, slot 0.
    if (input.read(bytes, 8) != 8)
        return kResultNoSelection;
    bank = loadInt32LE(bytes);
    slot = loadInt32LE(bytes + 4);
    return kResultSuccess;
}

void VLBankFileManager::deleteSelectionFile()
{
    if (selectionFilePath != juce::File() && selectionFilePath.exists())
        selectionFilePath.deleteFile();
}

} // namespace velmora
