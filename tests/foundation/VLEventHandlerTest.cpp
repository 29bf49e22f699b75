#include "foundation/VLEventHandler.h"

#include "foundation/VLEventManager.h"
#include "tests/support/RecordingHandler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

using test::RecordingHandler;
using Log = std::vector<std::string>;

struct Post
{
    std::int32_t messageId;
    std::int32_t priority;
};

struct PriorityCase
{
    const char* name;
    std::vector<Post> posts;
    Log expected;
};

void PrintTo(const PriorityCase& value, std::ostream* out)
{
    *out << value.name;
}

class ThreadMessageOrder : public testing::TestWithParam<PriorityCase>
{
};

// The handler hangs below an event manager, whose wake for category 4 does nothing, so the
// messages stay queued until the pass runs them.
TEST_P(ThreadMessageOrder, RunsInPriorityOrderAndDropsDuplicates)
{
    VLEventManager root;
    Log log;
    RecordingHandler handler(&root, &log);
    for (const Post& post : GetParam().posts)
        handler.postThreadMessage(post.messageId, 4, post.priority);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(handler.queuedThreadMessageCount(),
              static_cast<std::int32_t>(GetParam().expected.size()));

    handler.processThreadMessages(4);
    EXPECT_EQ(log, GetParam().expected);
    EXPECT_EQ(handler.queuedThreadMessageCount(), 0);
}

