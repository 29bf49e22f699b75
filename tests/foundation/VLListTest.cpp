/*
 * Checks a doubly linked list that keeps removed nodes for reuse. Most tests edit a list and then
 * read it through one helper that walks the links both ways. Allocation counts and the list's own
 * node count together show when nodes are recycled and when new ones are made. A node taken
 * directly from the list belongs to the caller, who must delete it.
 */
#include "foundation/VLList.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

// Walks the raw links instead of using indexed access, so a broken link or a wrong count shows up
// after any edit.
template <class T> std::vector<T> valuesOf(const VLList<T>& list)
{
    std::vector<T> values;
    for (auto* node = list.firstNode(); node != nullptr; node = node->next)
        values.push_back(node->value);
    // The backward links must describe the same order.
    std::vector<T> backwards;
    // Walking from the tail and inserting at the front restores the forward order, so the two
    // vectors can be compared directly.
    for (auto* node = list.lastNode(); node != nullptr; node = node->previous)
        backwards.insert(backwards.begin(), node->value);
    EXPECT_EQ(values, backwards);
    EXPECT_EQ(static_cast<std::int32_t>(values.size()), list.size());
    return values;
}

void fill(VLList<int>& list, std::initializer_list<int> values)
{
    for (int value : values)
        list.append(value);
}

TEST(VLListTest, InsertionsAndRemovalsFollowTheIndexRules)
{
    struct Case
    {
        const char* name;
        bool (*edit)(VLList<int>&);
        bool result;
        std::vector<int> expected;
    };
    // Each row starts from {1, 2, 3}. Inserting at index 3, the count, appends, while index 4 is
    // refused. The removal rows give true through the comma operator, so for them only the
    // remaining values matter.
    const Case cases[] = {
        {"prepend", [](VLList<int>& l) { return l.prepend(9); }, true, {9, 1, 2, 3}},
        {"insert first", [](VLList<int>& l) { return l.insertAt(0, 9); }, true, {9, 1, 2, 3}},
        {"insert inside", [](VLList<int>& l) { return l.insertAt(2, 9); }, true, {1, 2, 9, 3}},
        {"insert at count", [](VLList<int>& l) { return l.insertAt(3, 9); }, true, {1, 2, 3, 9}},
        {"insert past count", [](VLList<int>& l) { return l.insertAt(4, 9); }, false, {1, 2, 3}},
        {"insert negative", [](VLList<int>& l) { return l.insertAt(-1, 9); }, false, {1, 2, 3}},
        {"remove first", [](VLList<int>& l) { return l.removeAt(0), true; }, true, {2, 3}},
        {"remove last", [](VLList<int>& l) { return l.removeAt(2), true; }, true, {1, 2}},
        {"remove at count", [](VLList<int>& l) { return l.removeAt(3), true; }, true, {1, 2, 3}},
        {"remove negative", [](VLList<int>& l) { return l.removeAt(-1), true; }, true, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        VLList<int> list;
        fill(list, {1, 2, 3});
        EXPECT_EQ(c.edit(list), c.result) << c.name;
        EXPECT_EQ(valuesOf(list), c.expected) << c.name;
    }

    VLList<int> list;
    fill(list, {5, 6});
    EXPECT_EQ(list.itemAt(1), 6);
    // Reading one past the end gives the zero value of the type.
    EXPECT_EQ(list.itemAt(2), 0);
}

// One node goes through append, removal and append again, and the node count stays at 1
// throughout.
TEST(VLListTest, RemovedNodesAreReusedWithoutAllocating)
{
    VLList<int> list;
    list.append(1);
    EXPECT_EQ(list.allocatedNodeCount(), 1);
    list.removeAt(0);
    EXPECT_EQ(list.firstNode(), nullptr);
    EXPECT_EQ(list.lastNode(), nullptr);
    EXPECT_EQ(list.size(), 0);

    {
        test::AllocationCounter counter;
        list.append(2);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(list.allocatedNodeCount(), 1);
    EXPECT_EQ(valuesOf(list), std::vector<int>{2});

    // A recycled node keeps its old value until it is overwritten.
    list.removeAt(0);
    VLList<int>::Node* recycled = list.allocNode();
    ASSERT_NE(recycled, nullptr);
    EXPECT_EQ(recycled->value, 2);
    // The node left the list when it was handed out, so the list will not free it.
    delete recycled;
}

TEST(VLListTest, PreallocatedListTakesFiftyValuesWithoutAllocating)
{
    VLList<std::int64_t> list;
    ASSERT_TRUE(list.preallocate());
    EXPECT_EQ(list.allocatedNodeCount(), 50);
    EXPECT_EQ(list.size(), 0);
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            list.append(i);
        EXPECT_EQ(counter.allocations(), 0u);
        for (int i = 0; i < 50; ++i)
            list.removeAt(0);
        // The 50 removals returned their nodes to the spare ones, so prepending draws on them just
        // as appending did.
        for (int i = 0; i < 50; ++i)
            list.prepend(i);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // The 51st value finds no spare node and makes the list allocate one more.
    list.append(50);
    EXPECT_EQ(list.allocatedNodeCount(), 51);
    EXPECT_EQ(list.size(), 51);
}

TEST(VLListTest, CopyRecyclesOwnNodesAndNeverSharesThem)
{
    VLList<std::string> source;
    source.append(std::string(30, 'x'));
    source.append(std::string(30, 'y'));

    VLList<std::string> target;
    target.append("old 1");
    target.append("old 2");
    target.append("old 3");
    target.copyFrom(source);
    EXPECT_EQ(valuesOf(target),
              (std::vector<std::string>{std::string(30, 'x'), std::string(30, 'y')}));
    // Two of the three old nodes take the new values and the third stays as a spare, so nothing
    // was freed or added.
    EXPECT_EQ(target.allocatedNodeCount(), 3);

    // Copying a list onto itself must not empty it before reading it.
    target.copyFrom(target);
    EXPECT_EQ(target.size(), 2);

    VLList<std::string> copy(source);
    // Changes the source after the copy was made; if they shared nodes, the copy would lose its
    // first string or show the new one.
    source.removeAt(0);
    source.append("changed");
    EXPECT_EQ(valuesOf(copy),
              (std::vector<std::string>{std::string(30, 'x'), std::string(30, 'y')}));
    copy = source;
    EXPECT_EQ(valuesOf(copy), (std::vector<std::string>{std::string(30, 'y'), "changed"}));
}

using Listener = void (*)(void*, std::uint16_t, std::uint64_t, std::uint64_t);

TEST(VLListTest, CallbackRecordsStartWithTheirDefaults)
{
    VLList<VLCallbackInfo<Listener>> listeners;
    // No node was ever removed here, so the defaults come from a fresh record and not from old
    // contents.
    VLList<VLCallbackInfo<Listener>>::Node* node = listeners.allocNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.function, nullptr);
    EXPECT_EQ(node->value.context, nullptr);
    EXPECT_EQ(node->value.tag, -1);
    EXPECT_FALSE(node->value.flag);
    EXPECT_EQ(node->value.value, 0);
    delete node;

    int context = 0;
    VLCallbackInfo<Listener> info;
    // A lambda without captures converts to the plain function pointer, so its state has to travel
    // through the context pointer.
    info.function = [](void* c, std::uint16_t id, std::uint64_t, std::uint64_t)
    { *static_cast<int*>(c) = id; };
    info.context = &context;
    listeners.append(info);
    const VLCallbackInfo<Listener> stored = listeners.itemAt(0);
    stored.function(stored.context, 12, 0, 0);
    EXPECT_EQ(context, 12);
}

} // namespace
} // namespace velmora
