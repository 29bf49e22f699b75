#pragma once

// A machine busy with other work, for the tests that must pass on one.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace velmora::test
{

/** One spinning thread per core for the object's life. */
class BusyCores
{
public:
    BusyCores()
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads.emplace_back(
                [this]
                {
                    while (!stop.load(std::memory_order_relaxed))
                        spins.fetch_add(1, std::memory_order_relaxed);
                });
    }
    ~BusyCores()
    {
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> spins{0};
    std::vector<std::thread> threads;
};

} // namespace velmora::test
