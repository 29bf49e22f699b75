/*
 * Tests how control values travel from a store to the audio side and how they are loaded from a
 * "cmgr" chunk tree. A store waits as a pending fixed-point word and the first one posts a single
 * message; the next audio block runs the apply pass, which updates the current values and calls
 * listeners, and then commits, which makes the previous values follow. Ids start at 1 and must be
 * acquired before a store to them counts, so the tests acquire through the harness, store, run a
 * block and then read. The load tests build small chunk trees, hand them to the manager and check
 * the values after the next block.
 */
#include "engine/VLControlManager.h"

#include "foundation/VLEvent.h"
#include "foundation/VLException.h"
#include "network/VLOperatorChunk.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

using test::ControlHarness;

constexpr double kReleasedValue = 0.49999999976716936;

/** What a store of x in 0..1 reads back as after an apply pass. */
double readBack(double x)
{
    // The cast cuts towards zero, so a value can come back slightly smaller: 0.25 becomes
    // 536870911 and reads 0.24999999965075403, while 0 and 1 come back exactly. Outside -1..1 the
    // product would not fit the 32-bit integer.
    return static_cast<std::int32_t>(x * 2147483647.0) / 2147483647.0;
}

// One listener call as it was received: the id and the value at that moment.
struct Seen
{
    int id;
    double value;
};

// The context must be a std::vector<Seen>. The value is copied out during the call, so the pointer
// is not kept, and push_back may allocate unless the vector has room reserved.
void recordListener(void* context, int id, const double* value, int)
{
    static_cast<std::vector<Seen>*>(context)->push_back({id, *value});
}

class VLControlManagerTest : public ::testing::Test
{
protected:
    ControlHarness harness;
    // A reference into the harness, so it has to be declared after it.
    VLControlManager& controls = harness.controls;
};

TEST_F(VLControlManagerTest, HandsOutTheLowestFreeIdByUseCount)
{
    EXPECT_EQ(controls.getControlValueCount(), 353);
    // acquire takes the given number of ids and returns the first, so ids 1 to 24 are now in use
    // and 25 is the lowest free one.
    EXPECT_EQ(harness.acquire(24), 1);
    EXPECT_EQ(controls.findFreeControlValue(), 25);
    EXPECT_TRUE(controls.isControlValueInUse(24));
    EXPECT_FALSE(controls.isControlValueInUse(25));
    EXPECT_EQ(controls.acquireControlValue(24)->getValueId(), 24);
    // Acquiring an id already in use shares the slot and raises its count, so it takes as many
    // releases to free it.
    EXPECT_EQ(controls.getUseCount(24), 2);

    // Ids outside 1..n are refused without touching a count.
    for (std::uint16_t id : {std::uint16_t(0), std::uint16_t(354), std::uint16_t(65535)})
    {
        EXPECT_EQ(controls.acquireControlValue(id), nullptr) << id;
        EXPECT_FALSE(controls.isControlValueInUse(id)) << id;
        controls.releaseControlValue(id);
    }
    controls.releaseControlValue(30); // not in use: nothing
    EXPECT_EQ(controls.getUseCount(30), 0);
    // Freeing a slot stores a reset word that counts as pending, so a total of 0 shows that the
    // refused releases did not get that far.
    EXPECT_EQ(controls.getPendingTotal(), 0);
}

TEST_F(VLControlManagerTest, FullTableAnswersNoIdAfterOneRangeError)
{
    harness.acquire(353);
    // Capturing starts once the table is full, so the text holds only what the search logs.
    test::LogCapture log;
    // The search runs through all 353 slots and then asks for index 353, one past the end. That
    // logs one range error, and the answer is 0, which is not a valid id.
    EXPECT_EQ(controls.findFreeControlValue(), 0);
    EXPECT_EQ(log.text(),
              "[ERROR] velmora::VLVector<int>::itemAt Attempting to access item 353 out of "
              "range 353\n");
}

