#include "network/operators/VLOpTimeSequencer.h"

#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorBlockHarness.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/support/NetworkRenderFixture.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using TimeSeq = VLOpTimeSequencer;

namespace
{

/** The stages a counter output passes through, one entry per run of equal frames. */
std::vector<int> stagesOf(const std::vector<double>& counter)
{
    std::vector<int> stages;
    for (std::size_t i = 0; i < counter.size(); ++i)
    {
        if (i == 0 || counter[i] != counter[i - 1])
            stages.push_back(static_cast<int>(counter[i]));
    }
    return stages;
}

class TimeSequencerTest : public ActiveOperatorTest<TimeSeq, OperatorBlockHarness>
{
protected:
    TimeSequencerTest()
    {
        for (std::int32_t i = 0; i < 3; ++i)
            connected.setInputBufferId(i, -1);
    }

    /** Marks input i as fed by buffer `bufferId` (-1: unconnected) and sets its value. */
    void feed(std::int32_t input, double value, std::int32_t bufferId = 0)
    {
        connected.setInputBufferId(input, bufferId);
        blocks.fillInput(input, value);
    }

    /** Every stage value set to `v` (stored directly, as a loaded block would be). */
    void allStages(std::int16_t v)
    {
        TimeSeq::TimeSequencerAttributes block;
        for (std::int16_t& stage : block.stages)
            stage = v;
        op.applyAttributes(&block);
    }

    /** Samples of the stage that begins at the start of the next block. */
    std::int32_t nextStageLength()
    {
        op.reset();
        blocks.run(256, &connected);
        return op.getStageSamplesLeft() + 256;
    }

    VLOpExecDesc connected;
};

TEST_F(TimeSequencerTest, UnconnectedInputsCycleEveryStageWithAPulseAtItsStart)
{
    for (VLOpExecDesc* descriptor : {&connected, static_cast<VLOpExecDesc*>(nullptr)})
    {
        op.setActive(true);
        std::vector<double> pulse;
        std::vector<double> counter;
        for (int b = 0; b < 5; ++b)
        {
            blocks.run(256, descriptor);
            pulse.insert(pulse.end(), blocks.output(0).begin(), blocks.output(0).end());
            counter.insert(counter.end(), blocks.output(1).begin(), blocks.output(1).end());
        }
        // All values 0: every stage lasts 64 samples, the first 32 of them 1.0.
        for (std::size_t i = 0; i < pulse.size(); ++i)
        {
            ASSERT_EQ(pulse[i], i % 64 < 32 ? 1.0 : 0.0) << i;
            ASSERT_EQ(counter[i], static_cast<double>((i / 64 + 1) % 16)) << i;
        }
    }
}

TEST_F(TimeSequencerTest, StageLengthIsValueSquaredSecondsOverRatePlus64)
{
    struct Case
    {
        std::int16_t stored;
        double rate;    // NaN: input 0 unconnected
        double control; // < 0: no control bound
        std::int32_t samples;
    };
    const double unconnected = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {16384, unconnected, -1.0, 11089}, // (16384 / 32767)² × 44100 + 64
        {16383, unconnected, -1.0, 11088}, // 0.5 as a set value stores 16383
        {32766, unconnected, -1.0, 44161},
        {16383, 1.0, -1.0, 11088},
        {16383, 2.0, -1.0, 5576}, // only the length part is halved
        {16383, -2.0, -1.0, 5576},
        {16383, 0.0, -1.0, 1102496}, // 0 counts as 0.01
        {16383, std::numeric_limits<double>::quiet_NaN(), 1.0, 1102496},
        {16383, 1e9, -1.0, 284}, // at most 50
        {16383, 1.0, 0.5, 22112},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stored << " at rate " << c.rate);
        allStages(c.stored);
        ControlValueBank controls;
        controls.add(c.control);
        op.setControlValues(controls.vector());
        op.setInputControlMap(0, c.control < 0.0 ? -1 : 0);
        const bool isConnected = !std::isnan(c.rate) || c.control >= 0.0;
        feed(0, c.rate, isConnected ? 0 : -1);
        EXPECT_EQ(nextStageLength(), c.samples);
        op.setControlValues(nullptr);
    }
}

