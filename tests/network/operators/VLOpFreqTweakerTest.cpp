/*
 * Renders sines block by block through an operator that alters signals with one of twelve
 * algorithms, and checks its parameter, its stored form and its output. Algorithms are numbered
 * from 1 while choice indices start at 0. Input 0 is the main signal, input 1 a second signal and
 * input 2 a control of which the first sample counts. The processor and the output gain keep state
 * between blocks, so activation, reset and the number of blocks already rendered decide what a
 * block should contain. Tests that need a clean start therefore build a new operator and rig for
 * each case.
 */
#include "network/operators/VLOpFreqTweaker.h"

#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalOperatorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace
{

constexpr double kTwoPi = 6.283185307179586;

/** Fills input i of the rig with a sine of the amplitude and frequency (at 44100 Hz),
    continuing from `sample`. */
void playSine(OperatorRig& rig, std::int32_t input, double amplitude, double hz,
              std::int64_t sample)
{
    // The phase follows from the running sample number, so consecutive blocks join without a jump
    // as long as the caller advances `sample` by kBlock each time.
    for (std::int32_t i = 0; i < kBlock; ++i)
        rig.input(input)[static_cast<std::size_t>(i)] =
            amplitude * std::sin(kTwoPi * hz * static_cast<double>(sample + i) / 44100.0);
}

// Takes the algorithm number from 1 to 12 and selects the choice one below it. Callers hand the
// raw pointer to an OperatorRig and do not delete it themselves.
VLOpFreqTweaker* tweaker(VLRenderEngineAttributes& attributes, std::int32_t algorithm)
{
    auto* op = new VLOpFreqTweaker(&attributes);
    // EXPECT rather than ASSERT, since the fatal form cannot be used in a function that returns a
    // value.
    EXPECT_EQ(op->setChoiceIndex(0, algorithm - 1), 1);
    return op;
}

// A negative zero counts as zero. A NaN compares unequal to 0.0 and so counts as sound, which is
// why the test with a NaN input checks for finite values separately.
bool allZero(const Block& block)
{
    for (double v : block)
    {
        if (v != 0.0)
            return false;
    }
    return true;
}

TEST(VLOpFreqTweaker, InputNamesFollowTheAlgorithm)
{
    // Each row holds the choice name followed by the names of inputs 0, 1 and 2 under that
    // algorithm; row k belongs to algorithm k + 1.
    const char* const names[12][4] = {
        {"Stretched", "Input Signal", "(Not Used)", "Stretch Factor"},
        {"Shifted", "Input Signal", "(Not Used)", "Shift Ratio"},
        {"Convolved", "First Convolved Signal", "Second Convolved Signal", "(Not Used)"},
        {"Self-convolved", "Self-convolved Signal", "Second Pre-Convolution Signal", "(Not Used)"},
        {"Phase-swapped", "Phase Component Signal", "Magnitude Component Signal", "(Not Used)"},
        {"Mag-swapped", "Magnitude Component Signal", "Phase Component Signal", "(Not Used)"},
        {"Reversed", "Input Signal", "(Not Used)", "(Not Used)"},
        {"Wrapped", "Input Signal", "(Not Used)", "Wrap Frequency Ratio"},
        {"Twisted", "Input Signal", "Twist Center Frequency", "Twist Frequency Spread"},
        {"Attractor", "Input Signal", "Attraction Magnitude", "Center Attraction Position"},
        {"Morph", "First Extreme Morphed Signal", "Second Extreme Morphed Signal", "Morph Balance"},
        {"Blur", "Input Signal", "Blurring Direction", "Persistence Factor"},
    };
    VLRenderEngineAttributes attributes;
    VLOpFreqTweaker op(&attributes);
    EXPECT_EQ(op.getPortCount(VLNetNode::kInputPort), 3);
    EXPECT_EQ(op.getPortCount(VLNetNode::kOutputPort), 1);
    for (std::int32_t k = 0; k < 12; ++k)
    {
        SCOPED_TRACE(names[k][0]);
        // The same operator goes through all rows, so port names must follow the current choice
        // and not the one at construction.
        ASSERT_EQ(op.setChoiceIndex(0, k), 1);
        EXPECT_EQ(op.getAlgorithm(), k + 1);
        EXPECT_EQ(op.getChoiceIndex(0), k);
        EXPECT_STREQ(op.getChoiceName(0, k), names[k][0]);
        EXPECT_EQ(op.getChoiceValue(0, k), k + 1);
        expectFixedPorts(op, {names[k][1], names[k][2], names[k][3]}, {"Tweaked Signal"});
    }
    // Input 3 does not exist and answers false, like input 0.
    EXPECT_FALSE(op.getInputFlag(0));
    EXPECT_TRUE(op.getInputFlag(1));
    EXPECT_TRUE(op.getInputFlag(2));
    EXPECT_FALSE(op.getInputFlag(3));
}

using FreshFreqTweaker = FreshOperatorTest<VLOpFreqTweaker>;

TEST_F(FreshFreqTweaker, DescribesItsAlgorithmParameter)
{
    EXPECT_EQ(op.getAlgorithm(), 1);
    EXPECT_EQ(op.getParameterCount(), 1);
    EXPECT_STREQ(op.getParameterName(0), "Algorithm");
    EXPECT_STREQ(op.getParameterDescription(0), "Signal alteration algorithm");
    EXPECT_EQ(op.getParameterType(0), VLParameterType::choice);
    EXPECT_EQ(op.getParameterType(1), VLParameterType::none);
    EXPECT_EQ(op.getChoiceCount(0), 12);
    EXPECT_EQ(op.getChoiceCount(5), 12); // every index answers 12
    EXPECT_EQ(op.getChoiceName(0, 12), nullptr);
    EXPECT_EQ(op.getChoiceName(0, -1), nullptr);
    EXPECT_EQ(op.getChoiceName(1, 0), nullptr);
    EXPECT_EQ(op.getChoiceValue(0, 12), 0);
    EXPECT_EQ(op.getChoiceValue(1, 0), 0);
    EXPECT_EQ(op.getChoiceIndex(0), 0);
    EXPECT_EQ(op.getChoiceIndex(1), 0);
    // The parameter is a choice, so the getters for other types answer neutral values: -1, 0.0,
    // false and ranges of width 0.
    EXPECT_EQ(op.getIntValue(0), -1);
    EXPECT_EQ(op.getRealValue(0), 0.0);
    EXPECT_FALSE(op.getBoolValue(0));
    EXPECT_EQ(op.getIntRange(0).getWidth(), 0);
    EXPECT_EQ(op.getRealRange(0).getWidth(), 0.0);

    struct Case
    {
        std::int32_t parameter;
        std::int32_t choice;
        std::int32_t answer;
    };
    const Case cases[] = {{0, 11, 1}, {0, 0, 1},   {0, 12, 17}, {0, -1, 17},
                          {3, 0, 17}, {-1, 0, 17}, {12, 0, 17}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parameter << ", " << c.choice);
        VLOpFreqTweaker fresh(&attributes);
        // Starts from algorithm 7 instead of the default 1, so a refused call that nevertheless
        // fell back to the default would show. {0, 12} must answer 17 and leave 7; {0, 11} must
        // answer 1 and give 12.
        ASSERT_EQ(fresh.setChoiceIndex(0, 6), 1);
        EXPECT_EQ(fresh.setChoiceIndex(c.parameter, c.choice), c.answer);
        EXPECT_EQ(fresh.getAlgorithm(), c.answer == 1 ? c.choice + 1 : 7);
    }
    expectParameterRefusals(op);
}