TEST_F(VLControlManagerTest, StoresBetweenBlocksPostOneMessageAndApplyTogether)
{
    harness.acquire(2);
    test::LogCapture log;
    controls.setControlValue(1, 0.25);
    controls.setControlValue(2, 1.0);
    // The posting line comes once, after the first store. The second store finds a message already
    // waiting and only adds to the pending total, which is why one message stands for two stores
    // below.
    EXPECT_EQ(log.text(), "[CONTROL] velmora::VLControlManager::setControlValue setting var id 1 "
                          "to val 0.250000\n"
                          "[CONTROL] velmora::VLControlManager::setControlValue posting async "
                          "values changed message\n"
                          "[CONTROL] velmora::VLControlManager::setControlValue setting var id 2 "
                          "to val 1.000000\n");
    EXPECT_EQ(controls.queuedThreadMessageCount(), 1);
    EXPECT_EQ(controls.getPendingTotal(), 2);
    EXPECT_EQ(controls.getControlValue(1), 0.0); // not applied before the block

    harness.runAudioBlock();
    EXPECT_EQ(controls.queuedThreadMessageCount(), 0);
    EXPECT_EQ(controls.getPendingTotal(), 0);
    EXPECT_EQ(controls.getControlValue(1), 0.24999999965075403);
    EXPECT_EQ(controls.getControlValue(2), 1.0);

    // The commit pass at the end of the block made the previous values follow.
    const VLControlValue* value = controls.acquireControlValue(1);
    controls.setControlValue(1, 0.5);
    harness.runAudioBlock();
    // Without the commit the previous value would still be the one from the 0.25 store.
    EXPECT_EQ(value->getPreviousValue(), kReleasedValue);
}

TEST_F(VLControlManagerTest, CommitMakesEveryPreviousValueFollowItsCurrentValue)
{
    // Stores to scattered ids (word edges of the changed set included) over many blocks, some
    // applied twice before a commit: between the apply and the commit the previous value is
    // still the last block's, after the commit every value of the table holds previous ==
    // current.
    const std::int32_t n = ControlHarness::kTableSize;
    harness.acquire(n);
    // Fetching the pointers acquires the ids a second time. The pointers are used for the whole
    // loop, during which the table must not be resized.
    std::vector<VLControlValue*> table;
    for (std::int32_t id = 1; id <= n; ++id)
        table.push_back(controls.acquireControlValue(static_cast<std::uint16_t>(id)));
    // Marks the ids that have had a store applied in an earlier block, because the first one is
    // expected to behave differently.
    std::vector<bool> applied(n, false);
    // A fixed seed gives the same ids and values on each run, so a failing block can be repeated.
    std::mt19937 random(7);
    const std::uint16_t edges[] = {1, 63, 64, 65, 128, 129, 352, 353};
    for (int block = 0; block < 40; ++block)
    {
        SCOPED_TRACE(block);
        std::vector<double> before;
        for (const VLControlValue* value : table)
            before.push_back(value->getCurrentValue());
        // Every third block stores to all eight edge ids, the others only to 1 and 63, and up to
        // six random ids follow. An id may come up twice; the later store then counts.
        std::vector<std::uint16_t> ids(edges, edges + (block % 3 == 0 ? 8 : 2));
        for (int k = 0; k < block % 7; ++k)
            ids.push_back(static_cast<std::uint16_t>(1 + random() % n));
        for (const std::uint16_t id : ids)
            controls.setControlValue(id, (random() % 1000) / 1000.0);
        // Id 1 is in the list of each block, so here it is applied twice before the commit. Its
        // previous value must still be the one from the last block, not the one from the first of
        // the two passes.
        if (block % 4 == 1)
        {
            ASSERT_TRUE(controls.applyPendingChanges());
            controls.setControlValue(1, 0.125);
        }
        ASSERT_TRUE(controls.applyPendingChanges());
        // A value's first applied store sets both of its values.
        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_EQ(table[i]->getPreviousValue(),
                      applied[i] ? before[i] : table[i]->getCurrentValue())
                << "id " << i + 1;
        // Marked only after the check above, which must still treat an id stored to for the first
        // time in this block as new.
        for (const std::uint16_t id : ids)
            applied[id - 1] = true;
        // All stores have been applied by now, so what this block adds is the commit.
        harness.runAudioBlock();
        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_EQ(table[i]->getPreviousValue(), table[i]->getCurrentValue()) << "id " << i + 1;
    }

    // A grown table and a copy commit every value, the ones they brought in included.
    controls.setControlValue(5, 0.75);
    ASSERT_TRUE(controls.applyPendingChanges());
    // The copy is taken, and the table grown, between an apply and its commit, so both bring along
    // id 5 with a previous value that is still behind. A commit that visited only ids changed
    // since the copy or the resize would miss it.
    VLControlManager copy(controls);
    controls.resizeControlValues(n + 70);
    for (VLControlManager* manager : {&controls, &copy})
    {
        manager->commitControlValues();
        // The bound comes from the manager itself, since the grown table has 423 values, 70 more
        // than before.
        for (std::int32_t id = 1; id <= manager->getControlValueCount(); ++id)
        {
            const VLControlValue* value =
                manager->acquireControlValue(static_cast<std::uint16_t>(id));
            ASSERT_EQ(value->getPreviousValue(), value->getCurrentValue()) << "id " << id;
        }
    }
}

