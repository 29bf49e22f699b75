#include "foundation/VLLocker.h"

namespace velmora
{

VLLocker::~VLLocker()
{
    // Only the destroying thread's own holds can be given back: leaving a lock held by
    // another thread is undefined, and destroying a lock someone else holds breaks the
    // class's contract anyway.
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id())
    {
        while (depth_ > 0)
            unlock();
    }
    lockedHint_.store(false, std::memory_order_relaxed);
}

void VLLocker::noteEntered()
{
    if (depth_++ == 0)
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void VLLocker::lock()
{
    lockedHint_.store(true, std::memory_order_relaxed);
    mutex_.lock();
    noteEntered();
}

bool VLLocker::tryLock()
{
    if (!mutex_.try_lock())
        return false;
    noteEntered();
    return true;
}

void VLLocker::unlock()
{
    // An unlock from a thread that holds nothing would corrupt the system lock; ignore it.
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    if (--depth_ == 0)
        owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
    lockedHint_.store(false, std::memory_order_relaxed);
}

bool VLLocker::isLocked() const
{
    return lockedHint_.load(std::memory_order_relaxed);
}

} // namespace velmora
