#include "banks/VLBankFileManager.h"
#include "foundation/VLString.h"
#include "tests/banks/BankTestSupport.h"
#include "tests/support/HandChunk.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedPromptService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace
{

using Kind = ScriptedPromptService::Kind;

class BankFileManagerTest : public JuceFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        templateFolder = std::make_unique<TempFolder>();
        VLBankFile bank;
        ASSERT_EQ(bank.createEmptyBank(templateFolder->child("template.vl_skbank")),
                  kResultSuccess);
        ASSERT_EQ(bank.writeCompartment(kCompartmentPatchData, 2, 1, juce::MemoryBlock("PATCH", 5),
                                        false),
                  kResultSuccess);
    }
    static void TearDownTestSuite() { templateFolder.reset(); }

    void SetUp() override
    {
        manager.setStateFilePath(stateFile);
        ASSERT_TRUE(manager.loadLibrarianState());
    }

    /** A copy of the template bank (slot 2 holds a patch) under the given name. */
    juce::File bankCopy(const juce::String& name)
    {
        const juce::File file = temp.child(name + ".vl_skbank");
        EXPECT_TRUE(templateFolder->child("template.vl_skbank").copyFileTo(file));
        return file;
    }

    /** Banks named by letters, added in order. */
    void addBanks(const std::string& letters)
    {
        for (char letter : letters)
            ASSERT_TRUE(manager.addBank(manager.getBankCount(),
                                        bankCopy(juce::String::charToString(letter))));
    }

    std::string order()
    {
        std::string names;
        for (std::int32_t i = 0; i < manager.getBankCount(); ++i)
            names += manager.getBankFilePath(i).getFileNameWithoutExtension().toStdString();
        return names;
    }

    /** The state file parsed with its checksum verified. */
    VLSmartPtr<VLRiffPacker> stateTree()
    {
        const std::vector<std::uint8_t> bytes = fileBytes(stateFile);
        return VLSmartPtr<VLRiffPacker>(
            new VLRiffPacker(bytes.data(), static_cast<std::int64_t>(bytes.size()), true));
    }

    static inline std::unique_ptr<TempFolder> templateFolder;
    juce::File stateFile = temp.child("Quorvane_Banks.vl_bankmgr");
    ScriptedPromptService prompts;
    VLBankFileManager manager{prompts};
};

TEST_F(BankFileManagerTest, FirstRunCreatesTheFilesAndTheFirstBankFillsTheState)
{
    EXPECT_TRUE(stateFile.existsAsFile());
    EXPECT_EQ(stateFile.getSize(), 0);
    EXPECT_TRUE(manager.getSelectionFilePath().existsAsFile());
    EXPECT_EQ(manager.getSelectionFilePath(), temp.child("vl_bank_patch_selection.txt"));

    const juce::File created = temp.child("sub/My Bank.vl_skbank");
    ASSERT_TRUE(manager.addBank(5, created));
    EXPECT_TRUE(created.existsAsFile());
    ASSERT_EQ(manager.getBankCount(), 1);
    EXPECT_TRUE(manager.getBankMetadata(0)->getName().equals("My Bank"));
    EXPECT_EQ(manager.getBankMetadata(0)->getCreationTime().length(), 25);
    manager.setBankSelected(0, true);
    EXPECT_EQ(manager.firstEmptyPatchSlot(), 0);
    for (std::int32_t slot = 0; slot < 64; ++slot)
        EXPECT_FALSE(manager.slotHasPatch(slot));

    // The state: "bmgr" { "bank" { "uuid", "path", "meta", "selc" } }, checksummed.
    const VLSmartPtr<VLRiffPacker> tree = stateTree();
    ASSERT_TRUE(tree->isValid());
    EXPECT_EQ(tree->getChunkId(), makeChunkId("bmgr"));
    ASSERT_EQ(tree->childCount(), 1);
    const VLSmartPtr<VLRiffPacker> bank = tree->childAt(0);
    ASSERT_EQ(bank->childCount(), 4);
    EXPECT_EQ(bank->childAt(0)->getChunkId(), makeChunkId("uuid"));
    EXPECT_EQ(bank->childAt(1)->getChunkId(), makeChunkId("path"));
    EXPECT_EQ(bank->childAt(2)->getChunkId(), makeChunkId("meta"));
    EXPECT_EQ(bank->childAt(3)->getChunkId(), makeChunkId("selc"));
    EXPECT_EQ(bank->childAt(3)->getPayloadLength(), 1);
    EXPECT_EQ(bank->childAt(3)->getPayload()[0], 0);
    EXPECT_TRUE(VLString(bank->childAt(1)).equals(created.getFullPathName().toRawUTF8()));
    VLUuid stored;
    stored.fromRiff(bank->childAt(0));
    EXPECT_TRUE(stored.equals(manager.getBankUuid(0)));
    // The backup is the empty file of the first run.
    EXPECT_TRUE(temp.child("Quorvane_Banks.vl_bankmgr_bak").existsAsFile());
    EXPECT_EQ(temp.child("Quorvane_Banks.vl_bankmgr_bak").getSize(), 0);
    EXPECT_TRUE(prompts.prompts.empty());

    // A second manager restores the bank with its identity and flag.
    manager.saveLibrarianState();
    VLBankFileManager second(prompts);
    second.setStateFilePath(stateFile);
    EXPECT_TRUE(second.loadLibrarianState());
    ASSERT_EQ(second.getBankCount(), 1);
    EXPECT_TRUE(second.isBankSelected(0));
    EXPECT_TRUE(second.getBankUuid(0).equals(manager.getBankUuid(0)));
    EXPECT_TRUE(second.getBankMetadata(0)->getName().equals("My Bank"));
}

