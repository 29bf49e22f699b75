#include "network/operators/VLOpBiquad.h"

#include "dsp/VLBiquadFilter.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorKinds.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalKindsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::signalkinds;

namespace
{

constexpr double kRate = 44100.0;

/** A fresh low-pass filter at the test rate with the given settings. */
VLBiquadFilter preparedLowPass(double frequency, double q)
{
    VLBiquadFilter filter;
    filter.setFilterType(VLBiquadFilter::kLowPass);
    filter.prepare(true, kRate);
    filter.setFrequency(frequency);
    filter.setQ(q);
    return filter;
}

void fillSignal(Block& block, std::int32_t blockIndex)
{
    for (std::int32_t f = 0; f < kBlock; ++f)
    {
        const double t = blockIndex * kBlock + f;
        block[static_cast<std::size_t>(f)] =
            0.2 * std::sin(0.07 * t) + 0.1 * std::sin(0.9 * t + 0.3);
    }
}

/** Feeds signal block `blockIndex` into input 3, runs the operator, and expects every frame of
    its output to equal what `reference` makes of the same block. */
void expectBlockLikeReference(DirectHarness& harness, VLBiquadFilter& reference,
                              std::int32_t blockIndex)
{
    fillSignal(harness.input(3), blockIndex);
    harness.run();
    Block expected{};
    reference.process(expected.data(), harness.input(3).data(), kBlock, true);
    for (std::int32_t f = 0; f < kBlock; ++f)
        ASSERT_EQ(harness.output(0)[f], expected[f]) << "block " << blockIndex << " frame " << f;
}

using FreshBiquad = FreshOperatorTest<VLOpBiquad>;

TEST_F(FreshBiquad, PortsAndParameterTable)
{
    const char* inputs[] = {"Center Frequency ", "Q", "Unused", "Input Signal"};
    const bool flags[] = {true, true, true, false};
    for (std::int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(portNameText(op, kIn, i), inputs[i]);
        EXPECT_EQ(op.getInputFlag(i), flags[i]);
    }
    EXPECT_FALSE(op.getInputFlag(4));
    EXPECT_EQ(portNameText(op, kOut, 0), "Output Signal");
    EXPECT_EQ(portNameText(op, kOut, 1), "<none>");

    EXPECT_EQ(op.getParameterCount(), 1);
    EXPECT_STREQ(op.getParameterName(0), "Filter Type");
    EXPECT_STREQ(op.getParameterDescription(0), "Filter Type");
    EXPECT_EQ(op.getParameterName(1), nullptr);
    EXPECT_EQ(op.getParameterType(0), VLParameterType::choice);
    EXPECT_EQ(op.getParameterType(1), VLParameterType::none);
    EXPECT_EQ(op.getChoiceCount(0), 5);
    EXPECT_EQ(op.getChoiceCount(1), 0);
    const char* names[] = {"Lowpass", "Highpass", "Bandpass", "Notch", "Allpass"};
    for (std::int32_t k = 0; k < 5; ++k)
    {
        EXPECT_STREQ(op.getChoiceName(0, k), names[k]);
        EXPECT_EQ(op.getChoiceValue(0, k), k + 1);
    }
    EXPECT_EQ(op.getChoiceName(0, 5), nullptr);
    EXPECT_EQ(op.getChoiceName(1, 0), nullptr);
    EXPECT_EQ(op.getChoiceValue(0, 5), 0);
    EXPECT_EQ(op.getChoiceValue(0, -1), 0);
    EXPECT_EQ(op.getIntRange(0).getWidth(), 0);
    EXPECT_EQ(op.getRealRange(0).getWidth(), 0.0);
    EXPECT_EQ(op.getIntValue(0), 0);
    EXPECT_EQ(op.getRealValue(0), 0.0);
    EXPECT_FALSE(op.hasParameterHint(0));

    // The default is a band-pass, and the choice index follows the stored type.
    EXPECT_EQ(op.getAttributes().filterType, 3);
    EXPECT_EQ(op.getChoiceIndex(0), 2);
    for (std::int32_t k = 0; k < 5; ++k)
    {
        ASSERT_EQ(op.setChoiceIndex(0, k), kResultSuccess);
        EXPECT_EQ(op.getChoiceIndex(0), k);
        EXPECT_EQ(op.getChoiceIndex(1), 0);
        EXPECT_EQ(op.getFilter().getFilterType(), k + 1);
        EXPECT_EQ(attrPayload(op), AttrBytes().i32(k + 1).bytes);
    }
    EXPECT_EQ(op.setChoiceIndex(0, 5), kResultBadParameter);
    EXPECT_EQ(op.setChoiceIndex(0, -1), kResultBadParameter);
    EXPECT_EQ(op.setChoiceIndex(1, 0), kResultBadParameter);
    EXPECT_EQ(op.getAttributes().filterType, 5);
}

TEST(VLOpBiquadTest, StoredTypeIsFoldedIntoRange)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        std::int32_t stored;
        std::int32_t folded;
    } cases[] = {{0, 4}, {6, 2}, {9, 1},       {-3, 5},     {3, 3},
                 {1, 1}, {5, 5}, {INT_MIN, 1}, {INT_MAX, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        VLOpBiquad op(&engine, operatorChunk(kOpTypeBiquad, AttrBytes().i32(c.stored).bytes));
        EXPECT_EQ(op.getAttributes().filterType, c.folded);
        EXPECT_EQ(op.getFilter().getFilterType(), c.folded);
        EXPECT_EQ(attrPayload(op), AttrBytes().i32(c.folded).bytes);
    }
}

