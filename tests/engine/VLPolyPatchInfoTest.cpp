/*
 * Checks that an execution list makes operator descriptors, puts the newest first, and passes its
 * numbers but not its bound blocks to a clone.
 */
#include "engine/VLPolyPatchInfo.h"

#include "network/VLOpExecDesc.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora
{
namespace
{

TEST(VLPolyPatchInfoTest, MakesOperatorDescriptorsAndClonesItsValues)
{
    VLPolyPatchInfo list;
    EXPECT_STREQ(list.getClassName(), "VLPolyPatchInfo");
    VLNodeExecDesc* first = list.addNodeDescriptor();
    first->setNodeIndex(1);
    VLNodeExecDesc* second = list.addNodeDescriptor();
    second->setNodeIndex(0);
    // Each new descriptor goes to the front, which moves the first one to index 1.
    EXPECT_EQ(list.getDescriptor(0), second);
    ASSERT_NE(dynamic_cast<VLOpExecDesc*>(first), nullptr);
    ASSERT_NE(dynamic_cast<VLOpExecDesc*>(second), nullptr);

    double block[256] = {};
    static_cast<VLOpExecDesc*>(first)->bindInput(0, block, block);
    list.setValue(0, 11);
    list.setValue(1, -3);
    // Index 2 lies outside the stored values: the write is dropped and the read gives 0.
    list.setValue(2, 99);
    EXPECT_EQ(list.getValue(2), 0);
    list.setSignature(8);

    const std::unique_ptr<VLPolyPatchInfo> copy = test::cloneAs(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getValue(0), 11);
    EXPECT_EQ(copy->getValue(1), -3);
    EXPECT_EQ(copy->getSignature(), 8);
    ASSERT_EQ(copy->getDescriptorCount(), 2);
    auto* copied = dynamic_cast<VLOpExecDesc*>(copy->getDescriptor(1));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getNodeIndex(), 1);
    // The block belongs to this test, so the clone must start unbound instead of pointing at the
    // original's memory.
    EXPECT_EQ(copied->getInputBlocks(0)[0], nullptr);
    EXPECT_NE(dynamic_cast<VLOpExecDesc*>(copy->addNodeDescriptor()), nullptr);
}

} // namespace
} // namespace velmora
