#include "foundation/VLEventManager.h"
#include "foundation/VLException.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

using test::RecordingHandler;
using Log = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

class CountedObject : public VLObject
{
public:
    CountedObject() { ++alive; }
    ~CountedObject() override { --alive; }
    static inline int alive = 0;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/** A manager with categories 5 and 4, active, and two registered handlers A and B. */
class EventManagerTest : public testing::Test
{
protected:
    EventManagerTest() : a(&manager, &log, "A"), b(&manager, &log, "B")
    {
        manager.addThreadCategory(5);
        manager.addThreadCategory(4);
        a.registerWithParent();
        b.registerWithParent();
        manager.registerHandler(&a);
        manager.registerHandler(&b);
        manager.setActive(true);
    }

    /** Allocates and posts one event labelled with the character label. */
    VLEvent* post(char label, std::int32_t policy = 3, std::int64_t target = 0,
                  std::int32_t messageId = 1, VLThreadCategory category = 4)
    {
        VLEvent* event = manager.allocEvent();
        EXPECT_NE(event, nullptr);
        if (event == nullptr)
            return nullptr;
        event->setMessageId(messageId);
        event->setThreadCategory(category);
        event->setQueuePolicy(policy);
        event->setTargetId(target);
        event->setIntArg(0, label);
        manager.postEvents(category, 1, &event);
        return event;
    }

