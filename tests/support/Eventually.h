#pragma once

// Waiting for what another thread brings about: a test checks its condition until it holds or
// a generous limit has passed, then judges. A fixed sleep would judge too early whenever a
// loaded machine starves the thread it waits for.

#include <chrono>
#include <functional>
#include <thread>

namespace velmora::test
{

/** Waits for the condition, generously: false only when it never came. Usable in a child
    process (no test macros). */
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace velmora::test
