#include "dsp/VLWaveforms.h"

#include "dsp/VLBlockMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

constexpr double kHold = 0.9990000128746033; // 0.999 in single precision

const double* table(std::int32_t number)
{
    return VLWaveforms::getInstance()->getTable(number);
}

/** How far an entry may be from its exact value: nothing where the C library's sine rounds
    correctly (glibc), which the exact values assume. MinGW's sine and cosine reduce their
    argument with x87 code whose pi is short of double precision, so near the zeros of the sine
    they miss by hundreds of units in the last place, though by far less than 1e-18. */
double trigonometryTolerance()
{
    volatile double nearPi = 3.1415927410125732; // pi in single precision
    return std::sin(nearPi) == -0x1.777a5cf72cec6p-24 ? 0.0 : 1e-18;
}

TEST(VLWaveforms, OneSetAndOutOfRangeNumbersGiveTheSine)
{
    VLWaveforms* set = VLWaveforms::getInstance();
    EXPECT_EQ(set, VLWaveforms::getInstance());
    const double* sine = set->getTable(0);
    ASSERT_NE(sine, nullptr);
    EXPECT_EQ(set->getTable(11), sine);
    EXPECT_EQ(set->getTable(-1), sine);
    EXPECT_EQ(set->getTable(1 << 30), sine);
    EXPECT_EQ(set->getTable(7), set->getTable(7));
    for (std::int32_t number = 1; number < VLWaveforms::kTableCount; ++number)
        EXPECT_NE(set->getTable(number), sine) << number;
}

TEST(VLWaveforms, EntriesAtChosenIndices)
{
    struct Case
    {
        std::int32_t table, index;
        double expected;
    };
    const Case cases[] = {
        // sine: sin((i * 2pi_f) * 2^-15)
        {0, 0, 0.0},
        {0, 1, 0x1.921fb5d6a8860p-13},
        {0, 4096, 0x1.6a09e6ecb41fep-1},
        {0, 8191, 0x1.ffffff6228870p-1},
        {0, 12345, 0x1.660f66aa8fe34p-1},
        {0, 16384, -0x1.777a5cf72cec6p-24},
        {0, 24576, -0x1.fffffffffffb3p-1},
        {0, 32767, -0x1.91c1d73f87a7ap-13},
        // soft square: ramps of 100/32768 per entry around holds at +-0.999f
        {1, 0, 0.0},
        {1, 326, 0.994873046875},
        {1, 327, kHold},
        {1, 16055, kHold},
        {1, 16056, 0.9979248046875},
        {1, 16710, -0.9979248046875},
        {1, 16711, -kHold},
        {1, 32439, -kHold},
        {1, 32440, -1.0009765625},
        {1, 32767, -0.0030517578125},
        // triangle: never +1.0
        {2, 0, -1.0},
        {2, 8192, 0.0},
        {2, 16383, 0.9998779296875},
        {2, 16384, 0.9998779296875},
        {2, 32767, -1.0},
        // saw
        {3, 0, -1.0},
        {3, 16384, 0.0},
        {3, 32767, 0.99993896484375},
        // raised cosine
        {4, 0, 0.0},
        {4, 1, 0x1.3bd3cdc000000p-27},
        {4, 8192, 0x1.000000bbbd2e8p-1},
        {4, 16384, 0x1.fffffffffffefp-1},
        {4, 20000, 0x1.c4e3f3ad7dc7ap-1},
        {4, 32767, 0x1.3b406bc000000p-27},
        // unipolar gate: rise, hold, then a silent tail
        {5, 326, 0.994873046875},
        {5, 327, kHold},
        {5, 32111, kHold},
        {5, 32112, 0.0},
        {5, 32767, 0.0},
        // parabola arch
        {6, 0, 0.0},
        {6, 1, 0x1.fffc000000000p-14},
        {6, 12345, 0x1.e0e269e000000p-1},
        {6, 16384, 1.0},
        {6, 32767, 0x1.fffc000000000p-14},
        // rising chirp, single precision throughout
        {7, 1, 0.0},
        {7, 1000, 0x1.1f00000000000p-17},
        {7, 5000, 0x1.5e03800000000p-8},
        {7, 16384, 0.5},
        {7, 23170, 1.0},
        {7, 30000, 0x1.e52dec0000000p-3},
        {7, 32767, 0x1.0000000000000p-25},
        // sinc
        {9, 0, 0x1.de12ca5d47fcep-26},
        {9, 1, -0x1.ffcbeab403fd1p-15},
        {9, 16383, 0x1.ffffadc0dbb6ap-1},
        {9, 16384, 1.0},
        {9, 16385, 0x1.ffffadc0dbb6ap-1},
        {9, 20000, 0x1.1cac89be110b4p-4},
        // chirp slope: first difference of table 7, normalised
        {10, 0, 0.0},
        {10, 1000, 0x1.759fc42969956p-13},
        {10, 16384, 0x1.255a710483e65p-1},
        {10, 28713, -1.0},
        {10, 30000, -0x1.c94518c3ef08ap-1},
        {10, 32766, -0x1.759fc42969956p-11},
        {10, 32767, -0x1.759fc42969956p-11},
    };
    const double tolerance = trigonometryTolerance();
    for (const Case& c : cases)
    {
        if (tolerance == 0.0)
            EXPECT_EQ(table(c.table)[c.index], c.expected)
                << "table " << c.table << " entry " << c.index;
        else
            EXPECT_NEAR(table(c.table)[c.index], c.expected, tolerance)
                << "table " << c.table << " entry " << c.index;
    }
}

