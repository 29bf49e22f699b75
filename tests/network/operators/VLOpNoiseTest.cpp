/*
 * Checks a noise source that gives a new white value or a random-walk step per sample, or, once
 * input 1 has a source, values that are held or joined by lines for an interval in milliseconds.
 * Whether input 1 is routed is read from the execution descriptor, so render passes the fixture's
 * descriptor or null. A generator that exists only while the operator is active draws the values,
 * so setActive comes before rendering. As the values are random, the tests mostly count changes
 * and check bounds.
 */
#include "network/operators/VLOpNoise.h"

#include "dsp/VLNoiseGenerator.h"
#include "network/VLOpExecDesc.h"
#include "network/operators/VLOpConstantPcm.h"
#include "tests/network/operators/GeneratorKindTestSupport.h"
#include "tests/support/NetworkRenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** Number of places where the block changes value. */
int changes(const std::vector<double>& block)
{
    int count = 0;
    // A block of 256 samples has at most 255 changes, and an empty one gives 0. NaN differs from
    // itself and would count as a change, so a high count alone does not prove usable samples.
    for (std::size_t f = 1; f < block.size(); ++f)
        count += block[f] != block[f - 1] ? 1 : 0;
    return count;
}

void expectInsideUnitRange(const std::vector<double>& block)
{
    for (double v : block)
    {
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, -1.0);
        ASSERT_LE(v, 1.0);
    }
}

class VLOpNoiseTest : public ::testing::Test
{
protected:
    VLOpNoiseTest()
    {
        // A descriptor as the voice builds it for an operator whose input 1 is routed.
        routedInterval.setSource(1, 0, 0);
        routedInterval.setInputBufferId(1, 0);
    }

    /** One block with constant inputs; `routed` tells whether "Change Interval" has a source. */
    std::vector<double> render(VLOpNoise& op, double deviation, double interval, bool routed)
    {
        // Both inputs carry their values either way. An interval passed with routed false is
        // therefore present in the input but must not change the signal.
        return processBlock(op, {{deviation}, {interval}}, 1, 256,
                            routed ? &routedInterval : nullptr)[0];
    }

    RegisteredAttributes attributes;
    VLOpExecDesc routedInterval;
};

TEST_F(VLOpNoiseTest, ParameterTable)
{
    VLOpNoise op(&attributes);
    expectParameterTable(
        op, {
                {"Noise Type",
                 "The noise type.",
                 VLParameterType::choice,
                 0,
                 0,
                 0,
                 0,
                 {"White", "Brown"}},
                {"Interpolate", "Interpolates between random samples.", VLParameterType::boolean},
            });
    // Choice values are the stored types 1 and 2, while choice indexes start at 0. Index 5 is past
    // the end and answers 2, the value of Brown; parameter 1 is no choice and answers 0.
    EXPECT_EQ(op.getChoiceValue(0, 5), 2);
    EXPECT_EQ(op.getChoiceValue(1, 0), 0);
    EXPECT_EQ(op.getChoiceCount(1), 0);
    EXPECT_EQ(attributeBytes(op), AttrBytes().i32(1).u8(0).u8(0).u8(0).u8(0).bytes);
}

TEST_F(VLOpNoiseTest, StoredTypeIsFoldedAndOlderChunksKeepTheDefaults)
{
    // Types 1 and 2 are kept. Above the range, 3 and 7 come to 1; below it, 0 and -5 come to the
    // upper end 2. The lowest integer is an exception and comes to 1.
    const std::int32_t types[][3] = {// stored, folded, choice index
                                     {1, 1, 0},
                                     {2, 2, 1},
                                     {0, 2, 1},
                                     {-5, 2, 1},
                                     {3, 1, 0},
                                     {7, 1, 0},
                                     {std::numeric_limits<std::int32_t>::min(), 1, 0}};
    for (const auto& c : types)
    {
        SCOPED_TRACE(c[0]);
        auto op = loadCrafted<VLOpNoise>(attributes, kOpTypeNoise,
                                         AttrBytes().i32(c[0]).u8(1).u8(9).u8(9).u8(9).bytes);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(attributeBytes(*op), AttrBytes().i32(c[1]).u8(1).u8(0).u8(0).u8(0).bytes);
        EXPECT_EQ(op->getChoiceIndex(0), c[2]);
        EXPECT_TRUE(op->getBoolValue(1));
    }

    const std::vector<std::uint8_t> brown = AttrBytes().i32(2).u8(1).u8(0).u8(0).u8(0).bytes;
    struct Case
    {
        VLVersionRecord version;
        bool applied;
    };
    for (const Case& c : {Case{{0, 9, 9, 9}, false}, Case{{1, 0, 0, 0}, true}})
    {
        auto op = loadCrafted<VLOpNoise>(attributes, kOpTypeNoise, brown, c.version);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getChoiceIndex(0), c.applied ? 1 : 0);
        EXPECT_EQ(op->getBoolValue(1), c.applied);
    }
}

