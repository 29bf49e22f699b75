/*
 * Implements the lock and the file identity with flock and stat. lockExclusive polls tryLock,
 * which opens the path, locks the descriptor without blocking, then confirms that the path still
 * leads to it. The descriptor handed back carries the lock until closeHandle.
 */
#include "banks/VLFileLock.h"

#if !defined(_WIN32)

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
    // The cast comes first so the product is 64-bit: 2 s and 5 ns give 2000000005.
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

void VLFileLock::closeHandle(std::intptr_t lockedHandle)
{
    // Closing the descriptor ends the lock of its open file description.
    ::close(static_cast<int>(lockedHandle));
}

VLFileLock::Attempt VLFileLock::tryLock(const juce::File& file, std::intptr_t& lockedHandle)
{
    const juce::String fullPath = file.getFullPathName();
    // Points into fullPath, which must therefore outlive the stillAtPath call below.
    const char* path = fullPath.toRawUTF8();
    // Read access is all flock needs, and a read-only bank can still be locked.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return Attempt::failed;
    struct stat status
    {
    };
    // O_NONBLOCK keeps the open from hanging on a FIFO; that and directories are turned away here.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        return Attempt::failed;
    }
    int locked = -1;
    do
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    // Kept now because close may overwrite errno.
    const int failure = locked == 0 ? 0 : errno;
    // A rename between open and flock leaves this lock on the old inode, where it would not
    // exclude anyone opening the new file.
    if (locked == 0 && stillAtPath(descriptor, path))
    {
        lockedHandle = descriptor;
        return Attempt::locked;
    }
    ::close(descriptor);
    if (locked == 0)
        return Attempt::replaced;
    // Only EWOULDBLOCK, a lock held elsewhere, is worth waiting for; other errors end
    // lockExclusive at once.
    return failure == EWOULDBLOCK ? Attempt::busy : Attempt::failed;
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
