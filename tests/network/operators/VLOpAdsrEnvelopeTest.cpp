#include "network/operators/VLOpAdsrEnvelope.h"

#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorBlockHarness.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using Adsr = VLOpAdsrEnvelope;

namespace
{

class AdsrTest : public ActiveOperatorTest<Adsr, OperatorBlockHarness>
{
protected:
    /** Renders one block with the trigger's first sample at `trigger` (the rest zero) and
        input 0 at `signal`; returns the envelope. */
    const std::vector<double>& block(double trigger, double signal = 0.0, std::int32_t frames = 256)
    {
        blocks.fillInput(0, signal);
        blocks.fillInput(1, 0.0);
        blocks.input(1)[0] = trigger;
        blocks.run(frames);
        return blocks.output(1);
    }

    /** Envelope of `count` blocks with the trigger held at `trigger`. */
    std::vector<double> blocksAt(double trigger, int count)
    {
        std::vector<double> all;
        for (int b = 0; b < count; ++b)
        {
            const std::vector<double>& env = block(trigger);
            all.insert(all.end(), env.begin(), env.end());
        }
        return all;
    }
};

TEST(VLOpAdsrEnvelope, ParameterTable)
{
    const RealParameterRow rows[] = {
        {"Attack", "Time duration of attack, in seconds", 0.0010000000474974513, 2.0,
         0.019999999552965164},
        {"Decay", "Time duration of decay, in seconds", 0.0010000000474974513, 2.0,
         0.10000000149011612},
        {"Release", "Time duration to release, in seconds", 0.0010000000474974513, 15.0, 0.5},
        {"Sustain Ratio", "Amplitude of sustain segment, as ratio of attack velocity",
         0.0099999997764825821, 0.99900001287460327, 0.5},
        {"Trigger Trheshold", "Amplitude of trigger signal required to trigger envelope",
         0.0099999997764825821, 0.99900001287460327, 0.60000002384185791},
    };
    VLRenderEngineAttributes attributes;
    Adsr op(&attributes);
    expectRealParameterTable(op, rows);
    EXPECT_EQ(op.getRealValue(5), 0.0);
    EXPECT_EQ(op.getRealRange(5).getWidth(), 0.0);
    EXPECT_EQ(op.getChoiceCount(-1), 0);
}

TEST(VLOpAdsrEnvelope, SegmentLengthsFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        std::int32_t attack, decay, release;
    };
    // At 10 Hz the 0.02 s attack is shorter than one sample: it lasts one sample.
    const Case cases[] = {
        {44100.0, 881, 4410, 22050}, {48000.0, 959, 4800, 24000}, {10.0, 1, 1, 5}};
    for (const Case& c : cases)
    {
        VLRenderEngineAttributes attributes;
        attributes.configure(c.rate, 1.0, 2, 2);
        Adsr op(&attributes);
        EXPECT_EQ(op.getAttackLength(), c.attack) << c.rate;
        EXPECT_EQ(op.getDecayLength(), c.decay) << c.rate;
        EXPECT_EQ(op.getReleaseLength(), c.release) << c.rate;
    }
}