TEST_F(VLOpNoiseTest, SettersTakeValidChoicesAndFlagsOnly)
{
    VLOpNoise op(&attributes);
    // Activated first so that a generator exists: the setters must pass type and flag on to the
    // running generator and not just store them.
    op.setActive(true);
    EXPECT_EQ(op.setChoiceIndex(0, 1), 1);
    EXPECT_EQ(op.getChoiceIndex(0), 1);
    EXPECT_EQ(op.getGenerator()->getNoiseType(), 2);
    // A choice that does not exist is refused rather than reported as taken.
    EXPECT_EQ(op.setChoiceIndex(0, 5), 17);
    EXPECT_EQ(op.setChoiceIndex(0, -1), 17);
    EXPECT_EQ(op.getChoiceIndex(0), 1);
    EXPECT_EQ(op.setChoiceIndex(0, 0), 1);
    EXPECT_EQ(op.getGenerator()->getNoiseType(), 1);

    EXPECT_EQ(op.setBoolValue(1, true), 1);
    EXPECT_TRUE(op.getBoolValue(1));
    EXPECT_TRUE(op.getGenerator()->getInterpolate());
    EXPECT_EQ(op.setBoolValue(0, false), 17);
    EXPECT_TRUE(op.getBoolValue(1));
    // There is no real parameter to take a value.
    EXPECT_EQ(op.setRealValue(0, 0.5), 17);
    EXPECT_EQ(op.setRealValue(1, 0.5), 17);
}

TEST_F(VLOpNoiseTest, GeneratorExistsOnlyWhileActive)
{
    VLOpNoise op(&attributes);
    EXPECT_EQ(op.getGenerator(), nullptr);
    op.reset(); // nothing to reset
    op.setActive(true);
    ASSERT_NE(op.getGenerator(), nullptr);
    EXPECT_EQ(op.getGenerator()->getSampleRate(), 44100.0);
    op.setActive(false);
    EXPECT_EQ(op.getGenerator(), nullptr);
}

TEST_F(VLOpNoiseTest, UnroutedIntervalGivesWhiteNoiseOrARandomWalk)
{
    VLOpNoise white(&attributes);
    white.setActive(true);
    for (double deviation : {0.0, 5.0})
    {
        const std::vector<double> block = render(white, deviation, 10.0, false);
        expectInsideUnitRange(block);
        // Out of 255 possible changes a few may be lost to chance repeats. The same bound holds
        // for deviation 0.0 and 5.0, because white noise does not depend on it.
        EXPECT_GT(changes(block), 250);
    }

    VLOpNoise brown(&attributes);
    ASSERT_EQ(brown.setChoiceIndex(0, 1), 1);
    brown.setActive(true);
    // No deviation: the walk stands still.
    for (double v : render(brown, 0.0, 10.0, false))
        ASSERT_EQ(v, 0.0);
    // Small deviation: steps of at most that size.
    const std::vector<double> walk = render(brown, 0.01, 10.0, false);
    expectInsideUnitRange(walk);
    // The walk starts at 0.0, so the first sample is measured as a step too. The 1e-12 below
    // leaves room for rounding.
    double previous = 0.0;
    for (double v : walk)
    {
        ASSERT_LE(std::abs(v - previous), 0.01 + 1e-12);
        previous = v;
    }
    EXPECT_GT(changes(walk), 200);
}

TEST_F(VLOpNoiseTest, RoutedIntervalGivesSteppedValuesWhateverTheType)
{
    for (std::int32_t type : {0, 1})
    {
        SCOPED_TRACE(type);
        VLOpNoise op(&attributes);
        ASSERT_EQ(op.setChoiceIndex(0, type), 1);
        op.setActive(true);
        // 10 ms at 44100 Hz: a new value every 441 samples, the first one after the one
        // sample that a new generator holds its start value.
        std::vector<double> signal;
        // Four blocks give 1024 samples, with new values at 1, 442 and 883. The later two fall in
        // the second and fourth block, so the hold has to carry on across block ends.
        for (int block = 0; block < 4; ++block)
        {
            const std::vector<double> out = render(op, 0.5, 10.0, true);
            signal.insert(signal.end(), out.begin(), out.end());
        }
        expectInsideUnitRange(signal);
        for (std::size_t f = 1; f < signal.size(); ++f)
        {
            if (f % 441 != 1)
            {
                ASSERT_EQ(signal[f], signal[f - 1]) << f;
            }
        }
        EXPECT_EQ(signal[0], 0.0);
        EXPECT_NE(signal[442], signal[441]);
    }

    // Gliding: straight lines between the drawn values.
    VLOpNoise glide(&attributes);
    ASSERT_EQ(glide.setBoolValue(1, true), 1);
    glide.setActive(true);
    const std::vector<double> out = render(glide, 0.5, 1.0, true); // 44 samples per step
    // 1 ms is 44.1 samples, cut to 44. The first line starts at sample 1 and the next value is
    // drawn at 1 + 44 = 45, so the loop stops at 44, before the slope changes.
    const double step = out[2] - out[1];
    for (std::size_t f = 2; f < 45; ++f)
        ASSERT_NEAR(out[f] - out[f - 1], step, 1e-12) << f;
}

