/*
 * Drives a trigger-started attack and decay envelope through 256-frame blocks and compares its
 * samples with values worked out separately. Input 0 carries the signal and input 1 the trigger;
 * output 1 is the envelope and output 0 the signal times it. One block is rendered with a trigger
 * and further ones without, so the pulse runs on from block to block. The pulse publishes its last
 * level as a 32-bit integer from which the next attack starts, so block order matters within a
 * test. setRealValue answers 1 for a value it takes and 17 for one it refuses.
 */
#include "network/operators/VLOpExponential.h"

#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorBlockHarness.h"
#include "tests/network/operators/OperatorFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using ExpEnv = VLOpExponential;

namespace
{

// Full scale of the published 32-bit level: an envelope of 1.0 corresponds to 2147483647, and one
// integer step is about 4.7e-10.
constexpr double kScale = 2147483647.0;

class ExponentialTest : public ActiveOperatorTest<ExpEnv, OperatorBlockHarness>
{
protected:
    /** One block with the trigger at `trigger` in frame `at` (0 elsewhere) and input 0 at
        `signal`; returns the envelope. */
    const std::vector<double>& block(double trigger, std::int32_t at = 0, double signal = 0.0)
    {
        blocks.fillInput(0, signal);
        blocks.fillInput(1, 0.0);
        // Written after the fill, so this is the one frame that can reach the threshold.
        blocks.input(1)[static_cast<std::size_t>(at)] = trigger;
        blocks.run();
        // A reference into the harness, so a test that still needs these samples after rendering
        // more blocks copies them first.
        return blocks.output(1);
    }

    /** `count` blocks without trigger; the envelope of all of them. */
    std::vector<double> quiet(std::int32_t count)
    {
        // Clears the trigger alone; input 0 keeps what the last block() wrote.
        blocks.fillInput(1, 0.0);
        return blocks.runBlocks(count, 1);
    }

