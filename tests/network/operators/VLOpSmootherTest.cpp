/*
 * Checks a one-pole smoother: each output sample moves from the previous output towards the signal
 * on input 0 by a coefficient k = (1 - s)^5, where s is taken from the first sample of input 1 in
 * the block. Centring 2 uses the control value as s, centring 1 uses (control + 1) / 2, so 0.5 and
 * 0 respectively both give k = 0.03125. Rendering through the rig means configuring the operator,
 * building, filling the inputs and then calling render; the smoother's state lives on between
 * those renders until a reset.
 */
#include "network/operators/VLOpSmoother.h"

#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalOperatorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

using FreshSmoother = FreshOperatorTest<VLOpSmoother>;

TEST_F(FreshSmoother, DescribesItsPortsAndItsCentringChoice)
{
    expectFixedPorts(op, {"Input Signal", "Smoothing Factor"}, {"Smoother Signal"});
    EXPECT_FALSE(op.getInputFlag(0));
    EXPECT_TRUE(op.getInputFlag(1));
    // There are two inputs, so index 2 probes the answer just past the end.
    EXPECT_FALSE(op.getInputFlag(2));

    expectTwoCentreChoice(op, "Center Smooth Pos", "Center smoothing position", "Center at zero",
                          "Center at Half");
    EXPECT_EQ(op.getChoiceIndex(0), 1); // the default centring 2
    EXPECT_EQ(op.getCentring(), 2);

    // Index 1 is past the only parameter, and parameter 0 is a choice rather than a number; both
    // kinds of mismatched query must give a neutral answer instead of failing.
    EXPECT_EQ(op.getParameterType(1), VLParameterType::none);
    EXPECT_EQ(op.getChoiceCount(1), 0);
    EXPECT_EQ(op.getChoiceName(1, 0), nullptr);
    EXPECT_EQ(op.getIntValue(0), -1);
    EXPECT_EQ(op.getRealValue(0), 0.0);
    EXPECT_EQ(op.getRealRange(0).getWidth(), 0.0);
    EXPECT_EQ(op.getIntRange(0).getWidth(), 0);
}

TEST(VLOpSmoother, ChoiceSetterTakesTheTwoChoicesOnly)
{
    VLRenderEngineAttributes attributes;
    struct Case
    {
        std::int32_t parameter;
        std::int32_t choice;
        std::int32_t answer;
        std::int32_t centring;
    };
    // Choice n selects centring n + 1 and answers 1. A bad choice or parameter index answers 17
    // and changes nothing.
    const Case cases[] = {
        {0, 0, 1, 1}, {0, 1, 1, 2}, {0, 2, 17, 2}, {0, -1, 17, 2}, {1, 0, 17, 2}, {-1, 0, 17, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << ", " << c.choice);
        // A fresh operator for each row starts at centring 2, so the rows that answer 17 show the
        // default left untouched.
        VLOpSmoother op(&attributes);
        EXPECT_EQ(op.setChoiceIndex(c.parameter, c.choice), c.answer);
        EXPECT_EQ(op.getCentring(), c.centring);
    }
    VLOpSmoother op(&attributes);
    expectParameterRefusals(op);
}

TEST(VLOpSmoother, BlockAmountSetsTheCoefficient)
{
    // A step of 1.0 from rest: the first output sample is the coefficient itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The top limit is the float 0.9999f widened to double. Using 0.9999 as a double would shift
    // the fifth power by about 8 parts in 10,000, far outside the relative tolerance of 1e-8 used
    // below.
    const double heaviest = std::pow(1.0 - static_cast<double>(0.9999f), 5.0);
    struct Case
    {
        const char* name;
        std::int32_t centring;
        double control;
        double scale;
        double bound; // < 0: no control value bound
        double coefficient;
    };
    // With centring 2, s is control times scale times bound value, limited to 0..0.9999: the last
    // row gives 2.0 * 0.5 * 0.5 = 0.5, and k = 0.5^5 = 0.03125.
    const Case cases[] = {
        {"half, amount 0 passes through", 2, 0.0, 1.0, -1.0, 1.0},
        {"half, amount 0.5", 2, 0.5, 1.0, -1.0, 0.03125},
        {"zero, -1 passes through", 1, -1.0, 1.0, -1.0, 1.0},
        {"zero, 0 is the middle", 1, 0.0, 1.0, -1.0, 0.03125},
        {"above the top acts as 0.9999", 2, 5.0, 1.0, -1.0, heaviest},
        {"below zero acts as 0", 2, -3.0, 1.0, -1.0, 1.0},
        {"NaN acts as 0", 2, nan, 1.0, -1.0, 1.0},
        {"the input scale multiplies", 2, 0.25, 2.0, -1.0, 0.03125},
        {"the bound control multiplies", 2, 1.0, 1.0, 0.5, 0.03125},
        {"scale and control together", 2, 2.0, 0.5, 0.5, 0.03125},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the rig so that it is destroyed after it; the operator holds a pointer
        // to these attributes.
        VLRenderEngineAttributes attributes;
        auto* op = new VLOpSmoother(&attributes);
        ASSERT_EQ(op->setChoiceIndex(0, c.centring - 1), 1);
        op->setInputScale(1, c.scale);
        OperatorRig rig(attributes, op);
        if (c.bound >= 0.0)
            rig.bindInput(1, 3, c.bound);
        rig.build();
        rig.fillInput(0, 1.0);
        rig.fillInput(1, c.control);
        rig.input(1)[1] = 0.9; // only the first sample of the block counts
        const Block out = rig.render();
        // A bound control value holds its value in 31-bit fixed point: not exactly 0.5.
        EXPECT_NEAR(out[0], c.coefficient, c.coefficient * 1e-8);
        // The second sample closes the same fraction of the remaining gap: for k = 0.03125 it is
        // 0.03125 + 0.96875 * 0.03125 = 0.0615234375.
        EXPECT_NEAR(out[1], c.coefficient + (1.0 - c.coefficient) * c.coefficient, 1e-8);
    }
}

