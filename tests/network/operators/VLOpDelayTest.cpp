/*
 * Checks a delay operator that writes its input into a line and plays it back later, scaled by an
 * attenuation. The maximum delay in seconds times the sample rate gives the capacity in samples,
 * and the ratio input picks a fraction of that capacity as the actual delay. Most tests send
 * single impulses through and look at where they come out, which exposes both a wrong delay and a
 * stray second copy. Others cover folding of stored values, refusal by the setters, crossfades
 * between delays, and the restart of the line when its capacity changes.
 */
#include "network/operators/VLOpDelay.h"

#include "dsp/VLDelayLine.h"
#include "network/VLOperatorKinds.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalKindsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::signalkinds;

namespace
{

// The scalar's range as the single-precision constants give it.
constexpr double kScalarLow = 0.0010000000474974513;
// Low plus width is about 0.9900000095, slightly above the double 0.99. That is why the setter
// accepts 0.99 even though the range excludes its upper end.
constexpr double kScalarWidth = 0.9890000094892457;

/** Runs blocks whose ratio input is ratioOf(block), with impulses of 1.0 at the given samples
    of the whole run; answers every output sample. */
std::vector<double> runImpulses(VLOpDelay& op, std::int32_t blocks,
                                const std::vector<std::int64_t>& impulses,
                                const std::function<double(std::int32_t)>& ratioOf)
{
    // The harness is new for each run but the operator is not, so delay, ratio and line contents
    // carry over from one run to the next on the same operator.
    DirectHarness harness(op);
    std::vector<double> out;
    for (std::int32_t b = 0; b < blocks; ++b)
    {
        harness.fill(1, ratioOf(b));
        // The input buffer keeps its samples between blocks, so it has to be zeroed before each
        // one; otherwise an impulse would repeat in every later block.
        harness.fill(0, 0.0);
        // Impulse positions count from the start of the run. Subtracting the block's start turns
        // them into an index within the block, and positions outside this block are skipped.
        const std::int64_t start = static_cast<std::int64_t>(b) * kBlock;
        for (std::int64_t at : impulses)
            if (at >= start && at < start + kBlock)
                harness.input(0)[static_cast<std::size_t>(at - start)] = 1.0;
        harness.run();
        out.insert(out.end(), harness.output(0).begin(), harness.output(0).end());
    }
    return out;
}

/** As runImpulses, with a constant ratio and one impulse. */
std::vector<double> runImpulse(VLOpDelay& op, double ratio, std::int32_t blocks,
                               std::int64_t impulseAt)
{
    return runImpulses(op, blocks, {impulseAt}, [ratio](std::int32_t) { return ratio; });
}

/** Positions of the non-zero samples, each with its value. */
std::vector<std::pair<std::int64_t, double>> nonZero(const std::vector<double>& samples)
{
    std::vector<std::pair<std::int64_t, double>> found;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0)
            found.emplace_back(static_cast<std::int64_t>(i), samples[i]);
    return found;
}

/** The one non-zero sample's position, or -1 (also when there are several). */
std::int64_t onlyNonZero(const std::vector<double>& samples, double& value)
{
    // The value is set at the first non-zero sample. If a second one makes the answer -1, it still
    // holds the first, and with silence it is left untouched, so it only means something when the
    // position is not negative.
    std::int64_t found = -1;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (samples[i] == 0.0)
            continue;
        if (found >= 0)
            return -1;
        found = static_cast<std::int64_t>(i);
        value = samples[i];
    }
    return found;
}

using FreshDelay = FreshOperatorTest<VLOpDelay>;