TEST_F(TimeSequencerTest, RateArrivingInTheFirstBlocksMeasuresTheFirstStageAgain)
{
    // The rate input reads 0 in block 1 (a route from a later source right after a load) and
    // its value from block `arrives` on: within the settling blocks the first stage ends when
    // that rate says, later it keeps the length measured at 0.01.
    struct Case
    {
        std::int16_t stored;
        double rate;
        int arrives; // block index, 0-based
        std::int32_t samples;
    };
    const Case cases[] = {
        {16383, 2.0, 1, 5576},     {16383, 0.5, 1, 22112},
        {16383, 1.0, 3, 11088},    {16383, 1.0, 4, 1102496}, // past the settling blocks: stays
        {16383, 50.0, 3, 3 * 256}, // 284 samples already past: ends as the rate arrives
        {0, 2.0, 1, 64},           // 64 samples, all within block 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " from block " << c.arrives);
        allStages(c.stored);
        op.setActive(true);
        feed(0, 0.0);
        std::vector<double> counter;
        for (int b = 0; b < 6; ++b)
        {
            if (b == c.arrives)
                blocks.fillInput(0, c.rate);
            blocks.run(256, &connected);
            counter.insert(counter.end(), blocks.output(1).begin(), blocks.output(1).end());
        }
        // The first stage (1) runs until the counter first moves on.
        std::int32_t first = 0;
        while (first < static_cast<std::int32_t>(counter.size()) && counter[first] == 1.0)
            ++first;
        if (first == static_cast<std::int32_t>(counter.size()))
            first = op.getStageSamplesLeft() + first;
        EXPECT_EQ(first, c.samples);
    }
}

TEST_F(TimeSequencerTest, ValueSetAsHalfIsStoredAs16383)
{
    // 0.5 × 32767 truncates to 16383, whose stage lasts 11088 samples, not the 11089 of a
    // stage value of exactly 0.5.
    const double halves[16] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                               0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    ASSERT_EQ(op.setValueList(0, 16, halves), 1);
    const double* values = nullptr;
    op.getValueList(0, &values);
    EXPECT_EQ(values[1], 16383 / 32767.0);
    EXPECT_EQ(op.getStageLength(1), (16383 / 32767.0) * (16383 / 32767.0) * 44100.0);
    EXPECT_EQ(nextStageLength(), 11088);
}

TEST_F(TimeSequencerTest, StartAndEndOffsetsChooseTheWindow)
{
    struct Case
    {
        double start; // NaN: unconnected
        double end;
        std::vector<int> stages;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.2, 0.5, {1, 2, 3, 4, 5, 6, 7, 3, 4, 5, 6, 7, 3}},
        {0.5, 0.2, {7, 6, 5, 4, 3, 7, 6, 5, 4, 3, 7, 6, 5}},
        {none, 0.0, {0}}, // s = e = 0: stays
        {1.0, 1.0, {0}},  // s = e = 15: stays
        {1.0, 0.0, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
        {none, 0.5, {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5}}, // e = trunc(7.9995)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        op.setActive(true);
        feed(1, std::isnan(c.start) ? 0.0 : c.start, std::isnan(c.start) ? -1 : 3);
        feed(2, c.end, 4);
        std::vector<double> counter;
        for (int b = 0; b < 4; ++b)
        {
            blocks.run(256, &connected);
            counter.insert(counter.end(), blocks.output(1).begin(), blocks.output(1).end());
        }
        counter.resize(c.stages.size() * 64);
        EXPECT_EQ(stagesOf(counter), c.stages);
    }
}

TEST_F(TimeSequencerTest, StagesBelowZeroLastAsOneOfTheSixteenStages)
{
    // A control value below 0 makes the end offset negative: e = trunc(-0.5 × 15.999) = -7,
    // and the stage counts down from 0 to -1, whose length is that of stage 15.
    TimeSeq::TimeSequencerAttributes block;
    block.stages[15] = 16383;
    op.applyAttributes(&block);
    ControlValueBank controls;
    controls.add(-0.5);
    op.setControlValues(controls.vector());
    op.setInputControlMap(2, 0);
    feed(2, 1.0);
    op.reset();
    blocks.run(256, &connected);
    EXPECT_EQ(blocks.output(1), std::vector<double>(256, -1.0));
    EXPECT_EQ(op.getStageSamplesLeft() + 256, 11088);
    op.setControlValues(nullptr);
}

