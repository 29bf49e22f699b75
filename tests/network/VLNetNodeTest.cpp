/*
 * Checks the port counts and per-input settings of a network node, and the four indices held by a
 * route. Input scales and control maps are stored separately: setPortCount lengthens or cuts both,
 * while a setter can lengthen its own store past the count, so the tests mix both calls and then
 * read each store. Reads outside a store answer the defaults, 1.0 for a scale and -1 for a control
 * map. Copies made through test::cloneAs must carry counts and settings, but not the id, mark or
 * active flag.
 */
#include "network/VLNetNode.h"

#include "network/VLNetRoute.h"
#include "tests/support/Clones.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace velmora
{
namespace
{

constexpr std::int32_t kIn = VLNetNode::kInputPort;
constexpr std::int32_t kOut = VLNetNode::kOutputPort;

TEST(VLNetNodeTest, NewNodeHasNoPortsAndDefaultInputs)
{
    VLNetNode node;
    EXPECT_EQ(node.getPortCount(kIn), 0);
    EXPECT_EQ(node.getPortCount(kOut), 0);
    EXPECT_EQ(node.getInputScale(0), 1.0);
    EXPECT_EQ(node.getInputControlMap(0), -1);
    EXPECT_EQ(node.getMark(), 0);
    EXPECT_FALSE(node.isActive());
    EXPECT_FALSE(node.queryFlag());
    EXPECT_STREQ(node.getClassName(), "VLNetNode");
    EXPECT_EQ(node.getTypeId(), 0);
    EXPECT_EQ(node.getAttributeBlock(), nullptr);
    EXPECT_EQ(node.getAttributeBlockSize(), 0);
    EXPECT_TRUE(node.getPortName(kIn, 0).isNull());
    EXPECT_TRUE(node.getPortName(kOut, 0).isNull());
}

// Sixteen is the largest accepted count: 16 is stored, while 17 and negative counts return false
// and leave the 2 and 3 set beforehand. A direction other than kIn or kOut, such as 3 with count
// 9, returns true yet changes neither count, and reading that direction gives 0.
TEST(VLNetNodeTest, PortCountsByDirection)
{
    struct Case
    {
        std::int32_t direction;
        std::int32_t count;
        bool accepted;
        std::int32_t inputsAfter;
        std::int32_t outputsAfter;
    };
    // Starting from 2 inputs and 3 outputs each time.
    const Case cases[] = {
        {kIn, 5, true, 5, 3},    {kOut, 7, true, 2, 7},   {kIn, 0, true, 0, 3},
        {kOut, 0, true, 2, 0},   {kIn, 16, true, 16, 3},  {kOut, 16, true, 2, 16},
        {kIn, 17, false, 2, 3},  {kOut, 17, false, 2, 3}, {kIn, -1, false, 2, 3},
        {kOut, -5, false, 2, 3}, {3, 9, true, 2, 3},      {7, 9, true, 2, 3},
        {0, 9, true, 2, 3},      {-1, 9, true, 2, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " count " << c.count);
        VLNetNode node;
        ASSERT_TRUE(node.setPortCount(kIn, 2));
        ASSERT_TRUE(node.setPortCount(kOut, 3));
        EXPECT_EQ(node.setPortCount(c.direction, c.count), c.accepted);
        EXPECT_EQ(node.getPortCount(kIn), c.inputsAfter);
        EXPECT_EQ(node.getPortCount(kOut), c.outputsAfter);
        EXPECT_EQ(node.getPortCount(c.direction), c.direction == kIn    ? c.inputsAfter
                                                  : c.direction == kOut ? c.outputsAfter
                                                                        : 0);
    }
}

TEST(VLNetNodeTest, ShrinkingInputsDropsTheirSettings)
{
    VLNetNode node;
    node.setPortCount(kIn, 3);
    EXPECT_EQ(node.getInputScale(2), 1.0);
    EXPECT_EQ(node.getInputControlMap(2), -1);
    for (std::int32_t i = 0; i < 3; ++i)
    {
        // Input 0 gets scale 0.0 and map 10, input 2 gets 0.5 and 12, all unlike the defaults.
        // After shrinking to 1 and growing back to 3, input 0 still reads 0.0 and 10, while inputs
        // 1 and 2 read 1.0 and -1 again.
        node.setInputScale(i, 0.25 * i);
        node.setInputControlMap(i, 10 + i);
    }
    node.setPortCount(kIn, 1);
    node.setPortCount(kIn, 3);
    EXPECT_EQ(node.getInputScale(0), 0.0);
    EXPECT_EQ(node.getInputControlMap(0), 10);
    for (std::int32_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(node.getInputScale(i), 1.0);
        EXPECT_EQ(node.getInputControlMap(i), -1);
    }
}

TEST(VLNetNodeTest, WritingPastTheEndExtendsOneVectorOnly)
{
    VLNetNode node;
    node.setPortCount(kIn, 2);
    // Writing scale 5 on a node with two inputs lengthens the scales alone. The gap at 2 to 4 is
    // filled with 1.0, and neither the port count nor the size of the control maps moves from 2.
    node.setInputScale(5, 0.5);
    EXPECT_EQ(node.getPortCount(kIn), 2);
    EXPECT_EQ(node.getInputScale(5), 0.5);
    for (std::int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(node.getInputScale(i), 1.0);
    EXPECT_EQ(node.getControlMapSize(), 2);
    EXPECT_EQ(node.getInputControlMap(5), -1);

    node.setInputControlMap(4, 3);
    EXPECT_EQ(node.getControlMapSize(), 5);
    EXPECT_EQ(node.getInputControlMap(3), -1);
    EXPECT_EQ(node.getInputControlMap(4), 3);

    // Settings stored past the count are kept when the count grows over them (loaded
    // operators store their inputs before they set their port counts).
    node.setPortCount(kIn, 6);
    EXPECT_EQ(node.getInputScale(5), 0.5);
    EXPECT_EQ(node.getInputControlMap(4), 3);
}

TEST(VLNetNodeTest, NegativeInputIndexReadsDefaultsAndIsNeverWritten)
{
    VLNetNode node;
    node.setPortCount(kIn, 2);
    test::LogCapture log;
    node.setInputScale(-1, 7.0);
    node.setInputControlMap(-1, 7);
    // The two negative writes above must have been ignored, and 2 is the first index past the
    // stored inputs, so each of these reads gives the defaults, without a log message.
    for (std::int32_t index : {-1, -100, INT32_MIN, 2, 1000, INT32_MAX})
    {
        EXPECT_EQ(node.getInputScale(index), 1.0);
        EXPECT_EQ(node.getInputControlMap(index), -1);
    }
    EXPECT_EQ(node.getInputScale(0), 1.0);
    EXPECT_EQ(node.getControlMapSize(), 2);
    EXPECT_EQ(log.text(), "");
}

TEST(VLNetNodeTest, CopyKeepsPortsAndSettingsWithNewIdentity)
{
    VLNetNode node;
    node.setPortCount(kIn, 3);
    node.setPortCount(kOut, 2);
    node.setInputScale(1, 0.5);
    node.setInputControlMap(2, 4);
    node.setInputScale(4, 2.0); // past the count
    // Mark and active flag are set because the copy must come out with 0 and false; left at their
    // defaults, the checks below would prove nothing.
    node.setMark(1);
    node.setActive(true);

    const std::unique_ptr<VLNetNode> copy = test::cloneAs(node);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), "VLNetNode");
    EXPECT_NE(copy->getId(), node.getId());
    EXPECT_EQ(copy->getMark(), 0);
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(copy->getPortCount(kIn), 3);
    EXPECT_EQ(copy->getPortCount(kOut), 2);
    EXPECT_EQ(copy->getInputScale(0), 1.0);
    EXPECT_EQ(copy->getInputScale(1), 0.5);
    EXPECT_EQ(copy->getInputScale(4), 2.0);
    EXPECT_EQ(copy->getInputControlMap(2), 4);

    // Reads and writes past the stored items still use the defaults in a copy.
    test::LogCapture log;
    EXPECT_EQ(copy->getInputScale(9), 1.0);
    EXPECT_EQ(copy->getInputControlMap(9), -1);
    // The copied maps end at index 2, so writing index 7 has to fill 3 to 6 with -1. The scales,
    // copied up to index 4, likewise get 1.0 at 5 to 7 when 8 is written.
    copy->setInputControlMap(7, 1);
    EXPECT_EQ(copy->getInputControlMap(5), -1);
    copy->setInputScale(8, 3.0);
    EXPECT_EQ(copy->getInputScale(6), 1.0);
    copy->setPortCount(kIn, 10);
    EXPECT_EQ(copy->getInputScale(9), 1.0);
    EXPECT_EQ(copy->getInputControlMap(9), -1);
    EXPECT_EQ(log.text(), "");
}

TEST(VLNetRouteTest, HoldsFourIndicesAndCopiesThem)
{
    VLNetRoute route(1, 2, 3, 4);
    EXPECT_EQ(route.getSourceNode(), 1);
    EXPECT_EQ(route.getSourceOutput(), 2);
    EXPECT_EQ(route.getDestinationNode(), 3);
    EXPECT_EQ(route.getDestinationInput(), 4);
    EXPECT_TRUE(route.matches(1, 2, 3, 4));
    // One differing index, here the destination input, is enough to make the match fail.
    EXPECT_FALSE(route.matches(1, 2, 3, 5));
    EXPECT_STREQ(route.getClassName(), "VLNetRoute");

    const std::unique_ptr<VLNetRoute> copy = test::cloneAs(route);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->matches(1, 2, 3, 4));
    EXPECT_NE(copy->getId(), route.getId());
}

} // namespace
} // namespace velmora
