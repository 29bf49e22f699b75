/*
 * Drives the value sequencer operator frame by frame and compares its stage, target and output
 * with values worked out by hand. Input 0 is the trigger, 1 the quantization factor, 2 the
 * smoothing, and 3 and 4 the start and end of the stage window. A rising trigger moves the stage,
 * the stage picks a stored value as the target, and output 0 approaches it while output 1 reports
 * the stage. The fixture's operator and harness keep their state within a test, so tables that
 * share them must restart the stage and lower the trigger between cases.
 */
#include "network/operators/VLOpValueSequencer.h"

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
using ValueSeq = VLOpValueSequencer;

namespace
{

class ValueSequencerTest : public ActiveOperatorTest<ValueSeq, OperatorBlockHarness>
{
protected:
    ValueSequencerTest()
    {
        // Stage i holds 1000 × (i + 1).
        ValueSeq::ValueSequencerAttributes block;
        // Sixteen different values let a target tell which stage was read; the largest, 16000,
        // still fits in 16 bits.
        for (std::int16_t i = 0; i < 16; ++i)
            block.stages[i] = static_cast<std::int16_t>(1000 * (i + 1));
        op.applyAttributes(&block);
    }

    /** A block whose trigger rises every 16 frames (high for 8): 16 steps. */
    void pulses()
    {
        // The block ends on low frames, so the latch is free again and the next block's first
        // frame counts as a new rise.
        for (std::int32_t f = 0; f < 256; ++f)
            blocks.input(0)[f] = f % 16 < 8 ? 1.0 : 0.0;
        blocks.run();
    }

    /** The stage after each of the block's 16 steps. */
    std::vector<int> stepsOfOneBlock()
    {
        pulses();
        std::vector<int> stages;
        // Samples the very frames on which the trigger rises: output 1 already holds the new stage
        // there.
        for (std::int32_t f = 0; f < 256; f += 16)
            stages.push_back(static_cast<int>(blocks.output(1)[f]));
        return stages;
    }
};

TEST_F(ValueSequencerTest, StartAndEndInputsChooseTheWindow)
{
    struct Case
    {
        double start;
        double end;
        std::vector<int> stages; // after each of 16 rising edges
    };
    // From 0.25 to 0.5 the stage begins at 0, outside the window, climbs to 7 and on the eighth
    // step falls back to 4. From 0.5 to 0.125 the first step enters at 8 and the count then runs
    // down to 1 before returning to 8.
    const Case cases[] = {
        {0.0, 0.0, std::vector<int>(16, 0)}, // unconnected: the stage never changes
        {0.0, 1.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}},
        {1.0, 1.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}}, // 16 rem 16 = 0
        {0.25, 0.5, {1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4}},
        {0.5, 0.125, {8, 7, 6, 5, 4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1}},
        // Negative offsets: s = -8, e = trunc(-2.9998) = -2; the stage goes below 0.
        {-0.5, -0.1875, {-8, -7, -6, -5, -4, -3, -2, -8, -7, -6, -5, -4, -3, -2, -8, -7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        // Puts the stage back to 0, where every expected list begins; the previous case left it
        // elsewhere.
        op.setActive(true);
        blocks.fillInput(3, c.start);
        blocks.fillInput(4, c.end);
        EXPECT_EQ(stepsOfOneBlock(), c.stages);
    }
}

TEST_F(ValueSequencerTest, StagesBelowZeroReadOneOfTheSixteenValues)
{
    blocks.fillInput(3, -0.5);
    blocks.fillInput(4, -0.1875);
    blocks.fillInput(0, 1.0);
    blocks.run(1);
    ASSERT_EQ(op.getStage(), -8);
    EXPECT_EQ(op.getTarget(), 9000 / 32767.0); // stage -8 & 15 = 8
    // One low frame frees the latch; without it the next high frame would be no rise and the stage
    // would stay at -8.
    blocks.fillInput(0, 0.0);
    blocks.run(1);
    blocks.fillInput(0, 1.0);
    blocks.run(1);
    ASSERT_EQ(op.getStage(), -7);
    EXPECT_EQ(op.getTarget(), 10000 / 32767.0);
}

TEST_F(ValueSequencerTest, ATriggerHeldHighStepsOnce)
{
    // Opens the window to all 16 stages, so the stage simply counts the steps.
    blocks.fillInput(4, 1.0);
    // 0.5 already counts as high and 0.49 as low: the second 0.5 is still the same pulse, while
    // 0.7 after 0.49 is a new one. A NaN makes no step.
    const double levels[] = {0.4, 0.5, 0.9, 0.5, 0.49, 0.7, std::nan(""), 0.2, 0.6};
    const int stages[] = {0, 1, 1, 1, 1, 2, 2, 2, 3};
    for (std::size_t i = 0; i < std::size(levels); ++i)
    {
        blocks.fillInput(0, levels[i]);
        blocks.run(1);
        EXPECT_EQ(blocks.output(1)[0], stages[i]) << i;
    }
}

TEST_F(ValueSequencerTest, SmoothingMovesAFixedShareOfTheWayEachFrame)
{
    struct Case
    {
        double smoothing;
        double control; // < 0: no control bound
        double share;
    };
    // The limits are floats in the operator's arithmetic; widening the same floats here keeps the
    // exact comparisons below true.
    const double least = static_cast<double>(0.01f);
    const double most = static_cast<double>(0.999999f);
    const Case cases[] = {
        {0.0, -1.0, 1.0 - std::sqrt(least)}, // about 90 %
        {std::nan(""), -1.0, 1.0 - std::sqrt(least)},
        {-4.0, -1.0, 1.0 - std::sqrt(least)},
        {0.25, -1.0, 0.5},
        {1.0, -1.0, 1.0 - std::sqrt(most)}, // about 0.00005 %
        {0.5, 0.5, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smoothing);
        // A new operator for each case, because activation keeps the old output and the expected
        // curve has to start from 0.
        ValueSeq fresh(&attributes);
        fresh.setActive(true);
        const double value[1] = {0.5};
        // 0.5 × 32767 = 16383.5 is stored as 16383, hence the target used below.
        ASSERT_EQ(fresh.setValueList(0, 1, value), 1);
        ControlValueBank controls;
        controls.add(c.control);
        fresh.setControlValues(controls.vector());
        fresh.setInputControlMap(2, c.control < 0.0 ? -1 : 0);
        OperatorBlockHarness run(fresh);
        run.fillInput(0, 1.0);
        run.fillInput(4, 0.0); // stays on stage 0 with its value 16383 / 32767
        // A mapped control scales the smoothing input: 0.5 times a control of nearly 0.5 gives a
        // weight of nearly 0.25, so about half the way is covered each frame.
        const double w = c.control < 0.0 ? c.smoothing : c.smoothing * (1073741823 / 2147483647.0);
        const double share = c.control < 0.0 ? c.share : 1.0 - std::sqrt(w);
        run.fillInput(2, c.smoothing);
        run.run(3);
        const double target = 16383 / 32767.0;
        double expected = 0.0;
        for (int f = 0; f < 3; ++f)
        {
            // Each frame covers a share of what is left: with a share of 0.5 the output reaches
            // 1/2, 3/4 and 7/8 of the target.
            expected += share * (target - expected);
            EXPECT_EQ(run.output(0)[f], expected) << f;
        }
    }
}

TEST_F(ValueSequencerTest, QuantizationRoundsTheTargetDown)
{
    struct Case
    {
        double factor;
        std::int16_t stored;
        double target;
    };
    // The target is the stored value less its remainder by Q. For 0.4, Q is 0.1 × 32767 cut to
    // 3276, and 16383 rem 3276 = 3 leaves 16380. A negative value therefore moves towards zero,
    // and one smaller than Q becomes 0.
    const Case cases[] = {
        {1.0, 16383, 16382 / 32767.0}, // Q = 8191
        {1.0, 8000, 0.0},
        {4.0, 16383, 16382 / 32767.0}, // q held to 0.25
        {0.4, 16383, 16380 / 32767.0}, // Q = 3276
        {0.0, 16383, 16383 / 32767.0}, // Q = 0: no quantization
        {-1.0, 16383, 16383 / 32767.0},
        {1.0, -16383, -16382 / 32767.0}, // the remainder keeps the sign
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.factor << ", " << c.stored);
        ValueSeq::ValueSequencerAttributes block;
        // The first step after activation goes from stage 0 to 1, so only this value matters.
        block.stages[1] = c.stored;
        op.applyAttributes(&block);
        op.setActive(true);
        blocks.fillInput(1, c.factor);
        blocks.fillInput(4, 1.0);
        blocks.fillInput(0, 1.0);
        blocks.run(1);
        EXPECT_EQ(op.getStage(), 1);
        EXPECT_EQ(op.getTarget(), c.target);
        // Activation does not free the latch, so the trigger has to fall before the next case can
        // step.
        blocks.fillInput(0, 0.0);
        blocks.run(1);
    }
}

