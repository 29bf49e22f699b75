/*
 * Checks the event object: its defaults, its numbered argument slots, the shares it holds on two
 * objects, and its completion callback. One helper fills an event with values that differ from the
 * cleared ones, and another expects the cleared state, so a test can fill, clear or clone and then
 * compare. The live-object counter is shared by the whole program and is compared with absolute
 * numbers, so each test must leave it at zero for the next one.
 */
#include "foundation/VLEvent.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmora
{
namespace
{

/** An object that counts how many of its kind are alive, to see shares being released. */
class CountedObject : public VLObject
{
public:
    CountedObject() { ++alive; }
    ~CountedObject() override { --alive; }
    static inline int alive = 0;
};

// Keeps the arguments of the last completion call and counts the calls, so a test can tell a
// missing call from a repeated one.
struct Completion
{
    int calls = 0;
    void* user = nullptr;
    std::intptr_t values[3] = {};
    std::int32_t result = 0;

    // Static so that its address fits a plain function pointer. The object to write to comes back
    // through the user pointer, so the test must register a Completion there and keep it alive
    // until the event can no longer fire.
    static void record(void* user, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3,
                       std::int32_t result)
    {
        auto* self = static_cast<Completion*>(user);
        ++self->calls;
        self->user = user;
        self->values[0] = v1;
        self->values[1] = v2;
        self->values[2] = v3;
        self->result = result;
    }
};

// Does not look at the active flag or the completion record; tests that care about those check
// them separately.
void expectCleared(const VLEvent& event)
{
    EXPECT_EQ(event.getThreadCategory(), 1);
    EXPECT_EQ(event.getQueuePolicy(), 0);
    EXPECT_EQ(event.getMessageId(), 0);
    EXPECT_EQ(event.getTargetId(), 0);
    for (std::int32_t i = 0; i < VLEvent::kLongArgCount; ++i)
        EXPECT_EQ(event.getLongArg(i), 0);
    for (std::int32_t i = 0; i < VLEvent::kIntArgCount; ++i)
        EXPECT_EQ(event.getIntArg(i), 0);
    for (std::int32_t i = 0; i < VLEvent::kDoubleArgCount; ++i)
        EXPECT_EQ(event.getDoubleArg(i), 0.0);
    EXPECT_TRUE(event.getAttachment().isNull());
    EXPECT_TRUE(event.getPayload().isNull());
}

// Every slot gets its own nonzero value, so a mix-up of indices shows: long slot 2 holds 1002, int
// slot 7 holds -8, double slot 3 holds 3.5.
void fill(VLEvent& event)
{
    event.setMessageId(5);
    event.setThreadCategory(4);
    event.setQueuePolicy(3);
    event.setTargetId(-77);
    for (std::int32_t i = 0; i < VLEvent::kLongArgCount; ++i)
        event.setLongArg(i, 1000 + i);
    for (std::int32_t i = 0; i < VLEvent::kIntArgCount; ++i)
        event.setIntArg(i, -(i + 1));
    for (std::int32_t i = 0; i < VLEvent::kDoubleArgCount; ++i)
        event.setDoubleArg(i, 0.5 + i);
    // The temporary pointers die at once, which leaves the event as the only holder of both
    // objects and raises the live count by two.
    event.setAttachment(VLSmartPtr<VLObject>(new CountedObject()));
    event.setPayload(VLSmartPtr<VLObject>(new CountedObject()));
}

TEST(VLEvent, NewEventIsEmptyExceptCategoryOne)
{
    VLEvent event;
    expectCleared(event);
    EXPECT_FALSE(event.isActive());
    EXPECT_TRUE(event.isClass("VLEvent"));
    EXPECT_EQ(event.getTypeId(), 0);
    EXPECT_EQ(event.getCompletion().callback, nullptr);
}

TEST(VLEvent, StoresEveryFieldAndSignExtendsInts)
{
    VLEvent event;
    fill(event);
    EXPECT_EQ(event.getMessageId(), 5);
    EXPECT_EQ(event.getThreadCategory(), 4);
    EXPECT_EQ(event.getQueuePolicy(), 3);
    EXPECT_EQ(event.getTargetId(), -77);
    EXPECT_EQ(event.getLongArg(2), 1002);
    EXPECT_EQ(event.getIntArg(0), std::int64_t{-1});
    // Slot 7 holds -8. Widening without the sign would give 0x00000000FFFFFFF8 here.
    EXPECT_EQ(static_cast<std::uint64_t>(event.getIntArg(7)), 0xFFFFFFFFFFFFFFF8ull);
    EXPECT_EQ(event.getDoubleArg(3), 3.5);

    int target = 0;
    // Pointer and int arguments share their slots, so this replaces the -7 from the fill and the
    // address can be read back as an integer.
    event.setPointerArg(6, &target);
    EXPECT_EQ(event.getPointerArg(6), &target);
    EXPECT_EQ(event.getIntArg(6),
              static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&target)));
    EXPECT_EQ(CountedObject::alive, 2);
}

