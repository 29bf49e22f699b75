#include "foundation/VLEventManager.h"
#include "foundation/VLSleep.h"
#include "foundation/VLThread.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

constexpr std::int32_t kLoadMessage = 5;
constexpr std::int32_t kValuesChanged = 1;
constexpr std::int32_t kNotify = 0;

/** Works like the renderer side of the engine: an event asks for as many retries as its int
    argument 1 says before it completes; completion goes through the event's callback. Thread
    messages are counted per message id. Events and messages of one category arrive on one
    thread, so the plain members are written by that thread only. */
class WorkHandler : public VLEventHandler
{
public:
    explicit WorkHandler(VLEventHandler* parent) : VLEventHandler(parent) { registerWithParent(); }

    std::int32_t handleEvent(VLEvent* event) override
    {
        ++calls;
        const std::int64_t retriesLeft = event->getIntArg(1);
        if (retriesLeft > 0)
        {
            event->setIntArg(1, static_cast<std::int32_t>(retriesLeft - 1));
            return 3;
        }
        handled.push_back(static_cast<int>(event->getLongArg(0)));
        event->fireCompletion(1);
        return 1;
    }

    void handleThreadMessage(std::int32_t messageId) override { messages[messageId].fetch_add(1); }

    int calls = 0;
    std::vector<int> handled;
    std::atomic<int> messages[2] = {};
};

/** The event thread: serves category 5, waits on the manager's wake event between passes and
    polls while a handler asks for a retry. */
class EventLoop : public VLThread
{
public:
    explicit EventLoop(VLEventManager& manager) : manager_(manager) {}
    ~EventLoop() override { stopThread(static_cast<double>(0.1f)); }

    void run() override
    {
        while (!isStopRequested())
        {
            std::int32_t answer = manager_.processEvents(kWorkerThreadCategory, true);
            while (answer == kResultCallAgain && !isStopRequested())
            {
                sleepSeconds(0.005);
                answer = manager_.processEvents(kWorkerThreadCategory, false);
            }
            passes.fetch_add(1);
        }
    }

    void requestStop() override
    {
        VLThread::requestStop();
        manager_.postEvents(kWorkerThreadCategory, 0, nullptr);
    }

    std::atomic<int> passes{0};

private:
    VLEventManager& manager_;
};

void countCompletion(void* user, std::intptr_t, std::intptr_t, std::intptr_t, std::int32_t result)
{
    if (result == 1)
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

bool waitFor(const std::atomic<int>& value, int expected)
{
    return test::eventually([&] { return value.load() >= expected; }) && value.load() == expected;
}

class EventManagerConcurrency : public testing::Test
{
protected:
    EventManagerConcurrency() : worker(&manager), audio(&manager)
    {
        manager.addThreadCategory(kWorkerThreadCategory);
        manager.addThreadCategory(kAudioThreadCategory);
        manager.registerHandler(&worker);
        manager.registerHandler(&audio);
        manager.setActive(true);
    }

    /** Posts an ordered event with the given id and retries; false when no event was free. */
    bool post(VLThreadCategory category, const VLEventHandler& target, int id, int retries,
              std::atomic<int>& completed)
    {
        VLEvent* event = manager.allocEvent();
        if (event == nullptr)
            return false;
        event->setMessageId(kLoadMessage);
        event->setThreadCategory(category);
        event->setQueuePolicy(kQueuePolicyOrdered);
        event->setTargetId(target.getId());
        event->setLongArg(0, id);
        event->setIntArg(1, retries);
        event->setCompletion({&countCompletion, &completed, 0, 0, 0});
        manager.postEvents(category, 1, &event);
        return true;
    }

    VLEventManager manager;
    WorkHandler worker;
    WorkHandler audio;
};

TEST_F(EventManagerConcurrency, EventThreadServesPostsFromAnotherThread)
{
    constexpr int kEvents = 40;
    std::atomic<int> completed{0};
    auto loop = std::make_unique<EventLoop>(manager);
    ASSERT_TRUE(loop->startThread());

    std::thread poster(
        [&]
        {
            for (int id = 0; id < kEvents; ++id)
            {
                EXPECT_TRUE(post(kWorkerThreadCategory, worker, id, id % 3, completed));
                worker.postThreadMessage(kNotify, kWorkerThreadCategory, 3);
                if (id % 8 == 0)
                    sleepMilliseconds(2);
            }
        });
    poster.join();
    EXPECT_TRUE(waitFor(completed, kEvents));

    loop.reset(); // requestStop wakes the waiting loop, so the join is quick

    ASSERT_EQ(worker.handled.size(), static_cast<std::size_t>(kEvents));
    std::vector<bool> seen(kEvents, false);
    for (int id : worker.handled)
    {
        EXPECT_FALSE(seen[id]) << "event " << id << " handled twice";
        seen[id] = true;
    }
    int expectedCalls = 0;
    for (int id = 0; id < kEvents; ++id)
        expectedCalls += 1 + id % 3;
    EXPECT_EQ(worker.calls, expectedCalls);
    EXPECT_GE(worker.messages[kNotify].load(), 1);
    EXPECT_EQ(worker.queuedThreadMessageCount(), 0);
    EXPECT_FALSE(manager.hasEventsOut());
}

TEST_F(EventManagerConcurrency, AudioAndEventThreadsServeTheirCategoriesSideBySide)
{
    constexpr int kEvents = 60;
    std::atomic<int> completedWorker{0};
    std::atomic<int> completedAudio{0};
    std::atomic<bool> stopAudio{false};
    EventLoop loop(manager);
    ASSERT_TRUE(loop.startThread());

    // The audio thread: category 4 without waiting, once per "block".
    std::thread audioThread(
        [&]
        {
            while (!stopAudio.load())
            {
                manager.processEvents(kAudioThreadCategory, false);
                sleepMilliseconds(1);
            }
            manager.processEvents(kAudioThreadCategory, false);
        });
    // Control changes from two threads: one "values changed" message until it is handled.
    std::vector<std::thread> posters;
    for (int p = 0; p < 2; ++p)
    {
        posters.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kEvents / 2; ++i)
                {
                    const int id = p * (kEvents / 2) + i;
                    while (!post(kAudioThreadCategory, audio, id, 0, completedAudio))
                        sleepMilliseconds(1);
                    while (!post(kWorkerThreadCategory, worker, id, i % 2, completedWorker))
                        sleepMilliseconds(1);
                    audio.postThreadMessage(kValuesChanged, kAudioThreadCategory, 2);
                }
            });
    }
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(waitFor(completedWorker, kEvents));
    EXPECT_TRUE(waitFor(completedAudio, kEvents));
    // The event thread also walks the audio handler's queue (putting category-4 messages
    // back), so it stops before the audio thread's last pass.
    loop.stopThread(static_cast<double>(0.1f));
    stopAudio = true;
    audioThread.join();

    EXPECT_EQ(audio.handled.size(), static_cast<std::size_t>(kEvents));
    EXPECT_EQ(worker.handled.size(), static_cast<std::size_t>(kEvents));
    const int changes = audio.messages[kValuesChanged].load();
    EXPECT_GE(changes, 1);
    EXPECT_LE(changes, kEvents);
    EXPECT_EQ(audio.queuedThreadMessageCount(), 0);
    EXPECT_FALSE(manager.hasEventsOut());
}