// Each type, fed through the operator, gives exactly what one filter configured the same way
// gives: frequency = scale 0 × bound control × input 0, Q = scale 1 × input 1, normalised.
TEST(VLOpBiquadTest, FiltersExactlyLikeTheFilterItRuns)
{
    VLRenderEngineAttributes engine;
    for (std::int32_t type = 1; type <= 5; ++type)
    {
        SCOPED_TRACE(type);
        ControlValueBank controls(4);
        controls.set(2, 0.5);
        ControlValueBank later(4);
        later.set(2, 0.25);

        VLOpBiquad op(&engine, operatorChunk(kOpTypeBiquad, AttrBytes().i32(type).bytes));
        op.setInputScale(0, 2.0);
        op.setInputControlMap(0, 2);
        op.setInputScale(3, 5.0); // the signal input's scale is not applied
        op.setControlValues(controls.vector());
        op.setActive(true);

        VLBiquadFilter reference;
        reference.setFilterType(type);
        reference.prepare(false, kRate);
        reference.prepare(true, kRate);
        reference.setGlideRate(1.0 / kRate);
        reference.setQ(0.5);

        DirectHarness harness(op);
        harness.fill(2, 12345.0); // never read
        // A change in the first blocks after activation applies at once, later ones glide.
        for (std::int32_t block = 0; block < kSettlingBlocks + 4; ++block)
        {
            if (block == 3 || block == kSettlingBlocks + 2)
                op.setControlValues(block == 3 ? later.vector() : controls.vector());
            const double control =
                block < 3 || block >= kSettlingBlocks + 2 ? controls.value(2) : later.value(2);
            const double frequency = block < 2 ? 1500.0 : (block < kSettlingBlocks ? 700.0 : 900.0);
            const double q = block < kSettlingBlocks + 1 ? 0.8 : 2.5;
            harness.fill(0, frequency);
            harness.input(0)[1] = 99999.0; // only the first sample counts
            harness.fill(1, q);

            reference.setFrequency(2.0 * control * frequency);
            reference.setQ(q);
            if (block < kSettlingBlocks)
                reference.settlePendingSettings();
            ASSERT_NO_FATAL_FAILURE(expectBlockLikeReference(harness, reference, block));
        }
    }
}

TEST_F(FreshBiquad, ActivationAndResetSetGlideAndQ)
{
    EXPECT_EQ(op.getFilter().getGlideRate(), 1.0);
    op.reset(); // inactive: the filter is only cleared
    EXPECT_EQ(op.getFilter().getGlideRate(), 1.0);

    op.setActive(true);
    EXPECT_EQ(op.getFilter().getGlideRate(), 1.0 / kRate);
    EXPECT_EQ(op.getFilter().getQ(), 0.5);

    DirectHarness harness(op);
    harness.fill(0, 500.0);
    harness.fill(1, 3.0);
    harness.run();
    EXPECT_EQ(op.getFilter().getFrequency(), 500.0);
    // A frequency of 0 takes the filter's lowest frequency.
    harness.fill(0, 0.0);
    harness.run();
    EXPECT_EQ(op.getFilter().getFrequency(), 16.0);
    EXPECT_EQ(op.getFilter().getQ(), 3.0);

    op.reset();
    EXPECT_EQ(op.getFilter().getQ(), 0.5);
    EXPECT_EQ(op.getFilter().getGlideRate(), 1.0 / kRate);
}

