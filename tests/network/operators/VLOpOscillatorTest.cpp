/*
 * Checks an operator that plays waveform tables at the frequency read from its input. With the
 * fixture's settings one sample at 1 Hz advances the phase by one table entry, so rendered samples
 * can be compared with table entries and phases with plain numbers. The tests set waveform and
 * phase offset through crafted chunks or setters, then follow the oscillator's phase through
 * rendering, activation, reset and cloning. The phase carries over from block to block, so the
 * order of render calls matters.
 */
#include "network/operators/VLOpOscillator.h"

#include "dsp/VLOscillator.h"
#include "dsp/VLWaveforms.h"
#include "tests/network/operators/GeneratorKindTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Pi at float precision, widened to double. The parameter table is compared with it, so a
// full-precision pi would not match.
constexpr double kPi = 3.1415927410125732;

class VLOpOscillatorTest : public ::testing::Test
{
protected:
    VLOpOscillatorTest()
    {
        // One table entry per sample and hertz.
        attributes.configure(32768.0, 1.0, 2, 2);
    }

    // Goes through the chunk loader instead of the setters, so values the setters refuse can be
    // handed in. Callers check the result for null.
    std::unique_ptr<VLOpOscillator> load(const std::vector<std::uint8_t>& attr,
                                         std::optional<VLVersionRecord> version = std::nullopt)
    {
        return loadCrafted<VLOpOscillator>(attributes, kOpTypeOscillator, attr, version);
    }

    /** One block of 256 frames with a constant frequency input. */
    std::vector<double> render(VLOpOscillator& op, double frequency)
    {
        return processBlock(op, {{frequency}}, 1)[0];
    }

    // Waveforms count from 1 but tables from 0, so waveform 4 reads table 3.
    static const double* table(std::int32_t waveform)
    {
        return VLWaveforms::getInstance()->getTable(waveform - 1);
    }

    // Operators are constructed with a pointer to this object; as a fixture member it outlives
    // those made in a test body.
    RegisteredAttributes attributes;
};

TEST_F(VLOpOscillatorTest, ParameterTable)
{
    VLOpOscillator op(&attributes);
    expectParameterTable(
        op, {
                {"Function Type",
                 "The oscillating waveform.",
                 VLParameterType::choice,
                 0,
                 0,
                 0,
                 0,
                 {"Sine", "Square", "Triangle", "Sawtooth"}},
                {"Phase", "The phase of oscillation in radians.", VLParameterType::real, 0.0, kPi},
            });
    EXPECT_EQ(op.getChoiceCount(1), 0);
    EXPECT_EQ(op.getChoiceValue(0, 4), 0);
    EXPECT_EQ(op.getIntValue(0), 0);
    EXPECT_EQ(op.getRealValue(0), 0.0);
    // The stored waveform is the choice index plus one, so choice 0 reads back as 1.
    EXPECT_EQ(op.getAttributes().waveform, 1);
    EXPECT_EQ(op.getAttributes().phase, 0.0);
}

TEST_F(VLOpOscillatorTest, StoredWaveformAndPhaseAreFolded)
{
    struct Case
    {
        std::int32_t waveform;
        double phase;
        std::int32_t expectedWaveform;
        double expectedPhase;
        std::int32_t expectedChoice;
    };
    // Waveforms move by multiples of ten: 12 becomes 2, 0 becomes 10 and -9 becomes 11. A result
    // above the four choices, like 7, stays stored but reads as choice 0. Phases fold by whole
    // cycles, so -0.25 gives 0.75 and 2.0 gives 0.0, while 1.0 stays 1.0. The smallest integer and
    // NaN go to the minimum.
    const Case cases[] = {
        {1, 0.0, 1, 0.0, 0},
        {4, 1.0, 4, 1.0, 3},
        {0, 1.5, 10, 0.5, 0},
        {12, 2.0, 2, 0.0, 1},
        {-9, -0.25, 11, 0.75, 0},
        {7, 0.5, 7, 0.5, 0},
        {std::numeric_limits<std::int32_t>::min(), std::nan(""), 1, 0.0, 0},
        {std::numeric_limits<std::int32_t>::max(), 1e300, 7, 1.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.waveform);
        // The payload order is phase, waveform, reserved word. The filler in the last word must
        // not survive the load.
        auto op = load(AttrBytes().f64(c.phase).i32(c.waveform).i32(0x5A5A5A5A).bytes);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getAttributes().waveform, c.expectedWaveform);
        EXPECT_EQ(op->getRealValue(1), c.expectedPhase);
        EXPECT_EQ(op->getChoiceIndex(0), c.expectedChoice);
        EXPECT_EQ(op->getOscillator().getWaveform(), c.expectedWaveform);
        // The reserved word is written as zero.
        EXPECT_EQ(attributeBytes(*op),
                  AttrBytes().f64(c.expectedPhase).i32(c.expectedWaveform).i32(0).bytes);
    }
}