TEST_F(BankFileManagerTest, StateFileMatchesItsBytesWorkedOutByHand)
{
    // No banks: the bare root, flagged, its trailer the checksum of the 24 bytes before it.
    ASSERT_TRUE(manager.saveLibrarianState());
    EXPECT_EQ(fileBytes(stateFile),
              (Bytes{'F', 'R', 'L', 'V', 1, 4, 0, 1, 'r', 'g', 'm',  'b',  28, 0,
                     0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0xB2, 0x0E, 0,  0}));

    auto text = [](const VLString& value)
    { return Bytes(value.cStr(), value.cStr() + value.length()); };
    auto stringChunk = [](const char* id, const Bytes& value)
    { return value.empty() ? handChunk(id, {}) : handChunk(id, {}, {handChunk("str ", value)}); };
    auto uuidChunk = [](const VLUuid& uuid)
    {
        return handChunk("uuid", {},
                         {handChunk("uuid", Bytes(uuid.bytes().begin(), uuid.bytes().end()))});
    };
    // A bank made by the manager: named after its file, empty author and description, the
    // creation time, unlocked.
    auto bankChunk = [&](std::int32_t index, const char* name, std::uint8_t selected)
    {
        const VLSmartPtr<VLMetaData> meta = manager.getBankMetadata(index);
        EXPECT_EQ(meta->getCreationTime().length(), 25);
        const std::string path = manager.getBankFilePath(index).getFullPathName().toStdString();
        return handChunk(
            "bank", {},
            {uuidChunk(manager.getBankUuid(index)),
             stringChunk("path", Bytes(path.begin(), path.end())),
             handChunk("meta", {},
                       {stringChunk("name", Bytes(name, name + std::strlen(name))),
                        stringChunk("auth", {}), stringChunk("time", text(meta->getCreationTime())),
                        handChunk("lock", {0}), uuidChunk(meta->getUuid()), stringChunk("desc", {}),
                        stringChunk("geo ", {}), stringChunk("gnre", {})}),
             handChunk("selc", {selected})});
    };
    auto state = [](const std::vector<Bytes>& banks)
    {
        Bytes root = handChunk("bmgr", {}, banks);
        root[7] = 1;
        const std::uint32_t checksum = referenceChunkChecksum(root, root.size() - 4);
        root.resize(root.size() - 4);
        appendLE(root, checksum, 4);
        return root;
    };

    ASSERT_TRUE(manager.addBank(0, temp.child("A.vl_skbank")));
    const std::size_t pathA = manager.getBankFilePath(0).getFullPathName().getNumBytesAsUTF8();
    const Bytes one = state({bankChunk(0, "A", 0)});
    // 28 for the root, 564 for a bank besides its path's bytes.
    EXPECT_EQ(one.size(), 592 + pathA);
    EXPECT_EQ(fileBytes(stateFile), one);

    ASSERT_TRUE(manager.addBank(1, temp.child("Bb.vl_skbank")));
    manager.setBankSelected(1, true);
    ASSERT_TRUE(manager.saveLibrarianState());
    const Bytes two = state({bankChunk(0, "A", 0), bankChunk(1, "Bb", 1)});
    EXPECT_EQ(two.size(), 28 + 564 + pathA + 565 + pathA + 1);
    EXPECT_EQ(fileBytes(stateFile), two);
    // The backup is the file as the second addition left it: both banks unselected.
    EXPECT_EQ(fileBytes(temp.child("Quorvane_Banks.vl_bankmgr_bak")),
              state({bankChunk(0, "A", 0), bankChunk(1, "Bb", 0)}));
}

TEST_F(BankFileManagerTest, SelectedBanksMoveTogether)
{
    addBanks("ABCD");
    manager.setBankSelected(1, true);
    manager.setBankSelected(2, true);
    EXPECT_TRUE(manager.moveSelectedBanks(-1));
    EXPECT_EQ(order(), "BCAD");
    EXPECT_TRUE(manager.moveSelectedBanks(+1));
    EXPECT_EQ(order(), "ABCD");
    EXPECT_TRUE(manager.moveSelectedBanks(+5));
    EXPECT_EQ(order(), "ADBC");
    manager.deselectAllBanks();
    manager.setBankSelected(0, true);
    EXPECT_TRUE(manager.moveSelectedBanks(-1));
    EXPECT_EQ(order(), "ADBC");
    // The saved state follows the list.
    VLBankFileManager second(prompts);
    second.setStateFilePath(stateFile);
    second.loadLibrarianState();
    EXPECT_EQ(second.getBankFilePath(1).getFileName(), "D.vl_skbank");
}

