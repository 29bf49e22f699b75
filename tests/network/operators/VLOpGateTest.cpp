/*
 * Checks a mixer that blends inputs 0 and 1 by a balance read from input 2 in each frame. The
 * share of input 0 is computed in one of two modes, chosen by a choice parameter whose index is
 * one less than the mode number. The balance is first multiplied by the input's scale and, if one
 * is bound, by a control value. The last test loads operators from chunks to see how a stored mode
 * is folded and from which version on it counts.
 */
#include "network/operators/VLOpGate.h"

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

using FreshGate = FreshOperatorTest<VLOpGate>;

TEST_F(FreshGate, ChoiceParameter)
{
    // The wrapper ends this test if an ASSERT inside the helper fails; otherwise only the helper
    // would return.
    ASSERT_NO_FATAL_FAILURE(expectTwoCentreChoice(op, "Center Mix Pos",
                                                  "Input position where mix is balanced",
                                                  "Balanced at zero", "Balanced at Half"));
    EXPECT_EQ(op.getChoiceCount(1), 0);
    EXPECT_EQ(op.getChoiceValue(1, 0), 0);
    EXPECT_EQ(op.getIntValue(0), -1);
    EXPECT_EQ(op.getChoiceIndex(0), 0);

    struct Case
    {
        std::int32_t parameter;
        std::int32_t choice;
        std::int32_t answer;
        std::int32_t mode; // afterwards
    };
    // The rows run in order on one operator. The first sets mode 2, the refused ones must leave it
    // there, and the last goes back to mode 1.
    const Case cases[] = {{0, 1, 1, 2},  {0, 2, 17, 2},  {0, -1, 17, 2},
                          {1, 0, 17, 2}, {-1, 0, 17, 2}, {0, 0, 1, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(op.setChoiceIndex(c.parameter, c.choice), c.answer)
            << c.parameter << ", " << c.choice;
        EXPECT_EQ(op.getMode(), c.mode);
        EXPECT_EQ(op.getChoiceIndex(0), c.mode == 2 ? 1 : 0);
    }
    // Not a bool parameter: refused, nothing changes.
    EXPECT_EQ(op.setBoolValue(0, true), 17);
    EXPECT_EQ(op.getMode(), 1);
}

TEST(VLOpGate, MixFollowsTheBalanceInBothModes)
{
    struct Case
    {
        std::int32_t mode;
        double balance;
        double shareOfA;
    };
    // Only the fraction of the balance counts. Mode 1 uses (fraction + 1) / 2, so 2.75 gives 1.75
    // / 2 = 0.875 and 1.0 acts like 0. Mode 2 uses the fraction's magnitude, so 1.25 and -0.25
    // both give 0.25.
    const Case cases[] = {
        {1, 0.0, 0.5}, {1, 0.5, 0.75}, {1, -0.5, 0.25}, {1, 1.0, 0.5},    {1, 2.75, 0.875},
        {2, 0.5, 0.5}, {2, 0.0, 0.0},  {2, 1.25, 0.25}, {2, -0.25, 0.25}, {2, 0.999, 0.999},
    };
    VLRenderEngineAttributes attributes;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", balance " << c.balance);
        VLOpGate op(&attributes);
        op.setActive(true);
        ASSERT_EQ(op.setChoiceIndex(0, c.mode - 1), 1);
        OperatorBlockHarness blocks(op);
        for (std::int32_t f = 0; f < 256; ++f)
        {
            // Two differently shaped signals, so swapped inputs or a shifted frame would not go
            // unnoticed.
            blocks.input(0)[f] = std::sin(0.05 * f);
            blocks.input(1)[f] = 0.5 - 0.003 * f;
        }
        blocks.fillInput(2, c.balance);
        blocks.run();
        for (std::int32_t f = 0; f < 256; ++f)
        {
            const double a = blocks.input(0)[f];
            const double b = blocks.input(1)[f];
            ASSERT_NEAR(blocks.output(0)[f], c.shareOfA * a + (1.0 - c.shareOfA) * b, 1e-12) << f;
        }
    }
}

TEST_F(FreshGate, BalanceIsScaledByInputScaleAndControlValue)
{
    op.setActive(true);
    OperatorBlockHarness blocks(op);
    blocks.fillInput(0, 1.0);
    blocks.fillInput(1, 0.0);
    blocks.fillInput(2, 0.25);
    op.setInputScale(2, 2.0); // 0.25 acts like 0.5
    blocks.run();
    EXPECT_EQ(blocks.output(0), std::vector<double>(256, 0.75));

    ControlValueBank controls;
    controls.add(0.5);
    op.setControlValues(controls.vector());
    op.setInputControlMap(2, 0); // now like 0.25
    blocks.run();
    // 0.25 × 2.0 × 0.5 = 0.25, and (0.25 + 1) / 2 = 0.625.
    EXPECT_NEAR(blocks.output(0)[0], 0.625, 1e-9);

    // The balance is read per frame.
    for (std::int32_t f = 0; f < 256; ++f)
        blocks.input(2)[f] = f % 2 == 0 ? 0.0 : 1.0;
    op.setInputControlMap(2, -1);
    op.setInputScale(2, 1.0);
    blocks.run();
    // Balances 0 and 1 differ, yet both have a fraction of 0 and so mix evenly.
    EXPECT_EQ(blocks.output(0)[0], 0.5);
    EXPECT_EQ(blocks.output(0)[1], 0.5);
    blocks.fillInput(2, -0.5);
    // One frame stands out from its neighbours, which a balance read once per block or smoothed
    // would blur.
    blocks.input(2)[7] = 0.5;
    blocks.run();
    EXPECT_EQ(blocks.output(0)[6], 0.25);
    EXPECT_EQ(blocks.output(0)[7], 0.75);
}

TEST(VLOpGate, StoredModeIsFoldedAndTakenFromVersionOnePointThreeOn)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    struct Case
    {
        std::int32_t stored;
        int version; // a.b.c as abc; 0: no record
        std::int32_t mode;
    };
    // The range 1 to 2 has a width of 1, so values below it all become 2 and values above it all
    // become 1; only the lowest integer breaks this and becomes 1. Without a version record the
    // stored mode is used.
    const Case cases[] = {
        {2, 140, 2}, {1, 140, 1},  {0, 140, 2},
        {3, 140, 1}, {-5, 140, 2}, {std::numeric_limits<std::int32_t>::min(), 140, 1},
        {2, 0, 2},   {2, 130, 2},  {2, 129, 1}, // older than 1.3.0: the default
        {2, 100, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " at " << c.version);
        VLVersionRecord version;
        // Splits the digits: 129 becomes 1.2.9, the last number before 1.3.0.
        version.majorNumber = c.version / 100;
        version.minorNumber = c.version / 10 % 10;
        version.revisionNumber = c.version % 10;
        VLOpGate::GateAttributes block;
        block.mode = c.stored;
        std::unique_ptr<VLOperator> loaded(engine.createOperator(
            operatorChunk(0xB7001A, recordBytes(block), c.version != 0, version)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(static_cast<VLOpGate*>(loaded.get())->getMode(), c.mode);
        // The attribute bytes must hold the folded mode too, not the number that was loaded.
        EXPECT_EQ(loadInt32LE(attrPayload(*loaded).data()), c.mode);
    }
}

} // namespace
