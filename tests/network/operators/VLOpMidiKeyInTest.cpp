/*
 * Checks a generator that turns notes into two signals, pitch on output 0 and velocity on output
 * 1. A note sets targets, and a rendered block ramps towards them and runs each ramp through a
 * smoother of its own. The expected blocks are made by the same two steps with local smoothers
 * whose state carries over, so the smoothedRamp calls have to follow the rendered blocks in order.
 * Parameters arrive through setters, which refuse bad values, or through a chunk, whose values are
 * folded into range.
 */
#include "network/operators/VLOpMidiKeyIn.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLSignalSmoother.h"
#include "tests/network/operators/GeneratorKindTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

constexpr double kBlockTime = 256.0 / 44100.0;
// This is e rounded to single precision. The decay check compares for equality, so e in full
// double precision would give a slightly different target.
constexpr double kE = 2.7182817459106445;

class VLOpMidiKeyInTest : public ::testing::Test
{
protected:
    /** Outputs 0 (pitch) and 1 (velocity) of one block. */
    static std::vector<std::vector<double>> render(VLOpMidiKeyIn& op)
    {
        return processBlock(op, {}, 2);
    }

    /** The ramp from a to b smoothed from state y with coefficient k, as the outputs are. */
    static std::vector<double> smoothedRamp(double a, double b, VLSignalSmoother& smoother)
    {
        std::vector<double> block(256);
        // The smoother comes in by reference because its state must go on from the block before; a
        // fresh one for a later block would start from the wrong value.
        vecFillRamp(256, block.data(), a, b);
        smoother.processInPlace(block.data(), 256);
        return block;
    }

    static VLSignalSmoother smoother(double k)
    {
        VLSignalSmoother made;
        made.setCoefficient(k);
        return made;
    }

    RegisteredAttributes attributes;
};

TEST_F(VLOpMidiKeyInTest, ParameterTable)
{
    VLOpMidiKeyIn op(&attributes);
    // For the transposition, -24 is the minimum and 48 the width, so -24 + 48 = 24 is the excluded
    // end and 23 the highest value the setter takes.
    expectParameterTable(op,
                         {
                             {"Key Transposition",
                              "The detuning transposition for this node, in key key increments.",
                              VLParameterType::integer, 0, 0, -24, 48},
                             {"Percussive Mode", "Percussive mode enable, for decaying velocity.",
                              VLParameterType::boolean},
                             {"Velocity Decay Rate", "Percussive mode velocity decay factor.",
                              VLParameterType::real, 0.0, 4.0},
                             {"Rest Velocity Ratio", "Rest velocity as ratio of initial velocity.",
                              VLParameterType::real, 0.0, 4.0},
                         });
    EXPECT_EQ(attributeBytes(op), std::vector<std::uint8_t>(24, 0));
    EXPECT_EQ(op.getPitchSmoother().getCoefficient(), 0.30000001192092896);
    EXPECT_EQ(op.getVelocitySmoother().getCoefficient(), 0.30000001192092896);
}

TEST_F(VLOpMidiKeyInTest, StoredFieldsAreFoldedAndLoadedOperatorsSmoothMore)
{
    struct Case
    {
        double decay, rest;
        std::int32_t transposition;
        double expectedDecay, expectedRest;
        std::int32_t expectedTransposition;
    };
    // Loading allows both ends and folds the rest by the width: 5.0 - 4.0 = 1.0, -1.0 + 4.0 = 3.0,
    // 30 - 48 = -18 and -30 + 48 = 18. A stored 4.0 is kept although the setter refuses it. NaN
    // becomes 0.0 and the lowest integer becomes the lower bound -24.
    const Case cases[] = {
        {1.5, 0.5, 7, 1.5, 0.5, 7},
        {5.0, -1.0, 30, 1.0, 3.0, -18},
        {std::nan(""), 4.5, -30, 0.0, 0.5, 18},
        {4.0, 0.0, std::numeric_limits<std::int32_t>::min(), 4.0, 0.0, -24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.transposition);
        // The record holds decay, rest, transposition and flag, which is not the parameter order.
        // The bytes of 7 after the flag must come back as 0, so leftovers in a stored chunk are
        // not carried on.
        auto op = loadCrafted<VLOpMidiKeyIn>(attributes, kOpTypeMidiKeyIn,
                                             AttrBytes()
                                                 .f64(c.decay)
                                                 .f64(c.rest)
                                                 .i32(c.transposition)
                                                 .u8(1)
                                                 .u8(7)
                                                 .u8(7)
                                                 .u8(7)
                                                 .bytes);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(attributeBytes(*op), AttrBytes()
                                           .f64(c.expectedDecay)
                                           .f64(c.expectedRest)
                                           .i32(c.expectedTransposition)
                                           .u8(1)
                                           .u8(0)
                                           .u8(0)
                                           .u8(0)
                                           .bytes);
        EXPECT_TRUE(op->getBoolValue(1));
        EXPECT_EQ(op->getPitchSmoother().getCoefficient(), 0.4000000059604645);
        EXPECT_EQ(op->getVelocitySmoother().getCoefficient(), 0.4000000059604645);
    }

    const std::vector<std::uint8_t> stored =
        AttrBytes().f64(1.0).f64(1.0).i32(5).u8(1).u8(0).u8(0).u8(0).bytes;
    // The stored values are in range and folding leaves them alone, so the version decides: 0.9.2
    // gives the zero defaults, 0.9.3 the stored record.
    for (const VLVersionRecord& version :
         {VLVersionRecord{0, 9, 2, 0}, VLVersionRecord{0, 9, 3, 0}})
    {
        auto op = loadCrafted<VLOpMidiKeyIn>(attributes, kOpTypeMidiKeyIn, stored, version);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(attributeBytes(*op), version.minorNumber == 9 && version.revisionNumber == 2
                                           ? std::vector<std::uint8_t>(24, 0)
                                           : stored);
    }
}

