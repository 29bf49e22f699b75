/*
 * Gives tests the POSIX side of a small system layer: environment, links, pipes, child processes,
 * a locale with a decimal comma and guarded memory. The functions that say why something is
 * lacking return null here, since these systems offer it.
 */
#include "tests/support/TestSystem.h"

#include <clocale>
#include <ctime>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace velmora::test::os
{

void setEnvironment(const char* name, const char* value)
{
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

void reloadTimeZone()
{
    ::tzset();
}

std::int64_t processId()
{
    return ::getpid();
}

const char* whyNoSymbolicLinks()
{
    return nullptr;
}

bool makeSymbolicLink(const std::string& target, const std::string& at)
{
    return ::symlink(target.c_str(), at.c_str()) == 0;
}

const char* whyNoNamedPipes()
{
    return nullptr;
}

bool makeNamedPipe(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

const char* whyNoChildProcesses()
{
    return nullptr;
}

// The child runs the body in its copy of the process and leaves by _exit, so it neither returns
// into the test runner nor flushes stdio buffers copied from the parent. The parent passes the
// result to waitForChild() once, which reaps it.
std::optional<std::int64_t> startChildProcess(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        ::_exit(body());
    return child;
}

int waitForChild(std::int64_t child)
{
    int status = 0;
    if (::waitpid(static_cast<pid_t>(child), &status, 0) != child || !WIFEXITED(status))
        return -1;
    // An exit status keeps eight bits: a body returning 256 reads as 0.
    return WEXITSTATUS(status);
}

CommaLocale::CommaLocale()
{
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
    {
        // The probe shows that the locale is installed without changing the one in use; switching
        // is left to the caller.
        if (locale_t probe = ::newlocale(LC_NUMERIC_MASK, candidate, static_cast<locale_t>(0)))
        {
            ::freelocale(probe);
            localeName = candidate;
            return;
        }
    }
    // With no candidate installed, one is compiled into a folder named by process id, so parallel
    // test programs don't collide.
    folder =
        std::filesystem::temp_directory_path() / ("quorvane_locale_" + std::to_string(processId()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        setEnvironment("LOCPATH", folder.c_str());
        localeName = "de_DE.UTF-8";
    }
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    // The folder is set only when the constructor went on to compile a locale.
    if (!folder.empty())
    {
        setEnvironment("LOCPATH", nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// Places the bytes directly before an inaccessible page, so touching bytes[size] faults at once.
// For size 5000 and 4096-byte pages, usable is 8192, the mapping 12288, and bytes begins at offset
// 3192. An underrun is not caught until it leaves the mapping.
GuardedBytes::GuardedBytes(std::size_t size)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t usable = (size + page - 1) / page * page;
    void* mapped =
        ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    auto* start = static_cast<std::uint8_t*>(mapped);
    // Recorded before the protection is tried, so the destructor unmaps the pages even if that
    // fails and bytes is never set.
    pages = mapped;
    length = usable + page;
    if (::mprotect(start + usable, page, PROT_NONE) == 0)
        bytes = start + usable - size;
}

GuardedBytes::~GuardedBytes()
{
    if (pages != nullptr)
        ::munmap(pages, length);
}

} // namespace velmora::test::os
