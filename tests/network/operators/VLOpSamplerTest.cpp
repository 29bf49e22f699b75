#include "network/operators/VLOpSampler.h"

#include "dsp/VLResampleLooper.h"
#include "tests/network/operators/GeneratorKindTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** Inputs of one block: signal, trigger, loop start, loop length, rate. */
struct Drive
{
    double trigger = 0.0;
    double start = 0.0;
    double length = 1.0;
    double rate = 1.0;
};

class VLOpSamplerTest : public ::testing::Test
{
protected:
    VLOpSamplerTest()
    {
        // A small rate keeps the buffer small: ceil(1000 × 10.1f) = 10101 samples.
        attributes.configure(1000.0, 1.0, 2, 2);
    }

    /** The signal of block b: sample f is b × 256 + f + 1, so every recorded sample is known. */
    static std::vector<double> signal(int block)
    {
        std::vector<double> s(256);
        for (std::size_t f = 0; f < 256; ++f)
            s[f] = block * 256.0 + static_cast<double>(f) + 1.0;
        return s;
    }

    std::vector<double> render(VLOpSampler& op, const Drive& drive, int block = 0)
    {
        return processBlock(
            op, {signal(block), {drive.trigger}, {drive.start}, {drive.length}, {drive.rate}},
            1)[0];
    }

    /** Records `blocks` blocks (signal blocks 0 ..) and stops the take with the next one. */
    void recordTake(VLOpSampler& op, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            render(op, {1.0}, b);
        render(op, {0.0}, blocks);
    }

    RegisteredAttributes attributes;
};

