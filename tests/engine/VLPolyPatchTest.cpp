/*
 * Runs a voice block by block and checks what its layers sound like, along with their state, fades
 * and buffers. A test builds a small graph in a layer by adding nodes, which are numbered in that
 * order, and connecting them; it then starts the layer and renders. Sources with known values make
 * the results exact: a constant 1 turns each output sample into the fade gain, and a block counter
 * shows which block an input was read from. The last tests cover parameter bindings, values set by
 * object id, and cloning.
 */
#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatchInfo.h"
#include "foundation/VLDataBlock.h"
#include "network/VLOpExecDesc.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpSum.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** A source without inputs writing `value` into every frame of its output. */
MixOperator* constantSource(VLRenderEngineAttributes& engine, std::int32_t value)
{
    auto* op = new MixOperator(&engine, 0xB7000F, 0, 1);
    op->attributes.offset = value;
    return op;
}

/** An Output-kind test operator: writes the sum of its one input into every channel. */
MixOperator* outputSink(VLRenderEngineAttributes& engine)
{
    return new MixOperator(&engine, kOpTypeOutput, 1, 0);
}

/** The fade gain of frame i of a block that starts stepsLeft steps from the end. */
double fadeGain(std::int32_t stepsLeft, double step, std::int32_t i)
{
    // The gain runs in a straight line towards the value at which the next block starts. With four
    // steps of 0.25 left it is 1.0 at frame 0 and 0.875 halfway, and the next block begins at
    // 0.75.
    const double a = stepsLeft * step;
    const double b = (stepsLeft - 1) * step;
    // Results are compared for exact equality, so a rearranged formula could fail through rounding
    // alone.
    return a == b ? a : a + i * (b - a) / kVoiceFrames;
}

// Gives every test its own voice with one running layer. As the source is a constant 1, the
// samples can be compared with the gain directly.
class VoiceFadeTest : public ::testing::Test
{
protected:
    /** Layer 0: a constant 1 into an Output-kind sink; started. */
    void SetUp() override
    {
        rig.voice.addNode(0, constantSource(rig.engine, 1));
        rig.voice.addNode(0, outputSink(rig.engine));
        // The nodes were added as 0 and 1. A fatal failure here keeps the test body from running
        // on an unconnected graph.
        ASSERT_NE(rig.voice.connect(0, 0, 0, 1, 0, false), nullptr);
        rig.startLayer(0, 1);
    }

    /** Renders one block and checks both channels against the fade gains. */
    void expectFadeBlock(std::int32_t stepsLeft, double step)
    {
        // The caller passes the steps left before this block, the block itself included. A failed
        // assertion leaves this helper but not the test that called it.
        rig.renderBlock();
        for (std::int32_t c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < kVoiceFrames; ++i)
                ASSERT_EQ(rig.outputs[c][static_cast<std::size_t>(i)], fadeGain(stepsLeft, step, i))
                    << "channel " << c << " frame " << i;
    }

    // Asks for exact zeros, so a faint remainder of a fade counts as a failure.
    void expectSilentBlock()
    {
        rig.renderBlock();
        for (const auto& channel : rig.outputs)
            for (double v : channel)
                ASSERT_EQ(v, 0.0);
    }

    VoiceRig rig;
};

// Three steps take three blocks, from 1 to 2/3, to 1/3 and to 0. The layer counts as running until
// the last of them is done.
TEST_F(VoiceFadeTest, ThreeStepFadeRampsDownAndStops)
{
    rig.renderBlock();
    EXPECT_EQ(rig.outputs[0][0], 1.0);
    EXPECT_EQ(rig.outputs[1][255], 1.0);

    rig.voice.setLayerRunning(0, 3, false);
    // The step is a single-precision quotient widened to double. Dividing 1.0 by 3.0 would give a
    // slightly different number and fail the exact comparison.
    const double step = static_cast<double>(1.0f / 3.0f);
    EXPECT_EQ(rig.voice.getLayerFade(0).step, step);
    EXPECT_EQ(rig.voice.getLayerFade(0).stepsLeft, 3);
    for (std::int32_t left = 3; left >= 1; --left)
    {
        EXPECT_EQ(rig.voice.getLayerState(0), PS_RUNNING);
        expectFadeBlock(left, step);
    }
    EXPECT_EQ(rig.voice.getLayerState(0), PS_STOPPED);
    // A finished fade returns to its idle values: not fading, -1 steps left and a step of 1.0.
    const VLPolyPatch::LayerFade idle = rig.voice.getLayerFade(0);
    EXPECT_EQ(idle.fading, 0);
    EXPECT_EQ(idle.stepsLeft, -1);
    EXPECT_EQ(idle.step, 1.0);
    expectSilentBlock();
}