TEST(VLOpFreqTweaker, StoredAlgorithmNeedsVersion100AndIsFolded)
{
    // The pairs at the end are a stored number and the algorithm it becomes. Numbers outside 1 to
    // 12 move by the width of 11: 0 becomes 11 and 13 becomes 2. INT_MIN ends at 1.
    expectStoredChoice<VLOpFreqTweaker>(
        kOpTypeFreqTweaker, 3, [](const VLOpFreqTweaker& op) { return op.getAlgorithm(); },
        {{1, 0, 0}, {0, 9, 9}, 5, 1, {{9, 9}, {0, 11}, {13, 2}, {INT_MIN, 1}}});
}

TEST_F(FreshFreqTweaker, ChunkRoundTripKeepsIdAlgorithmAndBindings)
{
    // The choice, the scale and the binding are all moved off their defaults, so a loader that
    // skipped one of them would be noticed.
    ASSERT_EQ(op.setChoiceIndex(0, 10), 1);
    op.setInputControlMap(2, 7);
    op.setInputScale(1, 0.5);
    const std::unique_ptr<VLOperator> loaded = expectReloadsAlike(op, 196 + 4 + 3 * 68);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getChoiceIndex(0), 10);
}

TEST(VLOpFreqTweaker, FirstBlockIsDryWithoutResetAndPrimedSilenceLeadsAfterReset)
{
    VLRenderEngineAttributes attributes;
    // Activation alone lets the first block through dry, whereas a reset primes the processor with
    // zeros, so the start is silent instead.
    for (const bool withReset : {false, true})
    {
        SCOPED_TRACE(withReset ? "after reset" : "after activation");
        OperatorRig rig(attributes, tweaker(attributes, 1));
        rig.build();
        if (withReset)
            rig.subject->reset();
        std::int64_t sample = 0;
        bool sound = false;
        for (std::int32_t b = 0; b < 8; ++b, sample += kBlock)
        {
            playSine(rig, 0, 0.5, 440.0, sample);
            const Block out = rig.render();
            if (!withReset && b == 0)
            {
                EXPECT_EQ(out, rig.input(0)); // passed through untouched
            }
            if (withReset && b < 4)
            {
                // The 1024 primed zeros are processed first: two hops of silence.
                EXPECT_TRUE(allZero(out)) << b;
            }
            // Both ways must have produced sound from block 4 on; the blocks before that are
            // either pinned above or left open.
            if (b >= 4)
                sound = sound || !allZero(out);
        }
        EXPECT_TRUE(sound);
    }
}

