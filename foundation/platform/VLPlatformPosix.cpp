// The POSIX side of VLPlatform (Linux and the BSDs).

#include "foundation/VLPlatform.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace velmora
{
namespace
{

int descriptorOf(VLPlatform::FileHandle file)
{
    return static_cast<int>(file);
}

/** The executable that a program name stands for, searched in PATH when it has no "/";
    empty when there is none. Done before forking, so the child only calls execve. */
std::string resolveProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size())
    {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

/** The highest descriptor number a process may hold plus one, for closing them one by one where
    the kernel cannot close a range. Taken before fork. */
int descriptorLimit()
{
    const long limit = ::sysconf(_SC_OPEN_MAX);
    return limit > 0 && limit < (1L << 20) ? static_cast<int>(limit) : (1 << 20);
}

/** Where a child that isolateChild prepared keeps the descriptor it was told to keep. */
constexpr int keptDescriptor = 3;

/** In a child between fork and exec: hands it nothing of the host. Its standard streams go to
    /dev/null, so neither it nor anything it starts writes into the host's output or reads the
    host's input, and every other descriptor the host had open (devices, sockets, project files
    not opened close-on-exec) is closed. `keep`, when not -1, is moved to keptDescriptor with
    close-on-exec set and stays open. False when /dev/null cannot be had.
    Only async-signal-safe calls: the host may have other threads. */
bool isolateChild(int keep, int limit)
{
    if (keep >= 0 && keep != keptDescriptor)
    {
        if (::dup3(keep, keptDescriptor, O_CLOEXEC) != keptDescriptor)
            return false;
        keep = keptDescriptor;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return false;
    for (int stream = 0; stream < 3; ++stream)
        if (stream != null && ::dup2(null, stream) != stream)
            return false;
    const int firstToClose = keep >= 0 ? keptDescriptor + 1 : 3;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    if (::close_range(static_cast<unsigned>(firstToClose), ~0U, 0) == 0)
        return true;
#endif
    for (int descriptor = firstToClose; descriptor < limit; ++descriptor)
        ::close(descriptor);
    return true;
}

/** argv as execve takes it: pointers into the strings, then a null. Built before fork, since
    the child may not allocate. */
std::vector<char*> execArguments(const std::vector<std::string>& argv)
{
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

} // namespace

VLPlatform::FileHandle VLPlatform::createNewFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return descriptor >= 0 ? descriptor : noFile;
}

VLPlatform::FileHandle VLPlatform::openPlainFileForReading(const std::string& path)
{
    // O_NONBLOCK: opening a pipe must not block before fstat can refuse it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return noFile;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        return noFile;
    }
    return descriptor;
}

bool VLPlatform::writeAt(FileHandle file, std::int64_t offset, const void* bytes,
                         std::size_t length)
{
    if (file == noFile || offset < 0)
        return false;
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0)
    {
        const ssize_t written =
            ::pwrite(descriptorOf(file), next, length, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        offset += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::int64_t VLPlatform::read(FileHandle file, void* bytes, std::size_t length)
{
    if (file == noFile)
        return -1;
    ssize_t got;
    do
        got = ::read(descriptorOf(file), bytes, length);
    while (got < 0 && errno == EINTR);
    return got;
}

bool VLPlatform::flushToDisk(FileHandle file)
{
    return file != noFile && ::fsync(descriptorOf(file)) == 0;
}

bool VLPlatform::closeFile(FileHandle file)
{
    return file == noFile || ::close(descriptorOf(file)) == 0;
}

bool VLPlatform::replaceFile(const std::string& replacement, const std::string& target)
{
    return std::rename(replacement.c_str(), target.c_str()) == 0;
}

std::FILE* VLPlatform::openLogFile(const std::string& path)
{
    std::FILE* stream = nullptr;
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return nullptr;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        ::ftruncate(descriptor, 0) == 0)
        stream = ::fdopen(descriptor, "w");
    if (stream == nullptr)
        ::close(descriptor);
    return stream;
}

bool VLPlatform::isPlainFileName(const std::string&)
{
    return true;
}

std::string VLPlatform::makeUniqueFolder(const std::string& pathPrefix)
{
    std::vector<char> path(pathPrefix.begin(), pathPrefix.end());
    const char pattern[] = "XXXXXX";
    path.insert(path.end(), pattern, pattern + sizeof pattern);
    if (::mkdtemp(path.data()) == nullptr)
        return {};
    return path.data();
}

std::string VLPlatform::getConfigRoot()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/.config";
    if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return std::string(user->pw_dir) + "/.config";
    return {};
}

bool VLPlatform::localTime(std::int64_t seconds, std::tm& result)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    return ::localtime_r(&time, &result) != nullptr;
}