TEST_F(FreshDelay, PortsAndParameterTable)
{
    EXPECT_EQ(portNameText(op, kIn, 0), "Input Signal");
    EXPECT_EQ(portNameText(op, kIn, 1), "Duration Ratio");
    EXPECT_EQ(portNameText(op, kIn, 2), "<none>");
    EXPECT_EQ(portNameText(op, kOut, 0), "Output Signal");
    EXPECT_FALSE(op.getInputFlag(0));
    EXPECT_TRUE(op.getInputFlag(1));
    EXPECT_FALSE(op.getInputFlag(2));

    EXPECT_EQ(op.getParameterCount(), 2);
    EXPECT_STREQ(op.getParameterName(0), "Post Delay Scalar");
    EXPECT_STREQ(op.getParameterDescription(0),
                 "After delay signal scaled by this amount.  Should be an attenuation value.");
    EXPECT_STREQ(op.getParameterName(1), "Max Delay (sec)");
    EXPECT_STREQ(op.getParameterDescription(1), "Maximum time duration of delay, in seconds.");
    EXPECT_EQ(op.getParameterName(2), nullptr);
    EXPECT_EQ(op.getParameterType(0), VLParameterType::real);
    EXPECT_EQ(op.getParameterType(1), VLParameterType::real);
    EXPECT_EQ(op.getParameterType(2), VLParameterType::none);
    EXPECT_EQ(op.getRealRange(0).getMinimum(), kScalarLow);
    EXPECT_EQ(op.getRealRange(0).getWidth(), kScalarWidth);
    EXPECT_EQ(op.getRealRange(1).getMinimum(), 0.0);
    EXPECT_EQ(op.getRealRange(1).getWidth(), 5.0);
    EXPECT_EQ(op.getRealRange(2).getWidth(), 0.0);
    for (std::int32_t p : {0, 1, 2})
    {
        EXPECT_EQ(op.getIntRange(p).getMinimum(), -1);
        EXPECT_EQ(op.getIntRange(p).getWidth(), 0);
        EXPECT_EQ(op.getChoiceCount(p), 0);
        EXPECT_EQ(op.getIntValue(p), 0);
        EXPECT_EQ(op.getChoiceIndex(p), 0);
    }
    EXPECT_FALSE(op.hasParameterHint(0));
    EXPECT_TRUE(op.hasParameterHint(1));
    EXPECT_EQ(op.getParameterHint(0), -1.0);
    EXPECT_EQ(op.getParameterHint(1), 0.0);
    EXPECT_EQ(op.getRealValue(0), 0.75);
    EXPECT_EQ(op.getRealValue(1), 0.25);
    EXPECT_EQ(op.getRealValue(2), 0.0);
}

