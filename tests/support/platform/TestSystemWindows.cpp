/*
 * Gives tests the Windows side of the same system layer. Environment, time zone, locale and
 * guarded memory work through the C runtime and the Win32 API. For links, named pipes and child
 * processes, a function returns the reason they are lacking, and the matching operation reports
 * failure without trying, so a test can ask first.
 */
#include "tests/support/TestSystem.h"

#include <windows.h>

#include <clocale>
#include <ctime>
#include <process.h>

namespace velmora::test::os
{

void setEnvironment(const char* name, const char* value)
{
    // The C library keeps its own copy of the environment, which getenv and the time zone
    // read; _putenv_s updates it and the process's. An empty value removes the variable.
    ::_putenv_s(name, value != nullptr ? value : "");
}

// Takes the zone from the C library's TZ variable, so it has to follow the setEnvironment() call
// that changes it.
void reloadTimeZone()
{
    ::_tzset();
}

std::int64_t processId()
{
    return ::_getpid();
}

const char* whyNoSymbolicLinks()
{
    return "making a symbolic link on Windows needs a privilege (or developer mode) that a test "
           "machine cannot count on";
}

bool makeSymbolicLink(const std::string&, const std::string&)
{
    return false;
}

const char* whyNoNamedPipes()
{
    return "Windows keeps named pipes outside the file system: no path can name one";
}

bool makeNamedPipe(const std::string&)
{
    return false;
}

const char* whyNoChildProcesses()
{
    return "Windows has no fork: a child cannot run a part of this test program";
}

std::optional<std::int64_t> startChildProcess(const std::function<int()>&)
{
    return std::nullopt;
}

// The same -1 that the POSIX side gives for a child that did not exit normally.
int waitForChild(std::int64_t)
{
    return -1;
}

CommaLocale::CommaLocale()
{
    for (const char* candidate : {"de-DE", "German_Germany.1252", "fr-FR", "French_France.1252"})
    {
        if (_locale_t probe = ::_create_locale(LC_NUMERIC, candidate))
        {
            // Creating the locale doesn't prove that it uses a comma, so a number is parsed: "1,5"
            // gives 1.5 with a decimal comma, but stops at 1 with a point. 1.5 is exact in binary,
            // so comparing with == holds.
            const bool comma = ::_strtod_l("1,5", nullptr, probe) == 1.5;
            ::_free_locale(probe);
            if (comma)
            {
                localeName = candidate;
                return;
            }
        }
    }
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

// Ends the bytes at a page without access. For size 100 and 4096-byte pages, usable is 4096 and
// bytes begins at offset 3996, so bytes[100] is the first byte that faults.
GuardedBytes::GuardedBytes(std::size_t size)
{
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t usable = (size + page - 1) / page * page;
    void* reserved =
        ::VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (reserved == nullptr)
        return;
    auto* start = static_cast<std::uint8_t*>(reserved);
    pages = reserved;
    length = usable + page;
    // VirtualProtect fails without a place to store the old protection, though the value is not
    // used.
    DWORD previous = 0;
    if (::VirtualProtect(start + usable, page, PAGE_NOACCESS, &previous))
        bytes = start + usable - size;
}

GuardedBytes::~GuardedBytes()
{
    // MEM_RELEASE demands size 0 and the address VirtualAlloc returned, hence pages and not bytes.
    if (pages != nullptr)
        ::VirtualFree(pages, 0, MEM_RELEASE);
}

} // namespace velmora::test::os
