/*
 * Implements the counter lock with atomic operations: entering succeeds only on an exchange of 0
 * for 1, while counting in adds 1 regardless, and either keeps later entries out until matching
 * releases bring the counter back to 0.
 */
#include "foundation/VLSpinLock.h"

#include "foundation/VLSleep.h"

namespace velmora
{

void enterSpinLock(VLSpinCounter& counter)
{
    for (;;)
    {
        // A failed exchange writes the counter's current value into expected, so each attempt must
        // start from 0 again.
        std::int32_t expected = 0;
        if (counter.compare_exchange_strong(expected, 1))
            return;
        sleepMilliseconds(1);
    }
}

bool tryEnterSpinLock(VLSpinCounter& counter)
{
    std::int32_t expected = 0;
    return counter.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                           std::memory_order_relaxed);
}

void countInSpinLock(VLSpinCounter& counter)
{
    counter.fetch_add(1);
}

void releaseSpinLock(VLSpinCounter* counter)
{
    if (counter != nullptr)
        counter->fetch_sub(1);
}

VLSpinLockGuard::VLSpinLockGuard(VLSpinCounter& counter, Mode mode) : counter_(counter)
{
    if (mode == Mode::enter)
        enterSpinLock(counter_);
    else
        countInSpinLock(counter_);
}

} // namespace velmora