TEST(VLOpDelayTest, StoredValuesAreFoldedAndSizeTheLine)
{
    VLRenderEngineAttributes engine;
    // wrapIntoRange of 1.0 into the scalar's range, worked from its definition.
    const double high = kScalarLow + kScalarWidth;
    // 1.0 lies about 0.01 above the top of the range. As a fraction of the width that is about
    // 0.0101, with no whole widths to drop, so it lands 0.01 above the minimum: about 0.011.
    const double over = (1.0 - high) / (high - kScalarLow);
    const double foldedOne = kScalarLow + (over - std::trunc(over)) * (high - kScalarLow);
    ASSERT_NEAR(foldedOne, 0.011, 1e-6);

    // A stored maximum of 6.0 folds to 1.0 and -1.0 folds to 4.0, while 5.0, the upper end, is
    // kept. The capacity is the folded maximum times 44100, rounded up: 0.0001 s is 4.41 samples
    // and gives 5. A maximum of 0.00001 s gives a capacity of 1, yet the line still has a usable
    // length of 5.
    const struct
    {
        double scalar, maximum;
        double foldedScalar, foldedMaximum;
        std::int32_t capacity, usable;
    } cases[] = {
        {0.75, 0.25, 0.75, 0.25, 11025, 11025},     {0.75, 6.0, 0.75, 1.0, 44100, 44100},
        {1.0, 0.25, foldedOne, 0.25, 11025, 11025}, {0.5, -1.0, 0.5, 4.0, 176400, 176400},
        {0.5, 0.1, 0.5, 0.1, 4410, 4410},           {0.5, 0.0001, 0.5, 0.0001, 5, 5},
        {0.5, 0.00001, 0.5, 0.00001, 1, 5},         {0.5, 5.0, 0.5, 5.0, 220500, 220500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        VLOpDelay op(&engine,
                     operatorChunk(kOpTypeDelay, AttrBytes().f64(c.scalar).f64(c.maximum).bytes));
        EXPECT_EQ(op.getRealValue(0), c.foldedScalar);
        EXPECT_EQ(op.getRealValue(1), c.foldedMaximum);
        EXPECT_EQ(op.getCapacity(), c.capacity);
        EXPECT_EQ(op.getDelayLine().getUsableLength(), c.usable);
        // The allocation is 5 s at 44100 Hz in each row, whatever maximum was stored, so a later
        // change of the maximum can stay within it.
        EXPECT_EQ(op.getDelayLine().getAllocatedLength(), 220500);
        // Saving writes the folded values, not the ones that were loaded.
        EXPECT_EQ(attrPayload(op), AttrBytes().f64(c.foldedScalar).f64(c.foldedMaximum).bytes);
    }
}

TEST(VLOpDelayTest, SettersRefuseValuesOutsideTheHalfOpenRanges)
{
    VLRenderEngineAttributes engine;
    const struct
    {
        std::int32_t parameter;
        double value;
        std::int32_t result;
    } cases[] = {
        {1, 5.0, 17},       {1, 4.99, 1},       {1, 0.0, 1},     {1, -0.1, 17},
        {1, kNaN, 17},      {0, kScalarLow, 1}, {0, 0.0009, 17}, {0, 0.99, 1},
        {0, 0.9900001, 17}, {0, 1.0, 17},       {2, 0.5, 17},    {-1, 0.5, 17},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << " " << c.value);
        // A new operator for each row, so a refused value is compared with the defaults. The whole
        // payload is compared, which shows that a refusal changes neither parameter.
        VLOpDelay op(&engine);
        const std::vector<std::uint8_t> before = attrPayload(op);
        ASSERT_EQ(op.setRealValue(c.parameter, c.value), c.result);
        if (c.result == kResultSuccess)
        {
            EXPECT_EQ(op.getRealValue(c.parameter), c.value);
        }
        else
        {
            EXPECT_EQ(attrPayload(op), before);
        }
    }
}

TEST(VLOpDelayTest, ImpulseComesOutAfterTheFractionOfTheCapacityScaled)
{
    VLRenderEngineAttributes engine;
    // The delay is the ratio times the default capacity of 11025, rounded up and at least one
    // sample. For example 0.25 gives 2756.25 and so 2757, 0.001 gives 11.025 and so 12, and 0.0
    // gives 1.
    const struct
    {
        double ratio;
        std::int32_t delay;
    } cases[] = {{0.5, 5513}, {0.25, 2757}, {0.01, 111}, {0.0, 1}, {0.001, 12}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ratio);
        VLOpDelay op(&engine);
        op.setActive(true);
        const std::int64_t at = 3 * kBlock + 17; // after the crossfade of the first block
        const std::vector<double> out = runImpulse(op, c.ratio, 30, at);
        EXPECT_EQ(op.getDelayLine().getDelay(), c.delay);
        EXPECT_EQ(op.getLastRatio(), c.ratio);
        double value = 0.0;
        EXPECT_EQ(onlyNonZero(out, value), at + c.delay);
        EXPECT_EQ(value, 0.75);
    }
}