// A state save may come between a store and the next block: the stored value is what it
// must see, while the operators still run on the applied one.
TEST_F(VLControlManagerTest, StoredValueIsTheLatestStoreBeforeAndAfterTheBlock)
{
    harness.acquire(2);
    controls.setControlValue(1, 0.25);
    // Two stores to one id before a block do not queue up as two values: the later one replaces
    // the first.
    controls.setControlValue(1, 0.75);
    EXPECT_EQ(controls.getControlValue(1), 0.0);
    EXPECT_EQ(controls.getStoredControlValue(1), readBack(0.75));
    harness.runAudioBlock();
    EXPECT_EQ(controls.getStoredControlValue(1), controls.getControlValue(1));
    // Ids 0 and 354 lie outside the table, and 3 is inside it but not in use. A store to any of
    // them has no effect and the stored value reads 0.
    for (std::uint16_t id : {std::uint16_t(0), std::uint16_t(3), std::uint16_t(354)})
    {
        controls.setControlValue(id, 0.5);
        EXPECT_EQ(controls.getStoredControlValue(id), 0.0) << id;
    }
}

TEST_F(VLControlManagerTest, StoreDuringTheApplyPassPostsAgain)
{
    harness.acquire(2);
    struct Context
    {
        VLControlManager* controls;
        // Lets the listener store on its first call only.
        int calls = 0;
    } context{&controls};
    // A lambda without captures converts to the plain function pointer a listener must be, so its
    // state travels through the context pointer.
    auto storeOther = [](void* c, int, const double*, int)
    {
        auto* ctx = static_cast<Context*>(c);
        if (ctx->calls++ == 0)
            ctx->controls->setControlValue(2, 0.75);
    };
    ASSERT_TRUE(controls.addControlListener(1, storeOther, &context));
    controls.setControlValue(1, 0.1);
    EXPECT_TRUE(controls.applyPendingChanges());
    // Value 2 comes after value 1 in table order, so the same pass consumed it, yet the
    // message flag was cleared first, so a new message waits.
    EXPECT_EQ(controls.queuedThreadMessageCount(), 1);
    // The message still waiting starts another pass, which finds nothing pending and must leave
    // the total at 0.
    harness.runAudioBlock();
    EXPECT_EQ(controls.getPendingTotal(), 0);
    EXPECT_EQ(controls.getControlValue(2), readBack(0.75));
}