TEST_F(BankFileManagerTest, SelectionRulesAndTheSelectionFileBytes)
{
    addBanks("ABC");
    std::int32_t bank = -7;
    EXPECT_EQ(manager.getSelectedBank(&bank), 0);
    EXPECT_EQ(bank, -7);
    manager.setBankSelected(2, true);
    EXPECT_TRUE(manager.slotHasPatch(2));
    EXPECT_FALSE(manager.slotHasPatch(3));
    EXPECT_EQ(manager.firstEmptyPatchSlot(), 0);

    manager.setPatchSelected(5, true);
    EXPECT_EQ(fileBytes(manager.getSelectionFilePath()),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 5, 0, 0, 0}));
    std::int32_t slot = 0;
    EXPECT_EQ(manager.readSelectionFile(bank, slot), kResultSuccess);
    EXPECT_EQ(bank, 2);
    EXPECT_EQ(slot, 5);
    manager.setPatchSelected(9, true);
    EXPECT_EQ(fileBytes(manager.getSelectionFilePath()),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    manager.setPatchSelected(5, false);
    EXPECT_EQ(fileBytes(manager.getSelectionFilePath()),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 9, 0, 0, 0}));
    manager.setPatchSelected(9, false);
    EXPECT_EQ(fileBytes(manager.getSelectionFilePath()),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // A second bank: no single selection; the slots keep the first bank's content.
    manager.setBankSelected(0, true);
    EXPECT_EQ(manager.getSelectedBank(&bank), 2);
    EXPECT_EQ(bank, -1);
    EXPECT_FALSE(manager.slotHasPatch(2));
    EXPECT_FALSE(manager.isPatchSelected(5));
    EXPECT_EQ(manager.getSelectedPatch(&slot), 0);
    EXPECT_TRUE(manager.getSelectedSlotMetadata(0).isNull());
    EXPECT_EQ(manager.storePatchMetadata(0, VLSmartPtr<VLMetaData>(new VLMetaData())),
              kResultNoSelection);
    manager.setPatchSelected(1, true);
    EXPECT_EQ(fileBytes(manager.getSelectionFilePath()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    manager.setBankSelected(0, false);
    EXPECT_TRUE(manager.slotHasPatch(2));

    manager.deselectAllPatches();
    EXPECT_FALSE(manager.getSelectionFilePath().exists());
    EXPECT_EQ(manager.readSelectionFile(bank, slot), kResultNoSelection);
    EXPECT_EQ(bank, -1);
    // An empty or short file is no selection, not bank 0, slot 0.
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0}})
    {
        writeBytes(manager.getSelectionFilePath(), bytes);
        EXPECT_EQ(manager.readSelectionFile(bank, slot), kResultNoSelection);
        EXPECT_EQ(bank, -1);
        EXPECT_EQ(slot, -1);
    }
}

TEST_F(BankFileManagerTest, StoringSlotMetadataKeepsTheBanksIdentity)
{
    addBanks("AB");
    const VLUuid old = manager.getBankUuid(1);
    EXPECT_EQ(manager.findBankByUuid(old), 1);
    EXPECT_EQ(manager.findBankByUuid(manager.getBankUuid(2)), -1);

    manager.setBankSelected(1, true);
    VLSmartPtr<VLMetaData> meta(new VLMetaData());
    meta->setName("Pad");
    ASSERT_EQ(manager.storePatchMetadata(10, meta), kResultSuccess);
    EXPECT_TRUE(manager.slotHasPatch(10));
    EXPECT_TRUE(manager.isPatchSelected(10));
    EXPECT_EQ(manager.getSelectedSlotMetadata(10), meta);
    EXPECT_TRUE(manager.getPatchMetadata(1, 10)->getName().equals("Pad"));

    // Saved projects and presets name the bank by its identity: an edit keeps it, here and in
    // every instance that reads the librarian state.
    EXPECT_EQ(manager.findBankByUuid(old), 1);
    VLBankFileManager second(prompts);
    second.setStateFilePath(stateFile);
    second.loadLibrarianState();
    EXPECT_EQ(second.findBankByUuid(old), 1);
    EXPECT_EQ(second.findBankByUuid(VLUuid()), -1);

    // A locked bank shows its slots locked.
    manager.getBankMetadata(1)->setLockedWithoutPassword(true);
    EXPECT_TRUE(manager.getSelectedSlotMetadata(3)->isLocked());
}

/** The identity the bank file at `path` carries; nil when it carries none. */
VLUuid carriedIdentity(const juce::File& path)
{
    VLBankFile file;
    VLUuid identity;
    if (file.openPackedFile(path, true) != kResultSuccess || !file.readBankIdentity(identity))
        identity.makeNil();
    return identity;
}

