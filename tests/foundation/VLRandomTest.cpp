/*
 * Pins the random generator to exact results: a test sets a seed, makes a few draws, and compares
 * both the answers and the state left behind. Comparing the state is how the tests tell that an
 * operation made no draw. The fixture gives each test its own generator, while the last test looks
 * at the shared instance. Expected numbers depend on the order of draws, so adding or moving a
 * call after a setSeed changes what follows it.
 */
#include "foundation/VLRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

VLVector<double> weightsOf(std::initializer_list<double> values)
{
    VLVector<double> weights;
    for (double value : values)
        weights.append(value);
    return weights;
}

class VLRandomTest : public ::testing::Test
{
protected:
    VLRandom random;
};

TEST_F(VLRandomTest, AdvanceIsThe48BitCongruentialStep)
{
    // From state 0 only the increment 11 is left, and 11 >> 16 is 0. The draw is therefore 0
    // although the state has moved.
    random.setSeed(0);
    EXPECT_EQ(random.advance(), 0u);
    EXPECT_EQ(random.getSeed(), 11);
    EXPECT_EQ(random.advance(), 4232237u); // (11 × 0x5DEECE66D + 11) mod 2^48, >> 16
    EXPECT_EQ(random.getSeed(), 277363943098);

    random.setSeed(42);
    const std::uint32_t expected[] = {16159453u, 3013487599u, 3954661394u, 2279211276u,
                                      1770001318u};
    for (std::uint32_t value : expected)
        EXPECT_EQ(random.next(), value);
    EXPECT_EQ(random.getSeed(), 115998806404289);

    // A negative seed takes part in the step as its 64-bit pattern.
    random.setSeed(-1);
    // The step gives 2^48 - 25214903917 + 11 = 281449761806750, and shifting that right by 16
    // gives this draw. It is above 2^31, so draws must stay unsigned.
    EXPECT_EQ(random.advance(), 4294582547u);
    EXPECT_EQ(random.getSeed(), 281449761806750);
}

TEST_F(VLRandomTest, SmallDrawsUseTheLowBits)
{
    random.setSeed(3);
    const bool bits[] = {false, false, false, true, false, true};
    for (bool bit : bits)
        EXPECT_EQ(random.nextBit(), bit);

    // The same seed replays the same bits, so a set bit must come out as -1 and a clear one as 1.
    random.setSeed(3);
    for (bool bit : bits)
        EXPECT_EQ(random.nextSign(), bit ? -1 : 1);

    random.setSeed(42);
    EXPECT_EQ(random.nextSevenBits(), static_cast<int>(16159453u & 0x7F));
}

TEST_F(VLRandomTest, NextIntIsTheDrawModuloWidthPlusOneAboveTheMinimum)
{
    // The width is 48, so the draw is reduced modulo 49. The first draw is 16159453, its remainder
    // is 37, and -24 + 37 = 13.
    random.setSeed(42);
    for (std::int32_t value : {13, 21, -5, 17, 19})
        EXPECT_EQ(random.nextInt(VLIRange(-24, 24)), value);

    // A width below 1 answers the minimum's low 32 bits without drawing.
    random.setSeed(42);
    EXPECT_EQ(random.nextInt(VLIRange(5, 5)), 5);
    EXPECT_EQ(random.nextInt(VLIRange(5, 0)), 5);
    EXPECT_EQ(random.nextInt(VLIRange(0x100000007, 0x100000007)), 7);
    EXPECT_EQ(random.getSeed(), 42);

    for (int i = 0; i < 1000; ++i)
    {
        const std::int32_t value = random.nextInt(VLIRange(-24, 24));
        EXPECT_GE(value, -24);
        EXPECT_LE(value, 24);
    }
    // With this width, width plus one no longer fits a signed 64-bit integer, and the call must
    // still return.
    const std::int32_t wide = random.nextInt(VLIRange(0, INT64_MAX));
    EXPECT_GE(wide, std::numeric_limits<std::int32_t>::min());
}

TEST_F(VLRandomTest, NextDoubleScalesTheLow31BitsOfTheDraw)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &VLRandom::scale, sizeof bits);
    // These bits are 2^-31 × (1 + 2^-31), the double nearest to 1 / (2^31 - 1). With a plain 2^-31
    // the largest draw would stay just below the maximum.
    EXPECT_EQ(bits, 0x3E00000000200000u);

    random.setSeed(42);
    for (double expected : {-0.9849503366206541, -0.19347097035193395, 0.6830654319762557})
        EXPECT_EQ(random.nextDouble(VLFRange(-1, 1)), expected);

    // This state's next draw has all 31 low bits set: the top of the range is reachable.
    random.setSeed(217256214541613);
    EXPECT_EQ(random.nextDouble(VLFRange(0, 1)), 1.0);
    random.setSeed(0);
    EXPECT_EQ(random.nextDouble(VLFRange(2, 3)), 2.0);
}

