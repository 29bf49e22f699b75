/*
 * Exercises shared ownership through a pointer whose count belongs to the object, by watching two
 * things: the share count and a counter that goes up on each destruction. Each test keeps that
 * counter in a local declared before the pointers, because the objects write to it while the
 * pointers are being destroyed. The cases cover taking, moving and dropping shares, assignment
 * that destroys the old object, and casts between related types.
 */
#include "foundation/VLSmartPtr.h"

#include "foundation/VLObject.h"

#include <gtest/gtest.h>

#include <utility>

namespace velmora
{
namespace
{

// Holds the test's counter by reference, so the counter has to outlive the object. The destructor
// is the one place that changes it, which makes the counter equal to the number of objects gone.
struct Tracked : VLObject
{
    explicit Tracked(int& destroyedCount) : destroyed(destroyedCount) {}
    ~Tracked() override { ++destroyed; }
    int& destroyed;
};

struct TrackedChild : Tracked
{
    using Tracked::Tracked;
};

// An object that alone keeps another alive, as a chunk node keeps its children.
struct Parent : Tracked
{
    using Tracked::Tracked;
    VLSmartPtr<Tracked> child;
};

TEST(VLSmartPtrTest, WrappingCopyingAndReleasingCountShares)
{
    int destroyed = 0;
    VLSmartPtr<Tracked> first(new Tracked(destroyed));
    EXPECT_EQ(first.useCount(), 1);

    VLSmartPtr<Tracked> second(first);
    EXPECT_EQ(first.useCount(), 2);
    EXPECT_EQ(second.get(), first.get());

    second.release();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(second.useCount(), 0);
    EXPECT_EQ(first.useCount(), 1);

    second.addRef(first);
    EXPECT_EQ(first.useCount(), 2);

    // A move hands the share over instead of adding one: the count stays at 2 and the source ends
    // up empty.
    VLSmartPtr<Tracked> moved(std::move(second));
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(first.useCount(), 2);

    first.release();
    EXPECT_EQ(destroyed, 0);
    moved.release();
    EXPECT_EQ(destroyed, 1);
    moved.release(); // releasing an empty pointer does nothing
    EXPECT_EQ(destroyed, 1);
}

TEST(VLSmartPtrTest, ResetWithNullOrTheSameObjectChangesNothing)
{
    int destroyed = 0;
    Tracked* raw = new Tracked(destroyed);
    VLSmartPtr<Tracked> pointer(raw);
    VLSmartPtr<Tracked> share(pointer);

    pointer.reset(nullptr); // not a release
    EXPECT_EQ(pointer.get(), raw);
    pointer.reset(raw);
    EXPECT_EQ(pointer.useCount(), 2);

    // The first object loses one of its two shares here and lives on through the other pointer.
    // Only the reset of that second pointer destroys it, hence one destruction for two
    // replacements.
    pointer.reset(new Tracked(destroyed));
    EXPECT_EQ(pointer.useCount(), 1);
    EXPECT_EQ(share.useCount(), 1);
    share.reset(new Tracked(destroyed));
    EXPECT_EQ(destroyed, 1);

    VLSmartPtr<Tracked> empty(nullptr);
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(empty == nullptr);
}

TEST(VLSmartPtrTest, AssigningTheHeldObjectChangesNoCount)
{
    int destroyed = 0;
    VLSmartPtr<Tracked> first(new Tracked(destroyed));
    VLSmartPtr<Tracked> second(first);
    VLSmartPtr<Tracked>& alias = first;
    first = alias;
    first = second;
    EXPECT_EQ(first.useCount(), 2);

    VLSmartPtr<Tracked> other(new Tracked(destroyed));
    second = other;
    EXPECT_EQ(first.useCount(), 1);
    EXPECT_EQ(other.useCount(), 2);

    // Assigning an empty pointer does give up the share, unlike a reset with null, which keeps it.
    second = VLSmartPtr<Tracked>();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(other.useCount(), 1);
    EXPECT_EQ(destroyed, 0);
}

// Assigning an object that only the old object keeps alive: the new share must be taken
// before the old object goes (the sanitizer build reports a use after free otherwise).
TEST(VLSmartPtrTest, AssigningAnObjectOwnedByTheOldOneIsSafe)
{
    int destroyed = 0;
    VLSmartPtr<Tracked> node;
    {
        auto* parent = new Parent(destroyed);
        parent->child.reset(new Tracked(destroyed));
        node.reset(parent);
    }
    // A plain address for the comparison below. It takes no share, so the final count of 1 belongs
    // to the node alone.
    Tracked* child = static_cast<Parent*>(node.get())->child.get();
    node = static_cast<Parent*>(node.get())->child;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(node.get(), child);
    EXPECT_EQ(node.useCount(), 1);
}

TEST(VLSmartPtrTest, CastsShareTheCountOrGiveEmpty)
{
    int destroyed = 0;
    VLSmartPtr<TrackedChild> child(new TrackedChild(destroyed));
    VLSmartPtr<VLObject> base = child.upcast<VLObject>();
    EXPECT_EQ(child.useCount(), 2);
    EXPECT_EQ(base.get(), static_cast<VLObject*>(child.get()));

    // Going down from the base type finds the same object and adds a third share; the failed cast
    // to an unrelated type below adds none.
    VLSmartPtr<Tracked> middle = base.dynamicCast<Tracked>();
    EXPECT_EQ(child.useCount(), 3);
    EXPECT_TRUE(middle == child);

    VLSmartPtr<Parent> wrong = base.dynamicCast<Parent>();
    EXPECT_TRUE(wrong.isNull());
    EXPECT_EQ(child.useCount(), 3);

    VLSmartPtr<VLObject> empty;
    EXPECT_TRUE(empty.dynamicCast<Tracked>().isNull());
    EXPECT_TRUE(VLSmartPtr<Tracked>().upcast<VLObject>().isNull());

    VLSmartPtr<VLObject> converted = middle;
    EXPECT_EQ(child.useCount(), 4);

    child.release();
    base.release();
    middle.release();
    EXPECT_EQ(destroyed, 0);
    converted.release();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
} // namespace velmora