    Log log;
    VLEventManager manager;
    RecordingHandler a;
    RecordingHandler b;
};

// --- Queue policies -------------------------------------------------------------------------

struct PolicyPost
{
    char label;
    std::int32_t policy;
    char target;          // '-' none, 'A' or 'B'
    std::int32_t message; // message id
};

struct PolicyCase
{
    const char* name;
    std::vector<PolicyPost> posts;
    Log expected; // dispatch order; events left out were returned to the pool
};

void PrintTo(const PolicyCase& value, std::ostream* out)
{
    *out << value.name;
}

class QueuePolicy : public EventManagerTest, public testing::WithParamInterface<PolicyCase>
{
};

TEST_P(QueuePolicy, PlacesEachPostAsItsPolicySays)
{
    std::vector<VLEvent*> posted;
    for (const PolicyPost& p : GetParam().posts)
    {
        const std::int64_t target =
            p.target == 'A' ? a.getId() : (p.target == 'B' ? b.getId() : std::int64_t{0});
        VLEvent* event = manager.allocEvent();
        ASSERT_NE(event, nullptr);
        event->setQueuePolicy(p.policy);
        event->setTargetId(target);
        event->setMessageId(p.message);
        event->setIntArg(0, p.label);
        event->setPayload(VLSmartPtr<VLObject>(new CountedObject()));
        manager.postEvents(4, 1, &event);
    }
    const auto queued = static_cast<std::int32_t>(GetParam().expected.size());
    EXPECT_EQ(manager.queuedEventCount(4), queued);
    EXPECT_EQ(manager.pooledEventCount(), VLEventManager::kPoolSize - queued);
    EXPECT_EQ(CountedObject::alive, queued) << "events dropped by a post are cleared at once";

    // An untargeted event reaches A and then B; labels are unique within a case.
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    Log order;
    for (const std::string& entry : log)
    {
        if (order.empty() || order.back() != entry.substr(1))
            order.push_back(entry.substr(1));
    }
    EXPECT_EQ(order, GetParam().expected);
    EXPECT_FALSE(manager.hasEventsOut());
    EXPECT_EQ(CountedObject::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueuePolicy,
    testing::Values(
        // Ordered (2, 3): right after the newest queued event whose policy is >= its own.
        PolicyCase{"OrderedInPostedOrder", {{'a', 3, '-', 1}, {'b', 3, '-', 1}}, {"a", "b"}},
        PolicyCase{"OrderedAfterLowerGoesLast", {{'a', 2, '-', 1}, {'b', 3, '-', 1}}, {"a", "b"}},
        PolicyCase{"OrderedJumpsLowerNewerOnes",
                   {{'a', 3, '-', 1}, {'b', 2, '-', 1}, {'c', 3, '-', 1}},
                   {"a", "c", "b"}},
        PolicyCase{"OrderedLowGoesAfterEqual",
                   {{'a', 3, '-', 1}, {'b', 2, '-', 1}, {'c', 2, '-', 1}},
                   {"a", "b", "c"}},
        PolicyCase{"OrderedBehindReplaceAndFlushPolicies",
                   {{'a', 0, '-', 1}, {'b', 3, '-', 1}, {'c', 1, '-', 1}, {'d', 3, '-', 1}},
                   {"a", "b", "d", "c"}},
        PolicyCase{"OrderedAfterFlush", {{'a', 4, '-', 1}, {'b', 3, '-', 1}}, {"a", "b"}},
        // Replace (any other policy): takes the place of the newest match on target and message.
        PolicyCase{"ReplaceTakesThePlace",
                   {{'a', 0, 'A', 1}, {'b', 0, 'A', 2}, {'c', 0, 'A', 1}},
                   {"c", "b"}},
        PolicyCase{"ReplaceMatchesAnyPolicyNewestOnly",
                   {{'a', 0, 'A', 1}, {'b', 3, 'A', 1}, {'c', 1, 'A', 1}},
                   {"a", "c"}},
        PolicyCase{"ReplaceNeedsSameTarget", {{'a', 0, 'A', 1}, {'b', 0, 'B', 1}}, {"a", "b"}},
        PolicyCase{
            "ReplaceWithoutTargetNeverReplaces", {{'a', 0, '-', 1}, {'b', 0, '-', 1}}, {"a", "b"}},
        PolicyCase{"ReplaceWithPolicyFive", {{'a', 5, 'B', 9}, {'b', 5, 'B', 9}}, {"b"}},
        // Flush (4): clears every queued non-flush event, keeps earlier flushes ahead.
        PolicyCase{
            "FlushClearsOthers", {{'a', 3, '-', 1}, {'b', 0, 'A', 1}, {'c', 4, '-', 1}}, {"c"}},
        PolicyCase{"FlushKeepsFlushes",
                   {{'a', 4, '-', 1}, {'b', 3, '-', 1}, {'c', 4, '-', 1}},
                   {"a", "c"}},
        PolicyCase{"FlushMixed",
                   {{'a', 3, '-', 1}, {'b', 4, '-', 1}, {'c', 3, '-', 1}, {'d', 4, '-', 1}},
                   {"b", "d"}}),
    [](const testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

// --- Delivery -------------------------------------------------------------------------------

TEST_F(EventManagerTest, TargetedEventsReachTheirHandlerOthersAreBroadcast)
{
    VLEventHandler stranger(nullptr); // exists, but is not registered
    post('t', 3, b.getId());
    post('z', 3, 0);
    post('u', 3, stranger.getId());
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_EQ(log, Log({"Bt", "Az", "Bz", "Au", "Bu"}));

    log.clear();
    manager.unregisterHandler(a.getId());
    manager.registerHandler(&a); // back, now after B
    manager.registerHandler(&a); // no duplicate
    post('v', 3, a.getId());
    post('w', 3, 0);
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_EQ(log, Log({"Av", "Bw", "Aw"}));
    EXPECT_EQ(manager.findHandler(b.getId(), true), &b);
    EXPECT_EQ(manager.findHandler(stranger.getId(), false), nullptr);
}

TEST_F(EventManagerTest, RetryPutsTheEventLastAndRunsThreadMessagesFirst)
{
    int retries = 1;
    b.answer = [&](const VLEvent& event)
    {
        if (event.getIntArg(0) == 'b' && retries > 0)
        {
            --retries;
            return 3;
        }
        return 1;
    };
    post('a', 3, b.getId());
    post('b', 3, b.getId());
    post('c', 3, b.getId());
    a.postThreadMessage(1, 4, 2);

    EXPECT_EQ(manager.processEvents(4, false), kResultCallAgain);
    EXPECT_EQ(log, Log({"Ba", "Bb", "A#1"}));
    EXPECT_EQ(manager.queuedEventCount(4), 2);

    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_EQ(log, Log({"Ba", "Bb", "A#1", "Bc", "Bb"}));
    EXPECT_FALSE(manager.hasEventsOut());
}

TEST_F(EventManagerTest, BroadcastAsksForARetryWhenAnyHandlerDoes)
{
    a.answer = [](const VLEvent&) { return 3; };
    post('x');
    EXPECT_EQ(manager.processEvents(4, false), kResultCallAgain);
    EXPECT_EQ(log, Log({"Ax", "Bx"}));
    a.answer = nullptr;
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_EQ(log, Log({"Ax", "Bx", "Ax", "Bx"}));
}

TEST_F(EventManagerTest, AHandlerThatThrowsFinishesTheEventForItselfOnly)
{
    a.answer = [](const VLEvent&) -> std::int32_t
    { throw VLException(9, "Error:  Bad midi preset."); };
    post('x');
    post('y', 3, a.getId());
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_EQ(log, Log({"Ax", "Bx", "Ay"}));
    EXPECT_FALSE(manager.hasEventsOut());
}

TEST_F(EventManagerTest, QueuedEventsCanBeLookedForByCategory)
{
    const auto hasMessage = [](const VLEvent& queued, const void* context)
    { return queued.getMessageId() == *static_cast<const std::int32_t*>(context); };
    post('x', 3, 0, 7, 5);
    post('y', 3, 0, 8, 4);
    const std::int32_t seven = 7, eight = 8;
    EXPECT_TRUE(manager.hasQueuedEvent(5, hasMessage, &seven));
    EXPECT_FALSE(manager.hasQueuedEvent(5, hasMessage, &eight));
    EXPECT_TRUE(manager.hasQueuedEvent(4, hasMessage, &eight));
    EXPECT_FALSE(manager.hasQueuedEvent(6, hasMessage, &seven)) << "a category never added";
    manager.processEvents(5, false);
    EXPECT_FALSE(manager.hasQueuedEvent(5, hasMessage, &seven));
}

TEST_F(EventManagerTest, CategoriesAreSeparateQueues)
{
    post('4', 3, 0, 1, 4);
    post('5', 3, 0, 1, 5);
    post('9', 3, 0, 1, 9); // never added: back to the pool
    EXPECT_EQ(manager.queuedEventCount(9), 0);
    EXPECT_EQ(manager.pooledEventCount(), VLEventManager::kPoolSize - 2);

    EXPECT_EQ(manager.processEvents(5, false), kResultNothingToDo);
    EXPECT_EQ(log, Log({"A5", "B5"}));
    EXPECT_EQ(manager.processEvents(9, false), kResultNothingToDo);
    manager.processWorkerEvents();
    EXPECT_EQ(manager.queuedEventCount(4), 1);
}

// --- Pool -----------------------------------------------------------------------------------

TEST_F(EventManagerTest, PoolRunsOutAtFiveHundredTwelveOutstandingEvents)
{
    std::set<VLEvent*> taken;
    for (int i = 0; i < VLEventManager::kPoolSize; ++i)
        taken.insert(manager.allocEvent());
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(VLEventManager::kPoolSize));
    EXPECT_EQ(taken.count(nullptr), 0u);
    EXPECT_EQ(manager.allocEvent(), nullptr);
    EXPECT_TRUE(manager.hasEventsOut());

    VLEvent* one = *taken.begin();
    manager.releaseEvent(one);
    manager.releaseEvent(nullptr);
    EXPECT_EQ(manager.allocEvent(), one);
    EXPECT_EQ(manager.allocEvent(), nullptr);
    for (VLEvent* event : taken)
        manager.releaseEvent(event);
    EXPECT_FALSE(manager.hasEventsOut());
}

TEST_F(EventManagerTest, RecycledEventsComeBackFullyReset)
{
    int calls = 0;
    auto completion = [](void* user, std::intptr_t, std::intptr_t, std::intptr_t, std::int32_t)
    { ++*static_cast<int*>(user); };

    // Released (cleared) and returned without clearing (deactivation) alike.
    for (bool throughDeactivation : {false, true})
    {
        VLEvent* event = manager.allocEvent();
        event->setCompletion({completion, &calls, 1, 2, 3});
        event->setMessageId(5);
        event->setDoubleArg(1, 2.5);
        event->setPayload(VLSmartPtr<VLObject>(new CountedObject()));
        if (throughDeactivation)
        {
            manager.postEvents(5, 1, &event);
            manager.setActive(false);
            manager.setActive(true);
        }
        else
        {
            manager.releaseEvent(event);
        }
        VLEvent* again = manager.allocEvent();
        ASSERT_EQ(again, event) << "the pool gives back the event returned last";
        EXPECT_FALSE(again->fireCompletion(1));
        EXPECT_EQ(again->getMessageId(), 0);
        EXPECT_EQ(again->getDoubleArg(1), 0.0);
        EXPECT_TRUE(again->getPayload().isNull());
        manager.releaseEvent(again);
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(CountedObject::alive, 0);
}

TEST_F(EventManagerTest, InactiveManagerGivesNoEventsAndReturnsEverything)
{
    VLEvent* held = manager.allocEvent();
    held->setPayload(VLSmartPtr<VLObject>(new CountedObject()));
    post('q', 3, 0, 1, 4);
    post('r', 3, 0, 1, 5);

    manager.setActive(false);
    EXPECT_FALSE(manager.isActive());
    EXPECT_EQ(manager.allocEvent(), nullptr);
    EXPECT_EQ(manager.queuedEventCount(4), 0);
    EXPECT_EQ(manager.queuedEventCount(5), 0);
    EXPECT_EQ(manager.pooledEventCount(), VLEventManager::kPoolSize - 1);

    manager.postEvents(4, 1, &held); // comes back cleared
    EXPECT_EQ(CountedObject::alive, 0);
    EXPECT_FALSE(manager.hasEventsOut());
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventManagerTest, FlushAllCategoriesEmptiesOneToSix)
{
    for (VLThreadCategory category : {1, 6, 7})
        manager.addThreadCategory(category);
    for (VLThreadCategory category : {1, 4, 5, 6, 7})
        post('f', 3, 0, 1, category);
    manager.flushAllCategories();
    for (VLThreadCategory category : {1, 4, 5, 6})
        EXPECT_EQ(manager.queuedEventCount(category), 0);
    EXPECT_EQ(manager.queuedEventCount(7), 1);
    EXPECT_EQ(manager.pooledEventCount(), VLEventManager::kPoolSize - 1);
}

TEST_F(EventManagerTest, AudioThreadPassAllocatesNothing)
{
    // What the audio thread does each block: post a few events, then serve category 4,
    // with one of them asking for a retry.
    b.answer = [](const VLEvent& event) { return event.getMessageId() == 7 ? 3 : 1; };
    log.reserve(4096);
    test::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        for (std::int32_t message : {1, 2, 7})
        {
            VLEvent* event = manager.allocEvent();
            ASSERT_NE(event, nullptr);
            event->setMessageId(message);
            event->setQueuePolicy(message == 7 ? 0 : 3);
            event->setTargetId(b.getId());
            manager.postEvents(4, 1, &event);
        }
        EXPECT_EQ(manager.processEvents(4, false), kResultCallAgain);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    b.answer = nullptr;
    EXPECT_EQ(manager.processEvents(4, false), kResultNothingToDo);
    EXPECT_FALSE(manager.hasEventsOut());
}

// --- Waking ---------------------------------------------------------------------------------

TEST_F(EventManagerTest, WaitingProcessReturnsAfterAQuarterSecondOrOnAWake)
{
    auto start = Clock::now();
    EXPECT_EQ(manager.processEvents(5, true), kResultNothingToDo);
    EXPECT_GE(millisecondsSince(start), 240.0);

    // A post to category 5, even of no event, a child's worker-category message and a reset
    // each leave the wake event set for the next wait.
    const std::vector<std::function<void()>> wakes = {
        [&] { manager.postEvents(5, 0, nullptr); },
        [&] { a.postThreadMessage(0, 5, 3); },
        [&] { manager.reset(); },
        [&] { manager.wake(5); },
    };
    for (const auto& wake : wakes)
    {
        wake();
        manager.processEvents(5, true);
    }
    EXPECT_EQ(manager.queuedEventCount(5), 0);
    EXPECT_EQ(log, Log({"A#0"}));

    // Category 4 does not touch the wake event.
    manager.wake(4);
    b.postThreadMessage(2, 4, 2);
    manager.postEvents(4, 0, nullptr);
    start = Clock::now();
    manager.processEvents(5, true);
    EXPECT_GE(millisecondsSince(start), 240.0);
}

// --- Shutdown -------------------------------------------------------------------------------

TEST(VLEventManagerShutdown, ALeakedEventDelaysDestructionOnlyABoundedTimeAndIsLogged)
{
    test::LogCapture captured;
    auto* manager = new VLEventManager();
    manager->addThreadCategory(4);
    manager->setActive(true);
    VLEvent* leaked = manager->allocEvent(); // never posted nor released
    leaked->setMessageId(42);
    leaked->setThreadCategory(4);
    leaked->setPayload(VLSmartPtr<VLObject>(new CountedObject()));

    const auto start = Clock::now();
    delete manager;
    EXPECT_GE(millisecondsSince(start), 1900.0);
    EXPECT_EQ(CountedObject::alive, 0) << "the leaked event is deleted with the others";

    const std::string text = captured.text();
    EXPECT_NE(text.find("[ERROR] velmora::VLEventManager::~VLEventManager 1 of 512 events were "
                        "not returned before shutdown\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("message 42, category 4, policy 0\n"), std::string::npos) << text;
    EXPECT_EQ(captured.lineCount(), 2u);
}

TEST(VLEventManagerShutdown, DestructionReturnsQueuedEventsAndDetachesChildren)
{
    test::LogCapture captured;
    Log log;
    auto* manager = new VLEventManager();
    RecordingHandler child(manager, &log);
    child.registerWithParent();
    manager->addThreadCategory(5);
    manager->setActive(true);
    VLEvent* event = manager->allocEvent();
    event->setPayload(VLSmartPtr<VLObject>(new CountedObject()));
    manager->postEvents(5, 1, &event);

    delete manager;
    // A queued event is returned, not waited for: only one still out is waited for and logged.
    EXPECT_EQ(captured.lineCount(), 0u) << captured.text();
    EXPECT_EQ(CountedObject::alive, 0);
    EXPECT_EQ(child.getParent(), nullptr);
}

} // namespace
} // namespace velmora
