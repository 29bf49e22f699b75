/*
 * Creates banks on disk, damages or edits their bytes, and checks what opening, validating and
 * repairing them reports. A test usually makes an empty bank, changes it through one bank object
 * or directly in the file, and then opens the same path with a fresh object, so the result comes
 * from the disk and not from memory. Opening reads the table, validation then compares it with the
 * expected compartments, and repair is a separate call. The image tests at the end use chunks in
 * memory and touch no file.
 */
#include "banks/VLBankFile.h"
#include "tests/banks/BankTestSupport.h"
#include "tests/support/HandChunk.h"
#include "tests/support/ScriptedPromptService.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

class BankFileTest : public JuceFolderTest
{
protected:
    juce::File file = temp.child("A Bank.vl_skbank");
    ScriptedPromptService prompts;

    // The terminating zero is left out, so "PATCH" gives five bytes.
    juce::MemoryBlock patchBytes(const char* text) { return juce::MemoryBlock(text, strlen(text)); }
};

TEST_F(BankFileTest, NewBankHasTheDefaultCompartmentsInOrder)
{
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    const std::vector<vl_file_compartment>& table = bank.getTable();
    // One bank record plus a metadata and a data compartment for each of 64 slots: 1 + 2 x 64.
    ASSERT_EQ(table.size(), 129u);
    // A default record serialises to the same length for the bank and for a patch, so one size
    // serves all 65 metadata entries.
    const std::int64_t metaSize = serialiseTree(VLMetaData().toRiff()).getSize();
    // Data starts right after the 40-byte header, and the loop carries this offset forward to
    // prove there are no gaps.
    std::int64_t offset = 40;
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const bool isMeta = i == 0;
        // After the bank record at index 0, slot s has its metadata at 2s + 1 and its data at 2s +
        // 2; slot 63 therefore ends the table at 127 and 128.
        const bool isPatchMeta = i % 2 == 1;
        EXPECT_EQ(table[i].type,
                  isMeta ? kCompartmentBankMeta
                         : (isPatchMeta ? kCompartmentPatchMeta : kCompartmentPatchData));
        EXPECT_EQ(table[i].contentKind, isMeta || isPatchMeta ? 2 : 1);
        EXPECT_EQ(table[i].dataOffset, offset);
        EXPECT_EQ(table[i].dataSize, isMeta || isPatchMeta ? metaSize : 1);
        offset += table[i].dataSize;
    }
    const std::vector<std::uint8_t> bytes = fileBytes(file);
    // The table follows the last data byte, with 24 bytes for an entry.
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), offset + 129 * 24);
    EXPECT_EQ(static_cast<std::uint32_t>(int32At(bytes, 0)), referenceContainerChecksum(bytes));

    VLBankFile reopened;
    ASSERT_EQ(reopened.openPackedFile(file, true), kResultSuccess);
    EXPECT_FALSE(reopened.hadChecksumMismatch());
    EXPECT_EQ(reopened.validate(), kResultSuccess);
    const VLSmartPtr<VLMetaData> bankMeta = reopened.readBankMetadata();
    for (std::int32_t slot = 0; slot < VLBankFile::getSlotCount(); ++slot)
    {
        const juce::MemoryBlock data = reopened.readPatchData(slot);
        ASSERT_EQ(data.getSize(), 1u);
        // An empty slot is one zero byte, not an empty compartment: writing zero bytes as a
        // replacement would delete the entry and shift the ordinals behind it.
        EXPECT_EQ(data[0], 0);
        const VLSmartPtr<VLMetaData> meta = reopened.readPatchMetadata(slot);
        EXPECT_EQ(meta->getName().length(), 0);
        EXPECT_FALSE(meta->isLocked());
        // The patches of a new bank carry the identity of the bank itself.
        EXPECT_TRUE(meta->getUuid().equals(bankMeta->getUuid()));
    }
    // Slots run from 0 to 63; a number outside gives an empty block, which differs from the single
    // byte of an empty slot.
    EXPECT_EQ(reopened.readPatchData(64).getSize(), 0u);
    EXPECT_EQ(reopened.readPatchData(-1).getSize(), 0u);
}

