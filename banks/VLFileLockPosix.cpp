#include "banks/VLFileLock.h"

#if !defined(_WIN32)

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora
{
namespace
{

VLFileLock::Identity identityOfStatus(const struct stat& status)
{
    VLFileLock::Identity identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::int64_t>(status.st_size);
#if defined(__APPLE__)
    const struct timespec& when = status.st_mtimespec;
#else
    const struct timespec& when = status.st_mtim;
#endif
    identity.modified = static_cast<std::int64_t>(when.tv_sec) * 1000000000 + when.tv_nsec;
    identity.valid = true;
    return identity;
}

/** The path still names the open file (same device and inode). */
bool stillAtPath(int descriptor, const char* path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(descriptor, &opened) == 0 && ::stat(path, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

VLFileLock::VLFileLock() = default;

VLFileLock::~VLFileLock()
{
    unlock();
}

void VLFileLock::unlock()
{
    if (handle < 0)
        return;
    // Closing the descriptor ends the lock of its open file description.
    ::close(static_cast<int>(handle));
    handle = -1;
}

bool VLFileLock::lockExclusive(const juce::File& file, int timeoutMilliseconds)
{
    unlock();
    const juce::String fullPath = file.getFullPathName();
    const char* path = fullPath.toRawUTF8();
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    int pause = 1;
    for (;;)
    {
        // Read access is all flock needs, and a read-only bank can still be locked.
        const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
            return false;
        struct stat status
        {
        };
        if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        {
            ::close(descriptor);
            return false;
        }
        int locked = -1;
        do
            locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0 && stillAtPath(descriptor, path))
        {
            handle = descriptor;
            return true;
        }
        ::close(descriptor);
        // Locked on a file that has since been replaced: take the new one at once.
        if (locked == 0)
            continue;
        if (errno != EWOULDBLOCK ||
            juce::Time::getMillisecondCounter() - start >
                static_cast<juce::uint32>(timeoutMilliseconds))
            return false;
        // The holder rewrites a whole file; waiting a little longer each time keeps the poll
        // cheap without making a short update wait long.
        juce::Thread::sleep(pause);
        pause = std::min(pause * 2, 16);
    }
}

VLFileLock::Identity VLFileLock::identityOf(const juce::File& file)
{
    struct stat status
    {
    };
    if (file == juce::File() || ::stat(file.getFullPathName().toRawUTF8(), &status) != 0)
        return {};
    return identityOfStatus(status);
}

} // namespace velmora

#endif
