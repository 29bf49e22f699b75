// The operating-system services, through whichever implementation this build links: the same
// expectations hold on POSIX and on Windows (under Wine), apart from what makes a program.

#include "foundation/VLPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

namespace fs = std::filesystem;

// Gives each test a folder of its own, so exclusive creation never meets a file left by another
// test.
class VLPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = VLPlatform::makeUniqueFolder(
            (fs::temp_directory_path() / "quorvane_platform_").u8string());
        // A failure here skips the test body, so no test builds its paths on an empty folder name.
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(fs::u8path(folder), ignored);
    }

    /** A path inside the folder, joined with '/' (either separator must do on Windows). */
    std::string path(const std::string& name) const { return folder + "/" + name; }

    /** The whole content through the platform's reading calls; "<unreadable>" when the file
        cannot be opened. */
    std::string readAll(const std::string& file) const
    {
        const VLPlatform::FileHandle handle = VLPlatform::openPlainFileForReading(file);
        if (handle == VLPlatform::noFile)
            return "<unreadable>";
        std::string content;
        // Smaller than the test contents, so a file such as the 14-byte record takes several reads
        // and the joins between them are tested too.
        char buffer[7];
        // Stops at the first result that is not positive and returns what has been read so far.
        for (std::int64_t got; (got = VLPlatform::read(handle, buffer, sizeof buffer)) > 0;)
            content.append(buffer, static_cast<std::size_t>(got));
        EXPECT_TRUE(VLPlatform::closeFile(handle));
        return content;
    }

    // Creates the file, writes it from offset 0 and flushes it; false when any step fails, also
    // when the name is already taken.
    bool writeNew(const std::string& file, const std::string& content) const
    {
        const VLPlatform::FileHandle handle = VLPlatform::createNewFile(file);
        if (handle == VLPlatform::noFile)
            return false;
        const bool written = VLPlatform::writeAt(handle, 0, content.data(), content.size()) &&
                             VLPlatform::flushToDisk(handle);
        // The close comes first in the condition, so the handle is released even after a failed
        // write.
        return VLPlatform::closeFile(handle) && written;
    }

    // UTF-8, and without a separator at the end: path() adds one.
    std::string folder;
};

// Line ends, the DOS end-of-file byte and zero bytes pass untouched in both directions: the
// files are binary on every system.
const std::string binaryBytes("a\r\nb\nc\x1a\0d\r", 10);

TEST_F(VLPlatformTest, NewFilesAreWrittenAtOffsetsAndReadBackByteForByte)
{
    const std::string file = path("record.bin");
    const VLPlatform::FileHandle handle = VLPlatform::createNewFile(file);
    ASSERT_NE(handle, VLPlatform::noFile);
    EXPECT_EQ(VLPlatform::createNewFile(file), VLPlatform::noFile) << "exclusive creation";
    // Writing at 4 before 0 shows that the offset decides the place, not the order of the calls.
    // The four bytes skipped are filled by "head".
    ASSERT_TRUE(VLPlatform::writeAt(handle, 4, binaryBytes.data(), binaryBytes.size()));
    ASSERT_TRUE(VLPlatform::writeAt(handle, 0, "head", 4));
    // A negative offset is refused, and the handle still flushes and closes afterwards.
    EXPECT_FALSE(VLPlatform::writeAt(handle, -1, "x", 1));
    EXPECT_TRUE(VLPlatform::flushToDisk(handle));
    EXPECT_TRUE(VLPlatform::closeFile(handle));
    EXPECT_EQ(readAll(file), "head" + binaryBytes);
}

TEST_F(VLPlatformTest, ReplacingPutsTheNewFileInTheOldOnesPlace)
{
    ASSERT_TRUE(writeNew(path("target"), "old"));
    ASSERT_TRUE(writeNew(path("target.tmp"), binaryBytes));
    // The target already exists, so this has to overwrite it, and the source name must be gone
    // afterwards.
    ASSERT_TRUE(VLPlatform::replaceFile(path("target.tmp"), path("target")));
    EXPECT_EQ(readAll(path("target")), binaryBytes);
    EXPECT_FALSE(fs::exists(fs::u8path(path("target.tmp"))));
    // A replacement that fails for want of a source must leave the old target as it was.
    EXPECT_FALSE(VLPlatform::replaceFile(path("missing"), path("target")));
    EXPECT_EQ(readAll(path("target")), binaryBytes);
}