TEST_F(VLOpNoiseTest, RoutingThroughTheNetworkSelectsTheSteppedSignal)
{
    NetworkRenderFixture fixture(attributes);
    auto* interval = new VLOpConstantPcm(&attributes);
    ASSERT_EQ(interval->setRealValue(0, 5.0), 1); // 220 samples per step
    auto* noise = new VLOpNoise(&attributes);
    const std::int32_t n = fixture.addOperator(noise);
    const std::int32_t c = fixture.addOperator(interval);
    ASSERT_NE(fixture.connect(c, 0, n, 1), nullptr);
    ASSERT_TRUE(fixture.build(n));
    fixture.renderBlock();
    const double* out = fixture.getOutputBlock(n, 0);
    ASSERT_NE(out, nullptr);
    // The changes are at samples 1 and 221; the next, at 441, lies beyond the block. If the
    // connection were not noticed, the default white noise would change at nearly every sample.
    EXPECT_EQ(changes(std::vector<double>(out, out + 256)), 2);
    EXPECT_NE(out[221], out[220]);
}

TEST_F(VLOpNoiseTest, HostileChangeIntervalsStayInsideTheSignalRange)
{
    struct Case
    {
        double interval;
        int expectedChanges; // in the second block
    };
    // NaN, zero and negative intervals give a new value per sample, huge ones a hold. The 255 only
    // marks the first group, since the check below asks for more than 250.
    const Case cases[] = {
        {std::nan(""), 255},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 255},
        {1e300, 0},
        {-1e300, 255},
        {0.0, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interval);
        VLOpNoise op(&attributes);
        op.setInputScale(1, 3.0);
        op.setActive(true);
        // This block is not counted, because it contains the step away from the start value even
        // when the interval is endless.
        render(op, 0.5, c.interval, true);
        const std::vector<double> block = render(op, 0.5, c.interval, true);
        expectInsideUnitRange(block);
        // A new value per sample, or one value held far beyond the block; the walk may draw
        // the same value twice only by chance.
        if (c.expectedChanges == 0)
        {
            EXPECT_EQ(changes(block), 0);
        }
        else
        {
            EXPECT_GT(changes(block), 250);
        }
    }
}

TEST_F(VLOpNoiseTest, ControlsScaleDeviationAndIntervalOneBlockLate)
{
    VLControlValue deviation;
    deviation.setValue(0.0);
    deviation.processValueChange();
    VLControlValue interval;
    interval.setValue(1.0);
    interval.processValueChange();
    VLVector<VLControlValue*> pointers;
    pointers.append(&deviation);
    pointers.append(&interval);

    VLOpNoise op(&attributes);
    // The walk is chosen because its steps depend on the deviation, which white noise ignores.
    ASSERT_EQ(op.setChoiceIndex(0, 1), 1);
    // The map is set before setControlValues because the controls are looked up there; a later
    // change of the map needs that call again.
    op.setInputControlMap(0, 0);
    op.setControlValues(&pointers);
    op.setActive(true);

    // The deviation scale is the control's previous-block value: 0 holds the walk still.
    EXPECT_EQ(changes(render(op, 1.0, 0.0, false)), 0);
    deviation.setValue(1.0);
    deviation.processValueChange();
    // Processing alone does not reach the scale: it stays 0 until commitValue makes 1.0 the
    // previous value.
    EXPECT_EQ(changes(render(op, 1.0, 0.0, false)), 0);
    deviation.commitValue();
    EXPECT_GT(changes(render(op, 1.0, 0.0, false)), 200);

    // The interval's scale comes from its control's value of the block before (looked up
    // again when the controls are handed over): 0 first (a value per sample), then 1.
    op.setInputControlMap(1, 1);
    op.setControlValues(&pointers);
    op.reset();
    EXPECT_GT(changes(render(op, 1.0, 100.0, true)), 200);
    // 100.0 * 1 ms is 4410 samples, far longer than a block, so at most one change can fall in
    // here. The first render had 100.0 * 0. No commitValue is needed between the two, unlike for
    // the deviation.
    const std::vector<double> held = render(op, 1.0, 100.0, true);
    EXPECT_LE(changes(held), 1);
}

TEST_F(VLOpNoiseTest, CloneOwnsItsGenerator)
{
    VLOpNoise op(&attributes);
    ASSERT_EQ(op.setChoiceIndex(0, 1), 1);
    op.setActive(true);
    render(op, 0.2, 0.0, false);
    std::unique_ptr<VLOpNoise> copy(dynamic_cast<VLOpNoise*>(op.clone()));
    ASSERT_NE(copy, nullptr);
    // The copy of an active operator has a generator at once, with the same walk position and
    // type. It must be a separate one, or rendering either operator would move the other's walk.
    ASSERT_NE(copy->getGenerator(), nullptr);
    EXPECT_NE(copy->getGenerator(), op.getGenerator());
    EXPECT_EQ(copy->getGenerator()->getCurrentValue(), op.getGenerator()->getCurrentValue());
    EXPECT_EQ(copy->getGenerator()->getNoiseType(), 2);
}

} // namespace