// A state record names its bank by the bank's identity, which is the one the bank file carries:
// every settings folder lists the file under it, and a file listed again takes it back. Of
// copies of one file the first listed keeps it, and a later one (or a file that carries none)
// gets one of its own, which its file keeps from then on.
TEST_F(BankFileManagerTest, ABankHasTheIdentityItsFileCarriesWhereverItIsListed)
{
    const juce::File a = bankCopy("A");
    const VLUuid carried = carriedIdentity(a);
    ASSERT_FALSE(carried.isNil());
    ASSERT_TRUE(manager.addBank(0, a));
    EXPECT_TRUE(manager.getBankUuid(0).equals(carried));

    VLBankFileManager elsewhere(prompts);
    elsewhere.setStateFilePath(temp.child("elsewhere/Quorvane_Banks.vl_bankmgr"));
    ASSERT_TRUE(elsewhere.loadLibrarianState());
    ASSERT_TRUE(elsewhere.addBank(0, a));
    EXPECT_TRUE(elsewhere.getBankUuid(0).equals(carried));

    const juce::File b = bankCopy("B");
    const juce::File none = bankCopy("None");
    {
        VLBankFile file;
        ASSERT_EQ(file.openPackedFile(none, true), kResultSuccess);
        const VLSmartPtr<VLMetaData> meta = file.readBankMetadata();
        VLUuid nil;
        nil.makeNil();
        meta->setUuid(nil);
        ASSERT_TRUE(file.writeBankMetadata(meta));
    }
    ASSERT_TRUE(manager.addBank(1, b));
    ASSERT_TRUE(manager.addBank(2, none));
    const VLUuid ofB = manager.getBankUuid(1);
    const VLUuid ofNone = manager.getBankUuid(2);
    for (const VLUuid& own : {ofB, ofNone})
    {
        EXPECT_FALSE(own.isNil());
        EXPECT_FALSE(own.equals(carried));
    }
    EXPECT_TRUE(carriedIdentity(b).equals(ofB));
    EXPECT_TRUE(carriedIdentity(none).equals(ofNone));
    EXPECT_TRUE(carriedIdentity(a).equals(carried)) << "the first listed file is left alone";
    EXPECT_EQ(manager.findBankByUuid(carried), 0);
    EXPECT_EQ(manager.findBankByUuid(ofB), 1);
    EXPECT_EQ(manager.findBankByUuid(ofNone), 2);

    // Unloaded and loaded again, in another order: each file takes its identity back, here and
    // in the other folder.
    while (manager.getBankCount() > 0)
        ASSERT_EQ(manager.removeBank(0), 1);
    for (const juce::File& file : {none, b, a})
        ASSERT_TRUE(manager.addBank(manager.getBankCount(), file));
    EXPECT_TRUE(manager.getBankUuid(0).equals(ofNone));
    EXPECT_TRUE(manager.getBankUuid(1).equals(ofB));
    EXPECT_TRUE(manager.getBankUuid(2).equals(carried));
    ASSERT_TRUE(elsewhere.addBank(1, b));
    EXPECT_TRUE(elsewhere.getBankUuid(1).equals(ofB));

    // The state lists each under its identity, and a new instance finds them by it.
    VLBankFileManager later(prompts);
    later.setStateFilePath(stateFile);
    ASSERT_TRUE(later.loadLibrarianState());
    ASSERT_EQ(later.getBankCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(later.getBankUuid(i).equals(manager.getBankUuid(i))) << i;
        EXPECT_TRUE(later.getBankListedUuid(i).equals(manager.getBankUuid(i))) << i;
    }
    EXPECT_TRUE(prompts.prompts.empty());
}