TEST_F(VLOpOscillatorTest, SettersRefuseOutOfRangeAndFoldThePhaseIntoACycle)
{
    VLOpOscillator op(&attributes);
    struct PhaseCase
    {
        double value;
        std::int32_t result;
        double phase;
    };
    // The range check sees the value before folding: 3.0 is below pi and ends up as 0.0, 2.5 as
    // 0.5, while pi itself is refused because the upper end is excluded. A refusal (17) keeps the
    // phase of the last accepted row, here 1.0, so the order of the rows matters.
    const PhaseCase phases[] = {
        {0.25, 1, 0.25}, {3.0, 1, 0.0},  {2.5, 1, 0.5},   {1.0, 1, 1.0},
        {3.2, 17, 1.0},  {kPi, 17, 1.0}, {-0.1, 17, 1.0}, {std::nan(""), 17, 1.0},
    };
    for (const PhaseCase& c : phases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(op.setRealValue(1, c.value), c.result);
        EXPECT_EQ(op.getRealValue(1), c.phase);
    }

    const std::int32_t choices[][3] = {// choice, result, waveform after
                                       {3, 1, 4},
                                       {0, 1, 1},
                                       {2, 1, 3},
                                       {4, 17, 3},
                                       {-1, 17, 3}};
    for (const auto& c : choices)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(op.setChoiceIndex(0, c[0]), c[1]);
        EXPECT_EQ(op.getAttributes().waveform, c[2]);
        EXPECT_EQ(op.getChoiceIndex(0), c[2] - 1);
    }
}

TEST_F(VLOpOscillatorTest, PlaysTheTableOneEntryPerSampleAtUnitFrequency)
{
    for (std::int32_t waveform : {1, 4})
    {
        VLOpOscillator op(&attributes);
        ASSERT_EQ(op.setChoiceIndex(0, waveform - 1), 1);
        op.setActive(true);
        const std::vector<double> first = render(op, 1.0);
        const std::vector<double> second = render(op, 1.0);
        for (std::size_t f = 0; f < 256; ++f)
        {
            ASSERT_EQ(first[f], table(waveform)[f]) << f;
            ASSERT_EQ(second[f], table(waveform)[256 + f]) << f;
        }
    }
}

TEST_F(VLOpOscillatorTest, PhaseOffsetTakesEffectAtOnce)
{
    // Stored in the chunk, applied while inactive: the first sample after activation is the
    // entry at the offset.
    auto loaded = load(AttrBytes().f64(0.5).i32(1).i32(0).bytes);
    ASSERT_NE(loaded, nullptr);
    loaded->setActive(true);
    EXPECT_EQ(render(*loaded, 1.0)[0], table(1)[16384]);

    // Set while active: the new oscillator starts at the offset.
    VLOpOscillator op(&attributes);
    op.setActive(true);
    render(op, 1.0);
    ASSERT_EQ(op.setRealValue(1, 0.25), 1);
    EXPECT_EQ(op.getOscillator().getPhase(), 8192.0);
    EXPECT_EQ(render(op, 1.0)[0], table(1)[8192]);

    // Every accepted setting restarts the cycle at the offset.
    ASSERT_EQ(op.setChoiceIndex(0, 0), 1);
    // Choosing the waveform already in use counts as a setting too; without the restart this
    // sample would be entry 8448.
    EXPECT_EQ(render(op, 1.0)[0], table(1)[8192]);
    op.reset();
    EXPECT_EQ(op.getOscillator().getPhase(), 8192.0);
}

TEST_F(VLOpOscillatorTest, GainIsTheInputScaleWithoutABoundControl)
{
    VLOpOscillator op(&attributes);
    op.setInputScale(0, 2.0);
    op.setActive(true);
    const std::vector<double> out = render(op, 1.0);
    // A scale of 2 doubles the frequency, so 256 samples read entries 0, 2, 4 up to 510 and leave
    // the phase at 512.
    for (std::size_t f = 0; f < 256; ++f)
        ASSERT_EQ(out[f], table(1)[2 * f]) << f;
    EXPECT_EQ(op.getOscillator().getPhase(), 512.0);
}

