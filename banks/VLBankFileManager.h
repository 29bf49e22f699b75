#pragma once

#include "banks/VLBankFile.h"
#include "banks/VLFileLock.h"
#include "banks/VLPromptService.h"
#include "foundation/VLMetaData.h"
#include "foundation/VLUuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{

/** Result of the selection queries and stores when there is no single selected bank, and of
    readSelectionFile when there is no selection to read. */
constexpr std::int32_t kResultNoSelection = 19;

/** How addBank treats a bank that cannot be listed. */
enum class VLBankAddMode
{
    /** The user chose the bank: a failure is a "Bank Load Failure" alert, and a damaged bank
        is offered for repair ("Bank File Damaged", asked asynchronously). */
    interactive,
    /** A scan: a failure goes to the diagnostic log only and a damaged bank is left out;
        nothing is asked or shown. */
    quiet
};

/** One loaded bank. */
struct VLBankFile_wrapper
{
    virtual ~VLBankFile_wrapper() = default;

    VLSmartPtr<VLMetaData> metadata;
    bool selected = false;
    VLBankFile bankFile;
    /** The identity state records (saved projects, presets) name the bank by: the one its file
        carries in its bank metadata, so that the file has it in every listing, here or in any
        other settings folder. A file that carries none of its own (none, or the one another
        listed file carries: a copy) has the listed identity instead, which a bank listed anew
        also writes into its file. Kept while the bank is edited. */
    VLUuid uuid;
    /** The identity the librarian state lists the bank under: the bank's identity when it was
        listed. Records saved while the librarian gave every listing a random identity name
        this one. */
    VLUuid listedUuid;
    /** `uuid` is the one the file carries. */
    bool uuidFromFile = false;
    /** The file could not be reached (not there, its folder or drive not there, or not
        readable) when the bank was last opened or read: the bank stays listed under what the
        librarian state holds of it (its file's path, identities, metadata and selected flag),
        its slots are empty, and it is opened again once its file is back
        (VLBankFileManager::openIfBack). `bankFile` has no file meanwhile. */
    bool missing = false;
    /** Where a missing bank's file was. */
    juce::File missingPath;
    /** While missing: the identity the file carried, as the librarian state recorded it in the
        bank's metadata; `carriesIdentity` says whether it recorded one. */
    VLUuid identityWhileMissing;
    bool carriesIdentity = false;

    /** The bank's file: the open one, or where a missing bank's file was. */
    juce::File file() const { return missing ? missingPath : bankFile.getPath(); }
};

/** One slot of the selected bank. */
struct VLPatch_wrapper
{
    virtual ~VLPatch_wrapper() = default;

    VLSmartPtr<VLMetaData> metadata;
    bool selected = false;
    /** The slot's patch block is longer than 1 byte, or metadata was stored into the slot. */
    bool hasPatch = false;
};

/** The model behind the bank librarian: the loaded banks in display order, which banks and
    slots are selected, the 64 slots of the selected bank, and the lookups with which a chosen
    patch is loaded. It owns two files in the settings folder:

    - the librarian state "Quorvane_Banks.vl_bankmgr", a chunk tree written with its checksum:
      "bmgr" with one "bank" child per listed bank ("uuid" identity chunk, "path" string chunk
      with the file's full path as UTF-8, "meta" record, 1-byte "selc" flag); a "_bak" copy of
      the previous file is made before every write, and the new content replaces the file
      through a uniquely named temporary file and a rename;
    - the selection file "vl_bank_patch_selection.txt", 8 bytes: the selected bank index and
      slot as little-endian int32, -1 for none.

    Every instance of the plug-in run by the user, in one process or several, shares the
    librarian state: an update takes the state file's lock (banks/VLFileLock.h) and first takes
    in what another instance saved since this one last read or wrote the file, so that a bank
    keeps one identity everywhere and no instance's change is lost (readLibrarianStateAgain
    gives the rules).

    There is a selected bank only when exactly one bank is selected; the slots reflect that
    bank as it was when they were last reloaded, and slot queries answer false without one.

    A listed bank whose file cannot be reached for a while (a drive not mounted, a folder being
    moved) is kept as a missing bank: it stays in the list and in the librarian state, which is
    not rewritten for the absence, its slots are empty, and it is opened again once its file is
    back (when the state is loaded, and by openIfBack when a load or a restore names it or the
    librarian shows it). A file that is there but is not a whole bank (damaged) is left out of
    the list as before.

    Errors reach the user as alerts through the prompt service; lookups used while loading a
    patch (readPatchData, getPatchMetadata) answer empty data or null instead of throwing when
    a bank's file has vanished, and leave the report to the caller. Paths are compared as the
    files they name (case matters on Linux).

    Message thread only; the manager itself has no lock. The prompt service must outlive the
    manager. */
