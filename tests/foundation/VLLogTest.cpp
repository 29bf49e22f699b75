#include "foundation/VLLog.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora
{
namespace
{

// Reaches logMessageV with any format (empty or null included) without the compile-time
// format check that logMessage carries.
void logUnchecked(const char* category, const char* location, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    logMessageV(category, location, format, arguments);
    va_end(arguments);
}

struct LineCase
{
    const char* category;
    const char* location;
    const char* format;
    const char* argument;
    const char* expected;
};

TEST(VLLogTest, LinesFollowTheCategoryLocationMessageLayout)
{
    const LineCase cases[] = {
        {"ERROR", "velmora::VLVector<int>::itemAt", "Attempting %s", "x",
         "[ERROR] velmora::VLVector<int>::itemAt Attempting x\n"},
        {"MIDI", "", "message only %s", "here", "message only here\n"},
        {"MIDI", nullptr, "no location %s", "", "no location \n"},
        {"LOAD", "where", "", nullptr, "[LOAD] where \n"},
        {"LOAD", "where", nullptr, nullptr, "[LOAD] where \n"},
        {"LOAD", nullptr, nullptr, nullptr, "\n"},
        // Outside text passed as an argument is written verbatim, conversions and all.
        {"CONTROL", "loc", "%s", "%n%s%d 100%", "[CONTROL] loc %n%s%d 100%\n"},
    };
    for (const LineCase& c : cases)
    {
        test::LogCapture log;
        logUnchecked(c.category, c.location, c.format, c.argument);
        EXPECT_EQ(log.text(), c.expected) << "format " << (c.format ? c.format : "(null)");
    }
}

TEST(VLLogTest, MessageIsCutTo2047Characters)
{
    test::LogCapture log;
    const std::string longText(3000, 'a');
    logMessage("ERROR", "", "%s", longText.c_str());
    EXPECT_EQ(log.text(), std::string(2047, 'a') + "\n");
}

TEST(VLLogTest, OpeningWithoutPathKeepsTheCurrentStream)
{
    test::LogCapture log;
    std::FILE* stream = openLogFile(nullptr);
    EXPECT_NE(stream, stdout);
    logMessage("ERROR", "here", "%d", 7);
    EXPECT_EQ(log.text(), "[ERROR] here 7\n");
    EXPECT_TRUE(isLogEnabled());
}

// Read as text: the log is a text file, with "\r\n" line ends on Windows.
/** A file of the name in the temporary folder. */
std::string temporaryPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / name).u8string();
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The log's state is process-wide, so the behaviour of a log that was never opened is checked
// in a freshly started copy of this program, whose standard output and error are files.
//
// Off until opened; a log file that cannot be opened leaves the log off, also when another
// file was open before: nothing more reaches the file the user left, and nothing ever reaches
// standard output or error, which in a plug-in are the host's.
TEST(VLLogDeathTest, AFileThatCannotBeOpenedLeavesTheLogOffAndTheStandardStreamsAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string seed = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const std::string outPath = temporaryPath("quorvane_log_stdout_" + seed + ".txt");
    const std::string errPath = temporaryPath("quorvane_log_stderr_" + seed + ".txt");
    const std::string firstPath = temporaryPath("quorvane_log_first_" + seed + ".txt");
    const std::string secondPath = temporaryPath("quorvane_log_second_" + seed + ".txt");
    EXPECT_EXIT(
        {
            if (std::freopen(outPath.c_str(), "w", stdout) == nullptr ||
                std::freopen(errPath.c_str(), "w", stderr) == nullptr)
                std::_Exit(2);
            bool ok = !isLogEnabled();
            logMessage("ERROR", "before", "%d", 1);
            ok = ok && openLogFile("/nonexistent-directory/quorvane_log.txt") == nullptr;
            ok = ok && !isLogEnabled();
            logMessage("ERROR", "unopened", "%d", 2);
            ok = ok && openLogFile(nullptr) == nullptr && !isLogEnabled();

            ok = ok && openLogFile(firstPath.c_str()) != nullptr && isLogEnabled();
            logMessage("ERROR", "first", "%d", 3);
            ok = ok && openLogFile("/nonexistent-directory/quorvane_log.txt") == nullptr;
            ok = ok && !isLogEnabled();
            logMessage("ERROR", "left", "%d", 4);
            ok = ok && readFile(firstPath) == "[ERROR] first 3\n";
            // The same for a file the caller opened itself, or could not.
            ok = ok && openLogFile(secondPath.c_str()) != nullptr;
            ok = ok && useLogStream(nullptr) == nullptr && !isLogEnabled();
            logMessage("ERROR", "third", "%d", 5);
            ok = ok && readFile(secondPath) == "";
            std::fflush(stdout);
            std::fflush(stderr);
            ok = ok && readFile(outPath) == "" && readFile(errPath) == "";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    for (const std::string& path : {outPath, errPath, firstPath, secondPath})
        std::remove(path.c_str());
}

} // namespace
} // namespace velmora
