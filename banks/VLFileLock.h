#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace velmora
{

/** An advisory lock on one file, shared by every object, instance and process that takes it
    on the same file, and the identity of a file, with which a reader tells that the file it
    read earlier has since been replaced or changed.

    The lock belongs to the file the path names when the lock is taken: a writer that replaces
    the file by renaming a new one over it leaves the old file's lock behind, so a waiter that
    wakes on a replaced file lets it go and waits on the new one. Taking it therefore never
    ends on a file that is no longer at the path. Only writers that take the lock are kept
    apart; a writer that does not is not stopped. The lock goes with the object (or with the
    process when it dies); it is not recursive: a second lock on the same file from the same
    process waits for the first like any other.

    The platform's side lives in one implementation file per system (POSIX: VLFileLockPosix.cpp,
    an open file description locked with flock; Windows: VLFileLockWindows.cpp, a named mutex
    of the session derived from the file's volume and index, which holds nothing of the file
    open, since Windows refuses to rename over a file any handle holds open; a file made after
    the locked one was deleted may be given its index, and then waits for its lock too).

    Any thread; but the thread that takes the lock (lockExclusive) lets it go (unlock or the
    destructor): on Windows the lock belongs to the thread that took it, and a thread that
    ends holding it lets it go. */
class VLFileLock
{
public:
    /** What a file is and how it looks: a file replaced by a rename has another identity, and
        a file changed in place another size or modification time. An invalid identity (no
        file) equals nothing, itself included. */
    struct Identity
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        /** Nanoseconds since 1970. */
        std::int64_t modified = 0;
        bool valid = false;

        bool operator==(const Identity& other) const
        {
            return valid && other.valid && device == other.device && inode == other.inode &&
                   size == other.size && modified == other.modified;
        }
        bool operator!=(const Identity& other) const { return !(*this == other); }
    };

    VLFileLock();
    /** Lets the lock go when it is held. */
    ~VLFileLock();
    VLFileLock(const VLFileLock&) = delete;
    VLFileLock& operator=(const VLFileLock&) = delete;

    /** Takes the exclusive lock on the file at the path, waiting at most `timeoutMilliseconds`
        for another holder to let it go. False when no file can be opened there or the time
        ran out; then nothing is held. A lock already held by this object is let go first. */
    bool lockExclusive(const juce::File& file, int timeoutMilliseconds);
    /** Lets the lock go; nothing when none is held. */
    void unlock();
    bool isLocked() const { return handle >= 0; }

    /** The identity of the file at the path now (links followed); invalid when there is none. */
    static Identity identityOf(const juce::File& file);

private:
    /** What one try at the lock came to. */
    enum class Attempt
    {
        locked,   ///< held, on the file the path names now
        replaced, ///< the file was replaced while the lock was taken: try again at once
        busy,     ///< another holder has it
        failed    ///< no plain file there, or the system refused
    };
    /** One try at the lock of the file at the path, without waiting; on `locked` the handle
        holds it. The platform's side. */
    static Attempt tryLock(const juce::File& file, std::intptr_t& lockedHandle);
    /** Closes a handle tryLock gave, which lets its lock go. The platform's side. */
    static void closeHandle(std::intptr_t lockedHandle);

    /** The platform's handle of the held lock (the locked file's descriptor, the owned
        mutex); negative when none. */
    std::intptr_t handle = -1;
};

} // namespace velmora
