#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace velmora
{

/** A recursive mutual-exclusion lock with a "locked" hint flag.

    The engine lock, the event manager's lock, every event handler's own lock, the MIDI
    manager's lock and the parts' locks are VLLockers. A thread that holds the lock may
    take it again; each lock() is matched by one unlock() on the same thread.

    The flag read by isLocked() is only a hint: lock() sets it before it waits, and any
    unlock() clears it, even while the thread still holds the lock recursively. A caller
    that needs to know whether it would get the lock uses tryLock().

    Threads: any thread may lock, try and unlock. The lock must not be destroyed while
    another thread holds it or waits for it. When the destroying thread itself still holds
    it, the destructor releases exactly the holds that thread took, never one it does not
    own. Nothing here allocates after construction, logs or throws. */
class VLLocker
{
public:
    VLLocker() = default;
    virtual ~VLLocker();

    VLLocker(const VLLocker&) = delete;
    VLLocker& operator=(const VLLocker&) = delete;

    virtual const char* getClassName() const { return "VLLocker"; }

    /** Sets the hint flag, then enters the lock, waiting while another thread holds it. */
    virtual void lock();

    /** Enters the lock and returns true when it is free or already held by the calling
        thread; otherwise returns false at once. Leaves the hint flag alone. */
    virtual bool tryLock();

    /** Leaves the lock once, then clears the hint flag. An unlock() from a thread that does
        not hold the lock is ignored. */
    virtual void unlock();

    /** The hint flag: set by lock(), cleared by unlock(). Not a test of ownership. */
    virtual bool isLocked() const;

private:
    void noteEntered();

    std::atomic<bool> lockedHint_{false};
    std::recursive_mutex mutex_;
    // The holder and its depth let the destructor give back only what the destroying
    // thread took. depth_ is touched only by the holding thread.
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};

/** Holds a VLLocker for the lifetime of a scope. */
class VLScopedLock
{
public:
    explicit VLScopedLock(VLLocker& locker) : locker_(locker) { locker_.lock(); }
    ~VLScopedLock() { locker_.unlock(); }

    VLScopedLock(const VLScopedLock&) = delete;
    VLScopedLock& operator=(const VLScopedLock&) = delete;

private:
    VLLocker& locker_;
};

} // namespace velmora