TEST(VLOpSmoother, StateCarriesAcrossBlocksUntilReset)
{
    VLRenderEngineAttributes attributes;
    OperatorRig rig(attributes, new VLOpSmoother(&attributes));
    rig.build();
    rig.fillInput(0, 1.0);
    rig.fillInput(1, 0.5);
    Block out = rig.render();
    // The next block must continue from this sample; a smoother restarting at each block would
    // give 0.03125 again.
    const double last = out[kBlock - 1];
    out = rig.render();
    EXPECT_NEAR(out[0], last + (1.0 - last) * 0.03125, 1e-15);

    rig.subject->reset();
    out = rig.render();
    // Exact comparison works here because 0.03125 is 2^-5 and the state is back at zero.
    EXPECT_EQ(out[0], 0.03125);

    // Centring 2, amount 0: output equals the input sample for sample.
    rig.fillInput(1, 0.0);
    for (std::int32_t i = 0; i < kBlock; ++i)
        rig.input(0)[static_cast<std::size_t>(i)] = std::sin(i * 0.1);
    // With k = 1 the state left by the previous blocks drops out at the first sample, so no reset
    // is needed.
    out = rig.render();
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], rig.input(0)[i], 1e-15) << i;
}

TEST(VLOpSmoother, StoredCentringNeedsVersion130AndIsFolded)
{
    // Centring values outside 1 and 2 are folded rather than refused, for example 3 to 1 and 0 to
    // 2. INT_MIN covers the extreme where subtracting 1 or negating would overflow.
    expectStoredChoice<VLOpSmoother>(kOpTypeSmoother, 2,
                                     [](const VLOpSmoother& op) { return op.getCentring(); },
                                     {{1, 3, 0}, {1, 2, 9}, 1, 2, {{3, 1}, {0, 2}, {INT_MIN, 1}}});
}

TEST_F(FreshSmoother, ChunkRoundTripKeepsIdCentringAndBinding)
{
    ASSERT_EQ(op.setChoiceIndex(0, 0), 1);
    op.setInputControlMap(1, 5);
    const std::unique_ptr<VLOperator> loaded = expectReloadsAlike(op, 196 + 4 + 2 * 68);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getChoiceIndex(0), 0);
    EXPECT_EQ(loaded->getInputControlMap(1), 5);
}

TEST(VLOpSmoother, InactiveWritesZerosCloneIsIndependentAndRenderingAllocatesNothing)
{
    VLRenderEngineAttributes attributes;
    VLOpSmoother idle(&attributes);
    Block in;
    in.fill(0.5);
    Block out;
    // A non-zero fill proves that the inactive operator writes zeros rather than leaving the
    // buffer alone.
    out.fill(9.0);
    const double* inputs[2] = {in.data(), in.data()};
    double* outputs[1] = {out.data()};
    idle.process(2, inputs, 1, outputs, kBlock, nullptr);
    for (double v : out)
        ASSERT_EQ(v, 0.0);

    auto* op = new VLOpSmoother(&attributes);
    ASSERT_EQ(op->setChoiceIndex(0, 0), 1);
    OperatorRig rig(attributes, op);
    rig.build();
    rig.fillInput(0, 1.0);
    {
        // Starts counting only after the rig is built, so setup allocations stay out of the total.
        AllocationCounter counter;
        rig.render();
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // Cloned after the source has rendered a block: the centring is copied, but the active flag is
    // not.
    std::unique_ptr<VLOpSmoother> copy = test::cloneAs(*op);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCentring(), 1);
    EXPECT_FALSE(copy->isActive());
    // Without this, process would write zeros, as it does for the idle operator above.
    copy->setActive(true);
    Block amount;
    amount.fill(0.0); // centred at zero: s = 0.5, k = 0.03125
    in.fill(1.0);
    const double* copyInputs[2] = {in.data(), amount.data()};
    copy->process(2, copyInputs, 1, outputs, kBlock, nullptr);
    EXPECT_EQ(out[0], 0.03125); // its own smoother starts from rest, not the source's state
}

} // namespace
