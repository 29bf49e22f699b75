#pragma once

#include <cstddef>

namespace velmora::test
{

/** Counts the heap allocations made by the calling thread while an instance lives.

    Linking this file into a test program replaces the global operator new and
    delete with versions that count (and otherwise forward to malloc/free), so a
    test can prove that a block of audio is rendered without touching the heap:

        AllocationCounter counter;
        network.process(...);
        EXPECT_EQ(counter.allocations(), 0u);

    Only the thread that created the counter is counted; other threads (gtest's,
    a worker) do not disturb the figure. Counters do not nest. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /** Allocations (new, new[], aligned or not) seen since construction. */
    std::size_t allocations() const;
    /** Deallocations seen since construction. */
    std::size_t deallocations() const;
};

} // namespace velmora::test
