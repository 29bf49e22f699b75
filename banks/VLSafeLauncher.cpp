#include "banks/VLSafeLauncher.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora
{
namespace
{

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

} // namespace

VLSafeLauncher::VLSafeLauncher(Spawner spawnerToUse, OpenerCheck check)
    : spawner(std::move(spawnerToUse)), openerCheck(std::move(check))
{
    if (!spawner)
        spawner = &VLSafeLauncher::spawnDetached;
}

bool VLSafeLauncher::hasDesktopOpener() const
{
    return openerCheck ? openerCheck() : !resolveProgram("xdg-open").empty();
}

bool VLSafeLauncher::isSafeUrl(const juce::String& url)
{
    const juce::String lower = url.toLowerCase();
    int hostStart = 0;
    if (lower.startsWith("https://"))
        hostStart = 8;
    else if (lower.startsWith("http://"))
        hostStart = 7;
    else
        return false;
    if (url.length() <= hostStart || url[hostStart] == '/' || url[hostStart] == '?' ||
        url[hostStart] == '#')
        return false;
    for (const juce::juce_wchar c : url)
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029)
            return false;
    return true;
}

bool VLSafeLauncher::isSafeFile(const juce::File& file)
{
    if (file == juce::File())
        return false;
    struct stat info;
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return true;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

bool VLSafeLauncher::openUrl(const juce::String& url) const
{
    if (!isSafeUrl(url))
        return false;
    return spawner({"xdg-open", url.toStdString()});
}

bool VLSafeLauncher::openFile(const juce::File& file) const
{
    if (!isSafeFile(file))
        return false;
    // A full path never begins with "-", so it cannot be taken for an option.
    return spawner({"xdg-open", file.getFullPathName().toStdString()});
}

bool VLSafeLauncher::spawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    const std::string program = resolveProgram(argv[0]);
    if (program.empty())
        return false;
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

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
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            ::execve(program.c_str(), arguments.data(), environ);
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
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

} // namespace velmora
