/*
 * Compares the pulse width modulator operator with a VLPulseWidthMod player that the test sets up
 * and drives itself. Both must go through the same blocks in the same order, because the player
 * carries its phase from one block to the next. The frequency input gets a gain that ramps across
 * the block when a control is bound, whereas width and shape are single values per block. Further
 * tests cover the stored pulse and modulation types, which count from 1 while the choices shown
 * count from 0, and cloning.
 */
#include "network/operators/VLOpPulseWidthModulator.h"

#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "tests/network/operators/GeneratorKindTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

class VLOpPulseWidthModulatorTest : public ::testing::Test
{
protected:
    /** What the player renders for the block when set up and driven by hand. */
    static std::vector<double> reference(VLPulseWidthMod& player, double frequency, double g0,
                                         double g1, double width, double shape)
    {
        // The player is taken by reference and moves on with each call, so an extra or missing
        // call would put later comparisons out of phase with the operator.
        std::vector<double> in(256, frequency);
        std::vector<double> out(256);
        player.process(out.data(), in.data(), 256, g0, g1, width, shape);
        return out;
    }

    static VLPulseWidthMod referencePlayer(std::int32_t pulseType, std::int32_t modulationType)
    {
        VLPulseWidthMod player;
        // Pulse types count from 1 but the tables from 0, so type 6 reads table 5.
        player.setTable(VLWaveforms::getInstance()->getTable(pulseType - 1), 32768, modulationType);
        player.prepare(true, 44100.0);
        return player;
    }

    RegisteredAttributes attributes;
};

TEST_F(VLOpPulseWidthModulatorTest, ParameterTable)
{
    VLOpPulseWidthModulator op(&attributes);
    expectParameterTable(
        op, {
                {"Pulse Type",
                 "Pulse shape function.",
                 VLParameterType::choice,
                 0,
                 0,
                 0,
                 0,
                 {"Sine Period", "Square Period", "Triangle Period", "Sawtooth Period",
                  "Hanning Pulse", "Square Pulse", "Parabolic Pulse", "Glottal Pulse",
                  "Inverse Glottal Pulse", "Cardinal Sine Pulse", "Glottal Derivative"}},
                {"Modulation Type",
                 "Pulse duty cycle modulation type.",
                 VLParameterType::choice,
                 0,
                 0,
                 0,
                 0,
                 {"Stretched and Offset", "Period Locked", "Shape Modulated"}},
            });
    EXPECT_EQ(op.getChoiceCount(2), 0);
    EXPECT_EQ(op.getChoiceValue(1, 3), 0);
    EXPECT_EQ(op.getRealRange(0).getWidth(), 0.0);
    // The defaults are stored as 6 and 2 and shown as choices 5 and 1, one less each.
    EXPECT_EQ(attributeBytes(op), AttrBytes().i32(6).i32(2).bytes);
    EXPECT_EQ(op.getChoiceIndex(0), 5);
    EXPECT_EQ(op.getChoiceIndex(1), 1);
}

TEST_F(VLOpPulseWidthModulatorTest, StoredTypesAreFoldedAndShownAsChoices)
{
    struct Case
    {
        std::int32_t pulse;
        std::int32_t modulation;
        std::int32_t expectedPulse;
        std::int32_t expectedModulation;
        std::int32_t pulseChoice;
        std::int32_t modulationChoice;
    };
    // Types inside 1..11 and 1..3 stay as they are; others wrap by steps of 10 and 2. So pulse 12
    // becomes 2 and 0 becomes 10. Modulation 5 goes past 3 to end at 1, and -1 goes past 1 to end
    // at 3. The lowest integer is a case of its own and gives 1 for both.
    const Case cases[] = {
        {0, 0, 10, 2, 9, 1},
        {12, 4, 2, 2, 1, 1},
        {1, 5, 1, 1, 0, 0},
        {11, -1, 11, 3, 10, 2},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(), 1, 1,
         0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pulse);
        auto op =
            loadCrafted<VLOpPulseWidthModulator>(attributes, kOpTypePulseWidthModulator,
                                                 AttrBytes().i32(c.pulse).i32(c.modulation).bytes);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(attributeBytes(*op),
                  AttrBytes().i32(c.expectedPulse).i32(c.expectedModulation).bytes);
        EXPECT_EQ(op->getChoiceIndex(0), c.pulseChoice);
        EXPECT_EQ(op->getChoiceIndex(1), c.modulationChoice);
        // The player must get the folded type as well, counted from 1, and not the raw stored
        // number or the choice index.
        EXPECT_EQ(op->getPlayer().getRequestedMode(), c.expectedModulation);
    }
}

TEST_F(VLOpPulseWidthModulatorTest, ChoiceSetters)
{
    VLOpPulseWidthModulator op(&attributes);
    // The rows share one operator, so each starts from the state the row before left. A result of
    // 1 means the choice was taken; 17 means it was refused and both types keep their values, as
    // when choice 11 leaves pulse type 11 in place.
    const std::int32_t cases[][5] = {
        // parameter, choice, result, pulse type after, modulation type after
        {0, 10, 1, 11, 2}, {0, 11, 17, 11, 2}, {0, -1, 17, 11, 2}, {1, 2, 1, 11, 3},
        {1, 3, 17, 11, 3}, {1, 0, 1, 11, 1},   {2, 0, 17, 11, 1},  {-1, 0, 17, 11, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c[0] << "/" << c[1]);
        EXPECT_EQ(op.setChoiceIndex(c[0], c[1]), c[2]);
        EXPECT_EQ(op.getAttributes().pulseType, c[3]);
        EXPECT_EQ(op.getAttributes().modulationType, c[4]);
    }
}