TEST_F(VLRandomTest, ChanceDrawsOnlyForProbabilitiesInsideZeroToOne)
{
    // NaN fails every ordered comparison, so it has to end up on the side that answers false
    // without drawing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    random.setSeed(42);
    for (double p : {1.5, 1.0})
        EXPECT_TRUE(random.chance(p));
    for (double p : {-0.5, 0.0, nan})
        EXPECT_FALSE(random.chance(p));
    EXPECT_EQ(random.getSeed(), 42);

    // The first draw from seed 42 is d = 0.0075248..., so p must reach 1 - d.
    random.setSeed(42);
    EXPECT_FALSE(random.chance(0.5));
    random.setSeed(42);
    EXPECT_TRUE(random.chance(0.993));
}

TEST_F(VLRandomTest, WeightedIndexWalksTheRunningTotal)
{
    // Without weights there is no index to give, so the answer is -1, and the empty vector must
    // not cost a draw.
    EXPECT_EQ(random.weightedIndex(nullptr), -1);
    VLVector<double> empty;
    random.setSeed(9);
    EXPECT_EQ(random.weightedIndex(&empty), -1);
    EXPECT_EQ(random.getSeed(), 9);

    struct Case
    {
        VLVector<double> weights;
        std::int32_t expected;
    };
    const Case fixed[] = {
        {weightsOf({0, 0, 0}), 0}, {weightsOf({5}), 0}, {weightsOf({0, 0, 1}), 2}};
    for (const Case& c : fixed)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(random.weightedIndex(&c.weights), c.expected);

    const VLVector<double> weights = weightsOf({1, 1, 2});
    random.setSeed(7);
    for (std::int32_t expected : {0, 0, 2, 0, 2, 0, 0, 1})
        EXPECT_EQ(random.weightedIndex(&weights), expected);

    // Index 2 holds 2 of the total weight 4, hence the expected share of 0.5. The draws go on from
    // seed 7, so the count is the same on each run.
    int lastCount = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i)
        lastCount += random.weightedIndex(&weights) == 2 ? 1 : 0;
    EXPECT_NEAR(lastCount / static_cast<double>(draws), 0.5, 0.02);
}

// Weights that are not numbers or negative must neither loop forever nor leave the vector.
TEST_F(VLRandomTest, WeightedIndexStaysInsideForBrokenWeights)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const VLVector<double> cases[] = {
        weightsOf({1, nan, 1}), weightsOf({nan}),    weightsOf({nan, nan}),     weightsOf({-1, -2}),
        weightsOf({1, -5, 1}),  weightsOf({inf, 1}), weightsOf({1, inf, -inf}),
    };
    for (const VLVector<double>& weights : cases)
        for (int i = 0; i < 50; ++i)
        {
            const std::int32_t index = random.weightedIndex(&weights);
            EXPECT_GE(index, 0);
            EXPECT_LT(index, weights.size());
        }
}

TEST_F(VLRandomTest, ByteOperationsUseTheirDraws)
{
    unsigned char bytes[10] = {};
    random.setSeed(5);
    // The first draw from seed 5 is 1923744, whose remainder by 10 is 4, the byte that changes.
    random.flipRandomBit(bytes, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bytes[i], i == 4 ? 1 << 6 : 0) << i;

    random.setSeed(5);
    random.flipRandomBit(bytes, 0);
    random.flipRandomBit(bytes, -3);
    random.flipRandomBit(nullptr, 4);
    EXPECT_EQ(random.getSeed(), 5);

    // The seventh byte is a guard: only 6 are requested, so it must keep 0xFF.
    unsigned char filled[7];
    std::memset(filled, 0xFF, sizeof filled);
    random.setSeed(99);
    random.fillRandomBytes(filled, 6);
    const unsigned char expected[7] = {29, 81, 120, 109, 66, 100, 0xFF};
    EXPECT_EQ(std::memcmp(filled, expected, sizeof filled), 0);
}

TEST(VLRandomSingletonTest, InstanceIsSharedAndSeededFromTheClock)
{
    auto first = VLRandom::getInstance();
    auto second = VLRandom::getInstance();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_STREQ(first->getClassName(), "VLRandom");

    // A generator nobody seeded starts from a nanosecond clock reading. The bound is 1.6 billion
    // seconds in that unit, so a machine whose clock is set far back fails here.
    VLRandom fresh;
    EXPECT_GT(fresh.getSeed(), std::int64_t{1600000000} * 1000000000);
}

} // namespace
} // namespace velmora
