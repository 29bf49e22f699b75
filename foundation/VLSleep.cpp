/*
 * Puts the calling thread to sleep through the standard library, turning counts below 1 into a
 * yield.
 */
#include "foundation/VLSleep.h"

#include <chrono>
#include <thread>

namespace velmora
{

void sleepMilliseconds(std::int32_t milliseconds)
{
    if (milliseconds <= 0)
    {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace velmora
