/*
 * Writes small packed containers and compares the file with byte layouts worked out by hand, then
 * damages the bytes and checks which result, flag or exception comes back. A container is a
 * 40-byte header, the compartment data back to back, and a table of 24-byte entries at the end.
 * Compartments are addressed by type and by ordinal within that type. A packer keeps the path and
 * table in memory after creating or opening, so tests that edit the file directly open it again,
 * except where a file changing underneath is the point.
 */
#include "banks/VLFilePacker.h"
#include "foundation/VLException.h"
#include "tests/banks/BankTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
using namespace velmora::test;

namespace
{

// An id holds its first letter in the highest byte, so the little-endian file shows it reversed:
// "meta" is stored as "atem".
const std::int32_t kMeta = makeChunkId("meta");
const std::int32_t kPdat = makeChunkId("pdat");
const std::int32_t kPmta = makeChunkId("pmta");

// The length is passed explicitly, so an empty string gives an empty block and zero bytes inside
// the text survive.
juce::MemoryBlock block(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

std::string text(const juce::MemoryBlock& bytes)
{
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

class FilePackerTest : public JuceFolderTest
{
protected:
    juce::File file = temp.child("banks/bank.vl_skbank");

    /** A container holding the given (type, text) compartments in order. */
    VLFilePacker make(const std::vector<std::pair<std::int32_t, std::string>>& compartments)
    {
        VLFilePacker packer;
        packer.createPackedFile(file);
        // The ordinal is the number of compartments of that type so far, which is one past the
        // last. The insertion therefore appends, and the table keeps the order of the list even
        // when types alternate.
        for (const auto& [type, bytes] : compartments)
            EXPECT_EQ(packer.writeCompartment(type, packer.countCompartments(type), 1, block(bytes),
                                              true),
                      kResultSuccess);
        return packer;
    }

    /** The texts of the compartments in table order, as "type:text". */
    std::vector<std::string> contents(VLFilePacker& packer)
    {
        std::vector<std::string> found;
        // The bytes are read from the file through the offset and size of each entry, so a wrong
        // table shows up as wrong text.
        for (const vl_file_compartment& entry : packer.getTable())
        {
            // Takes the id apart from the highest byte down; the fifth character ends the string.
            const char id[5] = {
                static_cast<char>(entry.type >> 24), static_cast<char>(entry.type >> 16),
                static_cast<char>(entry.type >> 8), static_cast<char>(entry.type), 0};
            found.push_back(std::string(id) + ":" + text(packer.readCompartment(entry)));
        }
        return found;
    }
};

TEST_F(FilePackerTest, EmptyContainerIsTheHeaderAlone)
{
    VLFilePacker packer;
    // Before a file is created or opened the kind is zero, while the version already has its
    // default words.
    EXPECT_EQ(packer.getKind(), 0);
    EXPECT_EQ(packer.getVersion(), (std::array<std::int32_t, 4>{1, 4, 0, 1}));
    packer.createPackedFile(file);
    std::vector<std::uint8_t> want(40, 0);
    // Bytes 8 to 15 are the table offset. With no data the table would start right behind the
    // header, at 40.
    want[4] = 'k', want[5] = 'n', want[6] = 'b', want[7] = 'c', want[8] = 40;
    want[16] = 1, want[20] = 4, want[28] = 1;
    EXPECT_EQ(fileBytes(file), want);
    EXPECT_EQ(packer.getKind(), kContainerKindBank);
    // A new container has a zero checksum word, as the bytes above show, and it is opened here
    // with the check off. The first update writes a real sum.
    EXPECT_EQ(packer.openPackedFile(file, false), kResultSuccess);
    EXPECT_TRUE(packer.getTable().empty());
}

TEST_F(FilePackerTest, UpdateWritesHeaderDataTableAndChecksumByTheLayout)
{
    VLFilePacker packer = make({{kMeta, "abc"}});
    // 600 bytes reach across several of the 128-byte blocks in which the checksum counts its
    // positions.
    ASSERT_EQ(packer.writeCompartment(kPdat, 0, 2, block(std::string(600, 'x')), true),
              kResultSuccess);
    const std::vector<std::uint8_t> bytes = fileBytes(file);
    // The total is 691 bytes: header, 603 bytes of data and two entries.
    ASSERT_EQ(bytes.size(), 40u + 3 + 600 + 2 * 24);
    EXPECT_EQ(static_cast<std::uint32_t>(int32At(bytes, 0)), referenceContainerChecksum(bytes));
    // Rules out the zero word left by creation.
    EXPECT_NE(int32At(bytes, 0), 0);
    EXPECT_EQ(int32At(bytes, 4), makeChunkId("cbnk"));
    // The table offset is 40 + 3 + 600.
    EXPECT_EQ(int64At(bytes, 8), 643);
    EXPECT_EQ(int32At(bytes, 16), 1);
    EXPECT_EQ(int32At(bytes, 20), 4);
    EXPECT_EQ(int32At(bytes, 24), 0);
    EXPECT_EQ(int32At(bytes, 28), 1);
    // The entry count, followed by a word that stays zero.
    EXPECT_EQ(int32At(bytes, 32), 2);
    EXPECT_EQ(int32At(bytes, 36), 0);
    EXPECT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 43), "abc");
    // Table: {40, 3, 'meta', 1}, {43, 600, 'pdat', 2}; ids little-endian ("atem").
    EXPECT_EQ(int64At(bytes, 643), 40);
    // An entry is an 8-byte offset, an 8-byte size, the 4-byte type and the 4-byte content kind.
    // The first starts at 643 and the second 24 bytes later, at 667.
    EXPECT_EQ(int64At(bytes, 651), 3);
    EXPECT_EQ(std::string(bytes.begin() + 659, bytes.begin() + 663), "atem");
    EXPECT_EQ(int32At(bytes, 663), 1);
    // Starts where the first compartment ends, 40 + 3.
    EXPECT_EQ(int64At(bytes, 667), 43);
    EXPECT_EQ(int64At(bytes, 675), 600);
    EXPECT_EQ(int32At(bytes, 683), kPdat);
    EXPECT_EQ(int32At(bytes, 687), 2);

    // A second packer has no table in memory, so it proves that the file alone is enough.
    VLFilePacker reopened;
    EXPECT_EQ(reopened.openPackedFile(file, true), kResultSuccess);
    EXPECT_FALSE(reopened.hadChecksumMismatch());
    EXPECT_EQ(contents(reopened),
              (std::vector<std::string>{"meta:abc", "pdat:" + std::string(600, 'x')}));
}

TEST_F(FilePackerTest, SingleCompartmentFilesMatchTheirBytesWorkedOutByHand)
{
    // One compartment inserted into a new container: header, data from 40, one table entry.
    // The checksums were worked out by hand from the rule (positions restart every 128 bytes,
    // which the 200-byte case crosses).
    struct Case
    {
        const char* what;
        std::int32_t type;
        // The type as its four letters appear in the file, kept apart from the id so that the byte
        // order is not derived from the code under test.
        const char* typeInFile;
        std::int32_t contentKind;
        std::vector<std::uint8_t> data;
        std::uint32_t checksum;
    };
    // The values wrap around and include bytes above 127, which the checksum takes as signed:
    // entry 4 is 159 and counts as -97.
    std::vector<std::uint8_t> ramp(200);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The empty slot makes a file of 65 bytes. Its 61 summed bytes stand at positions 0 to 60,
    // which add 1830, and the bytes shifted by position mod 8 add 26350, giving 28180. The second
    // case has 200 data bytes and so restarts the positions.
    for (const Case& c : {Case{"empty slot", kPdat, "tadp", 1, {0}, 28180},
                          Case{"200 bytes", kPmta, "atmp", 1, ramp, 36406}})
    {
        VLFilePacker packer;
        packer.createPackedFile(file);
        ASSERT_EQ(packer.writeCompartment(c.type, 0, c.contentKind,
                                          juce::MemoryBlock(c.data.data(), c.data.size()), true),
                  kResultSuccess);
        // The layout below writes size and table offset as a single byte followed by zeros. That
        // holds for data up to 215 bytes, since 40 + 215 = 255; the larger case here reaches 240.
        const std::uint8_t size = static_cast<std::uint8_t>(c.data.size());
        const std::uint8_t tableOffset = static_cast<std::uint8_t>(40 + size);
        std::vector<std::uint8_t> want = {static_cast<std::uint8_t>(c.checksum),
                                          static_cast<std::uint8_t>(c.checksum >> 8),
                                          static_cast<std::uint8_t>(c.checksum >> 16),
                                          static_cast<std::uint8_t>(c.checksum >> 24),
                                          'k',
                                          'n',
                                          'b',
                                          'c',
                                          tableOffset,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0, // kind, table offset
                                          1,
                                          0,
                                          0,
                                          0,
                                          4,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          1,
                                          0,
                                          0,
                                          0, // version 1, 4, 0, 1
                                          1,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0,
                                          0}; // count 1, reserved
        want.insert(want.end(), c.data.begin(), c.data.end());
        // The single table entry: offset 40, the size, the reversed type and the content kind.
        const std::vector<std::uint8_t> entry = {40,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 size,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 0,
                                                 static_cast<std::uint8_t>(c.typeInFile[0]),
                                                 static_cast<std::uint8_t>(c.typeInFile[1]),
                                                 static_cast<std::uint8_t>(c.typeInFile[2]),
                                                 static_cast<std::uint8_t>(c.typeInFile[3]),
                                                 static_cast<std::uint8_t>(c.contentKind),
                                                 0,
                                                 0,
                                                 0};
        want.insert(want.end(), entry.begin(), entry.end());
        EXPECT_EQ(fileBytes(file), want) << c.what;
        // Removes the file so that the next case starts without one.
        ASSERT_TRUE(file.deleteFile());
    }
}

// One update applied to the same starting container, with the full table expected afterwards.
struct UpdateCase
{
    const char* name;
    std::int32_t type;
    // Counts within the type, not over the whole table.
    std::int32_t n;
    // An empty string means no content: a replacement then deletes, while an insertion adds an
    // entry of size zero.
    const char* bytes;
    bool insert;
    std::vector<std::string> expected;
};

class FilePackerUpdateTest : public FilePackerTest, public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(FilePackerUpdateTest, InsertReplaceAndDeleteByTypeAndOrdinal)
{
    // The types alternate so that ordinal and table index differ: 'pmta' 1 is the fourth entry. An
    // update that mixed up the two would hit the wrong compartment.
    VLFilePacker packer = make(
        {{kMeta, "m"}, {kPmta, "a0"}, {kPdat, "d0"}, {kPmta, "a1"}, {kPdat, "d1"}, {kPmta, "a2"}});
    const UpdateCase& c = GetParam();
    ASSERT_EQ(packer.writeCompartment(c.type, c.n, 1, block(c.bytes), c.insert), kResultSuccess);
    // Checked once through the packer that wrote and once through a fresh one, so the table in
    // memory and the table on disk must agree.
    EXPECT_EQ(contents(packer), c.expected);
    VLFilePacker reopened;
    ASSERT_EQ(reopened.openPackedFile(file, true), kResultSuccess);
    EXPECT_EQ(contents(reopened), c.expected);
    // Data lies back to back from offset 40.
    std::int64_t next = 40;
    // A replacement of another length moves what lies behind it. With "NEW" in place of "a1" the
    // entries start at 40, 41, 43, 45, 48 and 50; an offset left unadjusted would break the chain.
    for (const vl_file_compartment& entry : reopened.getTable())
    {
        EXPECT_EQ(entry.dataOffset, next);
        next += entry.dataSize;
    }
}

// An ordinal past the end means different things in the two modes. Inserting 'pdat' 7 with two
// present appends it, while replacing 'pdat' 5 changes nothing and still reports success.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilePackerUpdateTest,
    ::testing::Values(
        UpdateCase{"ReplaceKeepsOrder",
                   kPmta,
                   1,
                   "NEW",
                   false,
                   {"meta:m", "pmta:a0", "pdat:d0", "pmta:NEW", "pdat:d1", "pmta:a2"}},
        UpdateCase{"InsertGoesBefore",
                   kPmta,
                   1,
                   "NEW",
                   true,
                   {"meta:m", "pmta:a0", "pdat:d0", "pmta:NEW", "pmta:a1", "pdat:d1", "pmta:a2"}},
        UpdateCase{"InsertPastTheEndAppends",
                   kPdat,
                   7,
                   "NEW",
                   true,
                   {"meta:m", "pmta:a0", "pdat:d0", "pmta:a1", "pdat:d1", "pmta:a2", "pdat:NEW"}},
        UpdateCase{"ReplaceWithNothingDeletes",
                   kPdat,
                   0,
                   "",
                   false,
                   {"meta:m", "pmta:a0", "pmta:a1", "pdat:d1", "pmta:a2"}},
        UpdateCase{"ReplaceMissingChangesNothing",
                   kPdat,
                   5,
                   "NEW",
                   false,
                   {"meta:m", "pmta:a0", "pdat:d0", "pmta:a1", "pdat:d1", "pmta:a2"}},
        UpdateCase{"InsertEmptyAtTheEndAddsAnEmptyEntry",
                   makeChunkId("xtra"),
                   0,
                   "",
                   true,
                   {"meta:m", "pmta:a0", "pdat:d0", "pmta:a1", "pdat:d1", "pmta:a2", "xtra:"}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST_F(FilePackerTest, StaleTemporaryIsReplacedAndVersionIsRewritten)
{
    VLFilePacker packer = make({{kMeta, "m"}});
    // An older version in the header and a temporary left by an interrupted update.
    std::vector<std::uint8_t> bytes = fileBytes(file);
    // The words become 0, 99, 0, 1; the last two keep the values written at creation.
    putInt32At(bytes, 16, 0);
    putInt32At(bytes, 20, 99);
    writeBytes(file, bytes);
    // A leftover under the plain temporary name, without a suffix, must not block the next update
    // and must be gone after it.
    const juce::File temporary(file.getFullPathName() + "_vl_tmp");
    ASSERT_TRUE(temporary.replaceWithText("left over"));
    // The version words were changed without a new checksum, so the check is off.
    ASSERT_EQ(packer.openPackedFile(file, false), kResultSuccess);
    EXPECT_EQ(packer.getVersion(), (std::array<std::int32_t, 4>{0, 99, 0, 1}));

    EXPECT_EQ(packer.writeCompartment(kMeta, 0, 2, block("n"), false), kResultSuccess);
    EXPECT_FALSE(temporary.exists());
    const std::vector<std::uint8_t> rewritten = fileBytes(file);
    // An update writes the current version and does not carry over the words it read from the
    // file.
    EXPECT_EQ(int32At(rewritten, 16), 1);
    EXPECT_EQ(int32At(rewritten, 20), 4);
    EXPECT_EQ(contents(packer), (std::vector<std::string>{"meta:n"}));
}

TEST_F(FilePackerTest, OpenRefusesFilesThatCannotHoldTheirHeaderOrTable)
{
    VLFilePacker packer = make({{kMeta, "abc"}, {kPdat, "defg"}});
    // The intact file has 95 bytes: header, 7 bytes of data and two entries, with the table at 47.
    const std::vector<std::uint8_t> good = fileBytes(file);
    struct Damage
    {
        const char* what;
        // Changes a fresh copy of the intact bytes, so the damages do not add up.
        std::function<void(std::vector<std::uint8_t>&)> apply;
        std::int32_t result;
    };
    // The table must start at or after byte 40 and end within the file. A count of 3 would end it
    // at 47 + 72 = 119, past 95. Offset 8 is refused although 8 + 48 fits, because it lies in the
    // header. A negative count opens as a table without entries but still enters the sum: with -1,
    // an offset of 119 ends at 95 and passes, while 120 ends at 96 and fails.
    const std::vector<Damage> damages = {
        {"39 bytes", [](auto& b) { b.resize(39); }, kResultDamagedFile},
        {"table cut short", [](auto& b) { b.pop_back(); }, kResultDamagedFile},
        {"count too large", [](auto& b) { putInt32At(b, 32, 3); }, kResultDamagedFile},
        {"count overflows", [](auto& b) { putInt32At(b, 32, 0x7FFFFFFF); }, kResultDamagedFile},
        {"offset past end", [](auto& b) { putInt64At(b, 8, 1LL << 62); }, kResultDamagedFile},
        {"negative offset", [](auto& b) { putInt64At(b, 8, -24); }, kResultDamagedFile},
        {"offset in header", [](auto& b) { putInt64At(b, 8, 8); }, kResultDamagedFile},
        {"no entries", [](auto& b) { putInt32At(b, 32, -5); }, kResultSuccess},
        // Without entries the table still ends at offset + 24 x count, which must fit.
        {"no entries, table ends at the end",
         [](auto& b) { putInt32At(b, 32, 0), putInt64At(b, 8, b.size()); }, kResultSuccess},
        {"no entries, table past the end",
         [](auto& b) { putInt32At(b, 32, 0), putInt64At(b, 8, b.size() + 1); }, kResultDamagedFile},
        {"negative count reaches back into the file",
         [](auto& b) { putInt32At(b, 32, -1), putInt64At(b, 8, b.size() + 24); }, kResultSuccess},
        {"negative count, table still past the end",
         [](auto& b) { putInt32At(b, 32, -1), putInt64At(b, 8, b.size() + 25); },
         kResultDamagedFile},
    };
    for (const Damage& damage : damages)
    {
        std::vector<std::uint8_t> bytes = good;
        damage.apply(bytes);
        writeBytes(file, bytes);
        VLFilePacker reader;
        // With the checksum check off, the result depends on the header and table alone.
        EXPECT_EQ(reader.openPackedFile(file, false), damage.result) << damage.what;
        if (damage.result != kResultSuccess)
        {
            // A failed opening leaves the packer without a file, not half attached to the damaged
            // one.
            EXPECT_EQ(reader.getPath(), juce::File()) << damage.what;
        }
    }
    VLFilePacker reader;
    EXPECT_EQ(reader.openPackedFile(temp.child("missing"), true), kResultNoFile);
    EXPECT_EQ(reader.openPackedFile(juce::File(), true), kResultNoFile);
    VLSmartPtr<VLRiffPacker> tree;
    // With no file open, the read reports a missing compartment by its result and raises nothing.
    EXPECT_EQ(reader.readRiffCompartment(kMeta, 0, tree), kResultNoFile);
}

TEST_F(FilePackerTest, ChecksumMismatchStillReadsTheTable)
{
    // The returned packer is dropped; what matters is the file it leaves behind.
    make({{kMeta, "abc"}, {kPdat, "defg"}});
    std::vector<std::uint8_t> bytes = fileBytes(file);
    // Data starts at 40, so byte 41 is the second letter, and flipping this bit changes its case.
    bytes[41] ^= 0x20; // "aBc"
    writeBytes(file, bytes);
    VLFilePacker packer;
    // The mismatch is reported beside the result, which lets a caller still reach the compartments
    // of a damaged file.
    EXPECT_EQ(packer.openPackedFile(file, true), kResultSuccess);
    EXPECT_TRUE(packer.hadChecksumMismatch());
    EXPECT_EQ(contents(packer), (std::vector<std::string>{"meta:aBc", "pdat:defg"}));
    EXPECT_EQ(packer.openPackedFile(file, false), kResultSuccess);
    // Opening again without the check clears the flag left by the previous opening.
    EXPECT_FALSE(packer.hadChecksumMismatch());
}

TEST_F(FilePackerTest, EntriesOutsideTheDataAreaAreMissingAndShortReadsEnd)
{
    make({{kMeta, "abc"}, {kPdat, "defg"}, {kPdat, "hi"}});
    std::vector<std::uint8_t> bytes = fileBytes(file);
    // Read from the header: 40 + 3 + 4 + 2 = 49.
    const std::size_t table = static_cast<std::size_t>(int64At(bytes, 8));
    // The size field sits 8 bytes into an entry, and the offset field of the second entry begins
    // 24 bytes into the table.
    putInt64At(bytes, table + 8, 1LL << 40);   // 'meta' size far past the end
    putInt64At(bytes, table + 24, table + 10); // 'pdat' 0 inside the table
    writeBytes(file, bytes);
    VLFilePacker packer;
    ASSERT_EQ(packer.openPackedFile(file, true), kResultSuccess);
    // Bad entries stay in the table and keep their ordinals. 'pdat' 0 cannot be read, yet "hi" is
    // still found as 'pdat' 1.
    EXPECT_EQ(packer.countCompartments(kPdat), 2);
    VLSmartPtr<VLRiffPacker> tree;
    EXPECT_EQ(packer.readRiffCompartment(kMeta, 0, tree), kResultNoFile);
    juce::MemoryBlock data;
    EXPECT_EQ(packer.readPatchData(0, data), kResultNoFile);
    EXPECT_EQ(packer.readPatchData(1, data), kResultSuccess);
    EXPECT_EQ(text(data), "hi");

    // The file shrinks behind the container's back: the read ends instead of waiting.
    bytes.resize(45);
    // The packer still holds the old table, which places "hi" at 47, while the file now ends at
    // 45.
    writeBytes(file, bytes);
    // This differs from the missing entry above: the entry fits the file as it was opened, and it
    // is the read that comes up short.
    EXPECT_EQ(packer.readPatchData(1, data), kResultDamagedFile);
    // The block held "hi" from the earlier read and must not keep it after a failure.
    EXPECT_EQ(data.getSize(), 0u);
}

TEST_F(FilePackerTest, VanishedFileRaisesNoInputStream)
{
    VLFilePacker packer = make({{kMeta, "abc"}});
    // Path and table remain in memory, so the lookup still finds the compartment and the failure
    // comes when its file is opened.
    ASSERT_TRUE(file.deleteFile());
    VLSmartPtr<VLRiffPacker> tree;
    try
    {
        packer.readRiffCompartment(kMeta, 0, tree);
        // Fails the test if the read returns normally, since the checks in the handler would then
        // be skipped.
        FAIL() << "no exception";
    }
    catch (const VLException& e)
    {
        EXPECT_EQ(e.getCode(), kErrorFileIo);
        EXPECT_STREQ(e.getMessage()->cStr(), "No input stream.  File moved?");
    }
    // Updating reports the vanished file by its result, where reading raises an exception, and it
    // must not create a new file in its place.
    EXPECT_EQ(packer.writeCompartment(kMeta, 0, 2, block("x"), false), kResultUpdateFailed);
    EXPECT_FALSE(file.exists());
}

TEST_F(FilePackerTest, CreateRaisesWhenTheFileCannotBeMade)
{
    // A plain file stands where the container needs its parent folder, so creation cannot succeed.
    ASSERT_TRUE(temp.child("blocker").replaceWithText("a file, not a folder"));
    VLFilePacker packer;
    try
    {
        packer.createPackedFile(temp.child("blocker/bank.vl_skbank"));
        FAIL() << "no exception";
    }
    catch (const VLException& e)
    {
        // Creation has its own code, distinct from the one raised when an existing container can
        // no longer be read.
        EXPECT_EQ(e.getCode(), kErrorFilePermission);
        EXPECT_STREQ(e.getMessage()->cStr(), "Could not create file");
    }
    // The path is not kept after a failed creation, so the packer counts as having no file.
    EXPECT_EQ(packer.getPath(), juce::File());
}

} // namespace
