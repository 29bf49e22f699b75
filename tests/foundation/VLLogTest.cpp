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

// The log's state is process-wide and never switched off, so the behaviour of a log that was
// never opened is checked in a freshly started copy of this program.
TEST(VLLogDeathTest, OffUntilOpenedThenStandardOutputWhenTheFileCannotBeOpened)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string capturePath =
        temporaryPath("quorvane_log_stdout_" +
                      std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    EXPECT_EXIT(
        {
            if (std::freopen(capturePath.c_str(), "w", stdout) == nullptr)
                std::_Exit(2);
            bool ok = !isLogEnabled();
            logMessage("ERROR", "before", "%d", 1);
            ok = ok && openLogFile("/nonexistent-directory/quorvane_log.txt") == stdout;
            logMessage("ERROR", "after", "%d", 2);
            ok = ok && openLogFile(nullptr) == stdout;
            std::fflush(stdout);
            ok = ok && readFile(capturePath) == "[ERROR] after 2\n";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(capturePath.c_str());
}

// A log file that cannot be opened sends the log to standard output, also when another file
// was open before: nothing more reaches the file the user left.
TEST(VLLogDeathTest, AFailedOpenFallsBackToStandardOutputNotToTheFileBefore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string seed = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const std::string capturePath = temporaryPath("quorvane_log_stdout_fallback_" + seed + ".txt");
    const std::string firstPath = temporaryPath("quorvane_log_first_" + seed + ".txt");
    const std::string secondPath = temporaryPath("quorvane_log_second_" + seed + ".txt");
    EXPECT_EXIT(
        {
            if (std::freopen(capturePath.c_str(), "w", stdout) == nullptr)
                std::_Exit(2);
            bool ok = openLogFile(firstPath.c_str()) != stdout;
            logMessage("ERROR", "first", "%d", 1);
            ok = ok && openLogFile("/nonexistent-directory/quorvane_log.txt") == stdout;
            logMessage("ERROR", "second", "%d", 2);
            ok = ok && readFile(firstPath) == "[ERROR] first 1\n";
            // The same for a file the caller opened itself, or could not.
            ok = ok && openLogFile(secondPath.c_str()) != stdout;
            ok = ok && useLogStream(nullptr) == stdout;
            logMessage("ERROR", "third", "%d", 3);
            std::fflush(stdout);
            ok = ok && readFile(secondPath) == "";
            ok = ok && readFile(capturePath) == "[ERROR] second 2\n[ERROR] third 3\n";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::remove(capturePath.c_str());
    std::remove(firstPath.c_str());
    std::remove(secondPath.c_str());
}

} // namespace
} // namespace velmora
