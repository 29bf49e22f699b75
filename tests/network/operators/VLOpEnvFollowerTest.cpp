/*
 * Checks an operator that follows the magnitude of its input: a peak is taken over at once, and
 * afterwards the envelope falls in a straight line by the decay rate per second. Rendered tests
 * feed a single peak and compare the fall with the line worked out from the sample rate. The rest
 * cover the decay rate itself, which the setter refuses outside its range but loading folds into
 * it, and the envelope state, which belongs to one operator and is not carried into a clone.
 */
#include "network/operators/VLOpEnvFollower.h"

#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalOperatorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The minimum and the width checked below add up to 10.0, the upper end of the range, which the
// setter excludes.
constexpr double kMinimum = 0.004999999888241291;

using FreshEnvFollower = FreshOperatorTest<VLOpEnvFollower>;

TEST_F(FreshEnvFollower, DescribesItsPortsAndItsOneParameter)
{
    expectFixedPorts(op, {"Input Signal"}, {"Output Follower Signal"});
    EXPECT_FALSE(op.getInputFlag(0));

    EXPECT_EQ(op.getParameterCount(), 1);
    EXPECT_STREQ(op.getParameterName(0), "Decay Rate");
    EXPECT_STREQ(op.getParameterDescription(0),
                 "A decay factor for following envelope (larger = longer).");
    EXPECT_EQ(op.getParameterType(0), VLParameterType::real);
    EXPECT_EQ(op.getRealRange(0).getMinimum(), kMinimum);
    EXPECT_EQ(op.getRealRange(0).getWidth(), 9.995000000111759);
    EXPECT_TRUE(op.hasParameterHint(0));
    EXPECT_EQ(op.getParameterHint(0), kMinimum);
    EXPECT_EQ(op.getRealValue(0), 0.5);

    // Neutral answers: the other index, and the queries of other parameter types.
    EXPECT_EQ(op.getParameterType(1), VLParameterType::none);
    EXPECT_EQ(op.getRealRange(1).getWidth(), 0.0);
    EXPECT_FALSE(op.hasParameterHint(1));
    EXPECT_EQ(op.getParameterHint(1), -1.0);
    EXPECT_EQ(op.getRealValue(1), 0.0);
    EXPECT_EQ(op.getIntRange(0).getMinimum(), -1);
    EXPECT_EQ(op.getIntRange(0).getWidth(), 0);
    EXPECT_EQ(op.getChoiceCount(0), 0);
    EXPECT_EQ(op.getIntValue(0), 0);
    EXPECT_EQ(op.getChoiceIndex(0), 0);
}