TEST(VLEvent, IndicesOutsideTheirRangeAreIgnoredAndReadAsZero)
{
    VLEvent event;
    for (std::int32_t index : {-1, 3, 100})
        event.setLongArg(index, 9);
    for (std::int32_t index : {-1, 4, 100})
        event.setDoubleArg(index, 9.0);
    for (std::int32_t index : {-1, 8, 1000})
    {
        event.setIntArg(index, 9);
        event.setPointerArg(index, &event);
    }
    expectCleared(event);

    // With every valid slot nonzero, a zero read below comes from the range check and not from an
    // empty neighbour.
    fill(event);
    EXPECT_EQ(event.getLongArg(3), 0);
    EXPECT_EQ(event.getLongArg(-1), 0);
    EXPECT_EQ(event.getIntArg(8), 0);
    EXPECT_EQ(event.getDoubleArg(4), 0.0);
    EXPECT_EQ(event.getPointerArg(-1), nullptr);
}

TEST(VLEvent, ClearReleasesSharesButKeepsTheCompletionRecord)
{
    Completion completion;
    VLEvent event;
    fill(event);
    event.setCompletion({&Completion::record, &completion, 1, 2, 3});
    // A second share of the payload, so clearing must drop the event's share without destroying
    // the object: the live count goes from 2 to 1, not to 0.
    VLSmartPtr<VLObject> kept = event.getPayload();
    EXPECT_EQ(CountedObject::alive, 2);

    event.clear();
    expectCleared(event);
    EXPECT_EQ(CountedObject::alive, 1) << "the attachment had no other share";
    EXPECT_EQ(kept.useCount(), 1);
    kept.release();
    EXPECT_EQ(CountedObject::alive, 0);

    ASSERT_TRUE(event.fireCompletion(19));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.user, &completion);
    EXPECT_EQ(completion.values[0], 1);
    EXPECT_EQ(completion.values[1], 2);
    EXPECT_EQ(completion.values[2], 3);
    EXPECT_EQ(completion.result, 19);

    event.setCompletion(VLEventCompletion());
    EXPECT_FALSE(event.fireCompletion(1));
    EXPECT_EQ(completion.calls, 1);
}

TEST(VLEvent, CloneIsANewClearedEventAndDestructionReleasesShares)
{
    Completion completion;
    auto* event = new VLEvent();
    fill(*event);
    event->setActive(true);
    event->setCompletion({&Completion::record, &completion, 1, 2, 3});

    VLObject* clone = event->clone();
    ASSERT_NE(clone, nullptr);
    auto* clonedEvent = dynamic_cast<VLEvent*>(clone);
    ASSERT_NE(clonedEvent, nullptr);
    EXPECT_NE(clonedEvent->getId(), event->getId());
    expectCleared(*clonedEvent);
    EXPECT_FALSE(clonedEvent->isActive());
    EXPECT_FALSE(clonedEvent->fireCompletion(0));
    delete clone;

    // Destroying the event releases both shares but does not fire the pending completion.
    delete event;
    EXPECT_EQ(CountedObject::alive, 0);
    EXPECT_EQ(completion.calls, 0);
}

} // namespace
} // namespace velmora
