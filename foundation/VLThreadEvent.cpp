/*
 * Guards one flag with a mutex and wakes waiters through a condition variable; the wait that finds
 * the flag set clears it before unlocking, so one signal releases one wait.
 */
#include "foundation/VLThreadEvent.h"

#include <chrono>

namespace velmora
{

VLThreadEvent::VLThreadEvent() = default;

VLThreadEvent::VLThreadEvent(const VLThreadEvent& other) : VLObject(other) {}

VLThreadEvent::~VLThreadEvent() = default;

void VLThreadEvent::signal()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
    }
    condition_.notify_one();
}

void VLThreadEvent::wait()
{
    std::unique_lock<std::mutex> guard(mutex_);
    // The flag is tested before blocking, so an earlier signal is not missed and a spurious
    // wake-up goes back to sleep.
    condition_.wait(guard, [this] { return signalled_; });
    signalled_ = false;
}

std::int32_t VLThreadEvent::waitFor(std::int32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(mutex_);
    const auto limit = std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
    if (!condition_.wait_for(guard, limit, [this] { return signalled_; }))
        return kTimedOut;
    signalled_ = false;
    return kSignalled;
}

} // namespace velmora