TEST_F(VLControlManagerTest, LastReleaseResetsTheSlotAndCountsItsStoreInTheTotal)
{
    const std::uint16_t id = harness.acquire(2);              // id 2 stays with another user
    VLControlValue* value = controls.acquireControlValue(id); // second user
    // The name, the listener and the value 1.0 give the reset something to clear, so the checks
    // after the last release can tell a reset slot from an untouched one.
    value->setName(VLString("Volume"));
    std::vector<Seen> seen;
    controls.addControlListener(id, &recordListener, &seen);
    controls.setControlValue(id, 1.0);
    harness.runAudioBlock();
    ASSERT_EQ(seen.size(), 1u);

    // The first of two releases only lowers the count from 2 to 1; name, listener and value stay,
    // and no reset is stored.
    controls.releaseControlValue(id);
    EXPECT_TRUE(controls.isControlValueInUse(id));
    EXPECT_EQ(controls.getPendingTotal(), 0);

    controls.releaseControlValue(id);
    EXPECT_FALSE(controls.isControlValueInUse(id));
    EXPECT_EQ(value->getListenerCount(), 0);
    EXPECT_EQ(value->getName().length(), 0);
    EXPECT_EQ(value->getFixedValue(), VLControlManager::kReleasedWord);
    // The reset raises the count of the slot and the total together. With the store to id 2 that
    // follows, the next pass has two changes to take off, which brings the total back to 0.
    EXPECT_EQ(value->getPendingCount(), 1);
    EXPECT_EQ(controls.getPendingTotal(), 1);
    EXPECT_EQ(controls.queuedThreadMessageCount(), 0); // nothing posted for a release

    // The next pass that another store triggers picks it up, and the total comes back to 0,
    // so later stores keep being applied.
    controls.setControlValue(2, 0.5);
    harness.runAudioBlock();
    // The slot stays in the table after its release, so the pointer can still be read and shows
    // the reset value, while a lookup by id answers 0 because the id is free.
    EXPECT_EQ(value->getCurrentValue(), kReleasedValue);
    EXPECT_EQ(controls.getControlValue(id), 0.0); // free ids read 0
    EXPECT_EQ(controls.getPendingTotal(), 0);
    controls.setControlValue(2, 0.25);
    VLEvent apply;
    apply.setMessageId(VLControlManager::kValuesChangedMessage);
    // Handing over the values-changed message directly asks for the pass without running a block.
    EXPECT_EQ(controls.handleEvent(&apply), kResultSuccess);
    EXPECT_EQ(seen.size(), 1u); // the released slot's listener is gone
}

TEST_F(VLControlManagerTest, ListenersNeedAnIdInTheTableAndFollowTheNotifySwitch)
{
    const std::uint16_t id = harness.acquire(1);
    std::vector<Seen> seen;
    EXPECT_FALSE(controls.addControlListener(0, &recordListener, &seen));
    EXPECT_FALSE(controls.addControlListener(354, &recordListener, &seen));
    // Removing a listener that was not added answers false.
    EXPECT_FALSE(controls.removeControlListener(id, &recordListener, &seen));
    ASSERT_TRUE(controls.addControlListener(id, &recordListener, &seen));

    controls.setNotifyEnabled(false);
    controls.setControlValue(id, 0.25);
    harness.runAudioBlock();
    EXPECT_TRUE(seen.empty());

    controls.setNotifyEnabled(true);
    controls.setControlValue(id, 0.75);
    harness.runAudioBlock();
    // Only the second store is reported: the change applied while notification was off is not
    // delivered later.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, id);
    EXPECT_TRUE(controls.removeControlListener(id, &recordListener, &seen));
}

TEST_F(VLControlManagerTest, EventsAnswerByMessageAndPayload)
{
    VLEvent event;
    EXPECT_EQ(controls.handleEvent(nullptr), kResultSuccess);
    event.setMessageId(7);
    // Message 7 loads the form carried as payload. Without a payload there is nothing to load and
    // the answer is success, while an object that is not a chunk gets an error of its own.
    EXPECT_EQ(controls.handleEvent(&event), kResultSuccess); // no payload
    event.setPayload(VLSmartPtr<VLObject>(new VLControlValue()));
    EXPECT_EQ(controls.handleEvent(&event), VLControlManager::kResultNotAChunk);
    event.setMessageId(99);
    // The unsuitable payload is still attached, so this also shows that an unknown message
    // succeeds without regard to it.
    EXPECT_EQ(controls.handleEvent(&event), kResultSuccess);
}

