// Small networks of the routing kinds rendered block by block the way a voice renders a layer:
// input channels in, per-input scales and ramped control bindings, feedback, output channels.

#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSum.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NetworkRenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::routingtest;

namespace
{

// Renders small operator networks one block at a time and compares each block with a model
// computed in the test. Input channels are filled before a block is rendered, then operator and
// output channel blocks are read back. The model carries state between blocks just as the network
// does: the last control value, the delayed tail of the output and the previous block of a
// feedback route. Comparisons are exact, so the model has to repeat the arithmetic in the same
// order. A last test checks that rendering allocates nothing.
constexpr std::int32_t kFrames = NetworkRenderFixture::kFrames;
// Has to be no larger than kFrames, because the expected delay line is carried over as the tail of
// a single block.
constexpr std::int32_t kDelay = 32; // the Output's compressor look-ahead

using Block = std::vector<double>;

Block blockAt(const double* samples)
{
    // A null pointer becomes an empty block, which cannot equal a full one, so an EXPECT_EQ
    // against expected samples fails instead of reading through null.
    return samples != nullptr ? Block(samples, samples + kFrames) : Block();
}

/** A sine running on across blocks: sample f of block b. */
double sine(std::int32_t block, std::int32_t f, double amplitude = 0.25)
{
    // The phase counts frames from the start of block 0, so frame 0 of block 1 directly follows
    // frame kFrames - 1 of block 0.
    return amplitude * std::sin((block * kFrames + f) * 0.031);
}

VLOpInput* inputOn(VLRenderEngineAttributes& engine, std::int32_t channel)
{
    auto* input = new VLOpInput(&engine);
    // Parameter 0 selects the input channel that the operator reads.
    input->setIntValue(0, channel);
    return input;
}

TEST(SignalNetworkTest, InputToOutputWithScalesAndRampedBindings)
{
    // In0 -> Thru (scale 0.5, bound to control 0) -> Sum input 0
    // In1 -----------------------------(scale 2.0)-> Sum input 1 -> Output (mono)
    VLRenderEngineAttributes engine;
    ControlValueBank controls(1);
    NetworkRenderFixture fixture(engine);
    fixture.setControlValues(controls.vector());
    const std::int32_t in0 = fixture.addOperator(inputOn(engine, 0));
    const std::int32_t in1 = fixture.addOperator(inputOn(engine, 1));
    auto* thru = new VLOpPassThrough(&engine);
    thru->setInputScale(0, 0.5);
    thru->setInputControlMap(0, 0);
    const std::int32_t t = fixture.addOperator(thru);
    auto* sum = new VLOpSum(&engine);
    ASSERT_TRUE(sum->setPortCount(1, 2));
    sum->setInputScale(1, 2.0);
    const std::int32_t s = fixture.addOperator(sum);
    auto* output = new VLOpOutput(&engine);
    ASSERT_TRUE(output->setPortCount(1, 1));
    const std::int32_t o = fixture.addOperator(output);
    ASSERT_NE(fixture.connect(in0, 0, t, 0), nullptr);
    ASSERT_NE(fixture.connect(t, 0, s, 0), nullptr);
    ASSERT_NE(fixture.connect(in1, 0, s, 1), nullptr);
    ASSERT_NE(fixture.connect(s, 0, o, 0), nullptr);

    double control = controls.set(0, 0.2);
    ASSERT_TRUE(fixture.build(o));
    output->noteOn(60, 1.0);
    output->setPreCompressionVolume(0.5);

    double previousControl = 0.0; // a bound gain ramps up from 0 after activation
    Block tail(kDelay, 0.0);
    // Covers a ramp up, a held value and a ramp down. With the scale of 0.5 the gains run 0 to
    // 0.1, 0.1 to 0.3, constant 0.3, then 0.3 to 0.175.
    const double moves[] = {0.2, 0.6, 0.6, 0.35};
    for (std::int32_t b = 0; b < 4; ++b)
    {
        SCOPED_TRACE(testing::Message() << "block " << b);
        // The model uses the value that set returns, not the literal, so both sides work from the
        // same number.
        control = controls.set(0, moves[b]);
        Block x0(kFrames);
        Block x1(kFrames);
        for (std::int32_t f = 0; f < kFrames; ++f)
        {
            x0[f] = fixture.getInputChannel(0)[f] = sine(b, f);
            // Steps between -0.1875 and 0.1875 in sixteenths, which doubles hold exactly. The
            // pattern shifts by one frame per block, so a stale block would show.
            x1[f] = fixture.getInputChannel(1)[f] = 0.0625 * ((f + b) % 7 - 3);
        }
        fixture.renderBlock();

        // The target gain is not reached inside the block: the last sample is still one step
        // short, and the next block starts on the target.
        const Block gains = rampGains(kFrames, 0.5 * previousControl, 0.5 * control);
        Block thruOut(kFrames);
        Block sumOut(kFrames);
        Block mixed(kFrames);
        for (std::int32_t f = 0; f < kFrames; ++f)
        {
            thruOut[f] = gains[f] * x0[f];
            sumOut[f] = thruOut[f] + 2.0 * x1[f];
            // The 0.5 is the pre-compression volume set above. The mix stays below 0.23, and the
            // model expects no gain reduction at that level, just the delay.
            mixed[f] = 0.0 + 0.5 * sumOut[f];
        }
        Block heard(kFrames);
        // Frames 0 to 31 come from the end of the previous block, and frame 32 plays mixed[0]. In
        // block 0 the tail is still all zeros.
        for (std::int32_t f = 0; f < kFrames; ++f)
            heard[f] = f < kDelay ? tail[f] : mixed[f - kDelay];
        // Must follow the loop above, which still needs the tail of the block before.
        tail.assign(mixed.end() - kDelay, mixed.end());

        EXPECT_EQ(blockAt(fixture.getOutputBlock(in0, 0)), x0);
        EXPECT_EQ(blockAt(fixture.getOutputBlock(t, 0)), thruOut);
        EXPECT_EQ(blockAt(fixture.getOutputBlock(s, 0)), sumOut);
        EXPECT_EQ(blockAt(fixture.getOutputChannel(0)), heard);
        // The Output has a single input here, and that mono signal is expected on both channels.
        EXPECT_EQ(blockAt(fixture.getOutputChannel(1)), heard);
        previousControl = control;
    }
}

TEST(SignalNetworkTest, SinePlusItsInvertedCopySumsToZero)
{
    VLRenderEngineAttributes engine;
    NetworkRenderFixture fixture(engine);
    // Two Input operators read the same channel, so both branches see the same block.
    const std::int32_t direct = fixture.addOperator(inputOn(engine, 0));
    const std::int32_t copy = fixture.addOperator(inputOn(engine, 0));
    auto* invert = new VLOpPassThrough(&engine);
    // Negation is exact in floating point, so the sum is exactly zero and needs no tolerance. The
    // scale is not bound to a control, so it has to hold from the first sample, with no ramp from
    // 0.
    invert->setInputScale(0, -1.0);
    const std::int32_t i = fixture.addOperator(invert);
    auto* sum = new VLOpSum(&engine);
    ASSERT_TRUE(sum->setPortCount(1, 2));
    const std::int32_t s = fixture.addOperator(sum);
    const std::int32_t o = fixture.addOperator(new VLOpOutput(&engine));
    ASSERT_NE(fixture.connect(direct, 0, s, 0), nullptr);
    ASSERT_NE(fixture.connect(copy, 0, i, 0), nullptr);
    ASSERT_NE(fixture.connect(i, 0, s, 1), nullptr);
    ASSERT_NE(fixture.connect(s, 0, o, 0), nullptr);
    ASSERT_TRUE(fixture.build(o));

    const Block silence(kFrames, 0.0);
    for (std::int32_t b = 0; b < 3; ++b)
    {
        for (std::int32_t f = 0; f < kFrames; ++f)
            fixture.getInputChannel(0)[f] = sine(b, f, 0.8);
        fixture.renderBlock();
        // Shows that a signal really went in; without it, a network that rendered nothing would
        // also give a silent sum.
        EXPECT_NE(blockAt(fixture.getOutputBlock(direct, 0)), silence);
        EXPECT_EQ(blockAt(fixture.getOutputBlock(s, 0)), silence) << "block " << b;
        EXPECT_EQ(blockAt(fixture.getOutputChannel(0)), silence);
        EXPECT_EQ(blockAt(fixture.getOutputChannel(1)), silence);
    }
}

TEST(SignalNetworkTest, FeedbackRouteReadsExactlyOneBlockBack)
{
    struct Case
    {
        const char* name;
        bool loop; // Sum input 1 fed back from the Sum through the pass-through
    };
    // Each case builds its own engine and network, so no block from the first case can leak into
    // the second.
    for (const Case c : {Case{"loop through a pass-through", true},
                         Case{"second route from the same source", false}})
    {
        SCOPED_TRACE(c.name);
        VLRenderEngineAttributes engine;
        NetworkRenderFixture fixture(engine);
        const std::int32_t in = fixture.addOperator(inputOn(engine, 0));
        auto* sum = new VLOpSum(&engine);
        ASSERT_TRUE(sum->setPortCount(1, 2));
        const std::int32_t s = fixture.addOperator(sum);
        auto* back = new VLOpPassThrough(&engine);
        back->setInputScale(0, c.loop ? 1.0 : -1.0);
        const std::int32_t p = fixture.addOperator(back);
        ASSERT_NE(fixture.connect(in, 0, s, 0), nullptr);
        ASSERT_NE(fixture.connect(p, 0, s, 1), nullptr);
        // With the loop, the pass-through reads the Sum that it feeds. Without it, it reads the
        // Input that already feeds the Sum directly, and this second route is expected to lag by
        // one block too.
        ASSERT_NE(fixture.connect(c.loop ? s : in, 0, p, 0), nullptr);
        ASSERT_TRUE(fixture.build(s));

        Block previousIn(kFrames, 0.0);
        Block previousSum(kFrames, 0.0);
        for (std::int32_t b = 0; b < 4; ++b)
        {
            SCOPED_TRACE(testing::Message() << "block " << b);
            Block x(kFrames);
            for (std::int32_t f = 0; f < kFrames; ++f)
                x[f] = fixture.getInputChannel(0)[f] = sine(b, f);
            fixture.renderBlock();
            Block expected(kFrames);
            for (std::int32_t f = 0; f < kFrames; ++f)
                expected[f] = c.loop ? x[f] + previousSum[f] : x[f] + -1.0 * previousIn[f];
            EXPECT_EQ(blockAt(fixture.getOutputBlock(s, 0)), expected);
            if (c.loop)
            {
                // Looks at the delayed block itself, so a failure can be placed in the route
                // rather than in the addition.
                EXPECT_EQ(blockAt(fixture.getOutputBlock(p, 0)), previousSum);
            }
            previousIn = x;
            // Carries the model's own result forward, not the rendered one, so an error in one
            // block cannot correct the expectation for the next.
            previousSum = expected;
        }
    }
}

TEST(SignalNetworkTest, EveryKindRendersWithoutAllocating)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    ControlValueBank controls(4);
    NetworkRenderFixture fixture(engine);
    fixture.setControlValues(controls.vector());
    const std::int32_t in = fixture.addOperator(inputOn(engine, 1));
    auto* thru = new VLOpPassThrough(&engine);
    thru->setInputControlMap(0, 0);
    const std::int32_t t = fixture.addOperator(thru);
    auto* sum = new VLOpSum(&engine);
    ASSERT_TRUE(sum->setPortCount(1, 3));
    sum->setInputControlMap(1, 1);
    const std::int32_t s = fixture.addOperator(sum);
    auto* product = new VLOpProduct(&engine);
    ASSERT_TRUE(product->setPortCount(1, 2));
    product->setInputControlMap(1, 2);
    const std::int32_t m = fixture.addOperator(product);
    auto* output = new VLOpOutput(&engine);
    output->setInputControlMap(1, 3);
    const std::int32_t o = fixture.addOperator(output);
    ASSERT_NE(fixture.connect(in, 0, t, 0), nullptr);
    ASSERT_NE(fixture.connect(t, 0, s, 0), nullptr);
    ASSERT_NE(fixture.connect(in, 0, m, 0), nullptr);
    ASSERT_NE(fixture.connect(t, 0, m, 1), nullptr);
    ASSERT_NE(fixture.connect(m, 0, s, 1), nullptr);
    // The Sum feeds its own third input, so the counted blocks include a direct feedback route.
    ASSERT_NE(fixture.connect(s, 0, s, 2), nullptr);
    ASSERT_NE(fixture.connect(s, 0, o, 0), nullptr);
    ASSERT_NE(fixture.connect(m, 0, o, 1), nullptr);
    ASSERT_NE(fixture.connect(t, 0, o, 2), nullptr);
    for (std::int32_t k = 0; k < 4; ++k)
        controls.set(k, 0.5);
    ASSERT_TRUE(fixture.build(o));
    for (std::int32_t f = 0; f < kFrames; ++f)
        fixture.getInputChannel(1)[f] = sine(0, f);
    // Rendered before counting starts, so that setup done by the first block is left out.
    fixture.renderBlock();

    AllocationCounter counter;
    for (std::int32_t b = 0; b < 8; ++b)
    {
        // Changes one control per block in turn, for example control 0 from 0.5 to 0.0 and later
        // to 0.4, so ramps run while allocations are counted. Everything in this stretch counts,
        // so a SCOPED_TRACE message here would spoil the result.
        controls.set(b % 4, 0.1 * b);
        fixture.renderBlock();
    }
    // The release and the block after it lie inside the counted stretch as well.
    output->releaseNote();
    fixture.renderBlock();
    EXPECT_EQ(counter.allocations(), 0u);
}

} // namespace
