/*
 * A control value takes stores as 32-bit fixed-point words and counts them as pending until an
 * apply pass consumes them. These tests follow that path: setValue saturates and stores,
 * processValueChange publishes the newest word as the current value and calls the listeners, and
 * commitValue brings the previous value up to date. The fixture's listener writes its calls to a
 * log, so a test can check both whether a notification happened and what it carried.
 */
#include "network/VLControlValue.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{

// One listener call as it arrived; the tag tells which registration received it.
struct Notification
{
    int tag;
    int id;
    double value;
};

// Passed to the listener as its untyped context. The log is not owned and must outlive the
// registration.
struct ListenerContext
{
    std::vector<Notification>* log;
    int tag;
};

// Copies the pointed-to value into the log at once, so later checks don't depend on the pointer.
void recordListener(void* context, int id, const double* value, int reserved)
{
    auto* c = static_cast<ListenerContext*>(context);
    EXPECT_EQ(reserved, 0);
    c->log->push_back({c->tag, id, *value});
}

// Does nothing when called; it supplies a second function address for the tests of listener
// matching.
void otherListener(void*, int, const double*, int) {}

/** What a store of x in 0..1 reads back as after an apply pass. */
double readBack(double x)
{
    // The cast drops the fraction: 0.25 * 2147483647 = 536870911.75 becomes 536870911, which reads
    // back slightly below 0.25. Inputs beyond the stated range could overflow the cast, as there
    // is no saturation here.
    return static_cast<std::int32_t>(x * 2147483647.0) / 2147483647.0;
}

class VLControlValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        value.setValueId(7);
        // A new value has notification switched off, so without this line the log would stay
        // empty.
        value.setNotifyEnabled(true);
        value.addListener(&recordListener, &context);
    }

    /** Stores x and runs one apply pass. */
    std::int32_t apply(double x)
    {
        // The result is the number of stores consumed, which is 1 unless something was already
        // pending.
        value.setValue(x);
        return value.processValueChange();
    }

    // The order matters on destruction: the value goes first, while the context and log its
    // listener points to still exist.
    std::vector<Notification> log;
    ListenerContext context{&log, 1};
    VLControlValue value;
};

TEST_F(VLControlValueTest, NewValueState)
{
    VLControlValue fresh;
    EXPECT_STREQ(fresh.getClassName(), "VLControlValue");
    EXPECT_EQ(fresh.getId(), 0);
    EXPECT_EQ(fresh.getTypeId(), 0);
    EXPECT_EQ(fresh.getValueId(), 0);
    EXPECT_EQ(fresh.getFixedValue(), 0);
    EXPECT_EQ(fresh.getPendingCount(), 0);
    EXPECT_EQ(fresh.getCurrentValue(), 0.0);
    EXPECT_EQ(fresh.getPreviousValue(), 0.0);
    EXPECT_EQ(fresh.getListenerCount(), 0);
    EXPECT_FALSE(fresh.isNotifyEnabled());
    EXPECT_EQ(fresh.getName().length(), 0);
    EXPECT_EQ(fresh.processValueChange(), 0); // nothing pending: nothing happens
    // Activation has no effect on this type: isActive stays false even after an explicit request.
    fresh.setActive(true);
    EXPECT_FALSE(fresh.isActive());
}