TEST_F(BankFileTest, NewBankMatchesItsLayoutWorkedOutByHand)
{
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    const std::vector<std::uint8_t> bytes = fileBytes(file);
    // The identity is the one value taken from the bank under test; the rest of the expected file
    // is written out by hand.
    const std::array<std::uint8_t, 16> id = bank.readBankMetadata()->getUuid().bytes();

    // The default record: empty string chunks, lock 0, no password, the identity.
    const Bytes record =
        handChunk("meta", {},
                  {handChunk("name", {}), handChunk("auth", {}), handChunk("time", {}),
                   handChunk("lock", {0}),
                   handChunk("uuid", {}, {handChunk("uuid", Bytes(id.begin(), id.end()))}),
                   handChunk("desc", {}), handChunk("geo ", {}), handChunk("gnre", {})});
    // The ten chunks carry 17 payload bytes, one for the lock and sixteen for the identity; the
    // other 280 are framing.
    ASSERT_EQ(record.size(), 297u);

    // meta, then pmta i and pdat i (one zero byte) for every slot; the table of 129 entries
    // ends the file.
    Bytes data;
    Bytes table;
    // The table entry must be built before the content is appended, because 40 + data.size() is
    // the offset of the content only until then. The first calls give offsets 40, 337 and 634,
    // then 635 after the one-byte slot.
    auto add = [&](const Bytes& content, const char* typeInFile, std::int32_t kind)
    {
        appendLE(table, 40 + data.size(), 8);
        appendLE(table, content.size(), 8);
        table.insert(table.end(), typeInFile, typeInFile + 4);
        appendLE(table, static_cast<std::uint32_t>(kind), 4);
        data.insert(data.end(), content.begin(), content.end());
    };
    add(record, "atem", 2);
    for (int slot = 0; slot < 64; ++slot)
    {
        add(record, "atmp", 2);
        add({0}, "tadp", 1);
    }
    // The checksum word stays zero here and is compared separately below.
    Bytes want = {0, 0, 0, 0, 'k', 'n', 'b', 'c'};
    // The data comes to 65 x 297 + 64 = 19369 bytes, which puts the table at 19409.
    appendLE(want, 40 + data.size(), 8);
    // Four version words, the entry count and a zero word bring the header to 40 bytes.
    const Bytes rest = int32s({1, 4, 0, 1, 129, 0});
    want.insert(want.end(), rest.begin(), rest.end());
    want.insert(want.end(), data.begin(), data.end());
    want.insert(want.end(), table.begin(), table.end());
    // 19409 + 129 x 24.
    ASSERT_EQ(want.size(), 22505u);
    ASSERT_EQ(bytes.size(), want.size());
    // The first four bytes are skipped because the expected file has no checksum in them; the sum
    // itself starts at byte 4, so the zeros do not disturb it.
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.end(), want.begin() + 4));
    EXPECT_EQ(static_cast<std::uint32_t>(int32At(bytes, 0)), referenceContainerChecksum(want));
}

TEST_F(BankFileTest, MetadataRoundTripsThroughItsCompartments)
{
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    VLSmartPtr<VLMetaData> meta(new VLMetaData());
    meta->setName("Lead");
    meta->setAuthor("Someone");
    EXPECT_TRUE(bank.writePatchMetadata(7, meta));
    EXPECT_FALSE(bank.writePatchMetadata(64, meta));
    EXPECT_FALSE(bank.writePatchMetadata(7, VLSmartPtr<VLMetaData>()));
    // The same object is reused under a new name after slot 7 was written. Slot 7 must still read
    // "Lead", while the identity stays common to both records.
    meta->setName("Bank");
    EXPECT_TRUE(bank.writeBankMetadata(meta));
    VLBankFile reopened;
    ASSERT_EQ(reopened.openPackedFile(file, true), kResultSuccess);
    EXPECT_TRUE(reopened.readPatchMetadata(7)->getName().equals("Lead"));
    EXPECT_TRUE(reopened.readPatchMetadata(7)->getUuid().equals(meta->getUuid()));
    EXPECT_TRUE(reopened.readBankMetadata()->getName().equals("Bank"));
    // Writing metadata replaces the compartment in place; an insertion would have raised the
    // count.
    EXPECT_EQ(reopened.getTable().size(), 129u);
}

