/*
 * Checks a preset list against real files in a temporary folder: which names become paths, how the
 * list travels through its settings text, and what reading or writing a preset file does to the
 * record and to the disk. The fixture makes a "settings" folder that acts as the list's own
 * folder, while its parent holds files that have to stay out of the list. Preset contents come
 * from one fixed byte pattern, so results can be compared byte for byte. The list tests work on
 * list objects bound to a folder, and the file tests call the static read and write functions
 * directly.
 */
#include "plugin/files/QuorvanePresetList.h"

#include "banks/VLFileWriter.h"
#include "foundation/VLPlatform.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

using test::fileBytes;
using test::writeBytes;

// Byte i is i * 13 + 5 cut to eight bits: byte 0 is 5, byte 1 is 18, byte 20 is 265 - 256 = 9.
// Neighbouring bytes differ, so a shifted or shortened copy shows up. The result is the same at
// each call, so a test can call this again instead of keeping a copy.
QuorvaneStateRecord patternedRecord()
{
    QuorvaneStateRecord record;
    std::vector<std::uint8_t> bytes(QuorvaneStateRecord::size);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    record.copyFrom(bytes.data(), bytes.size());
    return record;
}

// Copies the record into a vector, which can be compared with a file's content and, unlike the
// record, made longer or shorter.
std::vector<std::uint8_t> bytesOf(const QuorvaneStateRecord& record)
{
    return {record.bytes().begin(), record.bytes().end()};
}

// The settings folder lies one level below the temporary root, so a test can put a file right
// outside it with temp.child().
class QuorvanePresetListTest : public test::JuceFolderTest
{
protected:
    juce::File folder() const { return temp.child("settings"); }
    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE(folder().createDirectory().wasOk()); }

    // Joins name and suffix itself instead of asking fileForName(), so the list tests do not
    // depend on the name check. A function that returns a value cannot use ASSERT, so a failed
    // write is recorded and the path is returned all the same.
    juce::File makePreset(const juce::String& name)
    {
        const juce::File file = folder().getChildFile(name + QuorvanePresetList::fileSuffix);
        EXPECT_TRUE(QuorvanePresetList::writePreset(file, patternedRecord()));
        return file;
    }
};