TEST_F(VLControlValueTest, FixedPointEncoding)
{
    struct Case
    {
        double stored;
        std::int32_t word;
        double readBack;
    };
    // Conversion truncates toward zero: 0.5 gives 1073741823.5 and is stored as 1073741823, and
    // -0.5 gives -1073741823 rather than the next lower word. The negative limit lies one step
    // further out than the positive one, so -2.0 saturates to a word that reads back just below
    // -1.
    const Case cases[] = {
        {1.0, 2147483647, 1.0},
        {0.25, 536870911, 0.24999999965075403},
        {0.5, 1073741823, 0.49999999976716936},
        {0.0, 0, 0.0},
        {-0.5, -1073741823, -0.49999999976716936},
        // Out of range and not-a-number are saturated, never wrapped.
        {2.0, 2147483647, 1.0},
        {-2.0, -2147483647 - 1, -1.0000000004656613},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
        {std::numeric_limits<double>::infinity(), 2147483647, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        VLControlValue v;
        // setValue returns the number of stores that were already pending, so the first store
        // gives 0.
        EXPECT_EQ(v.setValue(c.stored), 0);
        EXPECT_EQ(v.getFixedValue(), c.word);
        EXPECT_EQ(v.getPendingCount(), 1);
        EXPECT_EQ(v.processValueChange(), 1);
        EXPECT_EQ(v.getCurrentValue(), c.readBack);
        // The first pass on a new value sets the previous value as well, without a commit.
        EXPECT_EQ(v.getPreviousValue(), c.readBack);
        EXPECT_EQ(v.getPendingCount(), 0);
    }
}

TEST_F(VLControlValueTest, StoresBeforeOnePassAreConsumedTogether)
{
    EXPECT_EQ(value.setValue(0.1), 0);
    EXPECT_EQ(value.setValue(0.2), 1);
    EXPECT_EQ(value.setValue(0.3), 2);
    // The pass reports all three stores but applies just the last, 0.3, and notifies once. With
    // nothing pending, the next pass returns 0 and adds nothing to the log.
    EXPECT_EQ(value.processValueChange(), 3);
    EXPECT_EQ(value.getCurrentValue(), readBack(0.3));
    EXPECT_EQ(value.processValueChange(), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].id, 7);
}

TEST_F(VLControlValueTest, FirstUpdateSetsBothValuesAndAlwaysNotifies)
{
    EXPECT_EQ(apply(0.0), 1); // equal to the current value, still notified
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].value, 0.0);

    // The last notified value is still 0.0: a store of 0.005 is not a move past 0.01.
    apply(0.005);
    // 0.005 * 2147483647 is about 10737418.2, truncated to 10737418. The current value follows
    // even a move too small to notify.
    EXPECT_EQ(value.getCurrentValue(), 10737418 / VLControlValue::kFixedScale);
    EXPECT_EQ(value.getPreviousValue(), 0.0); // moved only by the commit
    EXPECT_EQ(log.size(), 1u);
    value.commitValue();
    EXPECT_EQ(value.getPreviousValue(), value.getCurrentValue());

    // After a reset the next store counts as a first update again, which skips the threshold.
    value.reset();
    EXPECT_EQ(value.getPendingCount(), 0);
    apply(0.005); // first store after reset: notified although unchanged
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(VLControlValueTest, ListenersFireOnlyForMovesPastTheThreshold)
{
    // The first update notifies whatever its size, so it is used up and its entry cleared before
    // the threshold is tested.
    apply(0.2); // first update
    log.clear();
    struct Step
    {
        double stored;
        bool notified;
    };
    // After 0.5 is notified, 0.505 moves too little; 0.511 moves far enough from 0.5.
    const Step steps[] = {{0.5, true},    {0.505, false}, {0.511, true},
                          {0.511, false}, {0.5, true},    {0.492, false}};
    double lastNotified = 0.0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.stored);
        const std::size_t before = log.size();
        apply(s.stored);
        const double current = readBack(s.stored);
        EXPECT_EQ(value.getCurrentValue(), current);
        EXPECT_EQ(log.size(), before + (s.notified ? 1u : 0u));
        if (s.notified)
        {
            EXPECT_EQ(log.back().value, current);
            lastNotified = current;
        }
    }
    EXPECT_EQ(lastNotified, readBack(0.5));
}

TEST_F(VLControlValueTest, NotificationOffStillUpdatesTheValues)
{
    value.setNotifyEnabled(false);
    // The first store would normally notify regardless of size, and the second moves by 0.8; the
    // switch silences both.
    apply(0.9);
    apply(0.1);
    EXPECT_EQ(value.getCurrentValue(), readBack(0.1));
    EXPECT_TRUE(log.empty());
}

