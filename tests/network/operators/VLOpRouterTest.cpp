/*
 * Checks an operator that sends one signal to one of several outputs and cross-fades when the
 * choice changes. Two address inputs, measured in stride and offset steps, pick the output, and an
 * interval input sets what share of the change time the fade takes. The tests follow current
 * output, previous output and remaining samples from block to block: a new target starts a fade,
 * and addresses wait until it ends. Others pin how steps and times are encoded, folded and range
 * checked.
 */
#include "network/operators/VLOpRouter.h"

#include "network/VLOperatorKinds.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalKindsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::signalkinds;

namespace
{

/** Fills the signal input with a ramp that differs in every frame of the run. */
void fillSignal(DirectHarness& harness, std::int32_t block)
{
    // The ramp starts at 1.0, so no input sample is 0 and a routed sample cannot be mistaken for
    // silence.
    for (std::int32_t f = 0; f < kBlock; ++f)
        harness.input(0)[static_cast<std::size_t>(f)] = 1.0 + 0.001 * (block * kBlock + f);
}

/** Every output other than the listed ones is exactly zero. */
void expectSilentExcept(const DirectHarness& harness, std::int32_t a, std::int32_t b)
{
    // Pass the same index twice when only one output should carry the signal.
    for (std::int32_t k = 0; k < VLOpRouter::kOutputs; ++k)
    {
        if (k == a || k == b)
            continue;
        for (double v : harness.output(k))
            ASSERT_EQ(v, 0.0) << "output " << k;
    }
}

using FreshRouter = FreshOperatorTest<VLOpRouter>;

TEST_F(FreshRouter, PortsAndParameterTable)
{
    const char* inputs[] = {"Input Signal", "Route Address X", "Route Address Y",
                            "Interval Scalar"};
    const bool flags[] = {false, true, true, false};
    for (std::int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(portNameText(op, kIn, i), inputs[i]);
        EXPECT_EQ(op.getInputFlag(i), flags[i]);
    }
    EXPECT_EQ(portNameText(op, kIn, 4), "<none>");
    EXPECT_EQ(portNameText(op, kOut, 0), "Routed Output #0 - 0");
    EXPECT_EQ(portNameText(op, kOut, 11), "Routed Output #2 - 3");
    EXPECT_EQ(portNameText(op, kOut, 15), "Routed Output #3 - 3");
    EXPECT_EQ(portNameText(op, kOut, 21), "Routed Output #5 - 1"); // made for any index

    EXPECT_EQ(op.getParameterCount(), 3);
    const struct
    {
        const char* name;
        const char* description;
        VLParameterType type;
    } table[] = {
        {"Max Change Time", "Maximum Re-route transition time in milliseconds.",
         VLParameterType::integer},
        {"Modulo Step Stride",
         "Step threshold at which routing moves between sets of four output ports.",
         VLParameterType::real},
        {"Modulo Step Offset", "Step threshold at which routing adds offset of output ports.",
         VLParameterType::real},
    };
    for (std::int32_t p = 0; p < 3; ++p)
    {
        EXPECT_STREQ(op.getParameterName(p), table[p].name);
        EXPECT_STREQ(op.getParameterDescription(p), table[p].description);
        EXPECT_EQ(op.getParameterType(p), table[p].type);
        EXPECT_EQ(op.getChoiceCount(p), 0);
        EXPECT_EQ(op.getChoiceIndex(p), 0);
    }
    EXPECT_EQ(op.getParameterType(3), VLParameterType::none);
    // The integer range is half open: 10 plus a width of 9990 makes 9999 the largest change time
    // accepted.
    EXPECT_EQ(op.getIntRange(0).getMinimum(), 10);
    EXPECT_EQ(op.getIntRange(0).getWidth(), 9990);
    EXPECT_EQ(op.getIntRange(1).getMinimum(), -1);
    EXPECT_EQ(op.getIntRange(1).getWidth(), 0);
    for (std::int32_t p : {1, 2})
    {
        // These are the floats 0.01f and 0.99f widened to double, so a comparison with the double
        // 0.01 would fail.
        EXPECT_EQ(op.getRealRange(p).getMinimum(), 0.009999999776482582);
        EXPECT_EQ(op.getRealRange(p).getWidth(), 0.9900000095367432);
    }
    EXPECT_EQ(op.getRealRange(0).getWidth(), 0.0);

    // The getters report what is in use: the change time, and the steps of the default codes.
    EXPECT_EQ(op.getIntValue(0), 100);
    EXPECT_EQ(op.getIntValue(1), -1);
    EXPECT_EQ(op.getRealValue(0), 0.0);
    EXPECT_EQ(op.getRealValue(1), 0.5);
    EXPECT_EQ(op.getRealValue(2), 0.5);
    EXPECT_EQ(attrPayload(op), AttrBytes().i32(100).i32(1).i32(1).bytes);
}

TEST(VLOpRouterTest, StepCodesStandForPositiveSteps)
{
    const struct
    {
        // Codes 1 to 20 mean 1 / (code + 1), so 3 is a quarter. From 21 on the step is the fourth
        // root of code / 2147483647: 134217727 is about a sixteenth of that and gives about 0.5.
        // Zero and negative codes fall back to 0.5, which keeps the step positive.
        std::int32_t code;
        double step;
    } cases[] = {
        {1, 0.5},
        {3, 0.25},
        {20, 1.0 / 21.0},
        {21, std::pow(21 / 2147483647.0, 0.25)},
        {134217727, std::pow(134217727 / 2147483647.0, 0.25)},
        {INT_MAX, 1.0},
        {0, 0.5},
        {-5, 0.5},
        {INT_MIN, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(VLOpRouter::stepForCode(c.code), c.step);
    }
}

TEST(VLOpRouterTest, SettersTakeHalfOpenRangesAndStoreFourthPowers)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        // A step is stored as its fourth power times 2147483647, truncated: 0.5 gives 134217727,
        // and 0.01f gives 21.47, stored as 21. That is the first code read as a fourth root, so
        // the lowest accepted step stays clear of the codes 1 to 20, which are read as fractions.
        std::int32_t parameter;
        double real;
        std::int32_t integer;
        std::int32_t result;
        std::int32_t stored; // the field written on success
    } cases[] = {
        {0, 0.0, 10000, 17, 0},
        {0, 0.0, 9999, 1, 9999},
        {0, 0.0, 10, 1, 10},
        {0, 0.0, 9, 17, 0},
        {1, 0.5, 0, 1, 134217727},
        {2, 0.01f, 0, 1, 21},
        {2, 0.0099, 0, 17, 0},
        {1, kNaN, 0, 17, 0},
        {1, 1.00000001, 0, 17, 0},
        // The range ends at 0.01f + 0.99f in double, just above 1.0; codes saturate there.
        {1, 1.0, 0, 1, INT_MAX},
        {2, 1.000000009, 0, 1, INT_MAX},
        {1, 0.999, 0, 1, static_cast<std::int32_t>(std::pow(0.999, 4.0) * 2147483647.0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << " " << c.real << " " << c.integer);
        VLOpRouter op(&engine);
        const std::vector<std::uint8_t> before = attrPayload(op);
        const std::int32_t result =
            c.parameter == 0 ? op.setIntValue(0, c.integer) : op.setRealValue(c.parameter, c.real);
        ASSERT_EQ(result, c.result);
        if (result != kResultSuccess)
        {
            EXPECT_EQ(attrPayload(op), before);
            continue;
        }
        if (c.parameter == 0)
        {
            EXPECT_EQ(op.getAttributes().changeTime, c.stored);
            EXPECT_EQ(op.getIntValue(0), c.stored);
            continue;
        }
        const std::int32_t code =
            c.parameter == 1 ? op.getAttributes().strideCode : op.getAttributes().offsetCode;
        EXPECT_EQ(code, c.stored);
        EXPECT_EQ(op.getRealValue(c.parameter), std::pow(c.stored / 2147483647.0, 0.25));
        // Truncation costs most at small steps: code 21 reads back as about 0.00994 for 0.01,
        // hence the tolerance of one percent.
        EXPECT_NEAR(op.getRealValue(c.parameter), c.real, c.real * 0.01);
    }
}

TEST(VLOpRouterTest, StoredChangeTimeIsFoldedAndSetsTheTransitionLength)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        // Times out of range are folded into 10 to 9999: 5 becomes 9995 and 10001 becomes 11. The
        // length is the folded time in samples at 44100 Hz, truncated, as 11 * 44.1 = 485.1 gives
        // 485.
        std::int32_t stored;
        std::int32_t folded;
        std::int32_t length;
    } cases[] = {{100, 100, 4410}, {5, 9995, 440779}, {10001, 11, 485}, {INT_MIN, 10, 441}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        VLOpRouter op(&engine,
                      operatorChunk(kOpTypeRouter, AttrBytes().i32(c.stored).i32(7).i32(30).bytes));
        EXPECT_EQ(op.getIntValue(0), c.folded);
        EXPECT_EQ(op.getTransitionLength(), c.length);
        EXPECT_EQ(op.getRealValue(1), 1.0 / 8.0);
        EXPECT_EQ(op.getRealValue(2), std::pow(30 / 2147483647.0, 0.25));
        EXPECT_EQ(attrPayload(op), AttrBytes().i32(c.folded).i32(7).i32(30).bytes);
    }
}