// The states written so far list every bank under an identity the librarian made up when it
// first listed the bank, and the records saved with them name that one: they still find their
// banks, and the banks are still listed under it, while new records name a bank by the
// identity its file carries. Copies of one file listed so (one identity in their files) keep
// apart by the identities they are listed under.
TEST_F(BankFileManagerTest, AStateWrittenBeforeKeepsFindingItsBanksByTheirListedIdentities)
{
    const juce::File a = bankCopy("A");
    const juce::File b = bankCopy("B");
    const juce::File c = bankCopy("C");
    {
        VLBankFile file;
        ASSERT_EQ(file.openPackedFile(a, true), kResultSuccess);
        const VLSmartPtr<VLMetaData> meta = file.readBankMetadata();
        meta->setUuid(VLUuid());
        ASSERT_TRUE(file.writeBankMetadata(meta));
    }
    const VLUuid ofA = carriedIdentity(a);
    const VLUuid copies = carriedIdentity(b);
    ASSERT_TRUE(copies.equals(carriedIdentity(c)));
    const VLUuid listedA, listedB, listedC;
    VLSmartPtr<VLRiffPacker> root(new VLRiffPacker(makeChunkId("bmgr")));
    const std::vector<std::pair<juce::File, VLUuid>> listing = {
        {a, listedA}, {b, listedB}, {c, listedC}};
    for (const auto& [file, listed] : listing)
    {
        VLSmartPtr<VLRiffPacker> entry(new VLRiffPacker(makeChunkId("bank")));
        entry->addChild(listed.toRiff());
        entry->addChild(VLString(file.getFullPathName().toRawUTF8()).toRiff(makeChunkId("path")));
        entry->addChild(VLMetaData().toRiff());
        const std::uint8_t selected = 0;
        entry->addChild(
            VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("selc"), &selected, 1)));
        root->addChild(entry);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(root->chunkSize()));
    ASSERT_TRUE(root->writeChunk(bytes.data(), true));
    writeBytes(stateFile, bytes);

    ASSERT_TRUE(manager.loadLibrarianState());
    ASSERT_EQ(manager.getBankCount(), 3);
    EXPECT_TRUE(manager.getBankUuid(0).equals(ofA));
    EXPECT_TRUE(manager.getBankUuid(1).equals(listedB));
    EXPECT_TRUE(manager.getBankUuid(2).equals(listedC));
    const VLUuid* const found[] = {&listedA, &ofA, &listedB, &listedC};
    const std::int32_t expected[] = {0, 0, 1, 2};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(manager.findBankByUuid(*found[k]), expected[k]) << k;
    EXPECT_EQ(manager.findBankByUuid(copies), -1) << "no bank is known by its copies' identity";
    EXPECT_TRUE(carriedIdentity(b).equals(copies)) << "a load writes no bank file";

    // Saved again, the state lists them as before.
    ASSERT_TRUE(manager.saveLibrarianState());
    VLBankFileManager later(prompts);
    later.setStateFilePath(stateFile);
    ASSERT_TRUE(later.loadLibrarianState());
    EXPECT_TRUE(later.getBankListedUuid(0).equals(listedA));
    EXPECT_TRUE(later.getBankListedUuid(1).equals(listedB));
    EXPECT_EQ(later.findBankByUuid(listedA), 0);
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(BankFileManagerTest, RefusedFilesAreReportedAndNotListed)
{
    addBanks("A");
    const juce::File old = bankCopy("Old");
    std::vector<std::uint8_t> bytes = fileBytes(old);
    putInt32At(bytes, 16, 0);
    putInt32At(bytes, 20, 99);
    putInt32At(bytes, 24, 9);
    writeBytes(old, bytes);
    const juce::File text = temp.child("text.vl_skbank");
    ASSERT_TRUE(text.replaceWithText("not a bank at all, not even close to one"));

    EXPECT_FALSE(manager.addBank(1, old));
    EXPECT_FALSE(manager.addBank(1, text));
    EXPECT_EQ(manager.getBankCount(), 1);
    EXPECT_EQ(prompts.alertTexts(),
              (std::vector<std::string>{"Bank Load Failure: Error:  Incompatible version.",
                                        "Bank Load Failure: Error:  Not a bank file."}));

    // The same file twice is listed twice; paths compare as the file system does (exactly,
    // or without case on Windows, where "a" names the same file as "A").
    const juce::File a = manager.getBankFilePath(0);
    EXPECT_TRUE(manager.isBankLoaded(a));
    const juce::File lowerCase = a.getSiblingFile("a.vl_skbank");
    EXPECT_EQ(manager.isBankLoaded(lowerCase), lowerCase == a);
    EXPECT_TRUE(manager.addBank(0, a));
    EXPECT_EQ(manager.getBankCount(), 2);
}

// A listed bank whose file goes while the instance runs answers empty lookups and stays
// listed, as a missing bank with no slots, until its file is back.
TEST_F(BankFileManagerTest, AVanishedBankAnswersEmptyLookupsAndStaysListedUntilItIsBack)
{
    addBanks("AB");
    const juce::File a = manager.getBankFilePath(0);
    const juce::File away = temp.child("A.away");
    ASSERT_TRUE(a.moveFileTo(away));
    EXPECT_EQ(manager.readPatchData(0, 2).getSize(), 0u);
    EXPECT_TRUE(manager.getPatchMetadata(0, 2).isNull());
    EXPECT_EQ(manager.readPatchData(1, 2), juce::MemoryBlock("PATCH", 5));
    EXPECT_EQ(manager.readPatchData(2, 2).getSize(), 0u);
    EXPECT_EQ(manager.readPatchData(1, 64).getSize(), 0u);
    EXPECT_EQ(manager.storeBankMetadata(0), kResultNoFile);
    EXPECT_EQ(manager.storeBankMetadata(1), kResultSuccess);

    manager.setBankSelected(0, true);
    EXPECT_EQ(order(), "AB");
    EXPECT_TRUE(manager.isBankMissing(0));
    EXPECT_EQ(manager.getBankFilePath(0), a);
    EXPECT_FALSE(manager.slotHasPatch(2));
    EXPECT_TRUE(manager.getSelectedSlotMetadata(2).isNull());
    EXPECT_EQ(manager.storePatchMetadata(2, VLSmartPtr<VLMetaData>(new VLMetaData())),
              kResultUpdateFailed);
    EXPECT_EQ(order(), "AB");
    EXPECT_EQ(prompts.alertTexts(),
              (std::vector<std::string>{"File I/O Exception: No input stream.  File moved?",
                                        "File I/O Exception: Failed to access.  File moved?"}));
    // Looking again while it is away changes nothing and says nothing more.
    EXPECT_FALSE(manager.openIfBack(0));
    EXPECT_FALSE(manager.openMissingBanksThatAreBack());
    EXPECT_EQ(prompts.alertTexts().size(), 2u);

    ASSERT_TRUE(away.moveFileTo(a));
    EXPECT_TRUE(manager.openIfBack(0));
    EXPECT_FALSE(manager.isBankMissing(0));
    EXPECT_TRUE(manager.slotHasPatch(2)) << "the selected bank's slots come back with it";
    EXPECT_EQ(manager.readPatchData(0, 2), juce::MemoryBlock("PATCH", 5));
}