TEST_F(VLOpSamplerTest, ParameterTableAndCapacity)
{
    VLOpSampler op(&attributes);
    expectParameterTable(op, {{"Sampler time capacity",
                               "Time capacity of sampler, in seconds at default sample rate.",
                               VLParameterType::real, 0.25, 9.75}});
    EXPECT_EQ(op.getRealValue(0), 2.0);
    EXPECT_EQ(op.getRecordLength(), 3000);
    EXPECT_EQ(op.getBuffer(), nullptr);
    EXPECT_EQ(op.getLooper(), nullptr);

    struct Case
    {
        double value;
        std::int32_t result;
        double capacity;
    };
    const Case cases[] = {
        {0.25, 1, 0.25}, {9.5, 1, 9.5}, {10.0, 17, 9.5}, {0.2, 17, 9.5}, {std::nan(""), 17, 9.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(op.setRealValue(0, c.value), c.result);
        EXPECT_EQ(op.getRealValue(0), c.capacity);
    }
    EXPECT_EQ(op.setRealValue(1, 1.0), 17);
}

TEST_F(VLOpSamplerTest, StoredCapacityIsFolded)
{
    struct Case
    {
        double stored;
        double capacity;
    };
    const Case cases[] = {
        {4.5, 4.5}, {10.0, 10.0}, {12.0, 2.25}, {0.1, 9.85}, {std::nan(""), 0.25}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        auto op =
            loadCrafted<VLOpSampler>(attributes, kOpTypeSampler, AttrBytes().f64(c.stored).bytes);
        ASSERT_NE(op, nullptr);
        EXPECT_NEAR(op->getRealValue(0), c.capacity, 1e-12);
        EXPECT_EQ(op->getRecordLength(),
                  std::max(256.0, std::ceil((op->getRealValue(0) + 1.0) * 1000.0)));
    }
}

TEST_F(VLOpSamplerTest, ActivationAllocatesTheWholeBufferAsTheRecordLength)
{
    VLOpSampler op(&attributes);
    op.setActive(true);
    EXPECT_EQ(op.getBufferSize(), 10101);
    EXPECT_EQ(op.getRecordLength(), 10101);
    ASSERT_NE(op.getLooper(), nullptr);
    EXPECT_EQ(op.getMode(), VLOpSampler::kPlaying);
    EXPECT_EQ(op.getPlaybackRate(), 1.0);
    EXPECT_EQ(op.getLoopLengthFraction(), 1.0);
    // Before any take the looper has nothing to play.
    for (double v : render(op, {}))
        ASSERT_EQ(v, 0.0);
    op.setActive(false);
    EXPECT_EQ(op.getBuffer(), nullptr);
    EXPECT_EQ(op.getLooper(), nullptr);
}

TEST_F(VLOpSamplerTest, RecordsWhileTriggeredThenLoopsTheTake)
{
    VLOpSampler op(&attributes);
    op.setActive(true);

    // Recording: the input is heard on the output.
    EXPECT_EQ(render(op, {1.0}, 0), signal(0));
    EXPECT_EQ(op.getMode(), VLOpSampler::kRecording);
    EXPECT_EQ(op.getRecordPosition(), 256);
    // The block in which the trigger falls is still recorded, then playback starts.
    EXPECT_EQ(render(op, {0.5}, 1), signal(1));
    EXPECT_EQ(op.getMode(), VLOpSampler::kPlaying);
    EXPECT_EQ(op.getRecordPosition(), 512);

    // The whole take, looped at rate 1.0.
    EXPECT_EQ(render(op, {}), signal(0));
    EXPECT_EQ(render(op, {}), signal(1));
    EXPECT_EQ(render(op, {}), signal(0));
    EXPECT_EQ(op.getLooper()->getLoop().getMinimum(), 0);
    EXPECT_EQ(op.getLooper()->getLoop().getWidth(), 512);

    // A new rise starts a new take from position 0; the looper plays it on from where it
    // stood (half way through the loop).
    EXPECT_EQ(render(op, {0.75}, 7), signal(7));
    EXPECT_EQ(op.getRecordPosition(), 256);
    render(op, {0.0}, 8);
    EXPECT_EQ(render(op, {}), signal(8));
    EXPECT_EQ(render(op, {}), signal(7));
}

TEST_F(VLOpSamplerTest, LoopWindowAndSilence)
{
    VLControlValue full;
    full.setValue(1.0);
    full.processValueChange();
    VLVector<VLControlValue*> controls;
    controls.append(&full);

    VLOpSampler op(&attributes);
    op.setActive(true);
    recordTake(op, 1); // take: signal(0) then signal(1), 512 samples
    render(op, {});    // position back at 0 after a whole loop below
    render(op, {});

    // Without a control bound to input 2 the loop always starts at the take's beginning.
    render(op, {0.0, 0.5, 0.5});
    EXPECT_EQ(op.getLoopStartFraction(), 0.0);
    EXPECT_EQ(op.getLooper()->getLoop().getMinimum(), 0);
    EXPECT_EQ(op.getLooper()->getLoop().getWidth(), 256);

    // Bound to a control at 1.0 the start is half the take: loop {256, 128}.
    op.setInputControlMap(2, 0);
    op.setControlValues(&controls);
    render(op, {0.0, 0.5, 0.5});
    EXPECT_EQ(op.getLoopStartFraction(), 0.5);
    EXPECT_EQ(op.getLooper()->getLoop().getMinimum(), 256);
    EXPECT_EQ(op.getLooper()->getLoop().getWidth(), 128);

    struct Case
    {
        double start, length;
        bool silent;
    };
    const Case cases[] = {
        {0.99, 0.01, false},
        {0.995, 1.0, true},
        {0.0, 0.0099, true},
        {0.0, -3.0, true},
        {std::nan(""), std::nan(""), true},
        {-1.0, 2.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.length);
        const std::vector<double> out = render(op, {0.0, c.start, c.length});
        bool allZero = true;
        for (double v : out)
            allZero = allZero && v == 0.0;
        EXPECT_EQ(allZero, c.silent);
        EXPECT_GE(op.getLoopStartFraction(), 0.0);
        EXPECT_LE(op.getLoopLengthFraction(), 1.0);
    }
}

TEST_F(VLOpSamplerTest, PlaybackRateIsLimited)
{
    VLControlValue half;
    half.setValue(0.5);
    half.processValueChange();
    VLVector<VLControlValue*> controls;
    controls.append(&half);

    VLOpSampler op(&attributes);
    op.setActive(true);
    const double cases[][2] = {
        {1.0, 1.0},
        {0.0, static_cast<double>(0.05f)},
        {-3.0, static_cast<double>(0.05f)},
        {20.0, 16.0},
        {std::nan(""), static_cast<double>(0.05f)},
        {2.5, 2.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        render(op, {0.0, 0.0, 1.0, c[0]});
        EXPECT_EQ(op.getPlaybackRate(), c[1]);
    }
    // A bound control is multiplied by input 4's scale; without one the scale does not apply.
    op.setInputScale(4, 4.0);
    render(op, {0.0, 0.0, 1.0, 3.0});
    EXPECT_EQ(op.getPlaybackRate(), 3.0);
    op.setInputControlMap(4, 0);
    op.setControlValues(&controls);
    render(op, {0.0, 0.0, 1.0, 3.0});
    EXPECT_NEAR(op.getPlaybackRate(), 6.0, 1e-8);
}

TEST_F(VLOpSamplerTest, AFullTakeSwitchesToPlaybackUntilTheTriggerIsReleased)
{
    VLOpSampler op(&attributes);
    op.setActive(true);
    ASSERT_EQ(op.setRealValue(0, 0.25), 1); // max(256, ceil(1.25 × 1000)) = 1250 samples
    EXPECT_EQ(op.getRecordLength(), 1250);

    for (int b = 0; b < 4; ++b)
        render(op, {1.0}, b);
    const std::vector<double> last = render(op, {1.0}, 4);
    // 226 frames fill the take; the rest of that block is silent.
    for (std::size_t f = 0; f < 256; ++f)
        ASSERT_EQ(last[f], f < 226 ? signal(4)[f] : 0.0) << f;
    EXPECT_TRUE(op.isTakeFull());
    EXPECT_EQ(op.getMode(), VLOpSampler::kPlaying);
    EXPECT_EQ(op.getRecordPosition(), 1250);

    // Held high, or lowered only to 0.3, the trigger starts no new take.
    for (double trigger : {1.0, 0.3, 1.0})
    {
        render(op, {trigger}, 20);
        EXPECT_EQ(op.getMode(), VLOpSampler::kPlaying);
    }
    render(op, {0.1});
    EXPECT_FALSE(op.isTakeFull());
    render(op, {1.0}, 30);
    EXPECT_EQ(op.getMode(), VLOpSampler::kRecording);
}

TEST_F(VLOpSamplerTest, ALongCapacityStaysInsideTheBuffer)
{
    VLOpSampler op(&attributes);
    op.setActive(true);
    // ceil(10.99 × 1000) = 10990 would run past the 10101 samples allocated on activation.
    ASSERT_EQ(op.setRealValue(0, 9.99), 1);
    EXPECT_EQ(op.getRecordLength(), 10101);

    int blocks = 0;
    while (op.getMode() == VLOpSampler::kRecording || blocks == 0)
        render(op, {1.0}, blocks++);
    EXPECT_EQ(blocks, 40); // 39 whole blocks and 117 samples
    EXPECT_EQ(op.getRecordPosition(), 10101);
    EXPECT_EQ(op.getBuffer()[10100], 10101.0);

    // Play the end of the take at half speed: the interpolation next to the last sample must
    // not read past the buffer.
    render(op, {0.1});
    std::vector<double> out;
    for (int b = 0; b < 100; ++b)
    {
        out = render(op, {0.0, 0.0, 1.0, 0.5});
        for (double v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(out[1], out[0] + 0.5);
}

TEST_F(VLOpSamplerTest, ResetZeroesTheTakeAndRewinds)
{
    VLOpSampler op(&attributes);
    op.setActive(true);
    recordTake(op, 2);
    op.reset();
    EXPECT_EQ(op.getRecordPosition(), 0);
    EXPECT_EQ(op.getMode(), VLOpSampler::kPlaying);
    EXPECT_EQ(op.getLooper()->getPosition(), 0.0);
    for (std::int32_t k = 0; k < op.getRecordLength(); ++k)
        ASSERT_EQ(op.getBuffer()[k], 0.0);
    for (double v : render(op, {}))
        ASSERT_EQ(v, 0.0);
}

TEST_F(VLOpSamplerTest, CloneLoopsItsOwnCopyOfTheTake)
{
    auto op = std::make_unique<VLOpSampler>(&attributes);
    op->setActive(true);
    recordTake(*op, 1);
    render(*op, {}); // looper half way through the take

    std::unique_ptr<VLOpSampler> copy(dynamic_cast<VLOpSampler*>(op->clone()));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getBuffer(), nullptr);
    EXPECT_NE(copy->getBuffer(), op->getBuffer());
    EXPECT_NE(copy->getLooper(), op->getLooper());
    EXPECT_EQ(copy->getRecordPosition(), 512);
    EXPECT_EQ(copy->getLooper()->getPosition(), 256.0);
    EXPECT_EQ(copy->getLooper()->getLoop().getWidth(), 512);

    // The source goes away; the copy still plays the take from where it was.
    op.reset();
    copy->VLOperator::setActive(true); // active again without reallocating its buffer
    EXPECT_EQ(render(*copy, {}), signal(1));
    EXPECT_EQ(render(*copy, {}), signal(0));
}

} // namespace