class VLBankFileManager
{
public:
    static constexpr std::int32_t kSlotCount = VLBankFile::kSlotCount;

    explicit VLBankFileManager(VLPromptService& prompts);
    virtual ~VLBankFileManager();

    // Banks ----------------------------------------------------------------------------------

    std::int32_t getBankCount() const;
    /** Opens the bank at `path` (creating it first when no file is there), checks it is a
        whole bank of version 1.0.0 or later, inserts it at `index` (clamped to the count) and
        saves the librarian state; the save's result. On failure: the slots are reloaded, the
        reason is reported as `mode` says, the list is unchanged, false. The same file may be
        listed twice (callers ask isBankLoaded first). A caller that adds many banks in a row
        passes saveState = false (the result is then true once the bank is listed) and saves
        the state once at the end.

        A damaged bank added interactively answers false at once and asks whether to repair
        it; on Yes it is repaired, listed at `index` (clamped then) and the state saved, after
        which `listedLater` gets its index; on No (or a repair that failed) the "Bank Load
        Failure" alert. An answer that comes after the manager is gone does nothing.

        `asker`, when given, puts this addition's question and alerts up in place of the
        manager's own service (a window that asks for itself); it must live until the question
        is answered or dropped. */
    bool addBank(std::int32_t index, const juce::File& path, bool saveState = true,
                 VLBankAddMode mode = VLBankAddMode::interactive,
                 std::function<void(std::int32_t index)> listedLater = {},
                 VLPromptService* asker = nullptr);
    /** Writes a new empty bank whose metadata is named after the file (without extension)
        and carries the creation time. False, with the half-made file removed and a "Bank Load
        Failure" alert, when anything failed. */
    bool createBankFile(const juce::File& path);
    /** Removes the bank and saves the state: 1; an index at or past the count only saves: 0. */
    std::int32_t removeBank(std::int32_t index);
    /** Moves the selected banks |n| places up (n < 0) or down (n > 0), past unselected
        neighbours, then saves the state; the save's result. */
    bool moveSelectedBanks(std::int32_t n);
    /** True when a loaded bank's path (a missing bank's included) names the same file as this
        one: equal paths, or equal real paths (links resolved). */
    bool isBankLoaded(const juce::File& path) const;
    /** juce::File() at or past the count; where the file was for a missing bank. */
    juce::File getBankFilePath(std::int32_t index) const;
    /** The bank's file could not be reached when it was last opened or read
        (VLBankFile_wrapper::missing); false at or past the count. */
    bool isBankMissing(std::int32_t index) const;
    /** True when the bank is listed and its file open: a missing bank whose file is back is
        opened again first, its metadata and identity read from the file (and its slots
        reloaded when it is the selected bank). A missing bank whose file is still absent, or
        is there but is not a whole bank, stays missing (logged); nothing is asked or shown,
        and the state is not written. */
    bool openIfBack(std::int32_t index);
    /** openIfBack for every missing bank; true when any was opened again. */
    bool openMissingBanksThatAreBack();
    /** The bank's shared record; null at or past the count. */
    VLSmartPtr<VLMetaData> getBankMetadata(std::int32_t index) const;
    /** Writes the bank's record into its file: 1; 18 at or past the count or when the file is
        missing; 9 when the write failed (logged). */
    std::int32_t storeBankMetadata(std::int32_t index);
    /** The identity a state record names the bank by (VLBankFile_wrapper::uuid); a fresh
        random one, matching no bank, at or past the count. */
    VLUuid getBankUuid(std::int32_t index) const;
    /** The identity the librarian state lists the bank under; as getBankUuid past the count. */
    VLUuid getBankListedUuid(std::int32_t index) const;
    /** The first bank with this identity, else the first listed under it (a record saved
        before banks took their identities from their files); -1 when none. Copies of one
        file carry one identity: the first listed answers for them. */
    std::int32_t findBankByUuid(const VLUuid& uuid) const;

    // Selection ------------------------------------------------------------------------------

