/*
 * Drives a sample-and-hold operator through blocks: input 0 carries the signal, input 1 the
 * trigger, and the output glides towards the value captured when the trigger rises to 0.5 or more.
 * The block tests fill the inputs, run the harness, then read the held value or the output.
 * Operator state carries over from run to run, so the trigger is lowered for a run before another
 * capture is expected. The other tests check the parameter answers and that a stored attribute
 * survives loading.
 */
#include "network/operators/VLOpSampleHold.h"

#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorBlockHarness.h"
#include "tests/network/operators/OperatorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// The float 0.1f widened to double. The glide is compared for exact equality, so a plain 0.1 here
// would produce different steps.
constexpr double kGlide = 0.10000000149011612;

using SampleHoldTest = ActiveOperatorTest<VLOpSampleHold, OperatorBlockHarness>;

using FreshSampleHold = FreshOperatorTest<VLOpSampleHold>;

TEST_F(FreshSampleHold, OffersNoParameters)
{
    EXPECT_EQ(op.getParameterCount(), 0);
    // Parameter 0 still has its name, as a choice without choices.
    EXPECT_STREQ(op.getParameterName(0), "Damping Type");
    EXPECT_STREQ(op.getParameterDescription(0), "Damping Filter Type for Value Transitions");
    EXPECT_EQ(op.getParameterType(0), VLParameterType::choice);
    EXPECT_EQ(op.getChoiceCount(0), 0);
    EXPECT_EQ(op.getParameterName(1), nullptr);
    const double list[2] = {0.5, 0.5};
    EXPECT_EQ(op.setValueList(0, 2, list), 17);
    EXPECT_EQ(op.setChoiceIndex(0, 0), 17);
}

TEST_F(SampleHoldTest, CapturesAtTheRisingFrameAndGlidesTenPercentPerFrame)
{
    for (std::int32_t f = 0; f < 256; ++f)
    {
        blocks.input(0)[f] = 0.01 * f;
        blocks.input(1)[f] = f < 10 ? 0.4 : 0.5; // held high from frame 10 on
    }
    blocks.run();
    const std::vector<double>& out = blocks.output(0);
    for (std::int32_t f = 0; f < 10; ++f)
        EXPECT_EQ(out[f], 0.0) << f;
    EXPECT_EQ(op.getHeldValue(), 0.01 * 10); // captured once, at frame 10
    double expected = 0.0;
    for (std::int32_t f = 10; f < 256; ++f)
    {
        // The capture frame already takes the first step: outputs start near 0.01, then 0.019,
        // each covering a tenth of what remains.
        expected += (0.1 - expected) * kGlide;
        ASSERT_EQ(out[f], expected) << f;
    }
    // After 22 frames just over 90 % of the way is covered.
    EXPECT_GT(out[10 + 21], 0.09);
    EXPECT_LT(out[10 + 20], 0.09);
}

TEST_F(SampleHoldTest, TriggerMustFallBelowHalfBeforeTheNextCapture)
{
    // Step by step: 0.7 captures 1, 0.5 still counts as high, 0.49 releases, 0.5 captures 4, 1.0
    // is no new rise, 0.0 releases and 0.9 captures 7.
    const double triggers[] = {0.7, 0.5, 0.49, 0.5, 1.0, 0.0, 0.9};
    const double captured[] = {1.0, 1.0, 1.0, 4.0, 4.0, 4.0, 7.0};
    for (std::size_t i = 0; i < std::size(triggers); ++i)
    {
        blocks.fillInput(0, static_cast<double>(i + 1));
        blocks.fillInput(1, triggers[i]);
        blocks.run(1);
        EXPECT_EQ(op.getHeldValue(), captured[i]) << i;
    }
}

TEST_F(SampleHoldTest, WithoutTriggerTheOutputSettlesOnTheHeldValue)
{
    blocks.fillInput(0, 2.0);
    blocks.fillInput(1, 1.0);
    blocks.run(1);
    blocks.fillInput(1, 0.0);
    // Changing the signal while the trigger is low must not move the target from 2.0 to -5.0.
    blocks.fillInput(0, -5.0);
    blocks.run();
    EXPECT_NEAR(blocks.output(0)[255], 2.0, 1e-9);
    op.reset();
    blocks.run();
    EXPECT_EQ(blocks.output(0), std::vector<double>(256, 0.0));
}

TEST_F(SampleHoldTest, CapturesThatAreNotFiniteHoldZero)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
    {
        SCOPED_TRACE(bad);
        op.reset();
        // A good value is offered first, so that the zero expected below comes from the bad
        // capture and not merely from the reset.
        blocks.fillInput(0, 3.0);
        blocks.fillInput(1, 1.0);
        blocks.run(1);
        blocks.fillInput(1, 0.0);
        blocks.run(1);
        blocks.fillInput(0, bad);
        blocks.fillInput(1, 1.0);
        blocks.run(1);
        EXPECT_EQ(op.getHeldValue(), 0.0);
        // A later good capture is followed as usual.
        blocks.fillInput(1, 0.0);
        blocks.run(1);
        blocks.fillInput(0, 1.0);
        blocks.fillInput(1, 1.0);
        blocks.run();
        EXPECT_NEAR(blocks.output(0)[255], 1.0, 1e-9);
    }
    // Captures at opposite ends of the range do not overflow into infinity.
    op.reset();
    const double big = std::numeric_limits<double>::max();
    blocks.fillInput(0, -big);
    blocks.fillInput(1, 1.0);
    blocks.run();
    blocks.fillInput(1, 0.0);
    blocks.run(1);
    // The distance from -max to max is twice the largest double, so a plain target minus current
    // would already be infinite.
    blocks.fillInput(0, big);
    blocks.fillInput(1, 1.0);
    blocks.run();
    for (double v : blocks.output(0))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(VLOpSampleHold, DampingTypeIsKeptAsStored)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    // Negative and very large types must come back unchanged: loading neither folds nor clamps
    // this field.
    for (std::int32_t type : {0, 3, -7, 0x7FFFFFFF})
    {
        VLOpSampleHold::SampleHoldAttributes block;
        block.dampingType = type;
        std::unique_ptr<VLOperator> loaded(
            engine.createOperator(operatorChunk(0xB70016, recordBytes(block))));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(attrPayload(*loaded), recordBytes(block)) << type;
        EXPECT_EQ(attrPayload(*reload(engine, *loaded)), recordBytes(block)) << type;
    }
}

} // namespace