TEST_F(TimeSequencerTest, QuietBlocksHoldTheStage)
{
    allStages(16383);
    op.reset();
    blocks.run();
    for (int b = 0; b < 10; ++b)
    {
        blocks.run();
        EXPECT_EQ(blocks.output(0), std::vector<double>(256, 0.0));
        EXPECT_EQ(blocks.output(1), std::vector<double>(256, 1.0));
    }
    EXPECT_EQ(op.getStageSamplesLeft(), 11088 - 11 * 256);
}

TEST_F(TimeSequencerTest, StoredAndSetValuesAreFoldedToSixteenBits)
{
    TimeSeq::TimeSequencerAttributes block;
    const std::int16_t stored[4] = {32767, -32768, -32767, 1234};
    const std::int16_t folded[4] = {0, -1, 0, 1234};
    std::copy(stored, stored + 4, block.stages);
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    std::unique_ptr<VLOperator> loaded(
        engine.createOperator(operatorChunk(0xB70015, recordBytes(block))));
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::uint8_t> bytes = attrPayload(*loaded);
    const double* values = nullptr;
    ASSERT_EQ(loaded->getValueList(0, &values), 16);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(loadInt32LE(&bytes[2 * i]) & 0xFFFF, folded[i] & 0xFFFF) << i;
        EXPECT_EQ(values[i], folded[i] / 32767.0) << i;
    }

    struct Case
    {
        double value;
        double shown;
    };
    const Case cases[] = {
        {0.25, 8191 / 32767.0},
        {-0.75, -24575 / 32767.0},
        {2.0, -2 / 32767.0}, // 65534 kept to 16 bits
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
        {1e12, -1 / 32767.0}, // saturated to 0x7FFFFFFF, kept to 16 bits
    };
    for (const Case& c : cases)
    {
        const double list[3] = {c.value, c.value, c.value};
        ASSERT_EQ(op.setValueList(0, 3, list), 1);
        op.getValueList(0, &values);
        EXPECT_EQ(values[2], c.shown) << c.value;
    }
    // Stages beyond the count keep their values; at most 16 are taken.
    const double seventeen[17] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1,
                                  0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.9};
    ASSERT_EQ(op.setValueList(0, 1, seventeen), 1);
    op.getValueList(0, &values);
    EXPECT_EQ(values[0], 3276 / 32767.0);
    EXPECT_EQ(values[1], -1 / 32767.0);
    ASSERT_EQ(op.setValueList(0, 17, seventeen), 1);
    EXPECT_EQ(values[15], 3276 / 32767.0);
    EXPECT_EQ(op.setValueList(0, 0, nullptr), 1);
    EXPECT_EQ(op.setValueList(0, 2, nullptr), 17);
    EXPECT_EQ(op.setValueList(1, 2, seventeen), 17);
}

TEST(VLOpTimeSequencer, InputFedByTheFirstBufferOfTheListCountsAsConnected)
{
    // A feedback route from the sequencer's own pulse output (buffer 0) into its rate input:
    // the rate is then |1.0| during a pulse, a connected input and not the default.
    VLRenderEngineAttributes attributes;
    NetworkRenderFixture fixture(attributes);
    auto* op = new TimeSeq(&attributes);
    const std::int32_t node = fixture.addOperator(op);
    ASSERT_NE(fixture.connect(node, 0, node, 0), nullptr);
    ASSERT_TRUE(fixture.build(node));
    VLOpExecDesc* descriptor = nullptr;
    VLPolyPatchInfo* list = fixture.getExecutionList();
    for (std::int32_t d = 0; d < list->getDescriptorCount(); ++d)
    {
        auto* candidate = static_cast<VLOpExecDesc*>(list->getDescriptor(d));
        if (candidate->getOperator() == op)
            descriptor = candidate;
    }
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->getInputBufferId(0), 0);
    const double values[16] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                               0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    ASSERT_EQ(op->setValueList(0, 16, values), 1);
    // Block 1 reads zeros from the feedback (rate 0.01), so stage 1 is first measured 100 times
    // as long; block 2 reads the pulse (rate 1.0) and the stage is measured again.
    fixture.renderBlock();
    EXPECT_EQ(op->getStageSamplesLeft() + 256, 1102496);
    fixture.renderBlock();
    EXPECT_EQ(op->getStageSamplesLeft() + 2 * 256, 11088);
}

} // namespace