// A delay of the whole line (the ratio 1.0 an operator starts from, keeps through a reset, or
// is moved to) hears the oldest sample: an impulse never also comes out at once.
TEST(VLOpDelayTest, ImpulsesComeOutOnlyAtTheirDelaysAroundTheWholeLength)
{
    VLRenderEngineAttributes engine;
    constexpr std::int64_t kWhole = 11025; // the default 0.25 s at 44100 Hz
    constexpr std::int64_t kHalf = 5513;
    using Expected = std::vector<std::pair<std::int64_t, double>>;

    // First activation, ratio 0.5 from the first block.
    {
        VLOpDelay op(&engine);
        op.setActive(true);
        // The impulse at sample 100 arrives while the line still fades from its starting ratio of
        // 1.0 to 0.5. If the outgoing whole-length tap read the newest sample, a second entry
        // would show up at 100.
        const std::vector<double> out = runImpulse(op, 0.5, 30, 100);
        EXPECT_EQ(nonZero(out), (Expected{{100 + kHalf, 0.75}}));
    }
    // A reset while the ratio stays at 1.0.
    {
        VLOpDelay op(&engine);
        op.setActive(true);
        // Three blocks are too short for this impulse to come out, so it is still in the line at
        // the reset. It is missing from the list below because the reset drops it.
        runImpulse(op, 1.0, 3, 10);
        op.reset();
        const std::vector<double> out =
            runImpulses(op, 46, {0, 17, 200, 255}, [](std::int32_t) { return 1.0; });
        EXPECT_EQ(
            nonZero(out),
            (Expected{
                {kWhole, 0.75}, {17 + kWhole, 0.75}, {200 + kWhole, 0.75}, {255 + kWhole, 0.75}}));
    }
    // A move from 0.5 to 1.0 (and above, which acts as 1.0) crossfades to the whole length
    // while the impulses arrive.
    for (double later : {1.0, 1.5})
    {
        VLOpDelay op(&engine);
        op.setActive(true);
        const std::int64_t start = 4 * kBlock;
        // The four impulses fall in the block where the ratio changes, from its first sample to a
        // late one. By the time they are 5513 samples old the fade is long over, so the old
        // half-length tap must not play them.
        const std::vector<double> out =
            runImpulses(op, 50, {start, start + 40, start + 130, start + 255},
                        [later](std::int32_t b) { return b < 4 ? 0.5 : later; });
        EXPECT_EQ(nonZero(out), (Expected{{start + kWhole, 0.75},
                                          {start + 40 + kWhole, 0.75},
                                          {start + 130 + kWhole, 0.75},
                                          {start + 255 + kWhole, 0.75}}))
            << later;
    }
}