TEST_F(AdsrTest, AttackDecaySustainThenRelease)
{
    std::vector<double> env = blocksAt(1.0, 24); // 6144 samples: attack, decay and sustain
    EXPECT_EQ(env[0], 1.0 / 881);
    EXPECT_EQ(std::max_element(env.begin(), env.end()) - env.begin(), 880);
    EXPECT_NEAR(env[880], 1.0, 1e-12);
    EXPECT_EQ(env[881], env[880] - 0.5 / 4410);
    EXPECT_NEAR(env[881 + 4409], 0.5, 1e-12);
    for (std::size_t i = 881 + 4410; i < env.size(); ++i)
        ASSERT_EQ(env[i], env[881 + 4409]) << i;
    EXPECT_EQ(op.getSegment(), Adsr::kSustain);

    // The release starts with the sustain level and falls by a fixed step to 0 in 22050
    // samples; then the envelope is idle and 0.
    const double sustain = op.getLevel();
    const std::vector<double> release = blocksAt(0.0, 87); // 22272 samples
    EXPECT_EQ(release[0], sustain);
    EXPECT_NEAR(release[11025], sustain / 2, 1e-12);
    EXPECT_NEAR(release[22049], sustain / 22050, 1e-12);
    for (std::size_t i = 1; i < 22050; ++i)
        ASSERT_NEAR(release[i - 1] - release[i], sustain / 22050, 1e-15) << i;
    for (std::size_t i = 22050; i < release.size(); ++i)
        ASSERT_EQ(release[i], 0.0) << i;
    EXPECT_EQ(op.getSegment(), Adsr::kIdle);
    EXPECT_EQ(op.getLevel(), 0.0);
}

TEST_F(AdsrTest, OutputZeroIsTheInputTimesTheEnvelope)
{
    blocks.fillInput(1, 1.0);
    for (std::int32_t f = 0; f < 256; ++f)
        blocks.input(0)[f] = std::sin(f * 0.1);
    blocks.run();
    for (std::int32_t f = 0; f < 256; ++f)
        ASSERT_EQ(blocks.output(0)[f], std::sin(f * 0.1) * blocks.output(1)[f]) << f;

    // Unconnected (zero) input 0: output 0 is silent while the envelope runs.
    block(1.0, 0.0);
    EXPECT_EQ(blocks.output(0), std::vector<double>(256, 0.0));
    EXPECT_GT(blocks.output(1)[255], 0.0);
}

TEST_F(AdsrTest, OnlyTheFirstTriggerSampleCounts)
{
    const double threshold = static_cast<double>(0.6f);
    // Equal to the threshold: no start; rising after the first frame: seen a block later.
    EXPECT_EQ(block(threshold), std::vector<double>(256, 0.0));
    blocks.fillInput(1, 1.0);
    blocks.input(1)[0] = 0.0;
    blocks.run();
    EXPECT_EQ(blocks.output(1), std::vector<double>(256, 0.0));
    EXPECT_GT(block(-0.7)[0], 0.0); // the magnitude counts
    EXPECT_EQ(op.getSegment(), Adsr::kAttack);
}

TEST_F(AdsrTest, TriggersBetweenReleaseLevelAndThresholdChangeNothing)
{
    for (double trigger : {0.3, static_cast<double>(0.01f), 0.59})
    {
        SCOPED_TRACE(trigger);
        op.reset();
        EXPECT_EQ(block(trigger), std::vector<double>(256, 0.0));
        EXPECT_EQ(op.getSegment(), Adsr::kIdle);
        blocksAt(1.0, 24);
        ASSERT_EQ(op.getSegment(), Adsr::kSustain);
        const double sustain = op.getLevel();
        EXPECT_EQ(block(trigger), std::vector<double>(256, sustain));
        EXPECT_EQ(op.getSegment(), Adsr::kSustain);
    }
    blocksAt(1.0, 1);
    block(0.0099);
    EXPECT_EQ(op.getSegment(), Adsr::kRelease);
}

TEST_F(AdsrTest, RetriggerDuringReleaseClimbsFromTheReleaseLevel)
{
    blocksAt(1.0, 24);
    blocksAt(0.0, 40);
    ASSERT_EQ(op.getSegment(), Adsr::kRelease);
    const double from = op.getLevel();
    ASSERT_GT(from, 0.0);
    const std::vector<double> env = blocksAt(1.0, 4);
    EXPECT_EQ(env[0], from + 1.0 / 881);
    const double peak = *std::max_element(env.begin(), env.end());
    EXPECT_NEAR(peak, from + 1.0, 1e-12);
    EXPECT_GT(peak, 1.0);
}

