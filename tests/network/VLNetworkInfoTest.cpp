/*
 * Checks execution lists and their descriptors without a network, by filling them by hand.
 * Descriptors go in at the front and receive sources and output buffer ids, after which
 * resolveBuffers turns each pair of source node and output into a buffer id. The clone tests
 * separate what a copy carries, such as signature, sources and ids, from what starts afresh, such
 * as the id counter and the block bindings. The VLOpExecDesc tests bind blocks in pairs, one per
 * parity, and look up the fill records bound with them.
 */
#include "network/VLNetworkInfo.h"

#include "network/VLNodeExecDesc.h"
#include "network/VLOpExecDesc.h"
#include "tests/support/Clones.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{

std::vector<std::int32_t> nodeOrder(const VLNetworkInfo& list)
{
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < list.getDescriptorCount(); ++i)
        order.push_back(list.getDescriptor(i)->getNodeIndex());
    return order;
}

TEST(VLNetworkInfoTest, DescriptorsGoToTheFront)
{
    VLNetworkInfo list;
    EXPECT_STREQ(list.getClassName(), "VLNetworkInfo");
    EXPECT_EQ(list.getDescriptorCount(), 0);
    for (std::int32_t node : {4, 7, 2})
    {
        VLNodeExecDesc* descriptor = list.addNodeDescriptor();
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->getClassName(), "VLNodeExecDesc");
        // A new descriptor is at index 0 at once, even before it has a node index, so adding 4, 7
        // and 2 gives the order 2, 7, 4.
        EXPECT_EQ(list.getDescriptor(0), descriptor);
        descriptor->setNodeIndex(node);
    }
    EXPECT_EQ(nodeOrder(list), (std::vector<std::int32_t>{2, 7, 4}));
    EXPECT_TRUE(list.hasDescriptorForNode(7));
    EXPECT_FALSE(list.hasDescriptorForNode(3));
    EXPECT_EQ(list.findDescriptorForNode(4), list.getDescriptor(2));

    // Capturing starts here to show that indices outside the list give null silently.
    test::LogCapture log;
    EXPECT_EQ(list.getDescriptor(3), nullptr);
    EXPECT_EQ(list.getDescriptor(-1), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(VLNetworkInfoTest, CountersAndSignature)
{
    VLNetworkInfo list;
    EXPECT_EQ(list.nextBufferId(), 0);
    EXPECT_EQ(list.nextBufferId(), 1);
    EXPECT_EQ(list.nextBufferId(), 2);
    list.addOutputCount(3);
    list.addOutputCount(2);
    EXPECT_EQ(list.getOutputCount(), 5);
    list.setSignature(-17);
    EXPECT_EQ(list.getSignature(), -17);
    list.addOutputCount(INT32_MAX); // wraps instead of overflowing
    // The count was 5, and 5 + INT32_MAX is four more than the first value past the range, hence
    // INT32_MIN + 4.
    EXPECT_EQ(list.getOutputCount(), INT32_MIN + 4);
}

TEST(VLNetworkInfoTest, CloneCopiesEveryDescriptorAndRestartsBufferIds)
{
    VLNetworkInfo list;
    list.setActive(true);
    list.setSignature(42);
    list.addOutputCount(3);
    // Advances the counter to 2, so that the clone's first id of 0 shows a restart and not a
    // counter that was never used.
    list.nextBufferId();
    list.nextBufferId();
    VLNodeExecDesc* descriptor = list.addNodeDescriptor();
    descriptor->setNodeIndex(5);
    descriptor->setSource(0, -1, -1);
    descriptor->setSource(1, 2, 1);
    descriptor->setVisitedFlag(1, 1);
    descriptor->setInputBufferId(1, 0);
    descriptor->appendOutputBufferId(1);
    // Goes in front of node 5, which puts the descriptor filled above at index 1, in this list and
    // in the clone.
    list.addNodeDescriptor()->setNodeIndex(2);

    const std::unique_ptr<VLNetworkInfo> copy = test::cloneAs(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getId(), list.getId());
    // Unlike a cloned VLNetNode, a cloned list keeps its active flag.
    EXPECT_TRUE(copy->isActive());
    EXPECT_EQ(copy->getSignature(), 42);
    EXPECT_EQ(copy->getOutputCount(), 3);
    EXPECT_EQ(copy->nextBufferId(), 0);
    EXPECT_EQ(nodeOrder(*copy), (std::vector<std::int32_t>{2, 5}));

    const VLNodeExecDesc* copied = copy->getDescriptor(1);
    EXPECT_NE(copied, descriptor);
    EXPECT_NE(copied->getId(), descriptor->getId());
    EXPECT_EQ(copied->getSourceCount(), 2);
    EXPECT_EQ(copied->getSourceNode(0), -1);
    EXPECT_EQ(copied->getSourceNode(1), 2);
    EXPECT_EQ(copied->getSourceOutput(1), 1);
    EXPECT_EQ(copied->getVisitedFlag(1), 1);
    EXPECT_EQ(copied->getInputBufferId(1), 0);
    EXPECT_EQ(copied->getOutputBufferCount(), 1);
    EXPECT_EQ(copied->getOutputBufferId(0), 1);
}

TEST(VLNetworkInfoTest, ResolveBuffersReadsTheSourcesOutputIds)
{
    VLNetworkInfo list;
    VLNodeExecDesc* consumer = list.addNodeDescriptor();
    consumer->setNodeIndex(0);
    consumer->appendOutputBufferId(0);
    consumer->setSource(0, 1, 1);   // second output of node 1
    consumer->setSource(1, -1, -1); // unconnected
    consumer->setSource(2, 9, 0);   // node 9 is not listed
    consumer->setSource(3, 1, 5);   // node 1 has no output 5
    consumer->setSource(4, 0, 0);   // itself
    // The consumer pointer is used again after this insertion at the front, so adding a descriptor
    // must not move the existing ones in memory.
    VLNodeExecDesc* source = list.addNodeDescriptor();
    source->setNodeIndex(1);
    source->appendOutputBufferId(1);
    source->appendOutputBufferId(2);
    source->setSource(0, 0, -1); // negative output
    // Has to run after the output ids are appended, because it reads them from the source's
    // descriptor. Input 0 names output 1 of node 1, whose ids are 1 and 2, and so gets 2. Input 4
    // reads its own node and gets 0, while the three without a usable source stay at -1.
    list.resolveBuffers();

    const std::int32_t expected[] = {2, -1, -1, -1, 0};
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(consumer->getInputBufferId(i), expected[i]) << "input " << i;
    EXPECT_EQ(source->getInputBufferId(0), -1);
}

TEST(VLNodeExecDescTest, ReadsOutsideTheStoredItemsAnswerNone)
{
    VLNodeExecDesc descriptor;
    descriptor.setSource(0, 3, 1);
    // A negative input is ignored, so the source count stays 1.
    descriptor.setSource(-1, 3, 1);
    // The clone goes through the same reads, because its copied items must give the same answers
    // past their end as the original's.
    const std::unique_ptr<VLNodeExecDesc> copy = test::cloneAs(descriptor);
    ASSERT_NE(copy, nullptr);
    test::LogCapture log;
    for (const VLNodeExecDesc* d : {static_cast<const VLNodeExecDesc*>(&descriptor),
                                    static_cast<const VLNodeExecDesc*>(copy.get())})
    {
        EXPECT_EQ(d->getSourceCount(), 1);
        for (std::int32_t index : {-1, 1, 16, INT32_MAX})
        {
            EXPECT_EQ(d->getSourceNode(index), -1);
            EXPECT_EQ(d->getSourceOutput(index), -1);
            EXPECT_EQ(d->getInputBufferId(index), -1);
            EXPECT_EQ(d->getVisitedFlag(index), 0);
            EXPECT_EQ(d->getOutputBufferId(index), -1);
        }
    }
    EXPECT_EQ(log.text(), "");
}

TEST(VLOpExecDescTest, BindingStaysWithinSixteenPortsAndIsNotCloned)
{
    VLOpExecDesc descriptor;
    // The name is that of the base descriptor, so it cannot tell the two types apart.
    EXPECT_STREQ(descriptor.getClassName(), "VLNodeExecDesc");
    EXPECT_EQ(descriptor.getOperator(), nullptr);
    EXPECT_EQ(descriptor.getInputCount(), 0);
    EXPECT_EQ(descriptor.getOutputCount(), 0);
    for (std::int32_t parity : {0, 1})
    {
        for (std::int32_t port = 0; port < VLOpExecDesc::kMaxPorts; ++port)
        {
            EXPECT_EQ(descriptor.getInputBlocks(parity)[port], nullptr);
            EXPECT_EQ(descriptor.getOutputBlocks(parity)[port], nullptr);
        }
    }

    double blocks[4][256] = {};
    // The first block serves parity 0, the second parity 1. Input 15 gets the same two blocks in
    // the opposite order, so a mix-up of ports or parities shows up below.
    EXPECT_TRUE(descriptor.bindInput(0, blocks[0], blocks[1]));
    EXPECT_TRUE(descriptor.bindInput(15, blocks[1], blocks[0]));
    EXPECT_TRUE(descriptor.bindOutput(15, blocks[2], blocks[3]));
    for (std::int32_t port : {-1, 16, 17, INT32_MAX, INT32_MIN})
    {
        EXPECT_FALSE(descriptor.bindInput(port, blocks[0], blocks[0]));
        EXPECT_FALSE(descriptor.bindOutput(port, blocks[0], blocks[0]));
    }
    EXPECT_EQ(descriptor.getInputBlocks(0)[0], blocks[0]);
    EXPECT_EQ(descriptor.getInputBlocks(1)[0], blocks[1]);
    EXPECT_EQ(descriptor.getInputBlocks(0)[15], blocks[1]);
    EXPECT_EQ(descriptor.getInputBlocks(3)[15], blocks[0]); // only the lowest bit counts
    EXPECT_EQ(descriptor.getOutputBlocks(1)[15], blocks[3]);

    // Each pair is a count to set and the count to read back. Values are clamped to 0 to 16: 17
    // gives 16, and -2 gives 0.
    const std::int32_t counts[][2] = {{3, 3}, {16, 16}, {17, 16}, {1000, 16}, {-2, 0}};
    for (const auto& c : counts)
    {
        descriptor.setInputCount(c[0]);
        descriptor.setOutputCount(c[0]);
        EXPECT_EQ(descriptor.getInputCount(), c[1]);
        EXPECT_EQ(descriptor.getOutputCount(), c[1]);
    }

    descriptor.setNodeIndex(4);
    descriptor.appendOutputBufferId(7);
    // The loop ended with a count of 0, so without this call the clone's 0 would not show that the
    // count is left behind.
    descriptor.setInputCount(2);
    const std::unique_ptr<VLOpExecDesc> copy = test::cloneAs(descriptor);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNodeIndex(), 4);
    EXPECT_EQ(copy->getOutputBufferId(0), 7);
    EXPECT_EQ(copy->getInputCount(), 0);
    EXPECT_EQ(copy->getInputBlocks(0)[0], nullptr);
    EXPECT_EQ(copy->getOutputBlocks(1)[15], nullptr);

    // Drops the counts and blocks, while the node index 4 has to survive.
    descriptor.unbind();
    EXPECT_EQ(descriptor.getInputCount(), 0);
    EXPECT_EQ(descriptor.getInputBlocks(1)[0], nullptr);
    EXPECT_EQ(descriptor.getOutputBlocks(1)[15], nullptr);
    EXPECT_EQ(descriptor.getNodeIndex(), 4);
}

