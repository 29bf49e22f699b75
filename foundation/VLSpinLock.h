#pragma once

#include <atomic>
#include <cstdint>

namespace velmora
{

/** The busy-wait lock: a signed 32-bit atomic counter that lives in the object it guards
    (a control value's listener list, a data animator). 0 means that no thread is inside.

    It is meant for sections of a few instructions (copying a listener list, counting a
    writer). Entering sleeps 1 ms between attempts instead of spinning, so it must not be
    entered on the audio thread; counting in never waits. Every change of the counter is
    atomic. */
using VLSpinCounter = std::atomic<std::int32_t>;

/** Changes the counter from 0 to 1; while another thread is inside, sleeps 1 ms and tries
    again. Leave with releaseSpinLock. */
void enterSpinLock(VLSpinCounter& counter);

/** Changes the counter from 0 to 1 in one attempt: true when entered (leave with
    releaseSpinLock), false at once when another thread is inside. The audio thread's side of
    a guarded list: it never waits, it skips its work for this block instead. */
bool tryEnterSpinLock(VLSpinCounter& counter);

/** Adds 1 to the counter without waiting (a writer announcing itself to a reader that
    waits for 0). Leave with releaseSpinLock. */
void countInSpinLock(VLSpinCounter& counter);

/** Subtracts 1 from the counter. A null pointer is ignored. */
void releaseSpinLock(VLSpinCounter* counter);

/** Enters (or counts in) for the lifetime of a scope, so that the counter is released also
    when an exception leaves the section. */
class VLSpinLockGuard
{
public:
    enum class Mode
    {
        enter,
        countIn
    };

    explicit VLSpinLockGuard(VLSpinCounter& counter, Mode mode = Mode::enter);
    ~VLSpinLockGuard() { releaseSpinLock(&counter_); }

    VLSpinLockGuard(const VLSpinLockGuard&) = delete;
    VLSpinLockGuard& operator=(const VLSpinLockGuard&) = delete;

private:
    VLSpinCounter& counter_;
};

} // namespace velmora