TEST(VLOpRouterTest, AddressesPickTheOutput)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(4);
    controls.set(0, 0.75);
    const struct
    {
        // With the default steps, each 0.5 of x moves on four outputs and each 0.5 of y one, so
        // (0.5, 1.0) gives 4 + 2 = 6. Four strides make 16 and wrap to 0. A negative address
        // counts by its size: -1.5 is three strides, 12, plus 1 from y. Scale and bound control
        // multiply first, so 1.0 * 0.75 holds one whole stride. NaN counts as 0.
        double x, y;
        double scaleX;
        bool boundX;
        std::int32_t target;
    } cases[] = {
        {0.0, 0.0, 1.0, false, 0},    {0.4, 0.0, 1.0, false, 0},   {0.5, 0.0, 1.0, false, 4},
        {0.5, 1.0, 1.0, false, 6},    {-1.5, 0.5, 1.0, false, 13}, {2.0, 0.0, 1.0, false, 0},
        {0.5, 0.0, 2.0, false, 8},    {1.0, 0.0, 1.0, true, 4},    {kNaN, 0.5, 1.0, false, 1},
        {1e300, 0.5, 1.0, false, 13},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        VLOpRouter op(&engine);
        op.setInputScale(1, c.scaleX);
        if (c.boundX)
            op.setInputControlMap(1, 0);
        op.setControlValues(controls.vector());
        op.setActive(true);
        DirectHarness harness(op);
        harness.fill(1, c.x);
        harness.fill(2, c.y);
        harness.fill(3, 1.0);
        harness.run();
        EXPECT_EQ(op.getCurrentOutput(), c.target);
    }
}