TEST_F(VLControlManagerTest, ApplyAndCommitPassesAllocateNothing)
{
    const std::uint16_t first = harness.acquire(16);
    std::vector<Seen> seen;
    // Three blocks of 16 listener calls make 48 entries. With room for 64 the recording vector
    // does not grow, so it adds nothing to the allocation count.
    seen.reserve(64);
    for (std::uint16_t i = 0; i < 16; ++i)
        controls.addControlListener(static_cast<std::uint16_t>(first + i), &recordListener, &seen);
    auto block = [&](double x)
    {
        for (std::uint16_t i = 0; i < 16; ++i)
            controls.setControlValue(static_cast<std::uint16_t>(first + i), x);
        harness.runAudioBlock();
    };
    block(0.1); // the thread-message queue takes its node once
    test::AllocationCounter counter;
    block(0.9);
    block(0.2);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(seen.size(), 48u);
}

// ---- the "cmgr" form ----

struct Entry
{
    // An empty vector leaves the child out altogether, so a child that is present but has no data
    // cannot be written this way.
    std::vector<std::uint8_t> cvid; // empty: no "cvid" child
    std::vector<std::uint8_t> valu; // empty: no "valu" child
};

// Builds the tree to load: an optional version child holding the given numbers as 32-bit integers,
// then one "cval" per entry in list order. That order matters, as an entry without a usable index
// is placed by its position.
VLSmartPtr<VLRiffPacker> cmgrForm(const std::vector<std::int32_t>& version,
                                  const std::vector<Entry>& entries,
                                  std::int32_t rootId = makeChunkId("cmgr"))
{
    VLSmartPtr<VLRiffPacker> root(new VLRiffPacker(rootId));
    if (!version.empty())
    {
        test::AttrBytes bytes;
        for (std::int32_t v : version)
            bytes.i32(v);
        root->addChild(test::leafChunk(kChunkIdVersion, bytes.bytes));
    }
    for (const Entry& e : entries)
    {
        VLSmartPtr<VLRiffPacker> cval(new VLRiffPacker(makeChunkId("cval")));
        if (!e.cvid.empty())
            cval->addChild(test::leafChunk(makeChunkId("cvid"), e.cvid));
        if (!e.valu.empty())
            cval->addChild(test::leafChunk(makeChunkId("valu"), e.valu));
        root->addChild(cval);
    }
    return test::reparse(root);
}

// A well-formed entry with both children; the index counts from 0, so it is one less than the id
// it refers to.
Entry entry(std::int32_t cvid, double valu)
{
    return {test::int32Bytes(cvid), test::doubleBytes(valu)};
}

struct LoadCase
{
    const char* name;
    std::vector<std::int32_t> version;
    std::int32_t root;
    std::vector<Entry> entries;
    // In the cases below 1 means loaded, 16 a root of another kind, and 25 a version that is
    // missing, too short or too new.
    std::int32_t result;
    // id -> expected current value after the next block (ids not listed stay 0)
    std::vector<std::pair<std::uint16_t, double>> expected;
};

