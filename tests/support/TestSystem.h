#pragma once

// What the tests need from the operating system beyond foundation/VLPlatform.h: environment
// variables, the time zone, symbolic links, named pipes, child processes, a decimal-comma
// locale and memory that faults when touched. One implementation is linked
// (support/platform/); where a system cannot give something, the test asks why and skips.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora::test::os
{

/** Sets an environment variable of this process, or removes it when value is null. */
void setEnvironment(const char* name, const char* value);
/** Makes the C library read the time zone (TZ) again. */
void reloadTimeZone();
/** This process's id, for names that test programs run side by side must not share. */
std::int64_t processId();

/** Null when a test may make symbolic links on this system, otherwise why it may not. */
const char* whyNoSymbolicLinks();
/** Makes a symbolic link at `at` holding `target` (relative or absolute); false on failure. */
bool makeSymbolicLink(const std::string& target, const std::string& at);
/** Null when the file system holds named pipes (FIFOs), otherwise why it does not. */
const char* whyNoNamedPipes();
/** Makes a named pipe at the path; false on failure. */
bool makeNamedPipe(const std::string& path);
/** Null when runInChildProcess works on this system, otherwise why it does not. */
const char* whyNoChildProcesses();
/** Starts a copy of this process that runs `body` and exits with its result. Returns a
    handle to pass to waitForChild, or nothing when it could not be started. The body uses no
    test macros: only its exit code tells. */
std::optional<std::int64_t> startChildProcess(const std::function<int()>& body);
/** Waits for the child's end: its exit code, or -1 when it did not exit normally. */
int waitForChild(std::int64_t child);

/** The name of a C library locale whose decimal separator is a comma, for setlocale, while an
    instance lives (empty when the system has none). Some hosts ship only C and C.UTF-8: one is
    then compiled into a temporary folder of this process. Puts LC_NUMERIC back to "C" at the
    end. */
class CommaLocale
{
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    const std::string& name() const { return localeName; }

private:
    std::string localeName;
    std::filesystem::path folder;
};

/** `size` writable bytes directly followed by a page that faults when read or written. */
class GuardedBytes
{
public:
    explicit GuardedBytes(std::size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    /** The first of the bytes, null when the memory could not be had. */
    void* data() const { return bytes; }

private:
    void* pages = nullptr;
    std::size_t length = 0;
    void* bytes = nullptr;
};

/** Sets an environment variable for a scope and puts back what it held before. */
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* variable, const char* value) : name(variable)
    {
        if (const char* old = std::getenv(variable))
            saved = old;
        setEnvironment(variable, value);
    }
    ~ScopedEnvironment() { setEnvironment(name.c_str(), saved ? saved->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> saved;
};

} // namespace velmora::test::os