TEST_F(ValueSequencerTest, ActivationReturnsToStageZeroOnly)
{
    blocks.fillInput(4, 1.0);
    stepsOfOneBlock();
    // The 16 steps end on stage 0 with the latch free. One more rise reaches stage 1 and holds the
    // latch, so the return to 0 and the kept latch can both be seen.
    blocks.fillInput(0, 1.0);
    blocks.run(1);
    ASSERT_TRUE(op.isLatched());
    const double target = op.getTarget();
    const double output = op.getOutputValue();
    for (int how = 0; how < 2; ++how)
    {
        if (how == 0)
            op.reset();
        else
            op.setActive(true);
        EXPECT_EQ(op.getStage(), 0);
        EXPECT_TRUE(op.isLatched());
        EXPECT_EQ(op.getTarget(), target);
        EXPECT_EQ(op.getOutputValue(), output);
    }
}

TEST(VLOpValueSequencer, StoredValuesAreFoldedAndReservedBytesKept)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    ValueSeq::ValueSequencerAttributes block;
    // Different bytes show a cleared or misplaced one when the whole record is compared.
    for (std::uint8_t i = 0; i < 8; ++i)
        block.reserved[i] = static_cast<std::uint8_t>(0xA0 + i);
    block.stages[0] = 32767;
    block.stages[1] = -32768;
    block.stages[2] = -20000;
    std::unique_ptr<VLOperator> loaded(
        engine.createOperator(operatorChunk(0xB70014, recordBytes(block))));
    ASSERT_NE(loaded, nullptr);
    ValueSeq::ValueSequencerAttributes expected = block;
    // Only the two values outside -32766 to 32766 change, as a remainder by 32767 would change
    // them: 32767 becomes 0 and -32768 becomes -1.
    expected.stages[0] = 0;
    expected.stages[1] = -1;
    EXPECT_EQ(attrPayload(*loaded), recordBytes(expected));
    const double* values = nullptr;
    loaded->getValueList(0, &values);
    EXPECT_EQ(values[1], -1 / 32767.0);
    EXPECT_EQ(values[2], -20000 / 32767.0);
}

} // namespace