TEST_F(VLControlValueTest, ListenerListRules)
{
    std::vector<Notification> second;
    ListenerContext other{&second, 2};
    value.addListener(&recordListener, &context); // the same pair again: one entry
    value.addListener(&recordListener, &other);
    value.addListener(&otherListener, &context);
    // The three entries are the pair from SetUp and the two new pairs; the repeated pair added
    // none.
    EXPECT_EQ(value.getListenerCount(), 3);
    // Removal needs function and context to match the same entry. Both are registered here, but
    // not together, so nothing is removed.
    EXPECT_FALSE(value.removeListener(&otherListener, &other));
    EXPECT_TRUE(value.removeListener(&otherListener, &context));
    EXPECT_FALSE(value.removeListener(&otherListener, &context));

    // Newest first.
    std::vector<Notification> shared;
    ListenerContext a{&shared, 10};
    ListenerContext b{&shared, 11};
    VLControlValue v;
    v.setNotifyEnabled(true);
    v.addListener(&recordListener, &a);
    v.addListener(&recordListener, &b);
    // As the first update of this value, the store reaches both listeners in one pass.
    v.setValue(0.75);
    v.processValueChange();
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].tag, 11);
    EXPECT_EQ(shared[1].tag, 10);

    v.addListener(nullptr, nullptr); // a null function removes every listener
    EXPECT_EQ(v.getListenerCount(), 0);
    value.clearListeners();
    EXPECT_EQ(value.getListenerCount(), 0);
}

TEST_F(VLControlValueTest, CopiesTakeValuesButNotListeners)
{
    apply(0.75);
    value.setName(VLString("Volume"));
    // The value now has 0.75 applied and 0.25 waiting, so a copy has to carry over the stored word
    // and its pending count as well as the current value.
    value.setValue(0.25); // pending
    VLControlValue copy(value);
    EXPECT_EQ(copy.getValueId(), 7);
    EXPECT_EQ(copy.getFixedValue(), value.getFixedValue());
    EXPECT_EQ(copy.getPendingCount(), 1);
    EXPECT_EQ(copy.getCurrentValue(), value.getCurrentValue());
    EXPECT_TRUE(copy.isNotifyEnabled());
    EXPECT_TRUE(copy.getName().equals("Volume"));
    EXPECT_EQ(copy.getListenerCount(), 0);

    const std::unique_ptr<VLControlValue> clone = test::cloneAs(value);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getFixedValue(), value.getFixedValue());

    VLControlValue assigned;
    // The qualified call reads the identity kept by the base class, which assignment must leave
    // alone.
    const std::int64_t ownId = assigned.VLObject::getId();
    assigned = value;
    EXPECT_EQ(assigned.VLObject::getId(), ownId); // never the other's identity
    EXPECT_NE(assigned.VLObject::getId(), value.VLObject::getId());
    EXPECT_EQ(assigned.getPendingCount(), 1);
    // The pending store came across with the assignment, so the target can apply 0.25 in a pass of
    // its own.
    EXPECT_EQ(assigned.processValueChange(), 1);
    EXPECT_EQ(assigned.getCurrentValue(), readBack(0.25));
}

TEST_F(VLControlValueTest, ReleasedSlotReadsBackAsAboutOneHalf)
{
    // Starting from 0.9 ensures that the half read at the end comes from the new store.
    apply(0.9);
    value.clearListeners();
    value.setName(VLString(""));
    value.setValue(0.5);
    value.processValueChange();
    EXPECT_EQ(value.getFixedValue(), 1073741823);
    // The scale 2147483647 is odd, so no word stands for exactly one half; a comparison with 0.5
    // would fail.
    EXPECT_EQ(value.getCurrentValue(), 0.49999999976716936);
    EXPECT_EQ(value.getListenerCount(), 0);
    EXPECT_EQ(value.getName().length(), 0);
}

} // namespace