TEST_F(VLOpMidiKeyInTest, SettersTakeHalfOpenRanges)
{
    VLOpMidiKeyIn op(&attributes);
    struct Case
    {
        char kind; // 'i' integer, 'r' real, 'b' bool
        std::int32_t parameter;
        double value;
        std::int32_t result;
    };
    // 1 means accepted and 17 refused. The rows run in order on one operator, so the reads after
    // the loop also prove that a refusal keeps the old value: -24 outlives the refused -25, and
    // 3.5 the refused 4.0.
    const Case cases[] = {
        {'i', 0, 23, 1},    {'i', 0, 24, 17},  {'i', 0, -24, 1},  {'i', 0, -25, 17},
        {'i', 1, 0, 17},    {'r', 2, 3.5, 1},  {'r', 2, 4.0, 17}, {'r', 3, 0.0, 1},
        {'r', 3, -0.1, 17}, {'r', 0, 1.0, 17}, {'b', 1, 1, 1},    {'b', 2, 1, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kind << c.parameter << " " << c.value);
        std::int32_t result = 0;
        if (c.kind == 'i')
            result = op.setIntValue(c.parameter, static_cast<std::int32_t>(c.value));
        else if (c.kind == 'r')
            result = op.setRealValue(c.parameter, c.value);
        else
            result = op.setBoolValue(c.parameter, c.value != 0.0);
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(op.getIntValue(0), -24);
    EXPECT_EQ(op.getRealValue(2), 3.5);
    EXPECT_EQ(op.getRealValue(3), 0.0);
    EXPECT_TRUE(op.getBoolValue(1));
    EXPECT_EQ(op.getIntValue(1), 0);
}

TEST_F(VLOpMidiKeyInTest, KeysGiveEqualTemperedPitches)
{
    VLOpMidiKeyIn op(&attributes);
    // The exponent, -68 / 12 or about -5.667, is worked out in float and then widened. The
    // comparisons below are exact, so dividing in double could miss by the last digits.
    const double key1 = 440.0 * std::pow(2.0, static_cast<double>((1.0f - 69.0f) / 12.0f));
    struct Case
    {
        std::int32_t key;
        std::int32_t transposition;
        double pitch;
    };
    // The transposition is added before the lower limit applies: 57 + 12 = 69 gives 440.0, and 10
    // - 24 = -14 is raised to key 1 just like 0 and -500.
    const Case cases[] = {
        {69, 0, 440.0}, {81, 0, 880.0}, {57, 12, 440.0}, {57, 0, 220.0},
        {1, 0, key1},   {0, 0, key1},   {-500, 0, key1}, {10, -24, key1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(op.setIntValue(0, c.transposition), 1);
        op.noteOn(c.key, 0.5);
        EXPECT_EQ(op.getPitch(), c.pitch);
    }
    EXPECT_NEAR(key1, 8.66, 0.01);
    // A key at the end of the integer range does not overflow.
    ASSERT_EQ(op.setIntValue(0, 23), 1);
    // The sum with 23 passes the 32-bit maximum. Had it wrapped, the negative key would have been
    // raised to 1 and the pitch would be about 8.66.
    op.noteOn(std::numeric_limits<std::int32_t>::max(), 0.5);
    EXPECT_GT(op.getPitch(), 1e6);
}

TEST_F(VLOpMidiKeyInTest, NotesRampAndSmoothBothOutputs)
{
    VLOpMidiKeyIn op(&attributes);
    op.setActive(true);
    VLSignalSmoother pitch = smoother(0.30000001192092896);
    VLSignalSmoother velocity = smoother(0.30000001192092896);

    op.noteOn(69, 0.8);
    auto out = render(op);
    EXPECT_EQ(out[0], smoothedRamp(0.0, 440.0, pitch));
    EXPECT_EQ(out[1], smoothedRamp(0.0, 0.8, velocity));
    out = render(op);
    EXPECT_EQ(out[0], smoothedRamp(440.0, 440.0, pitch));
    EXPECT_EQ(out[1], smoothedRamp(0.8, 0.8, velocity));
    // The local smoothers are not run through these eight blocks. The exact comparison after the
    // note end therefore relies on them having settled at 440.0 and 0.8 in the block before.
    for (int k = 0; k < 8; ++k)
        out = render(op);
    EXPECT_NEAR(out[0][255], 440.0, 1e-9);
    EXPECT_NEAR(out[1][255], 0.8, 1e-12);

    // A note end outside percussive mode drops both to 0, ramped and smoothed.
    op.noteOn(69, 0.0);
    out = render(op);
    EXPECT_EQ(out[0], smoothedRamp(440.0, 0.0, pitch));
    EXPECT_EQ(out[1], smoothedRamp(0.8, 0.0, velocity));
}

TEST_F(VLOpMidiKeyInTest, PitchBendRampsBetweenOctaves)
{
    VLControlValue bend;
    bend.setValue(1.0);
    bend.processValueChange();
    VLOpMidiKeyIn op(&attributes);
    op.setPitchBendSource(&bend);
    op.setActive(true);
    VLSignalSmoother pitch = smoother(0.30000001192092896);

    op.noteOn(69, 1.0);
    // The record starts at 0: the first block ramps from half the start pitch (0).
    EXPECT_EQ(render(op)[0], smoothedRamp(0.0, 880.0, pitch));
    // The bend has not changed, so this ramp is flat, and the next one starts from its 880.0. Bend
    // 1.0 is an octave up, 0.0 an octave down and 0.5 neutral.
    EXPECT_EQ(render(op)[0], smoothedRamp(880.0, 880.0, pitch));
    bend.setValue(0.0);
    bend.processValueChange();
    EXPECT_EQ(render(op)[0], smoothedRamp(880.0, 220.0, pitch));
    op.setPitchBendSource(nullptr); // no bend: 0.5 both ends
    EXPECT_EQ(render(op)[0], smoothedRamp(440.0, 440.0, pitch));
}

TEST_F(VLOpMidiKeyInTest, PercussiveVelocityDecaysTowardsTheRestVelocity)
{
    VLOpMidiKeyIn op(&attributes);
    ASSERT_EQ(op.setBoolValue(1, true), 1);
    ASSERT_EQ(op.setRealValue(2, 1.0), 1);
    ASSERT_EQ(op.setRealValue(3, 0.5), 1);
    op.setActive(true);
    VLSignalSmoother pitch = smoother(0.30000001192092896);

    op.noteOn(60, 0.6);
    const double notePitch = op.getPitch();
    auto out = render(op);
    // The target is the initial velocity times e^(-rate * elapsed time), plus the rest velocity.
    // In the first block no time has elapsed yet: 0.6 + 0.5 * 0.6 = 0.9.
    EXPECT_EQ(op.getNoteState().velocityTarget, 1.5 * 0.6);
    // The pitch is not ramped from the block start in percussive mode.
    EXPECT_EQ(out[0], smoothedRamp(notePitch, notePitch, pitch));

    op.noteOn(60, 0.0); // ignored
    EXPECT_EQ(op.getPitch(), notePitch);
    render(op);
    EXPECT_EQ(op.getNoteState().velocityTarget, std::pow(kE, -kBlockTime) * 0.6 + 0.3);
    for (int k = 0; k < 2000; ++k)
        render(op);
    // About 2000 blocks of 256 / 44100 s are more than 11 s, after which the decaying part is
    // below 0.00001 and the rest velocity 0.5 * 0.6 = 0.3 remains.
    EXPECT_NEAR(op.getNoteState().velocityTarget, 0.3, 1e-4);

    // A reset zeroes the elapsed time and the rest velocity but keeps the initial velocity.
    op.reset();
    render(op);
    // This is 0.6 * e^0 plus a rest velocity of 0. The ratio parameter still stands at 0.5, so a
    // reset does not work the rest velocity out again from it.
    EXPECT_EQ(op.getNoteState().velocityTarget, 0.6);
    EXPECT_EQ(op.getNoteState().blockTime, kBlockTime);
}

TEST_F(VLOpMidiKeyInTest, CloneCopiesTheNoteIntoSmoothersOfItsOwn)
{
    VLOpMidiKeyIn op(&attributes);
    op.setActive(true);
    op.noteOn(69, 0.7);
    render(op);
    std::unique_ptr<VLOpMidiKeyIn> copy(dynamic_cast<VLOpMidiKeyIn*>(op.clone()));
    ASSERT_NE(copy, nullptr);
    // The states must match at the moment of copying, but the smoothers must be separate objects,
    // or rendering one operator would move the other's signal.
    EXPECT_NE(&copy->getPitchSmoother(), &op.getPitchSmoother());
    EXPECT_EQ(copy->getPitchSmoother().getState(), op.getPitchSmoother().getState());
    EXPECT_EQ(copy->getVelocitySmoother().getState(), op.getVelocitySmoother().getState());
    EXPECT_EQ(copy->getPitch(), 440.0);
    EXPECT_EQ(copy->getNoteState().initialVelocity, 0.7);
}

} // namespace