// One table drives both isSafeName() and fileForName(), which have to agree: a refused name gives
// an empty File, an accepted one a direct child of the folder. Length counts with the suffix: 250
// characters plus the 12 of ".quor_preset" make 262, over the 255 that common file systems allow.
TEST_F(QuorvanePresetListTest, NamesThatWouldLeaveTheFolderOrBreakTheListAreRefused)
{
    struct NameCase
    {
        juce::String name;
        bool safe;
    };
    // The flag is the answer before the platform has its say. A single dot inside a name is fine,
    // two in a row are not: "a.b" passes and "a..b" fails.
    const NameCase cases[] = {
        {"Warm Pad", true},
        {"a.b", true},
        {"Quote \" <less> & more 'x'", true},
        {juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f \xe2\x99\xab"), true},
        {"", false},
        {"..", false},
        {"a..b", false},
        {"../escape", false},
        {"sub/name", false},
        {"/etc/passwd", false},
        {"back\\slash", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {juce::String::charToString(0x7F), false},
    };
    const QuorvanePresetList list(folder());
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Windows takes fewer characters in a file name (" < > among them).
        const bool safe = c.safe && VLPlatform::isPlainFileName(c.name.toStdString());
        EXPECT_EQ(QuorvanePresetList::isSafeName(c.name), safe);
        const juce::File file = list.fileForName(c.name);
        if (safe)
        {
            EXPECT_EQ(file.getParentDirectory(), folder());
            // The suffix is spelled out here rather than taken from fileSuffix, so a changed
            // constant, which would orphan presets already on disk, fails the test.
            EXPECT_EQ(file.getFileName(), c.name + ".quor_preset");
            EXPECT_TRUE(list.isPresetPath(file));
        }
        else
        {
            EXPECT_EQ(file, juce::File());
        }
    }
    // Too long for a file name, and no folder at all.
    EXPECT_EQ(list.fileForName(juce::String::repeatedString("x", 250)), juce::File());
    // A good name is not enough: the list's folder has to exist, and this one is never created.
    EXPECT_EQ(QuorvanePresetList(temp.child("missing")).fileForName("Fine"), juce::File());
    EXPECT_EQ(QuorvanePresetList().fileForName("Fine"), juce::File());
}

// Writes four entries to text, loads the text into a second list and expects the same files in the
// same order. The presets have to be on disk first, because loading keeps existing files only.
TEST_F(QuorvanePresetListTest, ListRoundTripsThroughItsSettingsText)
{
    QuorvanePresetList list(folder());
    // The characters XML escapes, as many as the file system takes in a name.
    const juce::String quoted = VLPlatform::isPlainFileName("Quote \" <less> & more")
                                    ? "Quote \" <less> & more"
                                    : "Ampersand & 'more'";
    const juce::String names[] = {"First", quoted, "x",
                                  juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f")};
    for (const juce::String& name : names)
        list.append(makePreset(name));
    const juce::String text = list.toSettingsText();
    EXPECT_TRUE(text.startsWith("<saved_presets>")) << text;
    // "First" has no character that XML escapes, so its element can be searched for literally.
    EXPECT_TRUE(text.contains("<preset_file path=\"" +
                              folder().getChildFile("First.quor_preset").getFullPathName() + "\">"))
        << text;

    QuorvanePresetList read(folder());
    read.loadFromSettingsText(text);
    // Fatal, because the loop below uses the indexes of one list to read from the other.
    ASSERT_EQ(read.size(), list.size());
    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(read.getFile(i), list.getFile(i));
        EXPECT_EQ(read.getDisplayName(i), names[i]);
    }
    // Writing the loaded list again has to give the identical text, so escaping neither piles up
    // nor gets lost over repeated saves.
    EXPECT_EQ(read.toSettingsText(), text);
}

// The stored text is the "saved_presets" element alone, one opening and one closing line per
// entry at an indent of four spaces; an empty path is not written.
TEST_F(QuorvanePresetListTest, SettingsTextIsTheSavedPresetsElement)
{
    QuorvanePresetList list(folder());
    EXPECT_EQ(list.toSettingsText(), "<saved_presets>\n</saved_presets>\n");

    // Neither file is created: append() and toSettingsText() work on paths without asking for the
    // file, unlike loading.
    const juce::File a = folder().getChildFile("A.quor_preset");
    const juce::File b = folder().getChildFile("B.quor_preset");
    list.append(a);
    // The empty entry sits between two real ones, so a blank element or a lost neighbour would
    // show in the text.
    list.append(juce::File());
    list.append(b);
    EXPECT_EQ(list.toSettingsText(), "<saved_presets>\n"
                                     "    <preset_file path=\"" +
                                         a.getFullPathName() +
                                         "\">\n"
                                         "    </preset_file>\n"
                                         "    <preset_file path=\"" +
                                         b.getFullPathName() +
                                         "\">\n"
                                         "    </preset_file>\n"
                                         "</saved_presets>\n");
}

// A settings file is outside input: only existing preset files of the settings folder are
// taken, so nothing else can be loaded, overwritten or deleted through an entry.
TEST_F(QuorvanePresetListTest, TamperedEntriesAreDropped)
{
    // The two good presets are the first and the last entry of the text, so finding both proves
    // that the bad entries between them do not end the reading.
    const juce::File good = makePreset("Good");
    const juce::File other = makePreset("Other");
    // A complete preset with the right ending; its place outside the folder is the one thing that
    // rules it out.
    const juce::File outside = temp.child("Outside.quor_preset");
    ASSERT_TRUE(QuorvanePresetList::writePreset(outside, patternedRecord()));
    // The reverse case: an existing file in the right folder, with another ending.
    const juce::File wrongEnding = folder().getChildFile("Quorvane_Banks.vl_bankmgr");
    writeBytes(wrongEnding, {1, 2, 3});
    // Where the system makes no links, the entry names a missing file instead.
    const juce::File link = folder().getChildFile("Link.quor_preset");
    if (test::os::whyNoSymbolicLinks() == nullptr)
    {
        // The link has the right folder and ending but leads to the outside preset, so a check of
        // the path text alone would let it in.
        ASSERT_TRUE(test::os::makeSymbolicLink(outside.getFullPathName().toStdString(),
                                               link.getFullPathName().toStdString()));
    }

    // Used to build "/../Outside.quor_preset", a path that begins with the settings folder and
    // still ends up beside it; comparing prefixes would not notice.
    const juce::String dir = folder().getFullPathName();
    const juce::String text = "<saved_presets>\n"
                              "<preset_file path=\"" +
                              good.getFullPathName() +
                              "\"></preset_file>\n"
                              "<preset_file path=\"" +
                              outside.getFullPathName() +
                              "\"></preset_file>\n"
                              "<preset_file path=\"" +
                              dir +
                              "/../Outside.quor_preset\"></preset_file>\n"
                              "<preset_file path=\"" +
                              wrongEnding.getFullPathName() +
                              "\"></preset_file>\n"
                              "<preset_file path=\"" +
                              link.getFullPathName() +
                              "\"></preset_file>\n"
                              "<preset_file path=\"" +
                              dir +
                              "/Gone.quor_preset\"></preset_file>\n"
                              "<preset_file path=\"Other.quor_preset\"></preset_file>\n"
                              "<preset_file path=\"\"></preset_file>\n"
                              "<preset_file></preset_file>\n"
                              "<preset_file path=\"" +
                              other.getFullPathName() +
                              "\"></preset_file>\n"
                              "</saved_presets>\n";
    QuorvanePresetList list(folder());
    list.loadFromSettingsText(text);
    // Ten entries go in and two come out. The relative "Other.quor_preset" and the full path of
    // the same file give one entry between them.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.getFile(0), good);
    EXPECT_EQ(list.getFile(1), other);

    // Loading replaces the list instead of adding to it: two entries are present when the loop
    // starts, and a text without a saved_presets element must leave none.
    for (const char* malformed : {"", "<saved_presets", "garbage", "<other><preset_file/></other>"})
    {
        list.loadFromSettingsText(malformed);
        EXPECT_TRUE(list.isEmpty()) << malformed;
    }

    // Files that vanish later drop out too.
    list.loadFromSettingsText(text);
    ASSERT_TRUE(good.deleteFile());
    list.dropMissing();
    // The remaining entry moves up from index 1 to index 0.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.getFile(0), other);
}

// Covers a file of exactly one record, a longer one, a shorter one, an empty one and an absent
// one.
TEST_F(QuorvanePresetListTest, ReadingTakesTheFirstRecordAndRefusesEmptyOrOddFiles)
{
    const QuorvaneStateRecord pattern = patternedRecord();
    std::vector<std::uint8_t> longer = bytesOf(pattern);
    // 320 + 80 = 400 bytes; the 0xEE tail must not reach the record.
    longer.insert(longer.end(), 80, 0xEE);
    std::vector<std::uint8_t> shorter = bytesOf(pattern);
    shorter.resize(100);

    struct ReadCase
    {
        const char* name;
        std::vector<std::uint8_t> content;
        QuorvanePresetList::ReadResult result;
        // How many leading bytes come from the file; the rest of the record has to read as zero.
        std::size_t kept;
    };
    const ReadCase cases[] = {
        {"Whole", bytesOf(pattern), QuorvanePresetList::ReadResult::loaded, 320},
        {"Longer", longer, QuorvanePresetList::ReadResult::loaded, 320},
        {"Shorter", shorter, QuorvanePresetList::ReadResult::loaded, 100},
        {"Empty", {}, QuorvanePresetList::ReadResult::empty, 0},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File file = folder().getChildFile(juce::String(c.name) + ".quor_preset");
        writeBytes(file, c.content);
        QuorvaneStateRecord record;
        EXPECT_EQ(QuorvanePresetList::readPreset(file, record), c.result);
        if (c.result != QuorvanePresetList::ReadResult::loaded)
        {
            // After a refused read the caller's record still equals a new one.
            EXPECT_EQ(record, QuorvaneStateRecord());
            continue;
        }
        // For "Shorter", bytes 100 to 319 must be 0, also where a new record holds 0xFF, so a
        // loaded file replaces the record as a whole and does not merge with its defaults.
        for (std::size_t i = 0; i < QuorvaneStateRecord::size; ++i)
            ASSERT_EQ(record.bytes()[i], i < c.kept ? pattern.bytes()[i] : 0) << "byte " << i;
    }

    QuorvaneStateRecord record;
    EXPECT_EQ(QuorvanePresetList::readPreset(folder().getChildFile("None.quor_preset"), record),
              QuorvanePresetList::ReadResult::missing);
    EXPECT_EQ(record, QuorvaneStateRecord());
}

TEST_F(QuorvanePresetListTest, ReadingFollowsNoLinkAndWaitsOnNoPipe)
{
    // Both kinds of file are needed, so the test is skipped with the reason when the system lacks
    // either.
    for (const char* why : {test::os::whyNoSymbolicLinks(), test::os::whyNoNamedPipes()})
        if (why != nullptr)
            GTEST_SKIP() << why;
    QuorvaneStateRecord record;
    // The target is a valid preset in the same folder, so the refusal can only come from the link
    // itself.
    const juce::File target = makePreset("Target");
    const juce::File link = folder().getChildFile("Link.quor_preset");
    ASSERT_TRUE(test::os::makeSymbolicLink(target.getFullPathName().toStdString(),
                                           link.getFullPathName().toStdString()));
    EXPECT_EQ(QuorvanePresetList::readPreset(link, record),
              QuorvanePresetList::ReadResult::unreadable);
    // Nobody opens the pipe for writing. On POSIX systems a plain blocking open for reading would
    // wait for a writer, and the test would hang instead of failing.
    const juce::File pipe = folder().getChildFile("Pipe.quor_preset");
    ASSERT_TRUE(test::os::makeNamedPipe(pipe.getFullPathName().toStdString()));
    EXPECT_EQ(QuorvanePresetList::readPreset(pipe, record),
              QuorvanePresetList::ReadResult::unreadable);
    EXPECT_EQ(record, QuorvaneStateRecord());
}

TEST_F(QuorvanePresetListTest, WritingReplacesTheWholeFileOrLeavesTheOldOne)
{
    const juce::File file = folder().getChildFile("Keep.quor_preset");
    // The old file is longer than a record: writing 320 bytes over it in place would leave 180 old
    // bytes at the end.
    writeBytes(file, std::vector<std::uint8_t>(500, 0x11));
    ASSERT_TRUE(QuorvanePresetList::writePreset(file, patternedRecord()));
    EXPECT_EQ(fileBytes(file), bytesOf(patternedRecord()));

    // The hook makes the write fail. The result is kept in a variable so that the hook is cleared
    // before anything is checked and does not act on later writes.
    VLFileWriter::setFaultHook([] { return false; });
    const bool written = QuorvanePresetList::writePreset(file, QuorvaneStateRecord());
    VLFileWriter::setFaultHook({});
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(file), bytesOf(patternedRecord()));
    // Directories are counted too: one child means the failed write left no temporary file beside
    // the preset.
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

} // namespace
} // namespace velmora