TEST(VLOpFreqTweaker, NoBlockIsLouderThanTheInputAfterResetActivationDryBlockOrSilence)
{
    // The processed signal is hundreds of times the input; the gain that levels it must not
    // start from a stale 1.0 (after a reset, an activation, a dry block or silence), or the
    // first processed block bursts out at that level.
    struct Case
    {
        const char* name;
        std::int32_t algorithm;
        double amplitude;
        bool reset;
        std::int32_t silentBlocks;    // silence before the sine
        std::int32_t reactivateAfter; // deactivate and activate again after this block (-1)
    };
    // The cases cover each state in which the gain has no useful history. Algorithm 3 is used with
    // a dry block in mid-stream, and amplitude 10 makes the input's RMS about 7.07, above the
    // ceiling of 4.
    const Case cases[] = {
        {"after activation", 1, 0.5, false, 0, -1},
        {"after reset", 1, 0.5, true, 0, -1},
        {"after silence", 8, 0.5, true, 6, -1},
        {"dry block after reactivation", 3, 0.5, true, 0, 12},
        {"self-convolved, quiet", 4, 0.01, true, 0, -1},
        {"a loud input is levelled to 4", 1, 10.0, false, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLRenderEngineAttributes attributes;
        // Kept beside the rig because the test reads the gain and switches the operator off and on
        // between blocks.
        auto* op = tweaker(attributes, c.algorithm);
        OperatorRig rig(attributes, op);
        rig.build();
        if (c.reset)
            op->reset();
        std::int64_t sample = 0;
        double loudest = 0.0;
        std::int32_t settled = 0;
        for (std::int32_t b = 0; b < 28; ++b)
        {
            if (b < c.silentBlocks)
            {
                rig.fillInput(0, 0.0);
            }
            else
            {
                playSine(rig, 0, c.amplitude, 440.0, sample);
                // Advances only while the sine plays, so after leading silence the sine begins at
                // phase zero.
                sample += kBlock;
            }
            // Gives the algorithms that combine two signals a second one at the same level.
            rig.input(1) = rig.input(0);
            rig.fillInput(2, 1.0); // stretch by 1, no shift, and so on
            // The highest level allowed for this block: the input's RMS, capped at 4. A sine of
            // amplitude 0.5 gives about 0.354, one of amplitude 10 gives 4.
            const double level = std::min(rmsOf(rig.input(0)), 4.0);
            // Read before rendering, since the check below needs to know whether this block raised
            // the gain.
            const double gainBefore = op->getOutputGain();
            const Block out = rig.render();
            const double outputLevel = rmsOf(out);
            // The relative 1e-9 leaves room for rounding. The added 1e-300 matters for a silent
            // input, where the limit would otherwise be exactly zero.
            ASSERT_LE(outputLevel, level * (1.0 + 1e-9) + 1e-300) << "block " << b;
            // The floor under the divisor avoids 0/0 in silent blocks; their ratio becomes 0 and
            // leaves the maximum alone.
            loudest = std::max(loudest, outputLevel / std::max(level, 1e-300));
            // A block whose gain did not rise (and is not held at 1 because the processed
            // block is quieter than the input) sits exactly at the input's level.
            if (outputLevel > 0.0 && op->getOutputGain() <= gainBefore && op->getOutputGain() < 1.0)
            {
                EXPECT_NEAR(outputLevel, level, level * 1e-9) << "block " << b;
                // Counted so that the exact comparison cannot be skipped in every block without
                // the test failing.
                ++settled;
            }
            if (b == c.reactivateAfter)
            {
                // Happens after block 12 has been rendered, so block 13 is the first one after
                // reactivation.
                op->setActive(false);
                op->setActive(true);
            }
        }
        // An operator that wrote only zeros would meet the upper limit in every block; this rules
        // it out.
        EXPECT_GT(loudest, 0.99); // the signal does come through, at the input's level
        EXPECT_GT(settled, 0);
    }
}

TEST(VLOpFreqTweaker, SecondSignalAndControlReachTheProcessor)
{
    VLRenderEngineAttributes attributes;
    // Convolved multiplies the two spectra: a silent second signal silences the output.
    for (const bool secondSilent : {true, false})
    {
        SCOPED_TRACE(secondSilent ? "second input silent" : "second input playing");
        OperatorRig rig(attributes, tweaker(attributes, 3));
        rig.build();
        bool sound = false;
        for (std::int32_t b = 0; b < 8; ++b)
        {
            playSine(rig, 0, 0.5, 440.0, b * kBlock);
            if (!secondSilent)
                playSine(rig, 1, 0.5, 440.0, b * kBlock);
            const Block out = rig.render();
            // Block 0 is left out because it passes input 0 through dry, which would count as
            // sound even with a silent second input.
            if (b > 0)
                sound = sound || !allZero(out);
        }
        EXPECT_EQ(sound, !secondSilent);
    }

    // The control is the first sample of input 2 times its scale and its bound control value:
    // these ways to make 0.25 give the same output, and 0.75 another.
    struct Case
    {
        const char* name;
        double control;
        double scale;
        double bound; // < 0: nothing bound
    };
    // The products are 0.25 × 1, 0.5 × 0.5, 0.25 × 1 × 1 and 0.75 × 1, so the first three cases
    // must agree to the last bit.
    const Case cases[] = {
        {"plain", 0.25, 1.0, -1.0},
        {"scaled", 0.5, 0.5, -1.0},
        {"bound", 0.25, 1.0, 1.0},
        {"other", 0.75, 1.0, -1.0},
    };
    std::vector<std::vector<double>> outputs;
    for (const Case& c : cases)
    {
        // Algorithm 8 reads input 2 as its wrap ratio, so a different control value has to change
        // the output.
        auto* op = tweaker(attributes, 8);
        op->setInputScale(2, c.scale);
        OperatorRig rig(attributes, op);
        if (c.bound >= 0.0)
            rig.bindInput(2, 9, c.bound);
        rig.build();
        std::vector<double> all;
        for (std::int32_t b = 0; b < 8; ++b)
        {
            playSine(rig, 0, 0.5, 300.0, b * kBlock);
            rig.fillInput(2, c.control);
            rig.input(2)[1] = 0.9; // only the first sample counts
            const Block out = rig.render();
            all.insert(all.end(), out.begin(), out.end());
        }
        outputs.push_back(all);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
    // Without this, an operator that ignored its control would pass the two comparisons above.
    EXPECT_NE(outputs[3], outputs[0]);
}

TEST(VLOpFreqTweaker, SamplesThatAreNotNumbersNeverLeaveAStuckGain)
{
    VLRenderEngineAttributes attributes;
    auto* op = tweaker(attributes, 1);
    OperatorRig rig(attributes, op);
    rig.build();
    bool soundAfter = false;
    for (std::int32_t b = 0; b < 20; ++b)
    {
        playSine(rig, 0, 0.5, 440.0, b * kBlock);
        // A single bad sample in block 6. Every block, this one included, must still come out
        // finite, and so must the gain.
        if (b == 6)
            rig.input(0)[17] = std::numeric_limits<double>::quiet_NaN();
        const Block out = rig.render();
        for (double v : out)
            ASSERT_TRUE(std::isfinite(v)) << "block " << b;
        ASSERT_TRUE(std::isfinite(op->getOutputGain()));
        // Blocks 7 to 12 are allowed for the bad sample to work its way out; after that sound must
        // be back, so a gain stuck at zero fails too.
        if (b > 12)
            soundAfter = soundAfter || !allZero(out);
    }
    EXPECT_TRUE(soundAfter);
}

TEST(VLOpFreqTweaker, InactiveWritesZerosCloneRendersAloneAndNothingAllocates)
{
    VLRenderEngineAttributes attributes;
    VLOpFreqTweaker idle(&attributes);
    Block in;
    in.fill(0.5);
    Block out;
    // Filled with 2.0 so that the zeros must have been written by process().
    out.fill(2.0);
    const double* inputs[3] = {in.data(), in.data(), in.data()};
    double* outputs[1] = {out.data()};
    idle.process(3, inputs, 1, outputs, kBlock, nullptr);
    EXPECT_TRUE(allZero(out));

    // Algorithm 11 takes two signals and a balance, so all three inputs affect what is compared.
    auto* op = tweaker(attributes, 11);
    OperatorRig rig(attributes, op);
    rig.build();
    std::unique_ptr<VLOpFreqTweaker> copy = test::cloneAs(*op);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getId(), op->getId());
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(copy->getAlgorithm(), 11);
    // The copy starts inactive and is activated before the first block, so both operators begin
    // with the same history.
    copy->setActive(true);

    for (std::int32_t b = 0; b < 10; ++b)
    {
        playSine(rig, 0, 0.5, 440.0, b * kBlock);
        playSine(rig, 1, 0.25, 700.0, b * kBlock);
        rig.fillInput(2, 0.3);
        Block rendered;
        {
            // The counter lives only around render(), which keeps the test's own work out of the
            // count.
            AllocationCounter counter;
            rendered = rig.render();
            EXPECT_EQ(counter.allocations(), 0u);
        }
        // The copy, fed the same blocks, renders the same: its own rings and processor.
        const double* copyInputs[3] = {rig.input(0).data(), rig.input(1).data(),
                                       rig.input(2).data()};
        // Writes into `out` through the same pointer array as the idle operator above; the rig's
        // own result is held in `rendered`.
        copy->process(3, copyInputs, 1, outputs, kBlock, nullptr);
        ASSERT_EQ(out, rendered) << "block " << b;
    }
}

} // namespace
