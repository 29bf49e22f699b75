#include "foundation/VLObject.h"

#include "foundation/VLTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace velmora
{
namespace
{

// A class whose copies keep the source's active flag (its copy constructor starts from
// VLObject's), as event handlers do.
class SharedStateObject : public VLObject
{
public:
    SharedStateObject() = default;
    SharedStateObject(const SharedStateObject& other) = default;
    VLObject* clone() const override { return new SharedStateObject(*this); }
    const char* getClassName() const override { return "SharedStateObject"; }
};

// A class whose copies start inactive (its copy constructor starts from the default one), as
// chunk nodes, operators and primitives do.
class FreshStateObject : public SharedStateObject
{
public:
    FreshStateObject() = default;
    FreshStateObject(const FreshStateObject&) : SharedStateObject() {}
    VLObject* clone() const override { return new FreshStateObject(*this); }
    const char* getClassName() const override { return "FreshStateObject"; }
    std::int32_t getTypeId() const override { return 0xC0000E; }
};

// Answers the active flag through an override, to show the copy constructor reads it
// through the virtual operation.
class AlwaysActiveObject : public VLObject
{
public:
    bool isActive() const override { return true; }
};

TEST(VLObjectTest, DefaultObjectIsInactiveWithAFreshId)
{
    VLObject first;
    VLObject second;
    EXPECT_FALSE(second.isActive());
    EXPECT_NE(second.getId(), 0);
    EXPECT_NE(second.getId(), first.getId());
    EXPECT_EQ(second.clone(), nullptr);
    EXPECT_EQ(second.getClassName(), nullptr);
    EXPECT_EQ(second.getTypeId(), 0);
    EXPECT_EQ(second.getAttributeBlock(), nullptr);
    EXPECT_EQ(second.getAttributeBlockSize(), 0);
}

TEST(VLObjectTest, CopiesAndClonesGetNewIdsAndTheirClassesActiveFlag)
{
    SharedStateObject shared;
    shared.setActive(true);
    std::unique_ptr<VLObject> sharedClone(shared.clone());
    EXPECT_TRUE(sharedClone->isActive());
    EXPECT_NE(sharedClone->getId(), shared.getId());
    EXPECT_TRUE(sharedClone->isClass("SharedStateObject"));

    FreshStateObject fresh;
    fresh.setActive(true);
    std::unique_ptr<VLObject> freshClone(fresh.clone());
    EXPECT_FALSE(freshClone->isActive());
    EXPECT_NE(freshClone->getId(), fresh.getId());
    EXPECT_EQ(freshClone->getTypeId(), 0xC0000E);

    AlwaysActiveObject alwaysActive;
    const VLObject& base = alwaysActive;
    VLObject copy(base);
    EXPECT_TRUE(copy.VLObject::isActive());
    EXPECT_NE(copy.getId(), alwaysActive.getId());
}

TEST(VLObjectTest, SetIdAndCopyFromTakeTheGivenIdentityAssignmentKeepsItsOwn)
{
    VLObject object;
    for (std::int64_t id : {std::int64_t{42}, std::int64_t{-5}, INT64_MIN, INT64_MAX})
    {
        object.setId(id);
        EXPECT_EQ(object.getId(), id);
    }

    VLObject source;
    source.setId(-77);
    source.setActive(true);
    FreshStateObject target;
    target.copyFrom(source);
    EXPECT_EQ(target.getId(), -77);
    EXPECT_TRUE(target.isActive());
    EXPECT_TRUE(target.isClass("FreshStateObject"));

    // Assignment copies the state but never the identity: two live objects keep two ids.
    VLObject assigned;
    const std::int64_t ownId = assigned.getId();
    assigned = source;
    EXPECT_EQ(assigned.getId(), ownId);
    EXPECT_NE(assigned.getId(), source.getId());
    EXPECT_TRUE(assigned.isActive());
}

TEST(VLObjectTest, ClassTestComparesTheWholeNameByteForByte)
{
    const FreshStateObject object;
    struct Case
    {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"FreshStateObject", true},
        {"SharedStateObject", false},
        {"FreshState", false},
        {"FreshStateObject2", false},
        {"freshstateobject", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(object.isClass(c.name), c.expected) << (c.name ? c.name : "(null)");

    const VLObject unnamed;
    EXPECT_FALSE(unnamed.isClass(""));
    EXPECT_FALSE(unnamed.isClass("VLObject"));
}

// An id is the clock reading times 1000 plus the counter value its increment produced, in
// 64-bit wrap-around arithmetic (today's readings times 1000 exceed the 64-bit range).
TEST(VLObjectTest, IdIsClockTimesThousandPlusCounterWithWrapAround)
{
    VLTime::getInstance();
    int checked = 0;
    for (int attempt = 0; attempt < 1000 && checked < 5; ++attempt)
    {
        const std::int64_t before = clockNanoseconds();
        const std::int64_t first = newObjectId();
        const std::int64_t second = newObjectId();
        const std::int64_t after = clockNanoseconds();
        if (before != after)
            continue; // a millisecond boundary passed; the reading is not known
        ++checked;
        const std::uint64_t product = static_cast<std::uint64_t>(before) * 1000u;
        const auto firstCounter =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(first) - product);
        const auto secondCounter =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(second) - product);
        EXPECT_GE(firstCounter, 2); // the counter starts at 1 and the first id uses 2
        EXPECT_LT(firstCounter, INT32_MAX);
        EXPECT_EQ(secondCounter, firstCounter + 1);
    }
    EXPECT_EQ(checked, 5);
}

} // namespace
} // namespace velmora