TEST(VLOpDelayTest, RatioInputIsClampedAndMultipliedByItsControl)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(4);
    controls.set(1, 0.5);
    // The input is clamped to 0 to 1 first, with NaN becoming 0, and only then multiplied by the
    // bound control. The last row shows the order: 3.0 becomes 1.0 and then the control's value,
    // whereas multiplying first would give about 1.5 and clamp to 1.0.
    const struct
    {
        double input;
        bool bound;
        double ratio;
    } cases[] = {
        {2.0, false, 1.0},
        {-1.0, false, 0.0},
        {kNaN, false, 0.0},
        {0.3, false, 0.3},
        {0.3, true, 0.3 * controls.value(1)},
        {3.0, true, controls.value(1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        VLOpDelay op(&engine);
        // Were this scale applied, an input of 0.3 would become 1.2 and clamp to 1.0, so the rows
        // with 0.3 would fail.
        op.setInputScale(1, 4.0); // not applied
        if (c.bound)
            op.setInputControlMap(1, 1);
        op.setControlValues(controls.vector());
        op.setActive(true);
        DirectHarness harness(op);
        harness.fill(1, c.input);
        harness.input(1)[1] = 0.9; // only the first sample counts
        harness.run();
        EXPECT_EQ(op.getLastRatio(), c.ratio);
    }
}

using ActiveDelay = ActiveOperatorTest<VLOpDelay, DirectHarness>;

TEST_F(ActiveDelay, AnUnchangedRatioNeverRestartsTheCrossfade)
{
    // The first ratio of 0.5 differs from the starting 1.0 and begins a fade whose gain grows by
    // 1/256 per sample. The second call passes the same ratio, so the gain must reach 200/256; a
    // restart would leave it at 100/256.
    blocks.fill(1, 0.5);
    blocks.run(100);
    ASSERT_TRUE(op.getDelayLine().isCrossfading());
    blocks.run(100);
    EXPECT_EQ(op.getDelayLine().getCrossfadeGain(), 200 * 0.00390625);
    blocks.fill(1, 0.25);
    // The fade has 56 of its 256 samples left, so it ends inside this call and the held change can
    // start in the remaining 44.
    blocks.run(100);                                      // a change during the crossfade is held
    EXPECT_EQ(op.getDelayLine().getPendingDelay(), -1.0); // ...and started when it ended
    EXPECT_EQ(op.getDelayLine().getDelay(), 2757);
}

// A new maximum delay resizes the line; the line starts over with the fraction in use, so
// the delay in samples follows the new length at once, and an active line is cleared.
TEST_F(ActiveDelay, CapacityChangeStartsTheLineOverWithTheLastRatio)
{
    blocks.fill(0, 1.0);
    blocks.fill(1, 0.5);
    // Enough blocks to get past the delay of 5513 samples, so the output has settled at the input
    // 1.0 times the default scalar 0.75.
    for (int b = 0; b < 40; ++b)
        blocks.run();
    ASSERT_EQ(blocks.output(0)[0], 0.75);

    // 0.1 s is 4410 samples, and the ratio 0.5 still in use makes the delay 2205 before another
    // block has run.
    ASSERT_EQ(op.setRealValue(1, 0.1), kResultSuccess);
    EXPECT_EQ(op.getCapacity(), 4410);
    EXPECT_EQ(op.getDelayLine().getDelay(), 2205);
    blocks.fill(0, 0.0);
    blocks.run();
    for (double v : blocks.output(0))
        ASSERT_EQ(v, 0.0); // cleared

    // The ratio stays at 0.5, so the impulse must come out at the new delay from the first block
    // on, with no trace of the former 5513.
    const std::vector<double> out = runImpulse(op, 0.5, 20, 1000);
    double value = 0.0;
    EXPECT_EQ(onlyNonZero(out, value), 1000 + 2205);

    // Activation sets the capacity again: cleared, same delay.
    op.setActive(true);
    EXPECT_EQ(op.getDelayLine().getDelay(), 2205);
    // And so does reset.
    op.reset();
    EXPECT_EQ(op.getDelayLine().getDelay(), 2205);
}

TEST_F(FreshDelay, CapacityNeverExceedsTheAllocationWhenTheRateRises)
{
    ASSERT_EQ(op.getDelayLine().getAllocatedLength(), 220500);
    // The line was allocated at construction for 5 s at 44100 Hz, and raising the rate does not
    // enlarge it. At 96000 Hz a maximum of 4.99 s would need 479040 samples, so the capacity stops
    // at 220500; 1 s needs 96000 and fits.
    attributes.configure(96000.0, 1.0, 2, 2);
    ASSERT_EQ(op.setRealValue(1, 4.99), kResultSuccess);
    EXPECT_EQ(op.getCapacity(), 220500);
    EXPECT_EQ(op.getDelayLine().getUsableLength(), 220500);
    ASSERT_EQ(op.setRealValue(1, 1.0), kResultSuccess);
    EXPECT_EQ(op.getCapacity(), 96000);

    ASSERT_EQ(op.setRealValue(1, 4.0), kResultSuccess);
    op.setActive(true);
    // 4.0 s would be 384000 samples and is cut to 220500 as well. The ratio 1.0 then reaches the
    // full allocation, and the run has to be long enough to hear the impulse come back.
    const std::vector<double> out = runImpulse(op, 1.0, 900, 300);
    double value = 0.0;
    EXPECT_EQ(onlyNonZero(out, value), 300 + 220500);
}

} // namespace