// Validation never asks (a scan or a load must not stop at a question): a damaged bank is
// refused and closed. The question is its own call, and the repair keeps every patch.
TEST_F(BankFileTest, DamagedBankIsRefusedWithoutAQuestionAndRepairKeepsEveryPatch)
{
    {
        VLBankFile bank;
        ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
        ASSERT_EQ(bank.writeCompartment(kCompartmentPatchData, 3, 1, patchBytes("PATCH"), false),
                  kResultSuccess);
        // Replacing with no bytes deletes the entry, so the last slot loses its metadata and 128
        // entries remain.
        ASSERT_EQ(bank.writeCompartment(kCompartmentPatchMeta, 63, 2, {}, false), kResultSuccess);
    }
    // A flipped byte as well: the checksum fails, the table is read all the same.
    std::vector<std::uint8_t> bytes = fileBytes(file);
    // Byte 45 lies in the bank record, well before the table. Its checksum position is 41, so
    // flipping the lowest bit shifts the sum by 2.
    bytes[45] ^= 1;
    writeBytes(file, bytes);

    VLBankFile refused;
    // A wrong checksum alone does not fail the opening; it is kept as a flag, and the refusal
    // comes from the missing compartment.
    ASSERT_EQ(refused.openPackedFile(file, true), kResultSuccess);
    EXPECT_TRUE(refused.hadChecksumMismatch());
    EXPECT_EQ(refused.validate(), kResultBankRefused);
    EXPECT_EQ(refused.getPath(), juce::File());
    EXPECT_TRUE(prompts.prompts.empty());

    prompts.yesNoAnswers = {true};
    std::vector<bool> answers;
    // The scripted service answers during the call, so the local vector captured by reference is
    // still alive and already filled on the next line.
    VLBankFile::askToRepair(prompts, [&answers](bool yes) { answers.push_back(yes); });
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_EQ(prompts.of(ScriptedPromptService::Kind::question).size(), 1u);
    EXPECT_EQ(prompts.prompts[0].title, "Bank File Damaged");
    EXPECT_EQ(prompts.prompts[0].message,
              "The bank file you are trying to load appears to be damaged.  Would you like "
              "Skarnel to attempt repair?");
    EXPECT_EQ(prompts.prompts[0].icon, VLPromptIcon::warning);

    VLBankFile repaired;
    ASSERT_EQ(repaired.openAndRepair(file), kResultSuccess);
    EXPECT_TRUE(repaired.hasExpectedCompartments());
    // The missing metadata is added at the end of the table, behind the data of slot 63.
    // Compartments are found by type and ordinal, so it still belongs to that slot.
    EXPECT_EQ(repaired.getTable().back().type, kCompartmentPatchMeta);
    const juce::MemoryBlock patch = repaired.readPatchData(3);
    EXPECT_EQ(patch, patchBytes("PATCH"));
    // A fresh object shows that the repair reached the disk with a matching checksum.
    VLBankFile again;
    ASSERT_EQ(again.openPackedFile(file, true), kResultSuccess);
    EXPECT_FALSE(again.hadChecksumMismatch());
    EXPECT_EQ(again.validate(), kResultSuccess);
}