TEST_F(AdsrTest, TriggerIsScaledByItsControlValueNotByItsInputScale)
{
    ControlValueBank controls;
    controls.add(0.5);
    op.setControlValues(controls.vector());
    op.setInputControlMap(1, 0);
    op.setInputScale(1, 0.1);
    EXPECT_EQ(block(1.0), std::vector<double>(256, 0.0)); // 1.0 × 0.5 is below 0.6
    controls.set(0, 0.7);
    EXPECT_GT(block(1.0)[0], 0.0);
}

TEST_F(AdsrTest, ShorteningASegmentWhileItRunsEndsItAtTheNextBlock)
{
    struct Case
    {
        const char* name;
        std::int32_t parameter;
        int blocksHigh; // blocks with the trigger high
        int blocksLow;  // then blocks with the trigger low
        Adsr::Segment before;
        Adsr::Segment after;
    };
    const Case cases[] = {
        {"attack", 0, 5, 0, Adsr::kAttack, Adsr::kDecay},
        {"decay", 1, 10, 0, Adsr::kDecay, Adsr::kSustain},
        {"release", 2, 30, 20, Adsr::kRelease, Adsr::kIdle},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        op.reset();
        const double original = op.getRealValue(c.parameter);
        ASSERT_EQ(op.setRealValue(c.parameter, 1.0), 1);
        blocksAt(1.0, c.blocksHigh);
        blocksAt(0.0, c.blocksLow);
        ASSERT_EQ(op.getSegment(), c.before);
        ASSERT_GT(op.getPosition(), 1000);
        const double level = op.getLevel();

        // 0.0011 s is 48 samples, far fewer than the segment has already run: it ends at once
        // and the block goes on with the next segment from frame 0.
        ASSERT_EQ(op.setRealValue(c.parameter, 0.0011), 1);
        const std::vector<double>& env = block(c.blocksLow > 0 ? 0.0 : 1.0);
        EXPECT_EQ(op.getSegment(), c.after);
        std::vector<double> expected(256, c.after == Adsr::kIdle ? 0.0 : level);
        if (c.after == Adsr::kDecay)
            expected[0] = level - 0.5 / 4410;
        EXPECT_EQ(env[0], expected[0]);
        if (c.after != Adsr::kDecay)
        {
            EXPECT_EQ(env, expected);
        }
        for (double v : env)
            ASSERT_NE(v, OperatorBlockHarness::kUnwritten);
        ASSERT_EQ(op.setRealValue(c.parameter, original), 1);
    }
}

TEST_F(AdsrTest, SettingsChangedDuringTheReleaseKeepItFallingToZero)
{
    struct Case
    {
        std::int32_t parameter;
        double value;
        std::int32_t samplesLeft; // of the release afterwards
    };
    const Case cases[] = {
        {0, 1.0, 22050 - 20 * 256}, // another segment's time: the release is unchanged
        {3, 0.9, 22050 - 20 * 256},
        {2, 1.0, 44100 - 20 * 256}, // a longer release: the fall slows down
        {2, 0.2, 8820 - 20 * 256},  // a shorter one: it speeds up
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << " := " << c.value);
        Adsr fresh(&attributes);
        fresh.setActive(true);
        OperatorBlockHarness run(fresh);
        auto renderWith = [&run](double trigger, int count)
        {
            std::vector<double> env;
            for (int b = 0; b < count; ++b)
            {
                run.fillInput(1, trigger);
                run.run();
                env.insert(env.end(), run.output(1).begin(), run.output(1).end());
            }
            return env;
        };
        renderWith(1.0, 24);
        renderWith(0.0, 20);
        const double level = fresh.getLevel();
        ASSERT_EQ(fresh.setRealValue(c.parameter, c.value), 1);
        const std::vector<double> env = renderWith(0.0, 180);
        EXPECT_EQ(env[0], level);
        for (std::int32_t i = 1; i < c.samplesLeft; ++i)
            ASSERT_NEAR(env[i - 1] - env[i], level / c.samplesLeft, 1e-15) << i;
        EXPECT_NEAR(env[c.samplesLeft - 1], level / c.samplesLeft, 1e-12);
        for (std::size_t i = c.samplesLeft; i < env.size(); ++i)
            ASSERT_EQ(env[i], 0.0) << i;
        EXPECT_EQ(fresh.getSegment(), Adsr::kIdle);
    }
}