TEST_F(VLOpPulseWidthModulatorTest, RendersThePlayerWithTheFirstWidthAndShapeSamplesOfEachBlock)
{
    for (std::int32_t mode : {1, 2, 3})
    {
        SCOPED_TRACE(mode);
        VLOpPulseWidthModulator op(&attributes);
        ASSERT_EQ(op.setChoiceIndex(0, 3), 1); // sawtooth period
        ASSERT_EQ(op.setChoiceIndex(1, mode - 1), 1);
        op.setInputScale(0, 2.0);
        op.setInputScale(1, 8.0); // the scales of width and shape do not apply
        op.setInputScale(2, 8.0);
        op.setActive(true);
        // Choice 3 is pulse type 4, and choice mode - 1 is modulation type mode.
        VLPulseWidthMod player = referencePlayer(4, mode);

        // Only the first sample of the width and shape inputs counts for the block.
        const auto first = processBlock(op, {{220.0}, {0.25, 0.9}, {0.75, 0.1}}, 1)[0];
        EXPECT_EQ(first, reference(player, 220.0, 2.0, 2.0, 0.25, 0.75));
        // The same player goes on from the first block, so this also checks that the operator
        // keeps its phase between blocks.
        const auto second = processBlock(op, {{220.0}, {0.9}, {0.1}}, 1)[0];
        EXPECT_EQ(second, reference(player, 220.0, 2.0, 2.0, 0.9, 0.1));
    }
}

TEST_F(VLOpPulseWidthModulatorTest, BoundControlsRampTheFrequencyAndScaleWidthAndShape)
{
    VLControlValue values[3];
    const double settings[3] = {1.0, 0.5, 0.25};
    VLVector<VLControlValue*> pointers;
    for (int k = 0; k < 3; ++k)
    {
        values[k].setValue(settings[k]);
        values[k].processValueChange();
        pointers.append(&values[k]);
    }
    VLOpPulseWidthModulator op(&attributes);
    for (std::int32_t i = 0; i < 3; ++i)
        op.setInputControlMap(i, i);
    op.setControlValues(&pointers);
    op.setActive(true);
    VLPulseWidthMod player = referencePlayer(6, 2);

    // A bound control multiplies the input's first sample: 0.8 * 0.5 = 0.4 for width and 0.6 *
    // 0.25 = 0.15 for shape. Neither ramps, so both apply in full from the first block.
    const double width = 0.8 * values[1].getCurrentValue();
    const double shape = 0.6 * values[2].getCurrentValue();
    EXPECT_EQ(processBlock(op, {{440.0}, {0.8}, {0.6}}, 1)[0],
              reference(player, 440.0, 0.0, 1.0, width, shape));
    EXPECT_EQ(processBlock(op, {{440.0}, {0.8}, {0.6}}, 1)[0],
              reference(player, 440.0, 1.0, 1.0, width, shape));
    op.reset(); // the ramp starts from 0 again; the player keeps its phase
    EXPECT_EQ(processBlock(op, {{440.0}, {0.8}, {0.6}}, 1)[0],
              reference(player, 440.0, 0.0, 1.0, width, shape));

    // Handed a new vector, the frequency control is looked up again: 1.0 -> 0.25.
    VLVector<VLControlValue*> swapped;
    for (std::int32_t k : {2, 1, 0})
        swapped.append(&values[k]);
    op.setControlValues(&swapped);
    // The swapped vector leaves values[1] in the middle, so width is unchanged. Shape now reads
    // values[0], which is 1.0, and its input of 0.6 passes as it is.
    const double quarter = values[2].getCurrentValue();
    EXPECT_EQ(processBlock(op, {{440.0}, {0.8}, {0.6}}, 1)[0],
              reference(player, 440.0, 1.0, quarter, width, 0.6));
}

TEST_F(VLOpPulseWidthModulatorTest, CloneRendersWithItsOwnTable)
{
    VLOpPulseWidthModulator op(&attributes);
    ASSERT_EQ(op.setChoiceIndex(0, 0), 1); // sine period
    op.setActive(true);
    // Rendering a block first gives the operator some history, so the clone is taken from a used
    // player and not a fresh one.
    processBlock(op, {{300.0}, {0.5}, {0.5}}, 1);

    std::unique_ptr<VLOpPulseWidthModulator> copy(
        dynamic_cast<VLOpPulseWidthModulator*>(op.clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(&copy->getPlayer(), &op.getPlayer());
    copy->setActive(true);
    // Both start from phase 0 after activation and carry the same smoothed output.
    op.setActive(true);
    const auto copied = processBlock(*copy, {{300.0}, {0.5}, {0.5}}, 1)[0];
    const auto original = processBlock(op, {{300.0}, {0.5}, {0.5}}, 1)[0];
    EXPECT_EQ(copied, original);
    // Two silent blocks would also be equal; the peak shows that the clone really produces a
    // signal from its table.
    double peak = 0.0;
    for (double v : copied)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.5);
}

} // namespace
