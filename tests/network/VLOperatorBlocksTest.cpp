/*
 * Checks the helpers an operator uses to get at its blocks, owner, controls, ranges and port
 * names, then the behaviour those helpers are meant to give a whole operator. The plain tests call
 * the helpers directly with small arrays in which blocks are null, missing or past the stated
 * count. KindCallContract then runs for each entry of kOperatorKinds: SetUp registers the kinds in
 * an engine, clones the prototype of the kind and binds controls, after which the tests call
 * process with too many frames or with missing blocks.
 */
#include "network/VLOperatorBlocks.h"

#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ControlValueBank.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace
{

constexpr std::int32_t kIn = VLNetNode::kInputPort;
constexpr std::int32_t kOut = VLNetNode::kOutputPort;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string text(const VLSmartPtr<VLString>& name)
{
    return name.isNull() ? std::string("<none>") : std::string(name->cStr());
}

TEST(VLOperatorBlocksTest, BlockAccessToleratesWhatACallDoesNotHandOver)
{
    EXPECT_EQ(clampBlockFrames(-5), 0);
    EXPECT_EQ(clampBlockFrames(100), 100);
    EXPECT_EQ(clampBlockFrames(kInternalBlockFrames + 1), kInternalBlockFrames);

    // Just the first sample is set and the rest are zero, so the checks below compare addresses to
    // tell these blocks from the silent one.
    double a[kInternalBlockFrames] = {1.5};
    double b[kInternalBlockFrames] = {2.5};
    const double* inputs[3] = {a, nullptr, b};
    EXPECT_EQ(inputOrZeros(3, inputs, 0), a);
    EXPECT_EQ(inputOrZeros(3, inputs, 2), b);
    // Four ways for an input to be absent: a null entry, an index equal to the count, a negative
    // index and a null array. In the second the array does hold b at index 2, but the count of 2
    // says it was not handed over.
    for (const double* silent : {inputOrZeros(3, inputs, 1), inputOrZeros(2, inputs, 2),
                                 inputOrZeros(3, inputs, -1), inputOrZeros(3, nullptr, 0)})
    {
        // This compares pointers: callers get the one shared block of zeros, not a block filled
        // for the call.
        ASSERT_EQ(silent, kSilentBlock);
    }
    for (double v : kSilentBlock)
        ASSERT_EQ(v, 0.0);
    EXPECT_EQ(firstSample(3, inputs, 2), 2.5);
    EXPECT_EQ(firstSample(3, inputs, 1), 0.0);

    double* outputs[2] = {a, nullptr};
    EXPECT_EQ(outputOrNull(2, outputs, 0), a);
    EXPECT_EQ(outputOrNull(2, outputs, 1), nullptr);
    EXPECT_EQ(outputOrNull(1, outputs, 1), nullptr);
    EXPECT_EQ(outputOrNull(2, nullptr, 0), nullptr);

    // The arguments are the count, the array and the number of blocks needed. With one needed, the
    // null at index 1 does not matter.
    EXPECT_TRUE(hasBlocks(3, inputs, 1));
    EXPECT_FALSE(hasBlocks(3, inputs, 2)); // block 1 is null
    EXPECT_FALSE(hasBlocks(0, inputs, 1));
    EXPECT_FALSE(hasBlocks(1, static_cast<const double* const*>(nullptr), 1));
    EXPECT_TRUE(hasBlocks(2, outputs, 1));
    EXPECT_FALSE(hasBlocks(2, outputs, 2));
}

TEST(VLOperatorBlocksTest, ZeroOutputsWritesOnlyTheGivenFramesOfTheGivenBlocks)
{
    std::vector<std::vector<double>> blocks(3, std::vector<double>(8, 7.0));
    double* outputs[4] = {blocks[0].data(), blocks[1].data(), nullptr, blocks[2].data()};

    // The last two arguments are the frames and the first output to clear. Starting at output 1,
    // three frames are zeroed in outputs 1 and 3, the null output 2 is skipped and output 0 keeps
    // its 7.0.
    zeroOutputs(4, outputs, 3, 1);
    EXPECT_EQ(blocks[0], std::vector<double>(8, 7.0));
    for (std::size_t k : {1u, 2u})
        EXPECT_EQ(blocks[k], (std::vector<double>{0, 0, 0, 7, 7, 7, 7, 7}));

    // Zero frames, negative frames and a null array must all leave block 0 as it was. Without a
    // fourth argument clearing starts at output 0, as the last call shows.
    zeroOutputs(4, outputs, 0);
    zeroOutputs(4, outputs, -3);
    zeroOutputs(4, nullptr, 8);
    EXPECT_EQ(blocks[0], std::vector<double>(8, 7.0));
    zeroOutputs(1, outputs, 8);
    EXPECT_EQ(blocks[0], std::vector<double>(8, 0.0));
}

TEST(VLOperatorBlocksTest, ReadyToRenderNeedsActivityAndEveryBlockElseZerosTheOutputs)
{
    test::MixOperator op(nullptr);
    double a[4] = {1, 1, 1, 1};
    double b[4] = {2, 2, 2, 2};
    const double* inputs[2] = {a, b};
    const double* shortInputs[2] = {a, nullptr};
    struct Case
    {
        bool active;
        const double* const* inputs;
        std::int32_t inputCount;
        bool ready;
    };
    for (const Case& c : {Case{true, inputs, 2, true}, Case{false, inputs, 2, false},
                          Case{true, shortInputs, 2, false}, Case{true, inputs, 1, false},
                          Case{true, nullptr, 2, false}})
    {
        op.setActive(c.active);
        std::vector<double> first(4, 7.0);
        std::vector<double> second(4, 7.0);
        double* outputs[2] = {first.data(), second.data()};
        EXPECT_EQ(readyToRender(op, c.inputCount, c.inputs, 2, 2, outputs, 2, 3), c.ready);
        // When ready, the outputs are left for the caller to fill, so the 7.0 stays. When refused,
        // exactly the 3 requested frames are silenced and the fourth sample is kept.
        const std::vector<double> expected =
            c.ready ? std::vector<double>(4, 7.0) : std::vector<double>{0, 0, 0, 7};
        EXPECT_EQ(first, expected);
        EXPECT_EQ(second, expected);
    }
    // A required output is missing here. The call is refused, yet the output that does exist is
    // still silenced.
    op.setActive(true);
    double out[4] = {7, 7, 7, 7};
    double* oneOutput[2] = {out, nullptr};
    EXPECT_FALSE(readyToRender(op, 2, inputs, 2, 2, oneOutput, 2, 4));
    EXPECT_EQ(out[3], 0.0);
}

TEST(VLOperatorBlocksTest, ConnectionsAndBoundControls)
{
    VLOpExecDesc descriptor;
    descriptor.setInputBufferId(0, 3);
    descriptor.setInputBufferId(1, -1);
    EXPECT_TRUE(isInputConnected(&descriptor, 0));
    EXPECT_FALSE(isInputConnected(&descriptor, 1));
    EXPECT_FALSE(isInputConnected(&descriptor, 5));
    EXPECT_FALSE(isInputConnected(nullptr, 0));

    VLRenderEngineAttributes engine;
    test::MixOperator op(&engine, 0xB7000F, 2, 1);
    // The rate is looked up through the owner on each call, so configuring the engine after the
    // operator was built still changes the answer. Without an owner it is 44100.
    EXPECT_EQ(ownerSampleRate(op), 44100.0);
    engine.configure(48000.0, 1.0, 2, 2);
    EXPECT_EQ(ownerSampleRate(op), 48000.0);
    EXPECT_EQ(ownerSampleRate(test::MixOperator(nullptr)), 44100.0);

    test::ControlValueBank controls;
    const std::int32_t index = controls.add(0.25);
    op.setControlValues(controls.vector());
    op.setInputControlMap(1, index);
    // A mapped input gives the control object itself, and its factor is that control's value. An
    // unmapped input gives null and the factor 1.0, which leaves a product unchanged.
    EXPECT_EQ(boundControl(op, 1), controls.at(index));
    EXPECT_EQ(boundFactor(op, 1), controls.value(index));
    EXPECT_EQ(boundControl(op, 0), nullptr);
    EXPECT_EQ(boundFactor(op, 0), 1.0);
    op.setInputControlMap(1, 4); // past the engine's control values
    EXPECT_EQ(boundFactor(op, 1), 1.0);
}

TEST(VLOperatorBlocksTest, RangesAreHalfOpen)
{
    // The arguments are minimum and width, so the range ends at 0.25 + 0.5 = 0.75, which is itself
    // outside.
    const VLFRange real = realRange(0.25, 0.5);
    EXPECT_EQ(real.getMinimum(), 0.25);
    EXPECT_EQ(real.getWidth(), 0.5);
    EXPECT_TRUE(inHalfOpenRange(real, 0.25));
    EXPECT_TRUE(inHalfOpenRange(real, 0.7499999));
    EXPECT_FALSE(inHalfOpenRange(real, 0.75));
    EXPECT_FALSE(inHalfOpenRange(real, 0.2499999));
    // NaN fails every ordered comparison, so it is refused only if the check asks for being
    // inside; a check for being outside would let it through.
    EXPECT_FALSE(inHalfOpenRange(real, kNaN));

    // -24 plus a width of 48 gives the maximum 24, so 23 is the largest integer inside.
    const VLIRange integers = intRange(-24, 48);
    EXPECT_EQ(integers.getMaximum(), 24);
    EXPECT_TRUE(inHalfOpenRange(integers, -24));
    EXPECT_TRUE(inHalfOpenRange(integers, 23));
    EXPECT_FALSE(inHalfOpenRange(integers, 24));
    EXPECT_FALSE(inHalfOpenRange(integers, -25));
}

TEST(VLOperatorBlocksTest, FixedPortNames)
{
    auto name = [](std::int32_t direction, std::int32_t index) {
        return text(fixedPortName(direction, index, {"In A", "In B"}, {"Out"}));
    };
    EXPECT_EQ(name(kIn, 0), "In A");
    EXPECT_EQ(name(kIn, 1), "In B");
    EXPECT_EQ(name(kOut, 0), "Out");
    EXPECT_EQ(name(kIn, 2), "<none>");
    EXPECT_EQ(name(kIn, -1), "<none>");
    EXPECT_EQ(name(kOut, 1), "<none>");
    EXPECT_EQ(name(0, 0), "<none>");
    EXPECT_EQ(name(3, 0), "<none>");
    // An empty list on the side asked for gives no name; the other side's list is not used
    // instead.
    EXPECT_EQ(text(fixedPortName(kIn, 0, {}, {"Out"})), "<none>");
    EXPECT_EQ(text(makePortName("Any Text")), "Any Text");
}

/** Every kind, active and fed as a voice would feed it, except that the call is malformed. */
class KindCallContract : public ::testing::TestWithParam<VLOperatorKindInfo>
{
protected:
    void SetUp() override
    {
        // The prototype lookup below depends on this registration.
        registerOperatorKinds(engine);
        VLOperator* prototype = engine.getOperatorPrototype(GetParam().typeId);
        ASSERT_NE(prototype, nullptr);
        // The test changes a clone that it owns, so the engine's prototype keeps its state.
        op.reset(static_cast<VLOperator*>(prototype->clone()));
        op->setControlValues(controls.vector());
        op->setActive(true);
        inputCount = op->getPortCount(kIn);
        // At least one block per engine channel is provided, so a kind with fewer output ports
        // than the engine has channels still gets a block for each channel.
        outputCount = std::max(op->getPortCount(kOut), engine.getOutputChannelCount());
    }

    // Members are destroyed in reverse order, so op goes before the controls and the engine it was
    // set up with.
    VLRenderEngineAttributes engine;
    test::ControlValueBank controls;
    std::unique_ptr<VLOperator> op;
    std::int32_t inputCount = 0;
    std::int32_t outputCount = 0;
};

// A call that claims more frames than a block holds reads and writes one block: the input
// blocks are exactly one block long (the sanitizer build sees any read past them) and the
// output blocks keep what lies past the first 256 frames.
TEST_P(KindCallContract, MoreFramesThanABlockTouchOneBlock)
{
    // The marker is not zero, so even silence written past the block would show.
    constexpr double kMarker = -4321.0;
    std::vector<std::vector<double>> in(static_cast<std::size_t>(inputCount),
                                        std::vector<double>(kInternalBlockFrames, 0.5));
    // Outputs are two blocks long, so a short overrun lands in memory the test can inspect.
    std::vector<std::vector<double>> out(static_cast<std::size_t>(outputCount),
                                         std::vector<double>(2 * kInternalBlockFrames, kMarker));
    std::vector<const double*> inputs;
    std::vector<double*> outputs;
    for (auto& block : in)
        inputs.push_back(block.data());
    for (auto& block : out)
        outputs.push_back(block.data());
    // 257 frames catch an overrun by a single frame; 1000 would pass even the end of the 512-frame
    // outputs.
    for (std::int32_t frames : {kInternalBlockFrames + 1, 1000})
    {
        op->process(inputCount, inputs.data(), outputCount, outputs.data(), frames, nullptr);
        for (const auto& block : out)
        {
            for (std::size_t f = kInternalBlockFrames; f < block.size(); ++f)
                ASSERT_EQ(block[f], kMarker) << "frame " << f;
        }
    }
}

// Null arrays, null blocks and counts of zero render silence or nothing, never a crash, and
// allocate nothing.
TEST_P(KindCallContract, MissingBlocksAreTolerated)
{
    std::vector<double> block(kInternalBlockFrames, 0.25);
    std::vector<const double*> someInputs(static_cast<std::size_t>(inputCount), nullptr);
    if (!someInputs.empty())
        someInputs[0] = block.data();
    std::vector<double> target(kInternalBlockFrames, 9.0);
    // Only the last output has a block, so a kind has to get past the null entries before it.
    std::vector<double*> someOutputs(static_cast<std::size_t>(outputCount), nullptr);
    if (!someOutputs.empty())
        someOutputs.back() = target.data();

    // Created after the vectors, so that their allocations are not counted.
    test::AllocationCounter counter;
    op->process(0, nullptr, 0, nullptr, kInternalBlockFrames, nullptr);
    op->process(inputCount, nullptr, outputCount, nullptr, kInternalBlockFrames, nullptr);
    op->process(inputCount, someInputs.data(), outputCount, someOutputs.data(),
                kInternalBlockFrames, nullptr);
    // The array is there but the count is 0, and the count decides.
    op->process(0, someInputs.data(), outputCount, someOutputs.data(), kInternalBlockFrames,
                nullptr);
    EXPECT_EQ(counter.allocations(), 0u);
    // A kind may write silence, write a signal or leave the 9.0 alone, so only NaN is ruled out.
    for (double v : target)
        ASSERT_FALSE(std::isnan(v));
}

// The class name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(EveryKind, KindCallContract, ::testing::ValuesIn(kOperatorKinds),
                         [](const ::testing::TestParamInfo<VLOperatorKindInfo>& info)
                         { return std::string(info.param.className); });

} // namespace