    /** The number of selected banks; `index` becomes the bank when exactly one is selected,
        -1 when more are, and is left alone when none is. */
    std::int32_t getSelectedBank(std::int32_t* index = nullptr) const;
    bool isBankSelected(std::int32_t index) const;
    /** Sets the flag; reloads the slots when the single selected bank changed. */
    void setBankSelected(std::int32_t index, bool selected);
    /** Clears every bank's flag, deletes the selection file, reloads the slots. */
    void deselectAllBanks();
    /** 0 without a single selected bank; else the number of selected slots, with `slot` as
        for getSelectedBank. */
    std::int32_t getSelectedPatch(std::int32_t* slot = nullptr) const;
    bool isPatchSelected(std::int32_t slot) const;
    bool slotHasPatch(std::int32_t slot) const;
    /** With a single selected bank sets the slot's flag; then always rewrites the selection
        file. */
    void setPatchSelected(std::int32_t slot, bool selected);
    /** Clears every slot's flag and deletes the selection file. */
    void deselectAllPatches();
    /** The first slot without a patch; 64 when every slot holds one. */
    std::int32_t firstEmptyPatchSlot() const;

    // Slots and lookups ----------------------------------------------------------------------

    /** Refills the slots from the single selected bank (nothing without one). A missing bank
        is opened again when its file is back; while it stays missing its slots are empty (no
        metadata, no patch). A bank whose file can no longer be read becomes a missing bank,
        with a "File I/O Exception" alert. */
    void reloadPatchSlots();
    /** The slot's record (locked without password when the bank is locked); null without a
        single selected bank or for a slot outside 0..63. */
    VLSmartPtr<VLMetaData> getSelectedSlotMetadata(std::int32_t slot);
    /** Writes the record into the selected bank's slot: 1, the slot takes the record and is
        marked selected and holding a patch, the bank keeps its identity and the librarian
        state is saved at once; 19 without a single selected bank; 9 when the write failed
        (the bank is removed from the list with a "File I/O Exception" alert). A caller that
        stores many slots in a row passes saveState = false and saves the state once at the
        end (saveLibrarianState). */
    std::int32_t storePatchMetadata(std::int32_t slot, const VLSmartPtr<VLMetaData>& metadata,
                                    bool saveState = true);
    /** The slot's patch bytes; empty for a bank or slot out of range, a missing slot, or a
        bank file that can no longer be read. */
    juce::MemoryBlock readPatchData(std::int32_t bank, std::int32_t slot);
    /** A new record read from the slot; null for a bank out of range, a missing bank or a bank
        file that can no longer be read. */
    VLSmartPtr<VLMetaData> getPatchMetadata(std::int32_t bank, std::int32_t slot);
    /** A "RIFF" tree of the patch's first "data", "pcom" and "pane" children (each when
        present) and the record's "meta" chunk (when given), serialised without checksum. */
    static juce::MemoryBlock packPatchWithMetadata(const juce::MemoryBlock& patch,
                                                   const VLSmartPtr<VLMetaData>& metadata);

    // Librarian state and selection files ----------------------------------------------------

    /** Keeps the path; the selection file becomes "vl_bank_patch_selection.txt" beside it,
        created empty when missing. True. */
    bool setStateFilePath(const juce::File& stateFile);
    juce::File getStateFilePath() const { return stateFilePath; }
    juce::File getSelectionFilePath() const { return selectionFilePath; }
    /** Rebuilds the bank list from the state file. A bank whose file cannot be reached is
        listed as missing; that is no failure and writes nothing. True when nothing failed;
        false after alerts when banks failed (a damaged bank, or an entry naming no file, is
        left out, never repaired here, and the state is written without it) or the state was
        corrupt. A corrupt state is saved over at once; afterwards the user is asked,
        asynchronously, whether to purge it (Yes drops the saved copy of the corrupt file). */
    bool loadLibrarianState();
    /** Writes the state file with every listed bank, missing ones included (a bank whose file
        has gone since it was opened becomes a missing bank); true when it was written. Under
        the file's lock:
        the state another instance saved meanwhile is taken in first (readLibrarianStateAgain),
        the "_bak" copy is made of the file as it is, then the new content replaces it. A lock
        that cannot be had fails the save like a file that cannot be written. A save that
        fails is the "Save Bank Librarian State" alert, or a call of the handler below. */
    bool saveLibrarianState();
    /** Replaces the "Save Bank Librarian State" alert: an owner that says once, in its own
        window, that its settings cannot be saved would otherwise see a box at every save.
        Null restores the alert. Message thread. */
    void setSaveFailureHandler(std::function<void()> handler);
    /** Takes in the librarian state when another instance saved it since this manager last read
        or wrote it; true when that changed the list. Asks and shows nothing (a bank that cannot
        be opened is logged and left out). The rules, with "known" meaning listed in the file
        when this manager last read or wrote it:
        - a bank in both keeps its place here; one listed here by the same real path under
          another identity is listed under the file's identity, which other instances' saved
          states name (it keeps the identity its bank file carries);
        - a bank in the file that is not listed here comes in at the end unless it was known
          (this manager removed it since);
        - a bank listed here that is not in the file goes when it was known (another instance
          removed it), and stays when it was not (added here since);
        - a bank that comes in while its file cannot be reached comes in as a missing bank.
        A file that is missing or does not parse changes nothing. Call it before a use that
        depends on the identities: showing the list, finding the bank of a state record. */
    bool readLibrarianStateAgain();
    /** 1 with the selected bank and slot; 19 (both -1) when the file is missing, cannot be
        read or holds fewer than 8 bytes. */
    std::int32_t readSelectionFile(std::int32_t& bank, std::int32_t& slot) const;
    /** Deletes the selection file when it exists. */
    void deleteSelectionFile();

private:
    /** The single selected bank, or -1. */
    std::int32_t singleSelectedBank() const;
    void reloadIfSelectionChanged(std::int32_t before);
    /** createBankFile without the alert: throws VLException with the reason. */
    void createBankFileOrThrow(const juce::File& path);
    void writeSelectionFile();