// A new message is taken right after the newest queued message with a larger priority number;
// when there is none, it is taken last.
INSTANTIATE_TEST_SUITE_P(
    Table, ThreadMessageOrder,
    testing::Values(
        PriorityCase{"EqualPrioritiesInPostedOrder", {{1, 2}, {2, 2}}, {"#1", "#2"}},
        PriorityCase{"LowerAfterHigher", {{1, 3}, {2, 2}}, {"#1", "#2"}},
        PriorityCase{"HigherThanAllQueuedGoesLast", {{1, 2}, {2, 3}}, {"#1", "#2"}},
        PriorityCase{"JumpsAheadOfLowerNewerOnes", {{1, 5}, {2, 1}, {3, 3}}, {"#1", "#3", "#2"}},
        PriorityCase{"JumpsAheadOfEqualNewerOnes", {{1, 5}, {2, 1}, {3, 1}}, {"#1", "#3", "#2"}},
        PriorityCase{"MixedSequence", {{1, 4}, {2, 2}, {3, 3}, {4, 1}}, {"#1", "#3", "#2", "#4"}},
        PriorityCase{"DuplicateDropped", {{1, 2}, {1, 2}}, {"#1"}},
        PriorityCase{"DuplicateBehindAHigherEntryDropped", {{1, 1}, {2, 5}, {1, 1}}, {"#1", "#2"}},
        PriorityCase{"SameIdOtherPriorityKept", {{1, 2}, {1, 3}}, {"#1", "#1"}}),
    [](const testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

TEST(VLEventHandler, PassRunsOnlyItsCategoryAndKeepsTheOthersQueued)
{
    VLEventManager root;
    Log log;
    RecordingHandler handler(&root, &log);
    handler.postThreadMessage(0, 5, 3);
    handler.postThreadMessage(1, 4, 2);
    handler.postThreadMessage(1, 5, 2); // same id, other category: not a duplicate

    handler.processThreadMessages(4);
    EXPECT_EQ(log, Log({"#1"}));
    EXPECT_EQ(handler.queuedThreadMessageCount(), 2);

    handler.processThreadMessages(6);
    EXPECT_EQ(log.size(), 1u);

    handler.processThreadMessages(5);
    EXPECT_EQ(log, Log({"#1", "#0", "#1"}));
    EXPECT_EQ(handler.queuedThreadMessageCount(), 0);
}

TEST(VLEventHandler, MessagePostedWhileRunningWaitsForTheNextPass)
{
    VLEventManager root;
    Log log;
    RecordingHandler handler(&root, &log);
    handler.onMessage = [&](std::int32_t id)
    {
        if (id == 0)
            handler.postThreadMessage(0, 5, 3); // a busy lock: try again on the next pass
    };
    handler.postThreadMessage(0, 5, 3);

    handler.processThreadMessages(5);
    EXPECT_EQ(log, Log({"#0"}));
    EXPECT_EQ(handler.queuedThreadMessageCount(), 1);
    handler.processThreadMessages(5);
    EXPECT_EQ(log, Log({"#0", "#0"}));
}

TEST(VLEventHandler, PassWalksTheChildTreeInChildOrder)
{
    VLEventManager root;
    Log log;
    RecordingHandler a(&root, &log, "A");
    RecordingHandler b(&root, &log, "B");
    RecordingHandler b1(&b, &log, "B1");
    RecordingHandler unregistered(&root, &log, "X"); // never joins the child list
    a.registerWithParent();
    b.registerWithParent();
    b1.registerWithParent();
    ASSERT_EQ(root.childCount(), 2);

    for (VLEventHandler* handler : std::vector<VLEventHandler*>{&b1, &unregistered, &b, &a})
        handler->postThreadMessage(7, 4, 2);
    root.processThreadMessages(4);
    EXPECT_EQ(log, Log({"A#7", "B#7", "B1#7"}));
    EXPECT_EQ(unregistered.queuedThreadMessageCount(), 1);
}

TEST(VLEventHandler, RootWithoutParentRunsItsMessagesAtOnce)
{
    Log log;
    RecordingHandler root(nullptr, &log, "R");
    RecordingHandler child(&root, &log, "C");
    child.registerWithParent();

    child.postThreadMessage(3, 4, 2);
    EXPECT_EQ(log, Log({"C#3"}));
    root.postThreadMessage(4, 5, 3);
    EXPECT_EQ(log, Log({"C#3", "R#4"}));
}

TEST(VLEventHandler, DefaultHandleEventAsksEveryChildAndReportsARetry)
{
    Log log;
    VLEventHandler parent(nullptr);
    RecordingHandler first(&parent, &log, "1");
    RecordingHandler second(&parent, &log, "2");
    first.registerWithParent();
    second.registerWithParent();
    VLEvent event;
    event.setIntArg(0, 'e');

    EXPECT_EQ(parent.handleEvent(&event), 1);
    first.answer = [](const VLEvent&) { return 3; };
    EXPECT_EQ(parent.handleEvent(&event), 3);
    EXPECT_EQ(log, Log({"1e", "2e", "1e", "2e"}));
    EXPECT_EQ(VLEventHandler(nullptr).handleEvent(&event), 1);
}

TEST(VLEventHandler, DestructionLeavesTheTree)
{
    Log log;
    VLEventHandler root(nullptr);
    auto* middle = new VLEventHandler(&root);
    RecordingHandler leaf(middle, &log);
    RecordingHandler sibling(&root, &log);
    middle->registerWithParent();
    sibling.registerWithParent();
    leaf.registerWithParent();
    ASSERT_EQ(root.childCount(), 2);

    delete middle;
    EXPECT_EQ(root.childCount(), 1);
    EXPECT_EQ(root.childAt(0), &sibling);
    EXPECT_EQ(leaf.getParent(), nullptr);
    leaf.postThreadMessage(1, 4, 2); // now a root: runs at once instead of reaching freed memory
    EXPECT_EQ(log, Log({"#1"}));
}

TEST(VLEventHandler, CopySharesChildrenButItsDestructionLeavesThemWithTheirParent)
{
    Log log;
    VLEventHandler root(nullptr);
    VLEventHandler parent(&root);
    RecordingHandler child(&parent, &log);
    child.registerWithParent();
    parent.setActive(true);
    parent.postThreadMessage(1, 4, 2);

    {
        VLEventHandler copy(parent);
        EXPECT_NE(copy.getId(), parent.getId());
        EXPECT_TRUE(copy.isActive());
        EXPECT_EQ(copy.getParent(), &root);
        ASSERT_EQ(copy.childCount(), 1);
        EXPECT_EQ(copy.childAt(0), &child);
        EXPECT_EQ(copy.queuedThreadMessageCount(), 0);
        EXPECT_EQ(root.childCount(), 0) << "a copy does not join its parent";
    }
    EXPECT_EQ(child.getParent(), &parent);
    EXPECT_EQ(parent.childCount(), 1);
}

} // namespace
} // namespace velmora