// Covers ids 1 to 20, the table size of the load test, and has to change together with it.
std::vector<std::pair<std::uint16_t, double>> everyId(double value)
{
    std::vector<std::pair<std::uint16_t, double>> all;
    for (std::uint16_t id = 1; id <= 20; ++id)
        all.emplace_back(id, value);
    return all;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoadCase. Failures then print the case name and not the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class CmgrLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(CmgrLoad, StoresValuesAndKeepsUseCounts)
{
    const LoadCase& c = GetParam();
    // A table of 20 slots makes 0 to 19 the valid indices, which the cases rely on for entries
    // that fall outside.
    ControlHarness harness(20);
    harness.acquire(20);
    // Taken before the load, so the comparison at the end shows that the block consumed all that
    // the load stored. A refused form must leave the total unchanged too.
    const std::int32_t total = harness.controls.getPendingTotal();
    EXPECT_EQ(harness.controls.loadControlValues(cmgrForm(c.version, c.entries, c.root)), c.result);
    harness.runAudioBlock();
    for (std::uint16_t id = 1; id <= 20; ++id)
    {
        double expected = 0.0;
        for (const auto& [eid, value] : c.expected)
            if (eid == id)
                expected = readBack(value);
        EXPECT_EQ(harness.controls.getControlValue(id), expected) << "id " << id;
        // Loading writes values only; it must neither acquire nor release the ids it touches.
        EXPECT_EQ(harness.controls.getUseCount(id), 1) << "id " << id;
    }
    EXPECT_EQ(harness.controls.getPendingTotal(), total);
}

// An index inside the table selects id index + 1, so 10 goes to id 11. An index outside it, too
// short or missing falls back to the entry's position: 20 in the first entry goes to id 1. A short
// value is skipped, so id 10 stays 0. Versions compare number by number up to the third: 1,3,9 is
// older than 1,4,0 and loads, 1,4,1 is newer and is refused. Of 25 entries, the five beyond the
// table are ignored.
INSTANTIATE_TEST_SUITE_P(
    Forms, CmgrLoad,
    ::testing::Values(
        LoadCase{"IndicesInsideTheTable",
                 {1, 4, 0, 1},
                 makeChunkId("cmgr"),
                 {entry(10, 0.25), entry(11, 0.5), entry(12, 1.0)},
                 1,
                 {{11, 0.25}, {12, 0.5}, {13, 1.0}}},
        LoadCase{"IndicesOutsideTheTableUseThePosition",
                 {1, 4, 0, 1},
                 makeChunkId("cmgr"),
                 {entry(20, 0.25), entry(-1, 0.5), entry(5, 0.75)},
                 1,
                 {{1, 0.25}, {2, 0.5}, {6, 0.75}}},
        LoadCase{"ShortOrMissingIdUsesThePositionShortValueIsSkipped",
                 {1, 4, 0, 1},
                 makeChunkId("cmgr"),
                 {{{7, 0, 0}, test::doubleBytes(0.25)},
                  {{}, test::doubleBytes(0.5)},
                  {test::int32Bytes(9), {1, 2, 3}}},
                 1,
                 {{1, 0.25}, {2, 0.5}}},
        LoadCase{"OlderVersionLoads",
                 {1, 3, 9, 0},
                 makeChunkId("cmgr"),
                 {entry(0, 0.25)},
                 1,
                 {{1, 0.25}}},
        LoadCase{"FourthVersionNumberTakesNoPart",
                 {1, 4, 0, 0},
                 makeChunkId("cmgr"),
                 {entry(0, 0.25)},
                 1,
                 {{1, 0.25}}},
        LoadCase{
            "NewerVersionIsRefused", {1, 4, 1, 1}, makeChunkId("cmgr"), {entry(0, 0.25)}, 25, {}},
        LoadCase{"MissingVersionIsRefused", {}, makeChunkId("cmgr"), {entry(0, 0.25)}, 25, {}},
        LoadCase{"ShortVersionIsRefused", {1, 4, 0}, makeChunkId("cmgr"), {entry(0, 0.25)}, 25, {}},
        LoadCase{"OtherRootIsRefused", {1, 4, 0, 1}, makeChunkId("pmgr"), {entry(0, 0.25)}, 16, {}},
        LoadCase{"OnlyAsManyEntriesAsTheTableHolds",
                 {1, 4, 0, 1},
                 makeChunkId("cmgr"),
                 std::vector<Entry>(25, entry(-1, 0.5)),
                 1,
                 everyId(0.5)}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(VLControlManagerTest, FormLoadThroughTheEventPostsOneMessage)
{
    harness.acquire(3);
    VLEvent event;
    event.setMessageId(7);
    event.setPayload(cmgrForm({1, 4, 0, 1}, {entry(2, 0.5)}).upcast<VLObject>());
    EXPECT_EQ(controls.handleEvent(&event), kResultSuccess);
    // A load goes through the same pending path as a store, so it posts one message and takes
    // effect at the next block.
    EXPECT_EQ(controls.queuedThreadMessageCount(), 1);
    harness.runAudioBlock();
    // Index 2 is id 3, and the 0.5 reads back slightly lower through the fixed-point word, which
    // is the same number as kReleasedValue. The slot was not released.
    EXPECT_EQ(controls.getControlValue(3), kReleasedValue);
}

} // namespace
} // namespace velmora