TEST_F(BankFileTest, ExtraCompartmentsAreRefusedAndKeptByTheRepair)
{
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    // Just one bank record exists, so ordinal 1 lies past the end and the insertion appends a
    // second.
    ASSERT_EQ(bank.insertRiffCompartment(kCompartmentBankMeta, 1, VLMetaData().toRiff()),
              kResultSuccess);
    // The repair removes nothing, so the second round meets the same extra record, is refused
    // again, and must still count two, not three.
    for (int open = 0; open < 2; ++open)
    {
        VLBankFile reopened;
        ASSERT_EQ(reopened.openPackedFile(file, true), kResultSuccess);
        EXPECT_EQ(reopened.validate(), kResultBankRefused);
        VLBankFile repaired;
        EXPECT_EQ(repaired.openAndRepair(file), kResultSuccess);
        EXPECT_EQ(repaired.countCompartments(kCompartmentBankMeta), 2);
    }
}

TEST_F(BankFileTest, FailedWritesAreReportedAndLeaveNoHalfBank)
{
    {
        // Creating a bank takes many write steps; failing from step 200 on stops it partway, and
        // the unfinished file must be gone afterwards.
        WriteFaults faults(200);
        VLBankFile bank;
        EXPECT_EQ(bank.createEmptyBank(file), kResultUpdateFailed);
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(bank.getPath(), juce::File());
    }
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    // Deleting the data of slot 0 gives the repair something to write.
    ASSERT_EQ(bank.writeCompartment(kCompartmentPatchData, 0, 2, {}, false), kResultSuccess);
    const std::vector<std::uint8_t> before = fileBytes(file);
    {
        // The step count runs on across both calls. The repair fails at step 3, so the metadata
        // write that follows fails from its first step.
        WriteFaults faults(3);
        EXPECT_EQ(bank.repair(), kResultUpdateFailed);
        VLSmartPtr<VLMetaData> meta(new VLMetaData());
        EXPECT_FALSE(bank.writeBankMetadata(meta));
    }
    EXPECT_EQ(fileBytes(file), before);
    bank.close();
    {
        WriteFaults faults(1);
        // Here a failed repair is reported as a refused bank, unlike the update error from
        // repair() above, and the bank ends up closed.
        EXPECT_EQ(bank.openAndRepair(file), kResultBankRefused);
        EXPECT_EQ(bank.getPath(), juce::File());
    }
}

TEST_F(BankFileTest, VersionNumberFromTheHeaderWords)
{
    VLBankFile bank;
    ASSERT_EQ(bank.createEmptyBank(file), kResultSuccess);
    struct Case
    {
        std::int32_t words[4];
        std::uint32_t number;
    };
    // The cases fit first x 100000 + second x 1000 + third x 100, with the fourth word adding
    // nothing: 99 x 1000 + 9 x 100 = 99900. All four words are overwritten in each round, so
    // nothing carries over.
    for (const Case& c :
         {Case{{0, 99, 9, 1}, 99900}, Case{{1, 0, 0, 0}, 100000}, Case{{1, 4, 0, 1}, 104000}})
    {
        std::vector<std::uint8_t> bytes = fileBytes(file);
        for (int k = 0; k < 4; ++k)
            putInt32At(bytes, 16 + 4 * k, c.words[k]);
        writeBytes(file, bytes);
        VLBankFile reopened;
        // The check is off because the version words lie under the checksum, which was not
        // recomputed.
        ASSERT_EQ(reopened.openPackedFile(file, false), kResultSuccess);
        EXPECT_EQ(reopened.getVersionNumber(), c.number);
    }
}