// A new target cross-fades over trunc(transition length × interval) samples, spread over the
// blocks that follow; the addresses are not read until it ends; only the two outputs involved
// carry anything meanwhile.
TEST(VLOpRouterTest, CrossFadesToANewOutputOverTheScaledTransition)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        // The share of the 4410 samples is the size of the interval, held between 0.01 and 1: 7.0
        // gives all of them, -0.25 gives 1102 and 0 gives 44. NaN takes the lower limit.
        double interval;
        std::int32_t samples;
    } cases[] = {{0.5, 2205}, {1.0, 4410}, {7.0, 4410}, {0.0, 44}, {kNaN, 44}, {-0.25, 1102}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.interval);
        VLOpRouter op(&engine);
        op.setActive(true);
        DirectHarness harness(op);
        harness.fill(1, 0.5); // target 4
        harness.fill(3, c.interval);
        fillSignal(harness, 0);
        harness.run();
        ASSERT_EQ(op.getCurrentOutput(), 4);
        ASSERT_EQ(op.getPreviousOutput(), 0);

        std::int32_t done = 0;
        // Block 0 has already been rendered above, since the fade starts in the same block that
        // reads the new address.
        for (std::int32_t block = 0; done < c.samples; ++block)
        {
            if (block > 0)
            {
                harness.fill(1, 1.0); // ignored while the fade runs
                fillSignal(harness, block);
                harness.run();
            }
            ASSERT_EQ(op.getCurrentOutput(), 4);
            expectSilentExcept(harness, 0, 4);
            for (std::int32_t f = 0; f < kBlock; ++f, ++done)
            {
                const double in = harness.input(0)[f];
                // The fade is linear and the two gains add up to 1, starting with the old output
                // at full level. Frames after its end in the last block must carry the new output
                // alone; done keeps counting through them and so ends the outer loop.
                const double gain = done < c.samples ? 1.0 - double(done) / c.samples : 0.0;
                ASSERT_NEAR(harness.output(0)[f], in * gain, 1e-9) << "sample " << done;
                ASSERT_NEAR(harness.output(4)[f], in * (1.0 - gain), 1e-9) << "sample " << done;
            }
        }
        EXPECT_EQ(op.getRemaining(), 0);
        harness.fill(1, 1.0);
        harness.run(); // the fade has ended: the addresses are read again
        EXPECT_EQ(op.getCurrentOutput(), 8);
        EXPECT_EQ(op.getPreviousOutput(), 4);
    }
}

