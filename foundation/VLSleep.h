#pragma once

#include <cstdint>

namespace velmora
{

/** Suspends the calling thread for the given number of milliseconds; 0 or a negative
    count returns at once (after yielding the processor). Any thread except the audio
    thread. */
void sleepMilliseconds(std::int32_t milliseconds);

} // namespace velmora