    /** A bank as the state file lists it; `path` is empty when the entry names no usable
        bank (no path, no selected flag). */
    struct StoredBank
    {
        VLUuid uuid;
        bool hasUuid = false;
        bool selected = false;
        juce::File path;
        /** The bank's metadata record as the state holds it (null when it holds none). */
        VLSmartPtr<VLRiffPacker> metadata;
    };
    /** How a listed bank's file answered when it was opened. */
    enum class Opened
    {
        whole,
        /** Not there, or not readable: the bank is kept as a missing bank. */
        absent,
        /** There, but not a whole bank (or not a bank at all). */
        damaged
    };
    /** Opens a listed bank's file and checks its compartments, asking nothing. */
    static Opened openListedFile(VLBankFile& bank, const juce::File& path);
    /** A record of the entry's bank while its file cannot be reached. */
    static VLSmartPtr<VLBankFile_wrapper> missingBank(const StoredBank& entry);
    /** Makes the listed bank a missing one (its file has gone). */
    static void markMissing(VLBankFile_wrapper& record);
    /** Opens a missing bank's file again when it is back (openIfBack without the slots); true
        when the bank is open. */
    bool reopen(VLBankFile_wrapper& record) const;
    static std::vector<StoredBank> storedBanks(const VLRiffPacker& tree);
    /** The state file's banks when it changed since `stateIdentity`, with its identity now;
        nothing when it did not, is missing or does not parse. */
    std::optional<std::vector<StoredBank>> changedStateFile(VLFileLock::Identity& now) const;
    /** readLibrarianStateAgain's rules; true when the list changed. */
    bool mergeStoredBanks(const std::vector<StoredBank>& stored);
    /** The bank a state entry names, opened and checked without asking anything; null (logged)
        when it cannot be listed. */
    VLSmartPtr<VLBankFile_wrapper> openStoredBankQuietly(const StoredBank& entry) const;
    void alert(const juce::String& title, const juce::String& message);
    void saveFailed();
    /** Gives a bank its identity (VLBankFile_wrapper::uuid) from its file, or, when the file
        carries none of its own, its listed identity: the stored one when `listed`, else a new
        one, which `writeToFile` then writes into the file's bank metadata. `listedUuid`
        becomes the identity when not `listed`. */
    void giveIdentity(VLBankFile_wrapper& record, bool listed, bool writeToFile) const;
    /** Another listed bank, of another file than `record`'s, carries or answers to it. */
    bool identityOfAnotherFile(const VLUuid& identity, const VLBankFile_wrapper& record) const;
    /** Lists the bank at `path`; throws VLException with the reason. `repair`: a damaged
        bank is repaired rather than refused (set `damaged` instead when given). */
    void listBankOrThrow(std::int32_t index, const juce::File& path, bool repair,
                         bool* damaged);

    VLPromptService& prompts;
    /** While set, the service the alerts go to in place of `prompts` (addBank's asker). */
    VLPromptService* askingFor = nullptr;
    juce::File stateFilePath;
    juce::File selectionFilePath;
    std::vector<VLSmartPtr<VLBankFile_wrapper>> banks;
    std::vector<VLSmartPtr<VLPatch_wrapper>> slots;
    /** The state file as this manager last read or wrote it: its identity, and its banks. */
    VLFileLock::Identity stateIdentity;
    std::vector<StoredBank> knownBanks;
    std::function<void()> saveFailureHandler;
    /** Held here only: an answer that comes late looks at it to learn whether the manager
        still lives. */
    std::shared_ptr<char> alive = std::make_shared<char>(0);
};

} // namespace velmora
