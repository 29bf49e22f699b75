#include "network/operators/VLOpPitchTracker.h"

#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalOperatorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** Sample n of the signals the estimates are worked out for. */
using Signal = std::function<double(std::int64_t)>;

const Signal kSilence = [](std::int64_t) { return 0.0; };
const Signal kConstant = [](std::int64_t) { return 0.75; };
/** A cosine at a quarter of the rate: as 128 complex values (even samples real, odd samples
    imaginary) it is (-1)^k, all in bin 64. */
const Signal kQuarterRate = [](std::int64_t n) { return std::cos(n * 1.5707963267948966); };

void play(OperatorRig& rig, const Signal& signal, std::int64_t& sample)
{
    for (double& v : rig.input(0))
        v = signal(sample++);
}

/** One input block (0.75 throughout until a test writes it) and one output block, handed to an
    operator's process directly. */
struct DirectBlocks
{
    std::vector<double> in = std::vector<double>(256, 0.75);
    Block out{};
    const double* inputs[1] = {in.data()};
    double* outputs[1] = {out.data()};

    DirectBlocks() = default;
    DirectBlocks(const DirectBlocks&) = delete;
    DirectBlocks& operator=(const DirectBlocks&) = delete;

    void process(VLOperator& op, std::int32_t frames)
    {
        op.process(1, inputs, 1, outputs, frames, nullptr);
    }
};

/** Sample i of the ramp from m to p over a block. */
double ramp(double m, double p, std::int32_t i)
{
    return m + i * (p - m) / kBlock;
}

using FreshPitchTracker = FreshOperatorTest<VLOpPitchTracker>;

TEST_F(FreshPitchTracker, DescribesItsPortsAndHasNoParameters)
{
    expectFixedPorts(op, {"Input Signal"}, {"Instant Pitch Value"});
    EXPECT_FALSE(op.getInputFlag(0));
    EXPECT_EQ(op.getParameterCount(), 0);
    EXPECT_EQ(op.getParameterType(0), VLParameterType::none);
    EXPECT_EQ(op.getParameterName(0), nullptr);
    for (std::int32_t p : {-1, 0, 1})
        EXPECT_EQ(op.getChoiceCount(p), 0) << p;
    EXPECT_EQ(op.getAttributeBlock(), nullptr);
    EXPECT_EQ(op.getAttributeBlockSize(), 0);
    expectParameterRefusals(op);
}

TEST(VLOpPitchTracker, EstimateComesFromTheStrongestBin)
{
    struct Case
    {
        const char* name;
        double rate;
        Signal signal;
        double pitch;
    };
    const Case cases[] = {
        {"silence has no peak: bin -1", 44100.0, kSilence, 22222.265625},
        {"silence at 48000", 48000.0, kSilence, 24187.5},
        {"a constant is bin 0: half the rate", 44100.0, kConstant, 22050.0},
        {"a quarter-rate cosine is bin 64", 44100.0, kQuarterRate, 11025.0},
        {"bin 64 at 96000", 96000.0, kQuarterRate, 24000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLRenderEngineAttributes attributes;
        attributes.configure(c.rate, 1.0, 2, 2);
        OperatorRig rig(attributes, new VLOpPitchTracker(&attributes));
        rig.build();
        std::int64_t sample = 0;
        play(rig, c.signal, sample);
        // The first estimate ramps up from 0 Hz, stopping one step short of it...
        Block out = rig.render();
        for (std::int32_t i = 0; i < kBlock; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], ramp(0.0, c.pitch, i)) << i;
        // ...and an equal estimate holds it for the whole block.
        play(rig, c.signal, sample);
        out = rig.render();
        for (double v : out)
            ASSERT_EQ(v, c.pitch);
    }
}

TEST(VLOpPitchTracker, NewEstimateRampsFromThePreviousOneAndResetStartsAtZero)
{
    VLRenderEngineAttributes attributes;
    OperatorRig rig(attributes, new VLOpPitchTracker(&attributes));
    rig.build();
    std::int64_t sample = 0;
    play(rig, kConstant, sample);
    rig.render();
    play(rig, kQuarterRate, sample);
    Block out = rig.render();
    for (std::int32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], ramp(22050.0, 11025.0, i)) << i;

    rig.subject->reset();
    play(rig, kQuarterRate, sample);
    out = rig.render();
    for (std::int32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], ramp(0.0, 11025.0, i)) << i;
}