double VLPlatform::parseDoubleClassic(const char* text)
{
    static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (classic == static_cast<locale_t>(0))
        return std::strtod(text, nullptr);
    return ::strtod_l(text, nullptr, classic);
}

bool VLPlatform::isFolderOrDocument(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return true;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

std::vector<std::string> VLPlatform::desktopOpenCommand(const std::string& target)
{
    return {"xdg-open", target};
}

bool VLPlatform::hasDesktopOpener()
{
    return !resolveProgram("xdg-open").empty();
}

bool VLPlatform::startDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    const std::string program = resolveProgram(argv[0]);
    if (program.empty())
        return false;
    std::vector<char*> arguments = execArguments(argv);
    const int limit = descriptorLimit();

    // The grandchild reports a failed exec through the pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0)
    {
        // Only async-signal-safe calls from here: the host may have other threads.
        if (!isolateChild(report[1], limit))
            ::_exit(1);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            ::execve(program.c_str(), arguments.data(), environ);
            const int error = errno;
            (void)!::write(keptDescriptor, &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

namespace
{

std::int64_t monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/** The watching child: starts the program in a session of its own, waits for it up to the
    window and reports one byte, then ends, so that a program still running is left to init.
    Only async-signal-safe calls: the host may have other threads. */
[[noreturn]] void runWatcher(const std::string& program, char* const* arguments,
                             int windowMilliseconds, int report)
{
    // A host that ignores SIGCHLD would have its children reaped unseen.
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &defaultAction, nullptr);
    const pid_t opener = ::fork();
    if (opener == 0)
    {
        ::setsid();
        ::execve(program.c_str(), arguments, environ);
        ::_exit(127);
    }
    char verdict = 'F';
    if (opener > 0)
    {
        verdict = 'S';
        const std::int64_t deadline = monotonicMilliseconds() + windowMilliseconds;
        for (;;)
        {
            int status = 0;
            const pid_t ended = ::waitpid(opener, &status, WNOHANG);
            if (ended == opener)
            {
                verdict = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 'S' : 'F';
                break;
            }
            if ((ended < 0 && errno != EINTR) || monotonicMilliseconds() >= deadline)
                break;
            const timespec pause{0, 20 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    (void)!::write(report, &verdict, 1);
    ::_exit(0);
}

void reap(pid_t child)
{
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

} // namespace

bool VLPlatform::startWatched(const std::vector<std::string>& argv, int windowMilliseconds,
                              WatchedProgram& program)
{
    program = WatchedProgram();
    if (argv.empty())
        return false;
    const std::string resolved = resolveProgram(argv[0]);
    if (resolved.empty())
        return false;
    std::vector<char*> arguments = execArguments(argv);
    const int limit = descriptorLimit();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t watcher = ::fork();
    if (watcher == 0)
    {
        // The watcher may live as long as its window, so it too lets go of everything of the
        // host; the program it starts inherits only its null standard streams.
        if (!isolateChild(report[1], limit))
        {
            const char verdict = 'F';
            (void)!::write(report[1], &verdict, 1);
            ::_exit(1);
        }
        runWatcher(resolved, arguments.data(), windowMilliseconds, keptDescriptor);
    }
    ::close(report[1]);
    if (watcher < 0)
    {
        ::close(report[0]);
        return false;
    }
    program.process = watcher;
    program.report = report[0];
    return true;
}

VLPlatform::WatchOutcome VLPlatform::pollWatched(WatchedProgram& program, int waitMilliseconds)
{
    if (program.process < 0)
        return WatchOutcome::succeeded;
    pollfd watch{static_cast<int>(program.report), POLLIN, 0};
    const int ready = ::poll(&watch, 1, waitMilliseconds);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return WatchOutcome::pending;
    char verdict = 'S';
    ssize_t got;
    do
        got = ::read(static_cast<int>(program.report), &verdict, 1);
    while (got < 0 && errno == EINTR);
    // The watcher ends right after its report (or has died without one: nothing is known).
    ::close(static_cast<int>(program.report));
    reap(static_cast<pid_t>(program.process));
    program = WatchedProgram();
    return got == 1 && verdict == 'F' ? WatchOutcome::failed : WatchOutcome::succeeded;
}

void VLPlatform::releaseWatched(WatchedProgram& program)
{
    if (program.process < 0)
        return;
    // Only the watcher goes; the program it started has a session of its own and runs on.
    ::kill(static_cast<pid_t>(program.process), SIGKILL);
    ::close(static_cast<int>(program.report));
    reap(static_cast<pid_t>(program.process));
    program = WatchedProgram();
}

} // namespace velmora
