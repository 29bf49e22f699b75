/*
 * Races several threads on reference counts, object ids and the first creation of the shared clock
 * and generator. The tests hand their work to raceOnThreads, which parks the workers at a
 * StartLine, lets them go together and joins them. Results are therefore read only after the
 * workers have ended, and plain vectors suffice where each thread writes just its own slot.
 */
#include "foundation/VLObject.h"
#include "foundation/VLRandom.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

// Reports its destruction through a counter that lives outside it, so the count can be read once
// the object is gone. The counter must outlive the last share, which is why the tests declare it
// before the pointers.
struct Counted : VLObject
{
    explicit Counted(std::atomic<int>& destroyedCount) : destroyed(destroyedCount) {}
    ~Counted() override { destroyed.fetch_add(1); }
    std::atomic<int>& destroyed;
};

// Starts every thread's work at the same moment, so that the first calls really race.
class StartLine
{
public:
    // Arrival is announced before the spin, because release() holds the start until enough threads
    // are counted.
    void wait()
    {
        ready.fetch_add(1);
        while (!go.load())
            std::this_thread::yield();
    }
    // The number must not exceed the threads that call wait(), or this spins forever. Nothing
    // resets the two flags, so a StartLine serves one start only.
    void release(int threads)
    {
        while (ready.load() < threads)
            std::this_thread::yield();
        go.store(true);
    }

private:
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
};

// Runs work(t) on `threads` threads that all start at once, and waits for them.
template <typename Work> void raceOnThreads(int threads, Work work)
{
    // The workers refer to this object and to work by reference; joining them before the return
    // keeps both alive long enough. The index is captured by value since the loop goes on changing
    // it.
    StartLine start;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&start, &work, t]
            {
                start.wait();
                work(t);
            });
    start.release(threads);
    for (std::thread& worker : workers)
        worker.join();
}

TEST(FoundationThreadsTest, CopiesReleasedOnTwoThreadsDestroyTheObjectOnce)
{
    for (int round = 0; round < 2000; ++round)
    {
        std::atomic<int> destroyed{0};
        VLSmartPtr<Counted> first(new Counted(destroyed));
        VLSmartPtr<Counted> second(first);
        // Each thread releases its own pointer, so the shared count is all they contend for. It
        // must go from 2 to 0 with one thread alone seeing the end: a lost decrement would leave 0
        // destructions, a doubled end 2.
        raceOnThreads(2, [&](int t) { (t == 0 ? first : second).release(); });
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
    }
}

TEST(FoundationThreadsTest, ConcurrentCopiesOfOneShareKeepTheCount)
{
    std::atomic<int> destroyed{0};
    const VLSmartPtr<Counted> shared(new Counted(destroyed));
    const int threads = 6;
    raceOnThreads(threads,
                  [&](int)
                  {
                      for (int i = 0; i < 20000; ++i)
                      {
                          // The three pointers of a pass die with it, so whatever the interleaving
                          // the count must come back to the 1 that shared holds.
                          VLSmartPtr<Counted> copy(shared);
                          VLSmartPtr<VLObject> base = copy.upcast<VLObject>();
                          VLSmartPtr<Counted> back = base.dynamicCast<Counted>();
                          copy = back;
                      }
                  });
    EXPECT_EQ(shared.useCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
}

// Every id made at once on several threads is distinct, and so is the counter part of each:
// each caller keeps the value its own increment produced.
TEST(FoundationThreadsTest, ObjectIdsMadeConcurrentlyAreDistinct)
{
    // The clock is made before the race, so that this test does not depend on its creation as
    // well.
    VLTime::getInstance();
    const int threads = 8;
    const int perThread = 20000;
    std::vector<std::vector<std::int64_t>> ids(threads);
    std::vector<std::vector<std::int64_t>> counters(threads);
    raceOnThreads(threads,
                  [&](int t)
                  {
                      for (int i = 0; i < perThread; ++i)
                      {
                          const std::int64_t before = clockNanoseconds();
                          const std::int64_t id = newObjectId();
                          const std::int64_t after = clockNanoseconds();
                          ids[t].push_back(id);
                          // With equal readings on both sides the clock stood still, so the time
                          // part of the id is known and what is left is the counter: a reading of
                          // 5 and an id of 5007 give 7. Otherwise the sample is dropped. Unsigned
                          // arithmetic lets a large product wrap, and the subtraction cancels the
                          // wrap.
                          if (before == after)
                              counters[t].push_back(static_cast<std::int64_t>(
                                  static_cast<std::uint64_t>(id) -
                                  static_cast<std::uint64_t>(before) * 1000u));
                      }
                  });

    std::set<std::int64_t> allIds;
    std::set<std::int64_t> allCounters;
    std::size_t counterCount = 0;
    for (int t = 0; t < threads; ++t)
    {
        allIds.insert(ids[t].begin(), ids[t].end());
        allCounters.insert(counters[t].begin(), counters[t].end());
        counterCount += counters[t].size();
    }
    EXPECT_EQ(allIds.size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(allCounters.size(), counterCount);
    // Without a single usable sample the counter comparison above would pass on empty sets.
    EXPECT_GT(counterCount, 0u);
}

// The first requests for the clock and the generator race in a freshly started copy of this
// program, where neither exists yet: every thread must get the same object.
TEST(FoundationThreadsDeathTest, FirstSingletonRequestsOnManyThreadsShareOneObject)
{
    // This style runs the program anew for the statement; a plain fork would inherit singletons
    // that earlier tests had made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int threads = 8;
            std::vector<VLRandom*> generators(threads);
            std::vector<VLTime*> clocks(threads);
            raceOnThreads(threads,
                          [&](int t)
                          {
                              generators[t] = VLRandom::getInstance().get();
                              clocks[t] = VLTime::getInstance().get();
                          });
            bool same = generators[0] != nullptr && clocks[0] != nullptr;
            for (int t = 1; t < threads; ++t)
                same = same && generators[t] == generators[0] && clocks[t] == clocks[0];
            std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velmora