TEST(VLOpExecDescTest, FillRecordsAreFoundThroughTheBlockArraysTheDescriptorHandsOut)
{
    // Input 0 reads its source's other half (a feedback route): the record of parity 1's
    // block comes with parity 0.
    VLOpExecDesc descriptor;
    double blocks[2][256] = {};
    VLBlockFill fills[2];
    // The 100 is the number of frames the record covers: a question about 100 frames holds, one
    // about 101 does not. The other record is left as constructed and must not vouch for even one
    // frame.
    fills[1] = {42, 100};
    ASSERT_TRUE(descriptor.bindOutput(0, blocks[0], blocks[1], &fills[0], &fills[1]));
    // Blocks and records are swapped together, so that parity 0 reads blocks[1] along with its
    // record fills[1]. Swapping the blocks alone would pair each with the record of the other
    // half.
    ASSERT_TRUE(descriptor.bindInput(0, blocks[1], blocks[0], &fills[1], &fills[0]));
    ASSERT_TRUE(descriptor.bindInput(1, blocks[1], blocks[0]));
    // The array passed in selects the parity: the one handed out for parity 1 leads to fills[1].
    // Port 1 has no output bound, so the next lookup finds no record.
    EXPECT_EQ(VLOpExecDesc::outputFill(&descriptor, descriptor.getOutputBlocks(1), 0), &fills[1]);
    EXPECT_EQ(VLOpExecDesc::outputFill(&descriptor, descriptor.getOutputBlocks(0), 1), nullptr);
    // Contains the same block pointer as output 0 at parity 0, but is another array. Records are
    // found by the array's address and not by the blocks in it, so this one must lead to none.
    double* sameBlocks[1] = {blocks[0]};
    EXPECT_EQ(VLOpExecDesc::outputFill(&descriptor, sameBlocks, 0), nullptr);
    EXPECT_EQ(VLOpExecDesc::outputFill(nullptr, descriptor.getOutputBlocks(0), 0), nullptr);

    const double* const* parity0 = descriptor.getInputBlocks(0);
    const struct
    {
        const char* name;
        const VLOpExecDesc* descriptor;
        const double* const* inputs;
        // An input counts only if it is below inputCount. With a count of 0 even input 0 is turned
        // down, although its record exists.
        std::int32_t inputCount, input, frames;
        bool holds;
    } cases[] = {
        {"the record covers the frames", &descriptor, parity0, 2, 0, 100, true},
        {"more frames than the record covers", &descriptor, parity0, 2, 0, 101, false},
        {"the other parity's record knows nothing", &descriptor, descriptor.getInputBlocks(1), 2, 0,
         1, false},
        {"an input bound without records", &descriptor, parity0, 2, 1, 1, false},
        {"an input the call does not hand over", &descriptor, parity0, 0, 0, 1, false},
        {"blocks from another array", &descriptor, sameBlocks, 2, 0, 1, false},
        {"no descriptor", nullptr, parity0, 2, 0, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            VLOpExecDesc::holdsOneValue(c.descriptor, c.inputCount, c.inputs, c.input, c.frames),
            c.holds);
    }

    descriptor.unbind();
    EXPECT_EQ(VLOpExecDesc::outputFill(&descriptor, descriptor.getOutputBlocks(1), 0), nullptr);
    // The array pointer was taken before unbinding and gave true for input 0; with the records
    // gone, it must give false even for one frame.
    EXPECT_FALSE(VLOpExecDesc::holdsOneValue(&descriptor, 2, parity0, 0, 1));
}

} // namespace
} // namespace velmora
