#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using velmora::test::AllocationCounter;

// The counter is what proves the audio path allocation-free, so it must itself see
// every allocation the calling thread makes.
TEST(AllocationCounter, SeesHeapUseOfTheCallingThreadOnly)
{
    AllocationCounter counter;
    EXPECT_EQ(counter.allocations(), 0u);
    {
        auto p = std::make_unique<int>(3);
        std::vector<double> v(100);
        EXPECT_EQ(*p + static_cast<int>(v.size()), 103);
    }
    EXPECT_EQ(counter.allocations(), 2u);
    EXPECT_EQ(counter.deallocations(), 2u);
}