TEST_F(VLPlatformTest, NamesBeyondAsciiReachTheFileSystemAsTheirCharacters)
{
    // "Prés ü 音.bin" in UTF-8: on Windows it must become these characters, not bytes of a
    // code page.
    const std::string name = "Pr\xc3\xa9s \xc3\xbc \xe9\x9f\xb3.bin";
    ASSERT_TRUE(writeNew(path(name), "x"));
    EXPECT_EQ(readAll(path(name)), "x");
    // Reading back through the platform alone would also succeed if both calls garbled the name in
    // the same way; the standard library looks for the real characters.
    ASSERT_TRUE(fs::exists(fs::u8path(folder) / fs::u8path(name)));
    EXPECT_EQ(fs::u8path(name).u8string(), name);
}

TEST_F(VLPlatformTest, ReadingRefusesWhatIsNotAPlainFile)
{
    EXPECT_EQ(readAll(folder), "<unreadable>");
    EXPECT_EQ(readAll(path("missing")), "<unreadable>");
    std::error_code error;
    // The link is made before its target exists, and a system may refuse to make it, as Windows
    // does without the right to; the error then skips the check below.
    fs::create_symlink(fs::u8path(path("real")), fs::u8path(path("link")), error);
    // The link now leads to a plain file, so a refusal can only come from the link itself.
    ASSERT_TRUE(writeNew(path("real"), "content"));
    if (!error)
    {
        EXPECT_EQ(readAll(path("link")), "<unreadable>") << "a link is never followed";
    }
}

TEST_F(VLPlatformTest, TheLogIsEmptiedWhenOpenedAndWrittenAsText)
{
    // Longer than the new text on purpose: without emptying, the file would read "newolder and
    // longer log".
    ASSERT_TRUE(writeNew(path("log.txt"), "an older and longer log"));
    std::FILE* log = VLPlatform::openLogFile(path("log.txt"));
    ASSERT_NE(log, nullptr);
    std::fputs("new", log);
    // Closing writes out the buffered text; read any earlier, the file could still be empty.
    std::fclose(log);
    EXPECT_EQ(readAll(path("log.txt")), "new");
    EXPECT_EQ(VLPlatform::openLogFile(folder), nullptr);
}

