/*
 * Checks a table of 32 parameter slots, each holding one value and a list of control value ids
 * that receive it. A value set on a slot goes to the control manager as pending writes, and the
 * harness has to run an audio block before the control values read back changed. Most tests share
 * a fixture with one harness and one manager, while the load tests build their own pair with no
 * event queue. Saved maps are compared byte for byte with chunks built by hand, so the writer and
 * the reader are not merely tested against each other.
 */
#include "engine/VLParameterManager.h"

#include "engine/VLControlManager.h"
#include "foundation/VLEvent.h"
#include "foundation/VLException.h"
#include "network/VLOperatorChunk.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/HandChunk.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora
{
namespace
{

using test::Bytes;
using test::handChunk;

class VLParameterManagerTest : public ::testing::Test
{
protected:
    // Takes control values from the harness before each test, because a write to an id or a prune
    // depends on which ids are in use.
    void SetUp() override { harness.acquire(8); }

    // Copies the ids of one slot in stored order, so a test can compare the whole list at once,
    // duplicates and order included.
    std::vector<std::uint16_t> ids(std::int32_t slot) const
    {
        std::vector<std::uint16_t> out;
        for (std::int32_t i = 0; i < parameters.mappingCount(slot); ++i)
            out.push_back(parameters.mappingAt(slot, i));
        return out;
    }

    // Must stay above the manager, which is built with pointers into the harness; members are
    // destroyed in reverse, so the manager goes first.
    test::ControlHarness harness;
    VLParameterManager parameters{&harness.events, &harness.controls};
};

TEST_F(VLParameterManagerTest, SettingASlotWritesEveryMappedValueOnce)
{
    parameters.addParameterMapping(2, 3);
    parameters.addParameterMapping(2, 5);
    {
        test::LogCapture log;
        EXPECT_EQ(parameters.setParameter(2, 0.25), 1);
        // The "posting" line comes once, after the first write. The second write finds a message
        // already on its way and adds only its own value.
        EXPECT_EQ(log.text(),
                  "[CONTROL] velmora::VLControlManager::setControlValue setting var id 3 to val "
                  "0.250000\n"
                  "[CONTROL] velmora::VLControlManager::setControlValue posting async values "
                  "changed message\n"
                  "[CONTROL] velmora::VLControlManager::setControlValue setting var id 5 to val "
                  "0.250000\n");
    }
    // Writes stay pending until an audio block runs. The value read back lies about 3.5e-10 below
    // 0.25 and is compared exactly, so a change in the control manager's rounding shows up here.
    harness.runAudioBlock();
    EXPECT_EQ(harness.controls.getControlValue(3), 0.24999999965075403);
    EXPECT_EQ(harness.controls.getControlValue(5), 0.24999999965075403);

    test::LogCapture log;
    EXPECT_EQ(parameters.setParameter(2, 0.25), 1); // same value: nothing
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(harness.controls.getPendingTotal(), 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    parameters.setParameter(2, nan);
    parameters.setParameter(2, nan); // a NaN never equals: written twice
    // Two mapped ids times two calls gives 4: pending writes are counted one by one, even when
    // they hit the same id.
    EXPECT_EQ(harness.controls.getPendingTotal(), 4);
    double out = 0.0;
    EXPECT_EQ(parameters.getParameter(2, out), 1);
    EXPECT_TRUE(std::isnan(out));

    EXPECT_EQ(parameters.setParameter(7, 0.5), 1); // no ids: only stored
    EXPECT_EQ(parameters.getParameter(7, out), 1);
    EXPECT_EQ(out, 0.5);
}

TEST_F(VLParameterManagerTest, SlotsOutsideTheTableAreRefused)
{
    // The last value is the smallest 32-bit integer, written as a subtraction because the literal
    // 2147483648 does not fit an int. It catches bounds checks that negate or subtract from the
    // slot.
    for (std::int32_t slot : {-1, 32, -2147483647 - 1})
    {
        double out = 7.0;
        EXPECT_EQ(parameters.setParameter(slot, 0.5), 13) << slot;
        EXPECT_EQ(parameters.getParameter(slot, out), 13) << slot;
        // A refused read leaves the caller's variable as it was.
        EXPECT_EQ(out, 7.0);
        EXPECT_FALSE(parameters.addParameterMapping(slot, 1)) << slot;
        EXPECT_FALSE(parameters.setParameterMapping(slot, 1)) << slot;
        EXPECT_FALSE(parameters.isParameterMapped(1, slot)) << slot;
    }
    // An id outside the control table is skipped the way the control manager skips it.
    parameters.addParameterMapping(0, 999);
    EXPECT_EQ(parameters.setParameter(0, 0.5), 1);
    EXPECT_EQ(harness.controls.getPendingTotal(), 0);
}

TEST_F(VLParameterManagerTest, MappingQueries)
{
    // Slot 7 is mapped before slot 3, yet the search below must give 3: the lowest slot wins, not
    // the oldest mapping.
    parameters.addParameterMapping(7, 4);
    parameters.addParameterMapping(3, 4);
    parameters.addParameterMapping(3, 4);
    parameters.addParameterMapping(3, 6);
    std::int32_t slot = 99;
    EXPECT_TRUE(parameters.findParameterForValueId(4, slot));
    EXPECT_EQ(slot, 3);
    EXPECT_FALSE(parameters.findParameterForValueId(5, slot));
    // A failed search overwrites the result with -1, unlike a refused getParameter, so callers
    // cannot keep an earlier slot across it.
    EXPECT_EQ(slot, -1);

    // Takes the id out of whichever slots hold it. Id 4 was added to slot 3 twice, and no copy may
    // remain.
    parameters.unmapControlValueId(4);
    EXPECT_EQ(ids(3), (std::vector<std::uint16_t>{6}));
    EXPECT_TRUE(ids(7).empty());

    // Replaces the list where addParameterMapping extends it: slot 3 goes from {6} to {2}, then to
    // {2, 200}.
    parameters.setParameterMapping(3, 2);
    parameters.addParameterMapping(3, 200); // not in use
    EXPECT_TRUE(parameters.isParameterMapped(200, 3));
    // Message 2 makes the manager drop ids that the control manager does not have in use, so 200
    // goes and 2 stays. Mapping an unused id is allowed until then.
    VLEvent prune;
    prune.setMessageId(2);
    EXPECT_EQ(parameters.handleEvent(&prune), 1);
    EXPECT_EQ(ids(3), (std::vector<std::uint16_t>{2}));
}

// Builds the expected file form without the manager: a version and a "cmap" under "pmgr", then one
// "parm" per slot with its value first and one "pmap" per id. Ids take the low byte first and six
// zero bytes after; 300 is 0x012C and becomes 2C 01 00 00 00 00 00 00.
Bytes handPmgr(const std::vector<std::pair<double, std::vector<std::uint16_t>>>& slots)
{
    std::vector<Bytes> parms;
    for (const auto& [value, list] : slots)
    {
        Bytes pval;
        std::uint64_t bits;
        // Copies the bit pattern of the double, since reading it through an integer pointer would
        // be undefined behaviour.
        std::memcpy(&bits, &value, 8);
        test::appendLE(pval, bits, 8);
        std::vector<Bytes> children = {handChunk("pval", pval)};
        for (std::uint16_t id : list)
            children.push_back(
                handChunk("pmap", {static_cast<std::uint8_t>(id & 0xFF),
                                   static_cast<std::uint8_t>(id >> 8), 0, 0, 0, 0, 0, 0}));
        parms.push_back(handChunk("parm", {}, children));
    }
    return handChunk("pmgr", {}, {test::handVersion(), handChunk("cmap", {}, parms)});
}

TEST_F(VLParameterManagerTest, SavedMapHasTheHandWorkedLayoutAndRoundTrips)
{
    parameters.addParameterMapping(0, 7);
    parameters.addParameterMapping(0, 300);
    parameters.addParameterMapping(31, 1);
    parameters.setParameter(0, 0.5);
    parameters.setParameter(31, 1.0);

    // Slots left alone hold 0.0 and no ids, and the writer must still save them: a slot's number
    // is its position in the "cmap".
    std::vector<std::pair<double, std::vector<std::uint16_t>>> slots(32);
    slots[0] = {0.5, {7, 300}};
    slots[31] = {1.0, {1}};
    const Bytes expected = handPmgr(slots);
    const Bytes written = test::serialise(parameters.saveParameterMap());
    EXPECT_EQ(written, expected);

    VLParameterManager loaded(nullptr, &harness.controls);
    loaded.addParameterMapping(5, 5); // replaced by the load
    EXPECT_EQ(loaded.loadParameterMap(test::parse(written)), 1);
    // Saving again proves the load restored values, ids and their order, and that the earlier
    // mapping of slot 5 is gone.
    EXPECT_EQ(test::serialise(loaded.saveParameterMap()), expected);
}

// One form to load and what slot 0 must look like afterwards. The test maps slot 0 to id 9 first,
// so {9} means the load touched nothing and {} means it cleared the table.
struct PmgrCase
{
    const char* name;
    Bytes form;
    std::int32_t result;
    std::vector<std::uint16_t> slot0;
    double value0;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const PmgrCase& c, std::ostream* out)
{
    *out << c.name;
}

// Takes the value as raw bytes, so a case can pass a payload too short to hold a double.
Bytes parmChunk(const Bytes& pval, const std::vector<Bytes>& pmaps)
{
    std::vector<Bytes> children = {handChunk("pval", pval)};
    children.insert(children.end(), pmaps.begin(), pmaps.end());
    return handChunk("parm", {}, children);
}

const Bytes kQuarter = {0, 0, 0, 0, 0, 0, 0xD0, 0x3F}; // 0.25

class PmgrLoad : public ::testing::TestWithParam<PmgrCase>
{
};

TEST_P(PmgrLoad, RestoresWhatTheFormHolds)
{
    const PmgrCase& c = GetParam();
    test::ControlHarness harness;
    VLParameterManager parameters(nullptr, &harness.controls);
    parameters.addParameterMapping(0, 9);
    EXPECT_EQ(parameters.loadParameterMap(test::parse(c.form)), c.result);
    std::vector<std::uint16_t> slot0;
    for (std::int32_t i = 0; i < parameters.mappingCount(0); ++i)
        slot0.push_back(parameters.mappingAt(0, i));
    EXPECT_EQ(slot0, c.slot0);
    // Starts at a value no case expects, so a read that stores nothing fails.
    double value = -1.0;
    parameters.getParameter(0, value);
    EXPECT_EQ(value, c.value0);
}

// A wrong root gives 16 and keeps the old map, while a newer or missing version counts as success
// but leaves the table empty. In the short-payload case three value bytes and a one-byte id are
// passed over, yet two bytes are enough for id 5. With 40 entries the surplus eight must be
// ignored, not written past slot 31.
INSTANTIATE_TEST_SUITE_P(
    Forms, PmgrLoad,
    ::testing::Values(
        PmgrCase{
            "OtherRootChangesNothing", handChunk("midm", {}, {test::handVersion()}), 16, {9}, 0.0},
        PmgrCase{"NewerVersionLoadsEmpty",
                 handChunk("pmgr", {},
                           {handChunk("ver ", test::int32s({1, 4, 1, 1})),
                            handChunk("cmap", {}, {parmChunk(kQuarter, {})})}),
                 1,
                 {},
                 0.0},
        PmgrCase{"MissingVersionLoadsEmpty",
                 handChunk("pmgr", {}, {handChunk("cmap", {}, {parmChunk(kQuarter, {})})}),
                 1,
                 {},
                 0.0},
        PmgrCase{"ShortPayloadsAreSkipped",
                 handChunk("pmgr", {},
                           {test::handVersion(),
                            handChunk("cmap", {},
                                      {parmChunk({1, 2, 3}, {handChunk("pmap", {4}),
                                                             handChunk("pmap", {5, 0})})})}),
                 1,
                 {5},
                 0.0},
        PmgrCase{"MoreThanThirtyTwoEntriesStopAtTheLastSlot",
                 handChunk("pmgr", {},
                           {test::handVersion(),
                            handChunk("cmap", {},
                                      std::vector<Bytes>(
                                          40, parmChunk(kQuarter, {handChunk("pmap", {3, 0})})))}),
                 1,
                 {3},
                 0.25}),
    [](const ::testing::TestParamInfo<PmgrCase>& info) { return info.param.name; });

// Message 7 carries a map to load. A payload of another class must raise an exception, not be read
// as a chunk.
TEST_F(VLParameterManagerTest, LoadEventNeedsAChunk)
{
    VLEvent event;
    event.setMessageId(7);
    event.setPayload(VLSmartPtr<VLObject>(new VLControlValue()));
    try
    {
        parameters.handleEvent(&event);
        FAIL() << "no exception";
    }
    catch (const VLException& e)
    {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getMessage()->cStr(), "Error:  Bad midi preset.");
    }
    // The map is saved before the mappings are cleared, so the mapping found at the end can only
    // come from the event's chunk.
    parameters.addParameterMapping(1, 3);
    event.setPayload(parameters.saveParameterMap().upcast<VLObject>());
    parameters.clearAllMappings();
    EXPECT_EQ(parameters.handleEvent(&event), 1);
    EXPECT_TRUE(parameters.isParameterMapped(3, 1));
}

} // namespace
} // namespace velmora