// A bank whose file is away when the state is read (a drive not mounted, a folder being moved)
// is kept: listed as missing under what the state holds of it, the state file untouched, every
// later save writing it as it was, and it plays again once its file is back. A damaged file is
// left out and the state written without it, as before.
TEST_F(BankFileManagerTest, ABankAwayWhenTheStateIsReadIsKeptAndPlaysOnceItIsBack)
{
    addBanks("A");
    const juce::File folder = temp.child("drive");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File b = folder.getChildFile("B.vl_skbank");
    ASSERT_TRUE(bankCopy("B").moveFileTo(b));
    ASSERT_TRUE(manager.addBank(1, b));
    addBanks("C");
    manager.getBankMetadata(1)->setName(VLString("Bank on a drive"));
    ASSERT_EQ(manager.storeBankMetadata(1), kResultSuccess);
    manager.setBankSelected(1, true);
    ASSERT_TRUE(manager.saveLibrarianState());
    const VLUuid bIdentity = manager.getBankUuid(1);
    const VLUuid cIdentity = manager.getBankUuid(2);
    const juce::File c = manager.getBankFilePath(2);
    const juce::File backup = temp.child("Quorvane_Banks.vl_bankmgr_bak");
    const std::vector<std::uint8_t> state = fileBytes(stateFile);
    const std::vector<std::uint8_t> backupBefore = fileBytes(backup);

    // B's whole folder goes (an unmounted drive), C's file alone.
    const juce::File drive = temp.child("unmounted");
    ASSERT_TRUE(folder.moveFileTo(drive));
    ASSERT_TRUE(c.moveFileTo(temp.child("C.away")));
    for (int session = 0; session < 2; ++session)
    {
        SCOPED_TRACE(session);
        VLBankFileManager later(prompts);
        later.setStateFilePath(stateFile);
        EXPECT_TRUE(later.loadLibrarianState());
        ASSERT_EQ(later.getBankCount(), 3);
        EXPECT_FALSE(later.isBankMissing(0));
        EXPECT_TRUE(later.isBankMissing(1));
        EXPECT_TRUE(later.isBankMissing(2));
        EXPECT_EQ(later.getBankFilePath(1), b);
        EXPECT_TRUE(later.getBankMetadata(1)->getName().equals("Bank on a drive"));
        EXPECT_TRUE(later.isBankSelected(1));
        EXPECT_EQ(later.findBankByUuid(bIdentity), 1);
        EXPECT_EQ(later.findBankByUuid(cIdentity), 2);
        EXPECT_EQ(later.readPatchData(1, 2).getSize(), 0u);
        EXPECT_TRUE(later.getPatchMetadata(1, 2).isNull());
        EXPECT_EQ(fileBytes(stateFile), state) << "the state was written for an absence";
        EXPECT_EQ(fileBytes(backup), backupBefore);
    }
    EXPECT_TRUE(prompts.prompts.empty());

    // Any other change while they are away writes them as the state held them.
    VLBankFileManager later(prompts);
    later.setStateFilePath(stateFile);
    ASSERT_TRUE(later.loadLibrarianState());
    ASSERT_TRUE(later.addBank(3, bankCopy("D")));
    later.setBankSelected(3, true);
    ASSERT_TRUE(later.moveSelectedBanks(-1)); // B, A, D, C
    EXPECT_EQ(later.removeBank(1), 1);
    {
        VLBankFileManager reader(prompts);
        reader.setStateFilePath(stateFile);
        EXPECT_TRUE(reader.loadLibrarianState());
        ASSERT_EQ(reader.getBankCount(), 3);
        EXPECT_EQ(reader.getBankFilePath(0), b);
        EXPECT_EQ(reader.getBankFilePath(1).getFileName(), "D.vl_skbank");
        EXPECT_EQ(reader.getBankFilePath(2), c);
        EXPECT_TRUE(reader.isBankMissing(0));
        EXPECT_TRUE(reader.isBankMissing(2));
        EXPECT_TRUE(reader.getBankMetadata(0)->getName().equals("Bank on a drive"));
        EXPECT_TRUE(reader.getBankUuid(0).equals(bIdentity));
        EXPECT_TRUE(reader.getBankListedUuid(2).equals(manager.getBankListedUuid(2)));
    }
    EXPECT_TRUE(prompts.prompts.empty());

    // Back: the running instance finds them when it looks, a new one when it reads the state.
    ASSERT_TRUE(drive.moveFileTo(folder));
    ASSERT_TRUE(temp.child("C.away").moveFileTo(c));
    EXPECT_TRUE(later.openMissingBanksThatAreBack());
    EXPECT_EQ(later.readPatchData(later.findBankByUuid(bIdentity), 2),
              juce::MemoryBlock("PATCH", 5));
    VLBankFileManager back(prompts);
    back.setStateFilePath(stateFile);
    EXPECT_TRUE(back.loadLibrarianState());
    ASSERT_EQ(back.getBankCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(back.isBankMissing(i)) << i;
    EXPECT_EQ(back.readPatchData(back.findBankByUuid(bIdentity), 2), juce::MemoryBlock("PATCH", 5));
    EXPECT_EQ(back.readPatchData(back.findBankByUuid(cIdentity), 2), juce::MemoryBlock("PATCH", 5));
    EXPECT_TRUE(prompts.prompts.empty());

    // A damaged file is no absence: it is left out and the state written without it, the
    // missing bank kept.
    ASSERT_TRUE(c.moveFileTo(temp.child("C.away")));
    const juce::File d = back.getBankFilePath(1);
    ASSERT_EQ(d.getFileName(), "D.vl_skbank");
    writeBytes(d, {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'});
    VLBankFileManager damaged(prompts);
    damaged.setStateFilePath(stateFile);
    EXPECT_FALSE(damaged.loadLibrarianState());
    EXPECT_EQ(prompts.alertTexts(),
              (std::vector<std::string>{"Bank Librarian: Some bank files failed to load."}));
    ASSERT_EQ(damaged.getBankCount(), 2);
    EXPECT_EQ(damaged.getBankFilePath(0), b);
    EXPECT_EQ(damaged.getBankFilePath(1), c);
    EXPECT_TRUE(damaged.isBankMissing(1));
    EXPECT_EQ(stateTree()->countChildren(makeChunkId("bank")), 2);
}

// The load neither waits for the question nor leaves the corrupt state in place: it saves
// first, and the question comes afterwards; Yes then drops the backup of the corrupt file.
TEST_F(BankFileManagerTest, CorruptStateIsSavedOverBeforeThePurgeQuestionIsAnswered)
{
    addBanks("A");
    std::vector<std::uint8_t> corrupt = fileBytes(stateFile);
    corrupt[corrupt.size() / 2] ^= 0x01;
    const juce::File backup = temp.child("Quorvane_Banks.vl_bankmgr_bak");
    prompts.holdAnswers = true;
    for (const bool answer : {true, false})
    {
        writeBytes(stateFile, corrupt);
        prompts.prompts.clear();
        prompts.yesNoAnswers = {answer};
        EXPECT_FALSE(manager.loadLibrarianState());
        EXPECT_EQ(manager.getBankCount(), 0);
        ASSERT_EQ(fileBytes(stateFile).size(), 28u) << answer;
        EXPECT_TRUE(stateTree()->isValid());
        EXPECT_EQ(stateTree()->getChunkId(), makeChunkId("bmgr"));
        EXPECT_EQ(fileBytes(backup), corrupt);
        ASSERT_EQ(prompts.held.size(), 1u);
        prompts.answerHeld();
        // After Yes the backup is the emptied file; after No it keeps the unreadable state.
        EXPECT_EQ(fileBytes(backup), answer ? std::vector<std::uint8_t>{} : corrupt);
        EXPECT_EQ(fileBytes(stateFile).size(), 28u);
        ASSERT_EQ(prompts.prompts.size(), 2u);
        EXPECT_EQ(prompts.prompts[0].title, "Load Banks Failure");
        EXPECT_EQ(prompts.prompts[0].message,
                  "Skarnel has detected that persistent state for your loaded banks is corrupt.  "
                  "Do you wish to purge this state and load reload banks manually "
                  "(recommended)?");
        EXPECT_EQ(prompts.alertTexts(),
                  (std::vector<std::string>{"Bank Librarian: Some bank files failed to load."}));
    }
    // An answer after the manager is gone touches nothing.
    writeBytes(stateFile, corrupt);
    {
        VLBankFileManager gone(prompts);
        gone.setStateFilePath(stateFile);
        EXPECT_FALSE(gone.loadLibrarianState());
    }
    prompts.yesNoAnswers = {true};
    prompts.answerHeld();
    EXPECT_EQ(fileBytes(backup), corrupt);
}

/** A copy of the template bank with one compartment too many: damaged, and repairable. */
juce::File damagedCopy(const juce::File& bank)
{
    VLBankFile file;
    EXPECT_EQ(file.openPackedFile(bank, true), kResultSuccess);
    EXPECT_EQ(file.insertRiffCompartment(kCompartmentBankMeta, 1, VLMetaData().toRiff()),
              kResultSuccess);
    return bank;
}

// A scan lists what it can and asks nothing: a damaged bank is left out and logged. Only a
// bank the user adds is offered for repair, and its answer comes later: Yes lists it where
// it was asked for and saves, No says why it was refused, and a manager gone by then is
// never touched.
TEST_F(BankFileManagerTest, ADamagedBankIsLeftOutQuietlyOrOfferedForRepairToTheUser)
{
    addBanks("A");
    const juce::File damaged = damagedCopy(bankCopy("D"));
    {
        LogCapture log;
        EXPECT_FALSE(manager.addBank(1, damaged, true, VLBankAddMode::quiet));
        EXPECT_TRUE(prompts.prompts.empty());
        EXPECT_EQ(manager.getBankCount(), 1);
        EXPECT_NE(log.text().find(damaged.getFullPathName().toStdString()), std::string::npos);
    }

    prompts.holdAnswers = true;
    std::vector<std::int32_t> listed;
    for (const bool yes : {false, true})
    {
        prompts.prompts.clear();
        const std::vector<std::uint8_t> stateBefore = fileBytes(stateFile);
        EXPECT_FALSE(manager.addBank(0, damaged, true, VLBankAddMode::interactive,
                                     [&listed](std::int32_t at) { listed.push_back(at); }));
        EXPECT_EQ(manager.getBankCount(), 1);
        ASSERT_EQ(prompts.of(Kind::question).size(), 1u);
        EXPECT_EQ(prompts.prompts[0].title, "Bank File Damaged");
        EXPECT_EQ(fileBytes(stateFile), stateBefore);
        prompts.yesNoAnswers = {yes};
        prompts.answerHeld();
        if (!yes)
        {
            EXPECT_EQ(manager.getBankCount(), 1);
            EXPECT_EQ(prompts.alertTexts(),
                      (std::vector<std::string>{"Bank Load Failure: Error:  Not a bank file."}));
        }
    }
    EXPECT_EQ(listed, std::vector<std::int32_t>{0});
    ASSERT_EQ(manager.getBankCount(), 2);
    EXPECT_EQ(manager.getBankFilePath(0), damaged);
    EXPECT_EQ(stateTree()->countChildren(makeChunkId("bank")), 2);
    VLBankFile repaired;
    ASSERT_EQ(repaired.openPackedFile(damaged, true), kResultSuccess);
    EXPECT_TRUE(repaired.hasAllCompartments());

    const juce::File other = damagedCopy(bankCopy("E"));
    {
        VLBankFileManager gone(prompts);
        EXPECT_FALSE(gone.addBank(0, other, false, VLBankAddMode::interactive,
                                  [&listed](std::int32_t at) { listed.push_back(at); }));
    }
    prompts.yesNoAnswers = {true};
    prompts.answerHeld();
    EXPECT_EQ(listed.size(), 1u);
}

TEST_F(BankFileManagerTest, ReadOnlyOrMissingStateFileIsNeverWritten)
{
    addBanks("A");
    const std::vector<std::uint8_t> before = fileBytes(stateFile);
    ASSERT_TRUE(stateFile.setReadOnly(true));
    EXPECT_FALSE(manager.saveLibrarianState());
    EXPECT_FALSE(manager.addBank(1, bankCopy("B")));
    EXPECT_EQ(fileBytes(stateFile), before);
    EXPECT_EQ(prompts.alertTexts().back(),
              "Save Bank Librarian State: Permissions or file path issue, could not save.");
    ASSERT_TRUE(stateFile.setReadOnly(false));

    VLBankFileManager noPath(prompts);
    EXPECT_FALSE(noPath.saveLibrarianState());
    EXPECT_TRUE(noPath.loadLibrarianState());

    // An owner that says it once itself takes the place of the box.
    prompts.prompts.clear();
    int told = 0;
    noPath.setSaveFailureHandler([&told] { ++told; });
    EXPECT_FALSE(noPath.saveLibrarianState());
    EXPECT_FALSE(noPath.saveLibrarianState());
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(prompts.prompts.empty());
}

TEST_F(BankFileManagerTest, RemoveBankSavesAndIndexPastTheEndOnlySaves)
{
    addBanks("ABC");
    manager.setBankSelected(1, true);
    manager.setBankSelected(2, true);
    EXPECT_EQ(manager.removeBank(1), 1);
    EXPECT_EQ(order(), "AC");
    EXPECT_EQ(stateTree()->childCount(), 2);
    // C is now the single selected bank and its slots are shown.
    EXPECT_TRUE(manager.slotHasPatch(2));
    EXPECT_EQ(manager.removeBank(2), 0);
    EXPECT_EQ(manager.getBankCount(), 2);
    EXPECT_TRUE(manager.getBankMetadata(5).isNull());
    EXPECT_EQ(manager.getBankFilePath(-1), juce::File());
}

TEST(PackPatchWithMetadata, KeepsTheLoadableChildrenAndAddsTheRecord)
{
    VLSmartPtr<VLRiffPacker> patch(new VLRiffPacker(makeChunkId("RIFF")));
    for (const char* id : {"xtra", "pane", "data", "pcom", "data"})
    {
        const char code[5] = {id[0], id[1], id[2], id[3], 0};
        patch->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId(code), id, 4)));
    }
    VLSmartPtr<VLMetaData> meta(new VLMetaData());
    meta->setName("Bass");
    const juce::MemoryBlock packed =
        VLBankFileManager::packPatchWithMetadata(serialiseTree(patch), meta);
    const VLRiffPacker tree(packed.getData(), static_cast<std::int64_t>(packed.getSize()), false);
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree.getChunkId(), makeChunkId("RIFF"));
    ASSERT_EQ(tree.childCount(), 4);
    EXPECT_EQ(tree.childAt(0)->getChunkId(), makeChunkId("data"));
    EXPECT_EQ(tree.childAt(1)->getChunkId(), makeChunkId("pcom"));
    EXPECT_EQ(tree.childAt(2)->getChunkId(), makeChunkId("pane"));
    EXPECT_EQ(tree.childAt(3)->getChunkId(), makeChunkId("meta"));

    const juce::MemoryBlock bare =
        VLBankFileManager::packPatchWithMetadata(juce::MemoryBlock("junk", 4), {});
    const VLRiffPacker empty(bare.getData(), static_cast<std::int64_t>(bare.getSize()), false);
    EXPECT_TRUE(empty.isValid());
    EXPECT_EQ(empty.childCount(), 0);
}

} // namespace