TEST_F(VLOpOscillatorTest, BoundControlRampsFromZeroAfterResetAndIsLookedUpAgainOnHandOver)
{
    VLControlValue half;
    half.setValue(0.5);
    half.processValueChange();
    VLControlValue quarter;
    quarter.setValue(0.25);
    quarter.processValueChange();
    VLVector<VLControlValue*> first;
    first.append(&half);
    VLVector<VLControlValue*> second;
    second.append(&quarter);

    VLOpOscillator op(&attributes);
    // Input 0 takes its gain from entry 0 of whichever vector is set, so swapping vectors changes
    // the control without touching the map.
    op.setInputControlMap(0, 0);
    op.setControlValues(&first);
    op.setActive(true);
    op.reset();

    // Gain 0 -> 0.5 over the block: the phase moves by 0.5/256 x (1 + ... + 255), plus 0.1
    // for the first sample, whose frequency of 0 plays as 0.1 Hz.
    render(op, 1.0);
    EXPECT_NEAR(op.getOscillator().getPhase(), 63.75 + 0.1, 1e-6);
    render(op, 1.0); // steady at 0.5
    // 63.85 from the first block plus 256 x 0.5 = 128.
    EXPECT_NEAR(op.getOscillator().getPhase(), 191.85, 1e-6);

    // The new vector's control takes over: 0.5 -> 0.25.
    op.setControlValues(&second);
    render(op, 1.0);
    // Falling from 0.5 to 0.25 loses 0.25/256 x 32640 = 31.875 against a steady 0.5, so this block
    // adds 96.125.
    EXPECT_NEAR(op.getOscillator().getPhase(), 191.85 + 128.0 - 31.875, 1e-6);
    render(op, 1.0); // steady at 0.25
    EXPECT_NEAR(op.getOscillator().getPhase(), 191.85 + 128.0 - 31.875 + 64.0, 1e-6);

    // Deactivated operators hold no binding: the scale alone applies after reactivation
    // without control values.
    op.setActive(false);
    op.setControlValues(nullptr);
    op.setActive(true);
    // Read after reactivation, because activation restarts the cycle.
    const double before = op.getOscillator().getPhase();
    render(op, 1.0);
    EXPECT_EQ(op.getOscillator().getPhase(), before + 256.0);
}

TEST_F(VLOpOscillatorTest, OlderChunksAndTheEarlierLayout)
{
    const std::vector<std::uint8_t> stored = AttrBytes().f64(0.25).i32(3).i32(0).bytes;
    struct Case
    {
        std::optional<VLVersionRecord> version;
        bool applied;
    };
    // The block is read from 0.9.3 on. 0.9.2 comes before that whatever its fourth number, so the
    // defaults stay.
    const Case cases[] = {
        {std::nullopt, true},
        {VLVersionRecord{0, 9, 3, 0}, true},
        {VLVersionRecord{0, 9, 2, 9}, false},
        {VLVersionRecord{1, 4, 0, 1}, true},
    };
    for (const Case& c : cases)
    {
        auto op = load(stored, c.version);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getAttributes().waveform, c.applied ? 3 : 1);
        EXPECT_EQ(op->getAttributes().phase, c.applied ? 0.25 : 0.0);
    }

    VLOpOscillator op(&attributes);
    // The earlier layout has the waveform first, then a word that leaves no trace in the result,
    // then the phase. Folding applies here as well: 14 becomes 4 and 1.25 becomes 0.25.
    op.upgradeAttributes(AttrBytes().i32(14).i32(-1).f64(1.25).bytes.data());
    EXPECT_EQ(op.getAttributes().waveform, 4);
    EXPECT_EQ(op.getAttributes().phase, 0.25);
    EXPECT_EQ(attributeBytes(op), AttrBytes().f64(0.25).i32(4).i32(0).bytes);
}

TEST_F(VLOpOscillatorTest, CloneOwnsItsOscillator)
{
    VLOpOscillator op(&attributes);
    op.setActive(true);
    render(op, 1.0);
    std::unique_ptr<VLOpOscillator> copy(dynamic_cast<VLOpOscillator*>(op.clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(&copy->getOscillator(), &op.getOscillator());
    // The copy starts with the source's phase, but in an oscillator of its own.
    EXPECT_EQ(copy->getOscillator().getPhase(), 256.0);
    // Activation starts the copy's cycle at its offset; the source's oscillator is untouched.
    copy->setActive(true);
    const std::vector<double> copied = render(*copy, 1.0);
    EXPECT_EQ(copied[5], table(1)[5]);
    EXPECT_EQ(op.getOscillator().getPhase(), 256.0);
    EXPECT_EQ(render(op, 1.0)[0], table(1)[256]);
}

} // namespace