TEST_F(FreshPitchTracker, BlockThatCompletesNoFrameHoldsTheLastEstimate)
{
    op.setActive(true);
    DirectBlocks blocks;
    std::vector<double>& in = blocks.in;
    Block& out = blocks.out;
    blocks.process(op, 256); // one whole frame: 22050 Hz

    // 100 + 100 samples of a quarter-rate cosine complete no frame: both blocks hold 22050
    // in every sample, whatever the buffer held before. The third block completes the frame
    // from its first 56 samples (bin 64) and ramps over its 100 samples.
    const std::int32_t fills[] = {100, 200, 0};
    for (std::int32_t b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        for (std::int32_t j = 0; j < 100; ++j)
            in[static_cast<std::size_t>(j)] = kQuarterRate(100 * b + j);
        out.fill(-7.0);
        blocks.process(op, 100);
        EXPECT_EQ(op.getFillIndex(), fills[b]);
        for (std::int32_t i = 0; i < 100; ++i)
        {
            const double expected = b < 2 ? 22050.0 : 22050.0 + i * (11025.0 - 22050.0) / 100;
            ASSERT_EQ(out[static_cast<std::size_t>(i)], expected) << i;
        }
        EXPECT_EQ(out[100], -7.0); // nothing past n
    }
    EXPECT_EQ(op.getLastPitch(), 11025.0);
}

TEST_F(FreshPitchTracker, ActivationRestartsTheFrameAndCloneKeepsItsEstimate)
{
    op.setActive(true);
    DirectBlocks blocks;
    blocks.process(op, 256);
    blocks.process(op, 40);
    EXPECT_EQ(op.getFillIndex(), 40);

    std::unique_ptr<VLOpPitchTracker> copy = test::cloneAs(op);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getId(), op.getId());
    EXPECT_EQ(copy->getLastPitch(), 22050.0);
    EXPECT_EQ(copy->getFillIndex(), 40);

    op.setActive(true);
    EXPECT_EQ(op.getFillIndex(), 0);
    EXPECT_EQ(op.getLastPitch(), 22050.0); // only reset forgets the estimate
    op.reset();
    EXPECT_EQ(op.getLastPitch(), 0.0);
    EXPECT_TRUE(op.isActive());

    // The copy renders with a frame of its own: 216 more samples complete its frame.
    copy->setActive(true);
    blocks.process(*copy, 256);
    EXPECT_EQ(blocks.out[0], 22050.0);
    EXPECT_EQ(blocks.out[255], 22050.0);
}

TEST(VLOpPitchTracker, InactiveWritesZerosAndRenderingAllocatesNothing)
{
    VLRenderEngineAttributes attributes;
    VLOpPitchTracker idle(&attributes);
    DirectBlocks blocks;
    blocks.out.fill(3.0);
    blocks.process(idle, 256);
    for (double v : blocks.out)
        ASSERT_EQ(v, 0.0);

    OperatorRig rig(attributes, new VLOpPitchTracker(&attributes));
    rig.build();
    std::int64_t sample = 0;
    play(rig, kQuarterRate, sample);
    AllocationCounter counter;
    rig.fixture.render(3);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(FreshPitchTracker, ChunkHasAnEmptyAttributeBlockAndLoadsBack)
{
    op.setInputScale(0, 0.5);
    const VLSmartPtr<VLRiffPacker> chunk = op.packOperator();
    ASSERT_FALSE(chunk->findChild(kChunkIdAttributes).isNull());
    EXPECT_EQ(chunk->findChild(kChunkIdAttributes)->getPayloadLength(), 0);
    const std::unique_ptr<VLOperator> loaded = expectReloadsAlike(op, 196 + 68);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getClassName(), "VLOpPitchTracker");
    EXPECT_EQ(loaded->getInputScale(0), 0.5);

    // A stored attribute payload, of any length, is ignored.
    VLOpPitchTracker withPayload(&attributes,
                                 craftChunk(kOpTypePitchTracker, {1, 2, 3, 4, 5}, {1, 4, 0}));
    EXPECT_EQ(withPayload.getAttributeBlockSize(), 0);
    EXPECT_EQ(withPayload.getPortCount(VLNetNode::kInputPort), 1);
}

} // namespace