// A new fade takes over at the gain the old one had reached, so the level does not jump.
TEST_F(VoiceFadeTest, ShorterFadeCarriesTheGainOn)
{
    rig.voice.setLayerRunning(0, 5, false);
    const double first = static_cast<double>(1.0f / 5.0f);
    expectFadeBlock(5, first);
    // One of five steps is done and the gain stands at 4/5. Spread over two blocks that makes
    // steps of 0.4, from 0.8 to 0.4 to 0.
    rig.voice.setLayerRunning(0, 2, false);
    EXPECT_EQ(rig.voice.getLayerFade(0).stepsLeft, 2);
    EXPECT_EQ(rig.voice.getLayerFade(0).step, 4 * first / 2);
    expectFadeBlock(2, 4 * first / 2);
    // A longer request does not lengthen a running fade.
    rig.voice.setLayerRunning(0, 9, false);
    expectFadeBlock(1, 4 * first / 2);
    EXPECT_EQ(rig.voice.getLayerState(0), PS_STOPPED);
}

// Each interruption comes after one of four steps. It must end the fade and stop the layer,
// instead of leaving it running at a held gain.
TEST_F(VoiceFadeTest, InterruptedFadesNeverLeaveALayerSoundingWithoutSteps)
{
    struct Case
    {
        const char* name;
        void (*interrupt)(VLPolyPatch&);
    };
    const Case cases[] = {
        {"reset", [](VLPolyPatch& v) { v.reset(); }},
        {"buffers cleared", [](VLPolyPatch& v) { v.clearLayerBuffers(0); }},
        {"layer re-enabled", [](VLPolyPatch& v) { v.setPartActive(0, true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case before left the layer stopped, and a stopped layer would not begin a fade.
        rig.voice.setLayerRunning(0, 0, true);
        rig.voice.setLayerRunning(0, 4, false);
        expectFadeBlock(4, 0.25);
        c.interrupt(rig.voice);
        // Whatever ended the fade, the layer is silent from now on and its gain stays put.
        expectSilentBlock();
        // A second silent block shows that the sound does not return once the buffers have changed
        // halves.
        expectSilentBlock();
        EXPECT_EQ(rig.voice.getLayerState(0), PS_STOPPED);
        EXPECT_EQ(rig.voice.getLayerFade(0).fading, 0);
        EXPECT_EQ(rig.voice.getLayerFade(0).stepsLeft, -1);
    }
}

TEST_F(VoiceFadeTest, StartingForgetsAnEarlierFadeAndStoppedLayersOnlyStop)
{
    rig.voice.setLayerRunning(0, 5, false);
    rig.renderBlock();
    // One of the five steps has been used up.
    ASSERT_EQ(rig.voice.getLayerFade(0).stepsLeft, 4);
    // Starting the layer drops the fade, so the next block is back at full gain instead of 4/5.
    rig.voice.setLayerRunning(0, 0, true);
    EXPECT_EQ(rig.voice.getLayerFade(0).stepsLeft, -1);
    EXPECT_EQ(rig.voice.getLayerFade(0).fading, 0);
    rig.renderBlock();
    EXPECT_EQ(rig.outputs[0][17], 1.0);

    // The next fade counts its own steps, not the four left from before.
    rig.voice.setLayerRunning(0, 2, false);
    // Starts at 2 * 0.5 = 1.0. Had the old fade survived, it would start at 0.8.
    expectFadeBlock(2, 0.5);
    expectFadeBlock(1, 0.5);

    // Asked of a stopped layer, a fade only marks it stopped.
    rig.voice.setLayerRunning(0, 3, false);
    EXPECT_EQ(rig.voice.getLayerState(0), PS_STOPPED);
    EXPECT_EQ(rig.voice.getLayerFade(0).fading, 0);
    expectSilentBlock();

    // Without fade steps a running layer stops at once.
    rig.voice.setLayerRunning(0, 0, true);
    rig.voice.setLayerRunning(0, 0, false);
    EXPECT_EQ(rig.voice.getLayerState(0), PS_STOPPED);
    expectSilentBlock();
}

TEST(VoiceRenderTest, FeedbackReadsThePreviousBlockAndUnconnectedInputsReadSilence)
{
    // Source counting 1, 2, 3, ... -> mixer (input 1 as given) -> Output-kind sink.
    for (const SecondInputCase& c : secondInputCases())
    {
        SCOPED_TRACE(c.name);
        VoiceRig rig;
        auto* mixer = new MixOperator(&rig.engine, 0xB7000F, 2, 1);
        // Added in the order source, mixer, sink, which makes them nodes 0, 1 and 2 in the
        // connections below.
        rig.voice.addNode(2, new BlockCountOperator(&rig.engine));
        rig.voice.addNode(2, mixer);
        rig.voice.addNode(2, outputSink(rig.engine));
        rig.voice.connect(2, 0, 0, 1, 0, false);
        rig.voice.connect(2, 1, 0, 2, 0, false);
        // The mixer feeds itself here, so this input can only hold what it wrote one block
        // earlier, and silence in the first block.
        if (c.input1FromSelf)
            rig.voice.connect(2, 1, 0, 1, 1, false);
        if (c.input1FromSource)
            rig.voice.connect(2, 0, 0, 1, 1, false);
        rig.startLayer(2, 2);
        for (double expected : c.expected)
        {
            // Each buffer has two halves, and every render switches between them. That keeps the
            // previous block readable while the new one is written.
            const std::int32_t half = rig.voice.getBufferHalf();
            rig.renderBlock();
            EXPECT_EQ(rig.outputs[0][0], expected);
            EXPECT_EQ(rig.outputs[1][255], expected);
            EXPECT_NE(rig.voice.getBufferHalf(), half);
        }
        if (!c.input1FromSelf && !c.input1FromSource)
        {
            // Compares addresses: an open input gets the engine's shared zero block, not a buffer
            // that happens to hold zeros.
            EXPECT_EQ(mixer->lastInputs[1], rig.engine.getZeroBlock());
        }
    }
}

TEST(VoiceRenderTest, SourceMissingFromTheListReadsSilence)
{
    VoiceRig rig;
    auto* mixer = new MixOperator(&rig.engine, 0xB7000F, 2, 1);
    rig.voice.addNode(0, constantSource(rig.engine, 3));
    rig.voice.addNode(0, mixer);
    // A list whose only descriptor names node 0 as the source of both inputs without
    // listing it (a list made for another graph).
    VLSmartPtr<VLNetworkInfo> list(new VLPolyPatchInfo());
    VLNodeExecDesc* descriptor = list->addNodeDescriptor();
    descriptor->setNodeIndex(1);
    // Input 0 names output 0 of node 0, which has no descriptor and so no block to read.
    descriptor->setSource(0, 0, 0);
    // Input 1 names no source at all, so the test covers both ways in which an input can lack a
    // block.
    descriptor->setSource(1, -1, -1);
    descriptor->appendOutputBufferId(list->nextBufferId());
    list->addOutputCount(1);
    // The list is set before the layer is prepared, and the layer is prepared before it runs,
    // since rendering follows this list.
    rig.voice.setExecutionList(0, list);
    rig.voice.setActive(true);
    rig.voice.prepareLayer(0);
    rig.voice.setLayerRunning(0, 0, true);
    rig.renderBlock();
    // Checked first, because the recorded inputs mean nothing until the mixer has been called.
    ASSERT_EQ(mixer->calls, 1);
    EXPECT_EQ(mixer->lastInputs[0], rig.engine.getZeroBlock());
    EXPECT_EQ(mixer->lastInputs[1], rig.engine.getZeroBlock());
}

TEST(VoiceRenderTest, RendersLikeTheLayerNetworkAloneAndAllocatesNothing)
{
    // Layer 0: Input -> Sum (+ its own output fed back) -> Output, loaded from "ptch"
    // bytes; layer 1 the same patch, fading out over three blocks meanwhile.
    VoiceRig rig;
    auto* sum = new VLOpSum(&rig.engine);
    ASSERT_TRUE(sum->setPortCount(VLNetNode::kInputPort, 2));
    sum->setInputScale(1, 0.5);
    const VLSmartPtr<VLRiffPacker> patch =
        patchOf({operatorWithRoutes(new VLOpInput(&rig.engine), {}),
                 operatorWithRoutes(sum, {routeChunk(-1, 0, 0), routeChunk(0, 0, 1)}),
                 operatorWithRoutes(new VLOpOutput(&rig.engine), {routeChunk(-1, 0, 0)})});
    rig.voice.setActive(true);
    // One patch object fills both layers, and each load makes operators of its own.
    for (std::int32_t layer : {0, 1})
    {
        ASSERT_EQ(rig.voice.loadPatchRiff(patch, layer), 1);
        ASSERT_EQ(rig.voice.findOutputOperator(layer), 2);
        rig.startLayer(layer, 2);
    }
    rig.voice.noteOn(60, 1.0);
    // Layer 1 ends its fade in the third of the five blocks, so the count also covers the stop and
    // two blocks after it.
    rig.voice.setLayerRunning(1, 3, false);
    // The channel number shifts the phase, so mixed-up channels would show in the comparison.
    rig.fillInputs([](std::int32_t c, std::int32_t f) { return 0.2 * std::sin(0.03 * f + c); });

    {
        // Loading, starting and filling the inputs are done by now, so the counter sees just the
        // rendering.
        AllocationCounter counter;
        for (int block = 0; block < 5; ++block)
            rig.renderBlock();
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(rig.voice.getLayerState(1), PS_STOPPED);
    EXPECT_EQ(rig.voice.getLayerState(0), PS_RUNNING);

    // Once the fade is over the voice sounds exactly as one layer of the same patch does.
    VoiceRig single;
    single.voice.setActive(true);
    // Uses another slot, which must make no difference to the sound.
    ASSERT_EQ(single.voice.loadPatchRiff(patch, 3), 1);
    single.startLayer(3, 2);
    single.voice.noteOn(60, 1.0);
    single.fillInputs([](std::int32_t c, std::int32_t f) { return 0.2 * std::sin(0.03 * f + c); });
    // The Sum feeds on its own past output, so both voices need the same number of blocks behind
    // them before the sixth is compared.
    for (int block = 0; block < 5; ++block)
        single.renderBlock();
    rig.renderBlock();
    single.renderBlock();
    double energy = 0.0;
    for (std::int32_t c = 0; c < 2; ++c)
        for (std::int32_t f = 0; f < kVoiceFrames; ++f)
        {
            ASSERT_EQ(rig.outputs[c][f], single.outputs[c][f]) << c << " " << f;
            // Guards against two silent voices passing as equal.
            energy += std::abs(rig.outputs[c][f]);
        }
    EXPECT_GT(energy, 0.0);
}

TEST(VoiceRenderTest, DeactivationKeepsRunningLayersAndRestartsThemWithFreshBuffers)
{
    VoiceRig rig;
    rig.voice.addNode(1, new BlockCountOperator(&rig.engine));
    rig.voice.addNode(1, outputSink(rig.engine));
    rig.voice.connect(1, 0, 0, 1, 0, false);
    rig.startLayer(1, 1);
    rig.renderBlock();
    ASSERT_NE(rig.voice.getLayerBlock(1), nullptr);
    // One buffer pair, for the counter's output; the sink has none.
    EXPECT_EQ(rig.voice.getLayerBlockSize(1), 1 * VLPolyPatch::kBufferPairSize);

    // Deactivating frees the layer's block but keeps its running state, so activating is enough to
    // make it sound again.
    rig.voice.setActive(false);
    EXPECT_EQ(rig.voice.getLayerBlock(1), nullptr);
    rig.voice.setActive(true);
    EXPECT_EQ(rig.voice.getLayerState(1), PS_RUNNING);
    ASSERT_NE(rig.voice.getLayerBlock(1), nullptr);
    EXPECT_EQ(rig.voice.getLayerBlock(1)[0], 0.0);
    // The rig renders two channels, so the third scratch block stays unset.
    EXPECT_EQ(rig.voice.getLayerFade(1).scratch[1] != nullptr, true);
    EXPECT_EQ(rig.voice.getLayerFade(1).scratch[2], nullptr);
    rig.renderBlock();
    // The counter goes on to 2 instead of starting over at 1: the buffers are new, but the
    // operators keep their own state.
    EXPECT_EQ(rig.outputs[0][0], 2.0);
}

TEST(VoiceRenderTest, SwapExchangesEverythingOfTwoLayers)
{
    VoiceRig rig;
    rig.voice.addNode(3, constantSource(rig.engine, 2));
    rig.voice.addNode(3, outputSink(rig.engine));
    rig.voice.connect(3, 0, 0, 1, 0, false);
    rig.startLayer(3, 1);
    // A fade under way gives the fade records of the two slots different contents to exchange.
    rig.voice.setLayerRunning(3, 4, false);
    const double* block = rig.voice.getLayerBlock(3);

    rig.voice.swapParts(0, 3);
    EXPECT_EQ(rig.voice.getNodeCount(0), 2);
    EXPECT_EQ(rig.voice.getNodeCount(3), 0);
    // The same address shows that the buffers change hands and are not copied.
    EXPECT_EQ(rig.voice.getLayerBlock(0), block);
    EXPECT_EQ(rig.voice.getLayerBlock(3), nullptr);
    EXPECT_EQ(rig.voice.getLayerState(0), PS_RUNNING);
    EXPECT_EQ(rig.voice.getLayerState(3), PS_STOPPED);
    EXPECT_EQ(rig.voice.getLayerFade(0).stepsLeft, 4);
    EXPECT_EQ(rig.voice.getLayerFade(3).stepsLeft, -1);
    rig.renderBlock();
    // The constant 2 at the start of a four-step fade, where the gain is still 1.0.
    EXPECT_EQ(rig.outputs[0][0], 2.0 * fadeGain(4, 0.25, 0));
}

TEST(VoiceParametersTest, UsageRenumberingAndAssignment)
{
    VoiceRig rig;
    for (std::int32_t layer : {0, 3})
    {
        auto* op = new MixOperator(&rig.engine, 0xB7000F, 3, 1);
        // Inputs 0 and 2 are bound to parameters 5 and 2, while input 1 stays unbound at -1.
        op->setInputControlMap(0, 5);
        op->setInputControlMap(2, 2);
        rig.voice.addNode(layer, op);
        rig.voice.addNode(layer, outputSink(rig.engine));
        rig.voice.connect(layer, 0, 0, 1, 0, false);
        rig.startLayer(layer, 1);
    }
    EXPECT_TRUE(rig.voice.isParameterUsed(5));
    EXPECT_FALSE(rig.voice.isParameterUsed(0));
    rig.voice.setLayerRunning(0, 0, false);
    // The last slot (the part's spare) never counts, even running.
    EXPECT_FALSE(rig.voice.isParameterUsed(5));
    // Asked about one layer, the voice does count the last slot.
    EXPECT_TRUE(rig.voice.layerUsesParameter(3, 5));

    // Numbers the used parameters from 0 in ascending order of their old numbers, not in input
    // order: 2 becomes 0 and 5 becomes 1. Unbound inputs keep -1.
    rig.voice.renumberLayerParameters(3);
    const VLNetNode* op = rig.voice.getNode(3, 0);
    EXPECT_EQ(op->getInputControlMap(2), 0);
    EXPECT_EQ(op->getInputControlMap(0), 1);
    EXPECT_EQ(op->getInputControlMap(1), -1);

    // Assignment: inputs of a small scale are unbound, the rest (not flagged here) keep theirs.
    rig.voice.getNode(3, 1)->setInputScale(0, 0.04);
    rig.voice.getNode(3, 1)->setInputControlMap(0, 7);
    rig.voice.assignLayerParameters(3);
    EXPECT_EQ(rig.voice.getNode(3, 1)->getInputControlMap(0), -1);
}

TEST(VoiceParametersTest, OperatorValuesByObjectId)
{
    VoiceRig rig;
    auto* output = new VLOpOutput(&rig.engine);
    rig.voice.addNode(0, output);
    const std::int64_t id = output->getId();
    const double rise = 0.5;
    const std::int32_t count = 3;
    // Sixteen bytes, too few for the three entries that the list case announces.
    VLSmartPtr<VLDataBlock> shortBlock(new VLDataBlock(16));
    shortBlock->setSize(16);

    struct Case
    {
        const char* name;
        std::int64_t id;
        std::int32_t type;
        const void* value;
        VLSmartPtr<VLDataBlock> data;
        std::int32_t expected;
    };
    // A result of 1 means accepted, 31 an unsupported type and 17 a bad value. An id that matches
    // no operator also gives 1, although nothing is written.
    const Case cases[] = {
        {"real value", id, 1, &rise, {}, 1},
        {"unknown operator", id + 1, 1, &rise, {}, 1},
        {"type 5", id, 5, &rise, {}, 31},
        {"type 9", id, 9, &rise, {}, 31},
        {"null value", id, 1, nullptr, {}, 17},
        {"list longer than its block", id, 6, &count, shortBlock, 17},
        {"breakpoints without a block", id, 7, &count, {}, 17},
        {"bad parameter index", id, 2, &count, {}, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.voice.setOperatorValue(0, c.id, 0, c.type, c.value, c.data), c.expected);
    }
    // The first case set 0.5, and none of the later ones may have changed it.
    EXPECT_EQ(output->getRealValue(0), 0.5);
}

} // namespace

namespace
{

TEST(VoiceRenderTest, CloneRendersLikeTheOriginalFromBuffersOfItsOwn)
{
    VoiceRig rig;
    rig.voice.addNode(0, new BlockCountOperator(&rig.engine));
    auto* mixer = new MixOperator(&rig.engine, 0xB7000F, 2, 1);
    rig.voice.addNode(0, mixer);
    rig.voice.addNode(0, outputSink(rig.engine));
    rig.voice.connect(0, 0, 0, 1, 0, false);
    rig.voice.connect(0, 1, 0, 1, 1, false); // feedback
    rig.voice.connect(0, 1, 0, 2, 0, false);
    rig.startLayer(0, 2);
    // Two blocks give the counter and the feedback a past, which the clone has to take over.
    rig.renderBlock();
    rig.renderBlock();

    std::unique_ptr<VLPolyPatch> copy(static_cast<VLPolyPatch*>(rig.voice.clone()));
    EXPECT_STREQ(copy->getClassName(), "VLPolyPatch");
    // The clone is running and has its own buffers without being started again.
    ASSERT_NE(copy->getLayerBlock(0), nullptr);
    EXPECT_NE(copy->getLayerBlock(0), rig.voice.getLayerBlock(0));
    EXPECT_EQ(copy->getLayerState(0), PS_RUNNING);
    double out[2][kVoiceFrames] = {};
    double* outputs[2] = {out[0], out[1]};
    // The clone renders first. If the two shared a counter or a buffer, the original's next block
    // would come out different. No inputs are passed, as this graph has no input operator.
    copy->render(0, nullptr, 2, outputs, kVoiceFrames);
    rig.renderBlock();
    // Both continue from the same fed-back block; the cloned counter continues its count.
    EXPECT_EQ(out[0][0], rig.outputs[0][0]);
    // Count plus previous output: 1 + 0 = 1, 2 + 1 = 3, 3 + 3 = 6.
    EXPECT_EQ(rig.outputs[0][0], 6.0);
}

} // namespace