TEST(VLWaveforms, DerivedTables)
{
    const double* rising = table(7);
    const double* falling = table(8);
    const double* slope = table(10);
    for (std::int32_t i = 0; i < VLWaveforms::kTableLength; ++i)
        ASSERT_EQ(falling[i], rising[VLWaveforms::kTableLength - 1 - i]) << i;
    EXPECT_EQ(vecPeakAbs(VLWaveforms::kTableLength, slope), 1.0);
}

TEST(VLWaveforms, EveryEntryIsFiniteAndBounded)
{
    for (std::int32_t number = 0; number < VLWaveforms::kTableCount; ++number)
    {
        const double* t = table(number);
        for (std::int32_t i = 0; i < VLWaveforms::kTableLength; ++i)
        {
            ASSERT_TRUE(std::isfinite(t[i])) << number << " " << i;
            // Only the soft square's last ramp starts just below -1.
            ASSERT_LE(std::fabs(t[i]), 1.0009765625) << number << " " << i;
        }
    }
}

/** In a fresh process: whether the tables come into being as they are first asked for. */
bool tablesAppearOnFirstRequest()
{
    VLWaveforms* set = VLWaveforms::getInstance();
    bool ok = true;
    for (std::int32_t number = 0; number < VLWaveforms::kTableCount; ++number)
        ok = ok && !set->isTableBuilt(number);
    const std::int32_t orders[4][3] = {{10, 8, 7}, {8, 10, 7}, {7, 10, 8}, {10, 7, 8}};
    std::atomic<int> waiting{4};
    std::atomic<bool> seenFinished{true};
    std::vector<std::thread> workers;
    for (const auto& order : orders)
        workers.emplace_back(
            [&]
            {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (std::int32_t number : order)
                    if (set->getTable(number)[16384] == 0.0)
                        seenFinished = false;
            });
    for (std::thread& worker : workers)
        worker.join();
    ok = ok && seenFinished;
    const double* rising = set->getTable(7);
    const double* falling = set->getTable(8);
    const double* slope = set->getTable(10);
    for (std::int32_t i = 0; i < VLWaveforms::kTableLength; ++i)
        ok = ok && falling[i] == rising[VLWaveforms::kTableLength - 1 - i];
    ok = ok && slope[28713] == -1.0 && slope[1000] == 0x1.759fc42969956p-13 && rising[16384] == 0.5;
    for (std::int32_t number = 0; number < 7; ++number)
        ok = ok && !set->isTableBuilt(number);
    ok = ok && !set->isTableBuilt(9) && set->isTableBuilt(10);
    return ok;
}

// In a freshly started copy of this program, where no table exists yet: a table is computed
// only when asked for (with the one it derives from), and first requests racing on several
// threads, derived tables before their source, all see the finished entries.
TEST(VLWaveformsDeathTest, TablesAreBuiltOnFirstRequestOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(tablesAppearOnFirstRequest() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velmora