    /** Linear curves, a 0.01 s (441-sample) attack and a 0.02 s (882-sample) decay. */
    void linear()
    {
        ASSERT_EQ(op.setRealValue(0, 1.0), 1);
        ASSERT_EQ(op.setRealValue(1, 1.0), 1);
        // 0.01 is only just accepted: the lower bound is 0.01f widened to double,
        // 0.0099999997764825821.
        ASSERT_EQ(op.setRealValue(4, 0.01), 1);
        ASSERT_EQ(op.setRealValue(5, 0.02), 1);
    }
};

TEST(VLOpExponential, ParameterTable)
{
    // Columns are name, description, minimum, maximum and default. The row position is the
    // parameter index the other tests pass to setRealValue: 2 is full on, 3 full off, 4 the attack
    // time, 5 the decay time and 6 the threshold.
    const RealParameterRow rows[] = {
        {"Attack Velocity", "Attack Velocity, power value of attack curve", -10.0, 10.0, 0.5},
        {"Decay Velocity", "Decay Velocity, power value of decay curve", -10.0, 10.0, 0.5},
        {"Full On", "Full On exponential value at end of attack", -1.0, 1.0, 1.0},
        {"Full Off", "Full Off exponential value at end of decay", -1.0, 1.0, 0.0},
        {"Attack Duration", "Attack Duration, time for full-on value to be reached",
         0.0099999997764825821, 5.0, 0.05000000074505806},
        {"Release Duration", "Decay Duration, time for full-off value to be reached after attack",
         0.0099999997764825821, 5.0, 1.5},
        {"Threshold",
         "Trigger Threshold, instantaneous trigger input value to start exponential envelope", 0.25,
         0.99900001287460327, 0.89999997615814209},
    };
    VLRenderEngineAttributes attributes;
    ExpEnv op(&attributes);
    expectRealParameterTable(op, rows);
    // At 44100 Hz: trunc(44100 × 0.05000000074505806) and 1.5 s.
    EXPECT_EQ(op.getPulse().getAttackSamples(), 2205);
    EXPECT_EQ(op.getPulse().getDecaySamples(), 66150);
}

TEST_F(ExponentialTest, RestsAtFullOffUntilTriggered)
{
    EXPECT_EQ(block(0.5, 0, 0.8), std::vector<double>(256, 0.0));
    EXPECT_EQ(blocks.output(0), std::vector<double>(256, 0.0));
    ASSERT_EQ(op.setRealValue(3, -0.25), 1);
    EXPECT_EQ(block(0.0, 0, 0.8), std::vector<double>(256, -0.25));
    EXPECT_EQ(blocks.output(0), std::vector<double>(256, 0.8 * -0.25));
}

TEST_F(ExponentialTest, PeakOfTheTriggerBlockReachingTheThresholdRetriggers)
{
    // The default threshold is a float widened to double, 0.89999997615814209; a plain 0.9 would
    // lie slightly above it and not test equality.
    const double threshold = static_cast<double>(0.9f);
    struct Case
    {
        double trigger;
        std::int32_t frame;
        bool starts;
    };
    // The peak is taken by magnitude, so -0.95 starts the envelope, and reaching the threshold
    // exactly is enough. A lone NaN starts nothing.
    const Case cases[] = {
        {threshold, 0, true}, {threshold, 200, true},
        {-0.95, 255, true},   {0.899, 0, false},
        {0.0, 0, false},      {std::numeric_limits<double>::quiet_NaN(), 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.trigger << " at " << c.frame);
        // Back to rest, or an attack begun by the previous case would still be running in this
        // one.
        op.reset();
        const std::vector<double>& env = block(c.trigger, c.frame);
        // The whole block follows the restarted attack, wherever the peak was.
        EXPECT_EQ(env[0] > 0.0, c.starts);
        EXPECT_EQ(env[255] > env[0], c.starts);
    }
}

TEST_F(ExponentialTest, LinearAttackAndDecayValues)
{
    linear();
    std::vector<double> env = block(1.0);
    // Six blocks make 1536 samples, enough for the 441 + 882 = 1323 of attack and decay plus some
    // rest.
    const std::vector<double> rest = quiet(5);
    env.insert(env.end(), rest.begin(), rest.end());
    // k counts samples from 1: the first output is already 1/441 and sample 441 is exactly 1.0.
    // The decay then starts at 1 - 1/882 and its last sample, 1323, is already the resting 0.
    for (std::int32_t k = 1; k <= 441; ++k)
        ASSERT_EQ(env[k - 1], k / 441.0) << k;
    for (std::int32_t k = 442; k < 441 + 882; ++k)
        ASSERT_EQ(env[k - 1], 1.0 - (k - 441) / 882.0) << k;
    for (std::size_t i = 441 + 882 - 1; i < env.size(); ++i)
        ASSERT_EQ(env[i], 0.0) << i;
}

TEST_F(ExponentialTest, RetriggerRestartsFromThePublishedLevel)
{
    linear();
    block(1.0);
    quiet(2); // 768 samples: 327 into the decay
    const std::int32_t published = op.getPulse().getPublishedLevel();
    // The conversion truncates, so the published level can differ from the last output by less
    // than one integer step.
    EXPECT_EQ(published, static_cast<std::int32_t>(blocks.output(1)[255] * kScale));
    const double from = published / kScale;
    EXPECT_NEAR(from, 1.0 - 327 / 882.0, 1e-9);

    const std::vector<double>& env = block(1.0);
    // The attack spans from the published level to full on. From about 0.62925 the first sample is
    // 0.62925 + 0.37075/441, about 0.63009, and sample 256 about 0.8445.
    EXPECT_EQ(env[0], (1.0 / 441) * (1.0 - from) + from);
    EXPECT_EQ(env[255], (256.0 / 441) * (1.0 - from) + from);

    // A trigger held high restarts the attack in every block.
    const double again = op.getPulse().getPublishedLevel() / kScale;
    EXPECT_EQ(block(1.0)[0], (1.0 / 441) * (1.0 - again) + again);
}

TEST_F(ExponentialTest, TriggerIsScaledByInputScaleAndControlValue)
{
    struct Case
    {
        double scale;
        double control; // < 0: no control bound
        bool starts;
    };
    // The effective trigger is 0.95 × scale × control, held against about 0.9: 0.95 × 2.0 × 0.5 =
    // 0.95 starts, while 0.95 × 0.5 = 0.475 does not.
    const Case cases[] = {
        {1.0, -1.0, true}, {0.5, -1.0, false}, {2.0, 0.5, true},
        {1.0, 0.5, false}, {1.0, 1.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale << ", " << c.control);
        ControlValueBank controls;
        controls.add(c.control);
        op.setControlValues(controls.vector());
        op.setInputControlMap(1, c.control < 0.0 ? -1 : 0);
        op.setInputScale(1, c.scale);
        op.reset();
        EXPECT_EQ(block(0.95)[0] > 0.0, c.starts);
        // The bank dies at the end of this iteration while the operator lives on, so its pointer
        // is taken back first.
        op.setControlValues(nullptr);
    }
}

TEST_F(ExponentialTest, NegativeVelocitiesStayWithinEachSegment)
{
    // Raised to -10 the attack curve would start near 2205^10, about 2.7e33.
    ASSERT_EQ(op.setRealValue(0, -10.0), 1);
    ASSERT_EQ(op.setRealValue(1, -10.0), 1);
    ASSERT_EQ(op.setRealValue(2, 0.8), 1);
    ASSERT_EQ(op.setRealValue(3, -0.3), 1);
    ASSERT_EQ(op.setRealValue(5, 0.1), 1);
    std::vector<double> env = block(1.0);
    const std::vector<double> rest = quiet(30);
    env.insert(env.end(), rest.begin(), rest.end());
    for (std::size_t i = 0; i < env.size(); ++i)
        ASSERT_TRUE(env[i] >= -0.3 && env[i] <= 0.8) << i << ": " << env[i];
    EXPECT_EQ(env[0], 0.8);      // the attack holds full on
    // Sample 2206 is the first of the decay, which jumps to full off at once: its power curve is
    // held at the segment's end value just as the attack's is.
    EXPECT_EQ(env[2205], -0.3);  // the decay holds full off
    EXPECT_EQ(env.back(), -0.3); // and so does the rest

    // Retriggered in the decay, the attack restarts from the level actually output.
    ASSERT_EQ(op.setRealValue(0, 1.0), 1);
    ASSERT_EQ(op.setRealValue(5, 1.0), 1);
    block(1.0);
    // 2560 samples in all, 355 past the attack and well inside the 44100-sample decay, so the
    // pulse is still running although it already outputs full off.
    quiet(9);
    EXPECT_EQ(blocks.output(1)[255], -0.3);
    EXPECT_EQ(op.getPulse().getPublishedLevel(), static_cast<std::int32_t>(-0.3 * kScale));
    EXPECT_EQ(block(1.0)[0],
              (1.0 / 2205) * (0.8 - op.getPulse().getStartLevel()) + op.getPulse().getStartLevel());
    // Start level and -0.3 differ only by the truncation to an integer step, about 4.7e-10 at
    // most, hence 1e-9.
    EXPECT_NEAR(op.getPulse().getStartLevel(), -0.3, 1e-9);
}

TEST_F(ExponentialTest, SettersAndStoredBlockFolding)
{
    // Ranges include their minimum and exclude their maximum, so 10.0 is refused and -10.0 taken.
    EXPECT_EQ(op.setRealValue(0, 10.0), 17);
    EXPECT_EQ(op.setRealValue(0, -10.0), 1);
    EXPECT_EQ(op.setRealValue(2, 1.0), 17);
    EXPECT_EQ(op.setRealValue(4, 0.0099), 17);
    EXPECT_EQ(op.setRealValue(6, 0.25), 1);
    // 0.999 is below the maximum 0.99900001287460327, which is 0.999f widened; that float itself
    // is refused in the next check.
    EXPECT_EQ(op.setRealValue(6, 0.999), 1);
    EXPECT_EQ(op.setRealValue(6, static_cast<double>(0.999f)), 17);
    EXPECT_EQ(op.setRealValue(7, 0.5), 17);
    ASSERT_EQ(op.setRealValue(4, 1.0), 1);
    EXPECT_EQ(op.getPulse().getAttackSamples(), 44100);

    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    ExpEnv::ExponentialAttributes stored;
    // Stored values outside a range are shifted by its width instead of being clamped: 15 - 20 =
    // -5, -25 + 20 = -5, 1.5 - 2 = -0.5, and a duration of 6.0 less the width of about 4.99 gives
    // about 1.01.
    stored.attackVelocity = 15.0;
    stored.decayVelocity = -25.0;
    stored.fullOn = 1.5;
    stored.fullOff = -1.25;
    stored.attackDuration = 6.0;
    stored.decayDuration = 0.0;
    stored.threshold = 0.1;
    std::unique_ptr<VLOperator> loaded(
        engine.createOperator(operatorChunk(0xB70010, recordBytes(stored))));
    ASSERT_NE(loaded, nullptr);
    const double expected[7] = {
        -5.0, -5.0, -0.5, 0.75, 1.0099999997764826, 4.9900000002235174, 0.84900001287460327};
    for (std::int32_t p = 0; p < 7; ++p)
        EXPECT_NEAR(loaded->getRealValue(p), expected[p], 1e-12) << p;
}

TEST_F(ExponentialTest, ActivationAndResetBringThePulseToRest)
{
    ASSERT_EQ(op.setRealValue(3, 0.2), 1);
    for (int how = 0; how < 2; ++how)
    {
        block(1.0);
        // One block covers 256 of the 2205 attack samples, so the pulse is certainly under way
        // before it is stopped.
        ASSERT_FALSE(op.getPulse().isFinished());
        if (how == 0)
            op.reset();
        else
            op.setActive(true);
        EXPECT_TRUE(op.getPulse().isFinished());
        EXPECT_EQ(block(0.0), std::vector<double>(256, 0.2));
    }
}

} // namespace