TEST(VLOpEnvFollower, RealSetterTakesTheHalfOpenRangeOnly)
{
    VLRenderEngineAttributes attributes;
    struct Case
    {
        std::int32_t parameter;
        double value;
        std::int32_t answer;
    };
    const Case cases[] = {
        {0, kMinimum, 1},
        {0, 9.999, 1},
        {0, 10.0, 17},
        {0, 0.004, 17},
        {0, std::numeric_limits<double>::quiet_NaN(), 17},
        {0, std::numeric_limits<double>::infinity(), 17},
        {1, 1.0, 17},
        {-1, 1.0, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // A new operator for each row, so after a refusal the decay rate must still be the default
        // 0.5.
        VLOpEnvFollower op(&attributes);
        EXPECT_EQ(op.setRealValue(c.parameter, c.value), c.answer);
        EXPECT_EQ(op.getDecayRate(), c.answer == 1 ? c.value : 0.5);
    }
    VLOpEnvFollower op(&attributes);
    expectParameterRefusals(op);
}

TEST(VLOpEnvFollower, FollowsPeaksAtOnceAndFallsByTheDecayRatePerSecond)
{
    VLRenderEngineAttributes attributes;
    OperatorRig rig(attributes, new VLOpEnvFollower(&attributes));
    rig.build();
    rig.input(0)[0] = 1.0;
    Block out = rig.render();
    // The input buffer is rendered again in each block, so the peak has to be wiped or it would
    // lift the envelope back to 1.0 every time.
    rig.fillInput(0, 0.0);
    // The envelope falls by 0.5 / 44100 per sample, so it is at 0.5 one second later.
    const double step = 0.5 / 44100.0;
    for (std::int32_t i = 0; i < kBlock; ++i)
        ASSERT_NEAR(out[static_cast<std::size_t>(i)], 1.0 - i * step, 1e-12) << i;
    // Counts the samples rendered so far, which is also the position where the next block starts.
    // The loop stops before the block that contains sample 44100; with blocks of 256 that one
    // starts at 44032, and the sample is at index 68.
    std::int64_t sample = kBlock;
    while (sample + kBlock <= 44100)
    {
        out = rig.render();
        sample += kBlock;
    }
    out = rig.render();
    EXPECT_NEAR(out[static_cast<std::size_t>(44100 - sample)], 0.5, 1e-9);

    // A negative peak is followed by its magnitude; a huge one is limited to 32768.
    rig.input(0)[3] = -0.75;
    out = rig.render();
    EXPECT_EQ(out[3], 0.75);
    rig.input(0)[3] = 40000.0;
    out = rig.render();
    EXPECT_EQ(out[3], 32768.0);

    // Reset forgets the envelope.
    rig.fillInput(0, 0.0);
    rig.subject->reset();
    out = rig.render();
    // Without the reset this would still be close to 32768. Only an upper bound is checked, so a
    // first value below zero passes too.
    EXPECT_LE(out[0], 0.0);
}

TEST(VLOpEnvFollower, DecayRateChangesTakeEffectWhileActive)
{
    VLRenderEngineAttributes attributes;
    attributes.configure(48000.0, 1.0, 2, 2);
    auto* op = new VLOpEnvFollower(&attributes);
    OperatorRig rig(attributes, op);
    rig.build();
    // Set after the rig is built, so the running follower has to pick it up. At 48000 Hz the step
    // becomes 4.8 / 48000 = 0.0001 per sample; the default rate would leave the second sample near
    // 0.99999.
    ASSERT_EQ(op->setRealValue(0, 4.8), 1);
    rig.input(0)[0] = 1.0;
    const Block out = rig.render();
    EXPECT_NEAR(out[1], 1.0 - 4.8 / 48000.0, 1e-15);
}

TEST(VLOpEnvFollower, StoredDecayRatesAreFoldedNotRefused)
{
    VLRenderEngineAttributes attributes;
    // Folding moves a value by whole widths of about 9.995. 12.0 is 2.0 above the top and lands
    // 2.0 above the minimum. -25.0 is 25.005 below the minimum; two widths come out, and the
    // remaining 5.015 is taken from the top, giving about 4.985.
    const double width = 10.0 - kMinimum;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> attr;
        double expected;
    };
    std::vector<std::uint8_t> longer = doubleBytes(2.5);
    // Four bytes of 0xFF follow the eight of the double, so the case fails if they are read as
    // part of the value.
    longer.resize(12, 0xFF);
    const Case cases[] = {
        {"in range", doubleBytes(3.25), 3.25},
        {"above folds from the bottom", doubleBytes(12.0), kMinimum + (12.0 - 10.0)},
        {"zero folds from the top", doubleBytes(0.0), 10.0 - kMinimum},
        {"far below", doubleBytes(-25.0), 10.0 - std::fmod(kMinimum + 25.0, width)},
        {"NaN gives the minimum", doubleBytes(std::numeric_limits<double>::quiet_NaN()), kMinimum},
        {"a longer payload uses its first bytes", longer, 2.5},
        {"a shorter payload is no block", {1, 2, 3, 4}, 0.5},
        {"an empty payload is no block", {}, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLOpEnvFollower op(&attributes, craftChunk(kOpTypeEnvFollower, c.attr, {}));
        // Compared with a tolerance because the folded expectations are computed here with
        // rounding of their own.
        EXPECT_NEAR(op.getDecayRate(), c.expected, 1e-12);
        EXPECT_GE(op.getDecayRate(), kMinimum);
        EXPECT_LE(op.getDecayRate(), 10.0);
    }
}

TEST_F(FreshEnvFollower, ChunkRoundTripKeepsIdDecayAndInputSettings)
{
    // 7.125 and 0.25 are exact in binary, so they can be compared for equality after the reload.
    ASSERT_EQ(op.setRealValue(0, 7.125), 1);
    op.setInputScale(0, 0.25);
    const std::unique_ptr<VLOperator> loaded = expectReloadsAlike(op, 196 + 8 + 68);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getClassName(), "VLOpEnvFollower");
    EXPECT_EQ(loaded->getRealValue(0), 7.125);
    EXPECT_EQ(loaded->getInputScale(0), 0.25);
}

TEST_F(FreshEnvFollower, InactiveWritesZerosAndActiveRendersWithoutAllocating)
{
    Block in;
    in.fill(0.5);
    Block out;
    // Filled with a value the operator would not produce here, so the zeros show that an inactive
    // operator writes its output instead of skipping it.
    out.fill(9.0);
    const double* inputs[1] = {in.data()};
    double* outputs[1] = {out.data()};
    op.process(1, inputs, 1, outputs, kBlock, nullptr);
    for (double v : out)
        ASSERT_EQ(v, 0.0);

    OperatorRig rig(attributes, new VLOpEnvFollower(&attributes));
    rig.build();
    rig.fillInput(0, 0.5);
    // Created after the rig is built and its input filled, which keeps the allocations of the
    // setup out of the count.
    AllocationCounter counter;
    rig.fixture.render(4);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(VLOpEnvFollower, CloneOwnsItsFollower)
{
    VLRenderEngineAttributes attributes;
    auto* source = new VLOpEnvFollower(&attributes);
    ASSERT_EQ(source->setRealValue(0, 2.0), 1);
    OperatorRig rig(attributes, source);
    rig.build();
    rig.input(0)[0] = 1.0;
    rig.render();

    std::unique_ptr<VLOpEnvFollower> copy = test::cloneAs(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getId(), source->getId());
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(copy->getDecayRate(), 2.0);
    // The clone starts inactive, and an inactive operator writes zeros. Without this call the
    // check below would pass without touching the envelope.
    copy->setActive(true);
    Block in;
    in.fill(0.0);
    Block out;
    const double* inputs[1] = {in.data()};
    double* outputs[1] = {out.data()};
    copy->process(1, inputs, 1, outputs, kBlock, nullptr);
    EXPECT_LE(out[0], 0.0); // a fresh envelope, not the source's

    rig.fillInput(0, 0.0);
    const Block next = rig.render();
    // The source's second block starts 256 samples after the peak, so at rate 2.0 it begins at
    // about 0.9884. Had the two shared a follower, the clone's block would have moved this
    // envelope further down.
    EXPECT_NEAR(next[0], 1.0 - 256 * 2.0 / 44100.0, 1e-12); // the source's continues
}

} // namespace