TEST_F(VLPlatformTest, UniqueFoldersAreNewEachTime)
{
    // The same prefix twice: the second call has to find another name, since the first folder
    // already exists.
    const std::string first = VLPlatform::makeUniqueFolder(path("u_"));
    const std::string second = VLPlatform::makeUniqueFolder(path("u_"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(fs::u8path(first)));
    EXPECT_TRUE(fs::is_directory(fs::u8path(second)));
    // Missing parents are not created; the failure is reported as an empty string.
    EXPECT_EQ(VLPlatform::makeUniqueFolder(path("no/such/folder/u_")), "");
}

TEST(VLPlatform, ParsesNumbersWithADecimalPoint)
{
    // The longest number at the start counts and the rest is ignored: "7,5" stops at the comma
    // whatever the locale, and "0x" gives its leading 0. Hexadecimal takes a binary exponent: "
    // -0X1.8p1z" is -(1.5 × 2) = -3. Too large gives an infinity with its sign and too small gives
    // 0, while text with no number at the start gives 0.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {{"1.5", 1.5},          {"  -2.25e2x", -225.0}, {"7,5", 7.0},
                 {"", 0.0},             {"abc", 0.0},           {"0x1p4", 16.0},
                 {" -0X1.8p1z", -3.0},  {"0x", 0.0},            {"0xg", 0.0},
                 {"+0x.8", 0.5},        {"0x1p99999", HUGE_VAL}, {"-0x1p-99999", 0.0},
                 {"1e400", HUGE_VAL},   {"-infinity", -HUGE_VAL}, {"INF", HUGE_VAL},
                 {"in", 0.0},           {"-", 0.0},             {"+-1", 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(VLPlatform::parseDoubleClassic(c.text), c.value) << c.text;
    // A NaN equals nothing, itself included, so these two cannot stand in the table.
    EXPECT_TRUE(std::isnan(VLPlatform::parseDoubleClassic("nan")));
    EXPECT_TRUE(std::isnan(VLPlatform::parseDoubleClassic(" -NaN(1)")));
}

TEST(VLPlatform, LocalTimeOfAKnownInstant)
{
    std::tm time{};
    // 365 days of 86400 seconds, the whole of 1970, which was no leap year.
    ASSERT_TRUE(VLPlatform::localTime(86400 * 365, time));
    // 1 January 1971, 00:00 UTC: 31 December 1970 or 1 January 1971 in any time zone.
    EXPECT_TRUE(time.tm_year == 70 || time.tm_year == 71) << time.tm_year;
}

TEST(VLPlatform, TheConfigRootIsAnAbsoluteFolder)
{
    const std::string root = VLPlatform::getConfigRoot();
    // Only the form of the path is checked, not whether the folder exists.
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(fs::u8path(root).is_absolute()) << root;
}

TEST(VLPlatform, FileNamesThatWindowsWouldTakeForStreamsOrDevicesAreNotPlain)
{
    // Each would be a plain file on POSIX; on Windows "a:b" names a stream of the file "a",
    // and "NUL.txt" the null device.
    const char* const windowsOnly[] = {"a:b", "what?", "star*", "pipe|", "<less>", "q\"",
                                       "CON", "nul.txt", "Com1", "LPT9.quor_preset", "AUX .x"};
    // Device names count in either case and with an extension, even with a space before the dot,
    // as in "AUX .x".
    for (const char* name : windowsOnly)
#ifdef _WIN32
        EXPECT_FALSE(VLPlatform::isPlainFileName(name)) << name;
#else
        EXPECT_TRUE(VLPlatform::isPlainFileName(name)) << name;
#endif
    // Near misses that are plain on every system: a device name has to match whole, with a single
    // digit after COM.
    for (const char* name : {"Warm Pad", "a.b", "CONSOLE", "COM", "COM10", "nul_patch"})
        EXPECT_TRUE(VLPlatform::isPlainFileName(name)) << name;
}

TEST_F(VLPlatformTest, DocumentsAndFoldersOpenButProgramsNever)
{
    ASSERT_TRUE(writeNew(path("notes.txt"), "text"));
    ASSERT_TRUE(writeNew(path("tool.exe"), "MZ"));
    // The capitals check that the type is recognised in either case.
    ASSERT_TRUE(writeNew(path("script.BAT"), "echo"));
    EXPECT_TRUE(VLPlatform::isFolderOrDocument(folder));
    EXPECT_TRUE(VLPlatform::isFolderOrDocument(path("notes.txt")));
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(path("missing.txt")));
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(""));
#ifdef _WIN32
    // The shell runs these by their type, whatever their content.
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(path("tool.exe")));
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(path("script.BAT")));
    // Windows drops a dot at the end of a name, so this would still open tool.exe.
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(path("tool.exe.")));
    // Names a stream of the text file: the part before the colon looks like a document, but the
    // whole ends in a program's type.
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(path("notes.txt:hidden.exe")));
    EXPECT_FALSE(VLPlatform::startDetached({"cmd.exe", "/c", "exit"}));
#else
    // Here the execute permission makes a program, whatever the name.
    EXPECT_TRUE(VLPlatform::isFolderOrDocument(path("tool.exe")));
    // Adds the one permission and keeps the others; the same file passed as a document a few
    // checks above.
    fs::permissions(fs::u8path(path("notes.txt")), fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_FALSE(VLPlatform::isFolderOrDocument(path("notes.txt")));
#endif
    // An empty command has no program to start and is refused on every system.
    EXPECT_FALSE(VLPlatform::startDetached({}));
}

} // namespace
} // namespace velmora