TEST_F(AdsrTest, SetterAcceptsHalfOpenRangesOnly)
{
    struct Case
    {
        std::int32_t parameter;
        double value;
        std::int32_t answer;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, static_cast<double>(0.001f), 1},
        {0, 0.001, 17},
        {0, 1.999, 1},
        {0, 2.0, 17},
        {1, 0.25, 1},
        {2, 14.99, 1},
        {2, 15.0, 17},
        {3, 0.98, 1},
        {3, static_cast<double>(0.999f), 17},
        {3, 0.0, 17},
        {4, 0.0099, 17},
        {4, 0.9, 1},
        {4, nan, 17},
        {5, 0.5, 17},
        {-1, 0.5, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << " := " << c.value);
        const std::vector<std::uint8_t> before = attrPayload(op);
        ASSERT_EQ(op.setRealValue(c.parameter, c.value), c.answer);
        if (c.answer == 1)
        {
            EXPECT_EQ(op.getRealValue(c.parameter), c.value);
        }
        else
        {
            EXPECT_EQ(attrPayload(op), before);
        }
    }
    // Derived lengths follow a set value at once.
    ASSERT_EQ(op.setRealValue(0, 1.0), 1);
    EXPECT_EQ(op.getAttackLength(), 44100);
}

TEST(VLOpAdsrEnvelope, StoredBlockIsFoldedExceptTheThreshold)
{
    VLRenderEngineAttributes attributes;
    registerOperatorKinds(attributes);
    Adsr::AdsrAttributes stored;
    stored.attack = 2.5;
    stored.decay = -0.5;
    stored.release = 20.0;
    stored.sustain = 1.5;
    stored.threshold = 5.0;
    std::unique_ptr<VLOperator> op(
        attributes.createOperator(operatorChunk(0xB70001, recordBytes(stored))));
    ASSERT_NE(op, nullptr);
    EXPECT_NEAR(op->getRealValue(0), 0.5010000000474975, 1e-12);
    EXPECT_NEAR(op->getRealValue(1), 1.4989999999525025, 1e-12);
    EXPECT_NEAR(op->getRealValue(2), 5.0010000000474975, 1e-12);
    EXPECT_NEAR(op->getRealValue(3), 0.51099998690187931, 1e-12);
    EXPECT_EQ(op->getRealValue(4), 5.0);

    // What was folded is what is written back.
    Adsr::AdsrAttributes written;
    const std::vector<std::uint8_t> bytes = attrPayload(*op);
    std::memcpy(&written, bytes.data(), sizeof written);
    EXPECT_EQ(written.attack, op->getRealValue(0));
    EXPECT_EQ(written.sustain, op->getRealValue(3));
}

TEST_F(AdsrTest, CloneAndActivation)
{
    blocksAt(1.0, 2);
    std::unique_ptr<Adsr> copy = test::cloneAs(op);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSegment(), Adsr::kAttack);
    EXPECT_EQ(copy->getPosition(), op.getPosition());
    EXPECT_EQ(copy->getLevel(), op.getLevel());

    op.releaseNote();
    EXPECT_TRUE(op.isReleased());
    EXPECT_TRUE(op.isFinished());
    op.setActive(true);
    EXPECT_FALSE(op.isReleased());
    EXPECT_EQ(op.getSegment(), Adsr::kIdle);
    EXPECT_EQ(op.getLevel(), 0.0);
    EXPECT_EQ(op.getPosition(), 0);
}

} // namespace