using ActiveRouter = ActiveOperatorTest<VLOpRouter, DirectHarness>;

TEST_F(ActiveRouter, ShorterChangeTimeShortensARunningTransition)
{
    blocks.fill(0, 1.0);
    blocks.fill(2, 0.5);
    blocks.fill(3, 1.0);
    blocks.run();
    ASSERT_EQ(op.getRemaining(), 4410 - kBlock);
    ASSERT_EQ(op.setIntValue(0, 20), kResultSuccess);
    EXPECT_EQ(op.getTransitionLength(), 882);
    // 20 ms are 882 samples, fewer than were left, so the remaining count is cut to the new length
    // instead of running out at the old one.
    EXPECT_EQ(op.getRemaining(), 882);
    op.reset(); // the routing state carries on
    op.setActive(true);
    EXPECT_EQ(op.getRemaining(), 882);
    EXPECT_EQ(op.getCurrentOutput(), 1);
}

// At a rate so low that the transition truncates to no samples the router switches at once:
// the whole block goes to the new output and nothing turns into NaN.
TEST(VLOpRouterTest, TransitionOfNoSamplesSwitchesAtOnce)
{
    VLRenderEngineAttributes engine;
    // At 50 Hz the default change time of 100 ms comes to just 5 samples.
    engine.configure(50.0, 1.0, 2, 2);
    VLOpRouter op(&engine);
    ASSERT_EQ(op.getTransitionLength(), 5);
    op.setActive(true);
    DirectHarness harness(op);
    harness.fill(1, 1.0); // target 8
    harness.fill(3, 0.0); // 5 × 0.01 truncates to 0
    for (std::int32_t block = 0; block < 3; ++block)
    {
        fillSignal(harness, block);
        harness.run();
        EXPECT_EQ(op.getCurrentOutput(), 8);
        EXPECT_EQ(op.getRemaining(), 0);
        expectSilentExcept(harness, 8, 8);
        // Equality is exact here because the signal has to pass at full level from the first frame
        // on.
        for (std::int32_t f = 0; f < kBlock; ++f)
            ASSERT_EQ(harness.output(8)[f], harness.input(0)[f]);
    }
    harness.fill(1, 0.0); // and back
    harness.run();
    EXPECT_EQ(op.getCurrentOutput(), 0);
    for (std::int32_t f = 0; f < kBlock; ++f)
        ASSERT_EQ(harness.output(0)[f], harness.input(0)[f]);
}

} // namespace