// One source feeding frequency and Q: the second route reads the previous block, zeros right
// after a load. The filter must take the values of the next block at once, not glide for
// seconds from a Q at its floor.
TEST(VLOpBiquadTest, SettlesOnTheFirstValuesThatArriveAfterActivationOrReset)
{
    VLRenderEngineAttributes engine;
    for (const bool afterReset : {false, true})
    {
        SCOPED_TRACE(afterReset);
        VLOpBiquad op(&engine);
        op.setChoiceIndex(0, 0);
        op.setActive(true);
        DirectHarness harness(op);
        if (afterReset)
        {
            harness.fill(0, 300.0);
            harness.fill(1, 2.0);
            harness.run();
            op.reset();
        }
        harness.fill(0, 1140.0);
        harness.fill(1, 0.0); // the stale first block
        harness.run();
        harness.fill(1, 0.67);
        harness.run();

        VLBiquadFilter settled = preparedLowPass(1140.0, 0.67);
        Block scratch{};
        settled.process(scratch.data(), scratch.data(), kBlock, true);
        const VLBiquadFilter::Coefficients want = settled.getCurrentCoefficients();
        const VLBiquadFilter::Coefficients now = op.getFilter().getCurrentCoefficients();
        EXPECT_EQ(now.b0, want.b0);
        EXPECT_EQ(now.b1, want.b1);
        EXPECT_EQ(now.b2, want.b2);
        EXPECT_EQ(now.a1, want.a1);
        EXPECT_EQ(now.a2, want.a2);

        // Once settled, a move glides.
        for (std::int32_t b = 0; b < kSettlingBlocks; ++b)
            harness.run();
        harness.fill(1, 2.0);
        harness.run();
        EXPECT_NE(op.getFilter().getCurrentCoefficients().a1,
                  op.getFilter().getTargetCoefficients().a1);
    }
}

using ActiveBiquad = ActiveOperatorTest<VLOpBiquad, DirectHarness>;

TEST_F(ActiveBiquad, TypeChangeStartsFromAFreshFilter)
{
    blocks.fill(0, 800.0);
    blocks.fill(1, 1.0);
    for (std::int32_t block = 0; block < 3; ++block)
    {
        fillSignal(blocks.input(3), block);
        blocks.run();
    }

    ASSERT_EQ(op.setChoiceIndex(0, 0), kResultSuccess);
    VLBiquadFilter fresh = preparedLowPass(800.0, 1.0);
    for (std::int32_t block = 3; block < 5; ++block)
        ASSERT_NO_FATAL_FAILURE(expectBlockLikeReference(blocks, fresh, block));
}

// A band-pass at 1 kHz passes a 1 kHz sine at unity gain, and keeps doing so: nothing in the
// filter creeps over the seconds. (The amplitude keeps each block's input energy below the
// normaliser's cap of 10.)
TEST_F(ActiveBiquad, BandPassKeepsUnityGainAtItsCentreOverSeconds)
{
    blocks.fill(0, 1000.0);
    blocks.fill(1, 1.0);
    const double step = 2.0 * 3.141592653589793 * 1000.0 / kRate;
    const std::int32_t blocksPerSecond = static_cast<std::int32_t>(kRate) / kBlock;
    long t = 0;
    for (std::int32_t second = 0; second < 5; ++second)
    {
        double inputEnergy = 0.0;
        double outputEnergy = 0.0;
        for (std::int32_t block = 0; block < blocksPerSecond; ++block)
        {
            for (double& v : blocks.input(3))
                v = 0.25 * std::sin(step * static_cast<double>(t++));
            blocks.run();
            if (second == 0 && block < 4)
                continue; // the normaliser settles in its first blocks
            for (std::int32_t f = 0; f < kBlock; ++f)
            {
                inputEnergy += blocks.input(3)[f] * blocks.input(3)[f];
                outputEnergy += blocks.output(0)[f] * blocks.output(0)[f];
            }
        }
        const double gain = std::sqrt(outputEnergy / inputEnergy);
        EXPECT_NEAR(gain, 1.0, 0.01) << "second " << second;
    }
}

} // namespace