TEST(ImageChunk, RoundTripsPixelForPixelInColumnOrder)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Unequal sides expose swapped axes, and both coordinates fit in a byte, so red holds x and
    // green holds y.
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 100; ++y)
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<std::uint8_t>(x),
                                          static_cast<std::uint8_t>(y), std::uint8_t{7},
                                          std::uint8_t{255}));
    const VLSmartPtr<VLRiffPacker> chunk = imageToChunk(image);
    ASSERT_FALSE(chunk.isNull());
    EXPECT_EQ(chunk->getChunkId(), makeChunkId("img "));
    ASSERT_EQ(chunk->childCount(), 3);
    EXPECT_EQ(chunk->childAt(0)->getChunkId(), makeChunkId("widh"));
    EXPECT_EQ(chunk->childAt(1)->getChunkId(), makeChunkId("heit"));
    const VLSmartPtr<VLRiffPacker> data = chunk->childAt(2);
    // 200 x 100 pixels of four bytes.
    ASSERT_EQ(data->getPayloadLength(), 80000);
    // Pixel (x=1, y=0) follows the whole first column.
    EXPECT_EQ(data->getPayload()[100 * 4], 1);
    // The second pixel is (0, 1), one step down the column, and its green byte holds y.
    EXPECT_EQ(data->getPayload()[4 + 1], 1);
    EXPECT_EQ(data->getPayload()[3], 255);

    // Reading back works under another chunk id as well, so the image is found by its children.
    chunk->setChunkId(makeChunkId("ilog"));
    const juce::Image back = imageFromChunk(chunk);
    ASSERT_TRUE(back.isValid());
    ASSERT_EQ(back.getWidth(), 200);
    ASSERT_EQ(back.getHeight(), 100);
    for (int x = 0; x < 200; x += 7)
        for (int y = 0; y < 100; y += 3)
            EXPECT_EQ(back.getPixelAt(x, y), image.getPixelAt(x, y));
    EXPECT_TRUE(imageToChunk(juce::Image()).isNull());
}

TEST(ImageChunk, RefusesSizesOutOfRangeAndShortChildren)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Builds an image chunk with freely chosen sizes and child lengths, so that one value at a
    // time can be wrong.
    auto make =
        [](std::int32_t width, std::int32_t widthBytes, std::int32_t height, std::int32_t dataBytes)
    {
        VLSmartPtr<VLRiffPacker> chunk(new VLRiffPacker(makeChunkId("img ")));
        // The low two bytes are enough for the sizes used; widthBytes below decides how many of
        // the four are handed over.
        const std::uint8_t w[4] = {static_cast<std::uint8_t>(width),
                                   static_cast<std::uint8_t>(width >> 8), 0, 0};
        const std::uint8_t h[4] = {static_cast<std::uint8_t>(height),
                                   static_cast<std::uint8_t>(height >> 8), 0, 0};
        std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes), 0xFF);
        chunk->addChild(
            VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("widh"), w, widthBytes)));
        chunk->addChild(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("heit"), h, 4)));
        chunk->addChild(VLSmartPtr<VLRiffPacker>(
            new VLRiffPacker(makeChunkId("data"), data.data(), dataBytes)));
        return chunk;
    };
    // The valid case that the others depart from: 2 x 3 pixels need 24 bytes.
    EXPECT_TRUE(imageFromChunk(make(2, 4, 3, 24)).isValid());
    // The data is complete here, so the width of 4096 alone causes the refusal.
    EXPECT_FALSE(imageFromChunk(make(4096, 4, 1, 4096 * 4)).isValid());
    EXPECT_FALSE(imageFromChunk(make(0, 4, 1, 16)).isValid());
    EXPECT_FALSE(imageFromChunk(make(2, 3, 3, 24)).isValid());
    // One byte short of the 24 needed.
    EXPECT_FALSE(imageFromChunk(make(2, 4, 3, 23)).isValid());
    // Sizes this large would need 67076100 bytes, far more than the 16 supplied.
    EXPECT_FALSE(imageFromChunk(make(4095, 4, 4095, 16)).isValid());
    EXPECT_FALSE(
        imageFromChunk(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("img ")))).isValid());
    EXPECT_FALSE(imageFromChunk(VLSmartPtr<VLRiffPacker>()).isValid());
}

} // namespace
