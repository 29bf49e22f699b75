/*
 * Small operator networks are built in the render fixture, rendered block by block, and checked
 * through the samples, the block pointers the operators received and the descriptors of the
 * execution list. Operators must be added before they are connected, and the network must be built
 * from a start operator before it renders. Blocks come in pairs chosen by a parity that changes
 * with each rendered block, which is how feedback reaches the previous block's output.
 */
#include "tests/support/NetworkRenderFixture.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorKinds.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

class NetworkRenderFixtureTest : public ::testing::Test
{
protected:
    /** Every frame of the block equals `value`. */
    static void expectBlock(const double* block, double value)
    {
        // The assertion leaves just this helper, before a null block is read; the calling test
        // carries on.
        ASSERT_NE(block, nullptr);
        for (std::int32_t f = 0; f < NetworkRenderFixture::kFrames; ++f)
            ASSERT_EQ(block[f], value) << "frame " << f;
    }

    // Declared before the fixture because members are initialised in this order and the fixture's
    // initialiser uses it.
    VLRenderEngineAttributes attributes;
    NetworkRenderFixture fixture{attributes};
};

TEST_F(NetworkRenderFixtureTest, RoutedInputsReadTheirSourcesAndFeedbackReadsThePreviousBlock)
{
    for (const SecondInputCase& c : secondInputCases())
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own network and a new source, so block counts and feedback from one
        // case can't leak into the next.
        NetworkRenderFixture local(attributes);
        auto* source = new BlockCountOperator(&attributes);
        auto* mixer = new MixOperator(&attributes, 0xB7000F, 2, 1);
        auto* idle = new MixOperator(&attributes, 0xB7000F, 1, 1);
        const std::int32_t s = local.addOperator(source);
        const std::int32_t m = local.addOperator(mixer);
        local.addOperator(idle);
        ASSERT_NE(local.connect(s, 0, m, 0), nullptr);
        if (c.input1FromSelf)
        {
            ASSERT_NE(local.connect(m, 0, m, 1), nullptr);
        }
        if (c.input1FromSource)
        {
            ASSERT_NE(local.connect(s, 0, m, 1), nullptr);
        }
        ASSERT_TRUE(local.build(m));
        // Three operators were added, but the list holds the source and the mixer alone. The
        // mixer's connection to itself adds no further entry.
        ASSERT_EQ(local.getExecutionList()->getDescriptorCount(), 2);
        EXPECT_TRUE(mixer->isActive());

        for (double expected : c.expected)
        {
            // Rendering changes the parity, so it is read first. The blocks of a case must run in
            // sequence, since with feedback each expected value builds on the block before.
            const std::int32_t parity = local.getParity();
            local.renderBlock();
            expectBlock(local.getOutputBlock(m, 0), expected);
            EXPECT_EQ(mixer->lastInputCount, 2);
            if (!c.input1FromSelf && !c.input1FromSource)
            {
                // An unconnected input is bound to the shared zero block, so the operator still
                // receives a valid pointer for it.
                EXPECT_EQ(mixer->lastInputs[1], attributes.getZeroBlock());
            }
            EXPECT_NE(local.getParity(), parity);
        }
        EXPECT_EQ(idle->calls, 0); // not upstream of the start node: not run
    }
}

TEST_F(NetworkRenderFixtureTest, InputAndOutputKindsGetTheChannelBlocks)
{
    // The input operator is created with no inputs and the output operator with no outputs. The
    // fixture's two channels take those places, hence the counts of 2 checked below.
    auto* input = new MixOperator(&attributes, kOpTypeInput, 0, 1);
    auto* output = new MixOperator(&attributes, kOpTypeOutput, 1, 0);
    const std::int32_t i = fixture.addOperator(input);
    const std::int32_t o = fixture.addOperator(output);
    ASSERT_NE(fixture.connect(i, 0, o, 0), nullptr);
    ASSERT_TRUE(fixture.build(o));
    for (std::int32_t f = 0; f < NetworkRenderFixture::kFrames; ++f)
    {
        fixture.getInputChannel(0)[f] = 0.25;
        fixture.getInputChannel(1)[f] = 0.5;
    }
    // Channels 0 and 1 exist; an index past them gives null.
    EXPECT_EQ(fixture.getInputChannel(2), nullptr);

    {
        // Three blocks use both parities, so neither half of the block pairs may allocate while
        // rendering.
        AllocationCounter counter;
        fixture.render(3);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(input->lastInputCount, 2);
    EXPECT_EQ(input->lastInputs[0], fixture.getInputChannel(0));
    EXPECT_EQ(output->lastOutputCount, 2);
    EXPECT_EQ(output->lastOutputs[1], fixture.getOutputChannel(1));
    // The two channels are summed, 0.25 + 0.5 = 0.75, and that sum reaches both output channels.
    // These values are exact in binary, so the exact comparison holds.
    expectBlock(fixture.getOutputBlock(i, 0), 0.75);
    expectBlock(fixture.getOutputChannel(0), 0.75);
    expectBlock(fixture.getOutputChannel(1), 0.75);
}

TEST_F(NetworkRenderFixtureTest, BindingFollowsTheDescriptors)
{
    auto* source = new BlockCountOperator(&attributes);
    auto* mixer = new MixOperator(&attributes, 0xB7000F, 2, 1);
    const std::int32_t s = fixture.addOperator(source);
    const std::int32_t m = fixture.addOperator(mixer);
    fixture.connect(s, 0, m, 1);
    fixture.connect(m, 0, m, 0);
    // Two operators exist, so 5 names none and the build fails. The failure doesn't prevent the
    // valid build that follows.
    EXPECT_FALSE(fixture.build(5));
    ASSERT_TRUE(fixture.build(m));
    VLPolyPatchInfo* list = fixture.getExecutionList();
    ASSERT_NE(list, nullptr);
    // The source feeds the mixer and so takes entry 0, leaving the mixer at entry 1.
    auto* last = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getOperator(), mixer);
    EXPECT_EQ(last->getInputCount(), 2);
    EXPECT_EQ(last->getOutputCount(), 1);
    // Input 0 is fed back: its parity-0 block is the other half of the mixer's own pair.
    EXPECT_EQ(last->getInputBlocks(0)[0], last->getOutputBlocks(1)[0]);
    // In parity 1 the roles swap: the mixer reads the block it wrote in parity 0.
    EXPECT_EQ(last->getInputBlocks(1)[0], last->getOutputBlocks(0)[0]);
    auto* first = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(0));
    ASSERT_NE(first, nullptr);
    // Input 1 comes from an operator that runs earlier in the same pass, so it reads the source's
    // block of the same parity, not the other half.
    EXPECT_EQ(last->getInputBlocks(0)[1], first->getOutputBlocks(0)[0]);
}

} // namespace
