#pragma once

#include "foundation/VLLog.h"
#include "tests/support/TestSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace velmora::test
{

/** Captures what the diagnostic log writes while an instance lives.

    The log is process-wide and stays on once switched on, so the first LogCapture of a test
    program switches it on for good, to a temporary file; every later capture reads that file
    from the point where it was constructed. Tests therefore never call openLogFile directly
    (except in a child process), and lines logged outside a capture are simply not looked at.

        LogCapture log;
        vector.itemAt(5);
        EXPECT_EQ(log.text(), "[ERROR] velmora::VLVector<int>::itemAt ...\n");

    Single-threaded use from the test's own thread. */
class LogCapture
{
public:
    LogCapture() : start(fileSize()) {}

    /** Everything written to the log since construction. */
    std::string text() const
    {
        // Read as text: the log is a text file, with "\r\n" line ends on Windows.
        std::ifstream file(path());
        file.seekg(static_cast<std::streamoff>(start));
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    /** Number of line feeds written since construction. */
    std::size_t lineCount() const
    {
        const std::string written = text();
        std::size_t lines = 0;
        for (char c : written)
            lines += c == '\n' ? 1 : 0;
        return lines;
    }

    /** The log file of the test program (opened on first use). */
    static const std::string& path()
    {
        static const std::string name = []
        {
            const std::string candidate =
                (std::filesystem::temp_directory_path() /
                 ("quorvane_test_log_" + std::to_string(os::processId()) + ".txt"))
                    .u8string();
            openLogFile(candidate.c_str());
            std::atexit([] { std::remove(path().c_str()); });
            return candidate;
        }();
        return name;
    }

private:
    static std::size_t fileSize()
    {
        std::ifstream file(path(), std::ios::binary | std::ios::ate);
        const auto end = file.tellg();
        return end < 0 ? 0 : static_cast<std::size_t>(end);
    }

    std::size_t start;
};

} // namespace velmora::test