/** A handler that joins and leaves while the tree is walked, as parts do. */
class PassingHandler : public VLEventHandler
{
public:
    PassingHandler(VLEventHandler* parent, std::atomic<int>& served)
        : VLEventHandler(parent), served_(served)
    {
        registerWithParent();
    }
    ~PassingHandler() override { leaveParent(); }

    void handleThreadMessage(std::int32_t) override { served_.fetch_add(1); }

private:
    std::atomic<int>& served_;
};

TEST_F(EventManagerConcurrency, ChildrenJoinAndLeaveWhileTheEventThreadWalks)
{
    std::atomic<int> served{0};
    std::atomic<int> servedParent{0};
    PassingHandler parent(&manager, servedParent);
    // A message no thread here serves keeps every walk going down to the leaves.
    audio.postThreadMessage(kValuesChanged, kAudioThreadCategory, 2);
    EventLoop loop(manager);
    ASSERT_TRUE(loop.startThread());
    std::atomic<bool> churning{true};
    std::thread waker(
        [&]
        {
            while (churning.load())
            {
                worker.postThreadMessage(kNotify, kWorkerThreadCategory, 3);
                std::this_thread::yield();
            }
        });

    for (int round = 0; round < 300; ++round)
    {
        std::vector<std::unique_ptr<PassingHandler>> children;
        for (int c = 0; c < 6; ++c)
        {
            children.push_back(std::make_unique<PassingHandler>(&parent, served));
            children.back()->postThreadMessage(kNotify, kWorkerThreadCategory, 3);
        }
        // Leaving from the front and the middle shifts the list under a walk.
        children.erase(children.begin());
        children.erase(children.begin() + 2);
    }
    churning = false;
    waker.join();

    const int before = served.load();
    PassingHandler last(&parent, served);
    last.postThreadMessage(kNotify, kWorkerThreadCategory, 3);
    EXPECT_TRUE(waitFor(served, before + 1)) << "the walk no longer reaches the children";
    EXPECT_EQ(parent.childCount(), 1);
    loop.stopThread(static_cast<double>(0.1f));
}

TEST_F(EventManagerConcurrency, PoolStaysWholeUnderContendedAllocation)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    std::atomic<int> exhausted{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                std::vector<VLEvent*> mine;
                for (int i = 0; i < kRounds; ++i)
                {
                    VLEvent* event = manager.allocEvent();
                    if (event == nullptr)
                    {
                        exhausted.fetch_add(1);
                        continue;
                    }
                    event->setMessageId(i);
                    mine.push_back(event);
                    if (mine.size() == 120)
                    {
                        for (VLEvent* held : mine)
                            manager.releaseEvent(held);
                        mine.clear();
                    }
                }
                for (VLEvent* held : mine)
                    manager.releaseEvent(held);
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(manager.pooledEventCount(), VLEventManager::kPoolSize);
    EXPECT_EQ(exhausted.load(), 0) << "at most 4 x 120 events are out at once";
}

} // namespace
} // namespace velmora
