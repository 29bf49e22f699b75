/*
 * Pins down the index rules of the vector: what reads and writes outside the range do, how growth
 * fills new slots, and what copying carries over. autoExtend and defaultValue steer these cases
 * together, so many tests run with the flag on and off. LogCapture records the error lines, which
 * lets a test demand exactly one line or none. The last tests check that items survive being
 * passed back into their own vector and that smart pointer items keep correct counts.
 */
#include "foundation/VLVector.h"

#include "foundation/VLMap.h"
#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora
{

// Declared outside the unnamed namespace so that its qualified name is plainly
// velmora::VLTestNode, as the spelling test expects.
class VLTestNode : public VLObject
{
};

namespace
{

// Reads through the iterators and not itemAt(), so a comparison cannot add lines to a captured
// log.
template <class T> std::vector<T> itemsOf(const VLVector<T>& vector)
{
    return std::vector<T>(vector.begin(), vector.end());
}

VLVector<int> vectorOf(std::initializer_list<int> values)
{
    VLVector<int> vector;
    for (int value : values)
        vector.append(value);
    return vector;
}

// Gives the whole line with its line break, so comparing it with the captured text also fails on a
// second line.
std::string rangeError(const std::string& type, int index, int size)
{
    return "[ERROR] velmora::VLVector<" + type + ">::itemAt Attempting to access item " +
           std::to_string(index) + " out of range " + std::to_string(size) + "\n";
}

TEST(VLVectorTest, OutOfRangeReadLogsOneErrorAndAnswersZero)
{
    VLVector<int> vector = vectorOf({4, 5, 6});
    // One below the range, the first index past the end (equal to the size), and one far out.
    for (int index : {-1, 3, 100})
    {
        // A fresh capture for each index, so each read is checked for its own single line.
        test::LogCapture log;
        EXPECT_EQ(vector.itemAt(index), 0);
        EXPECT_EQ(log.text(), rangeError("int", index, 3));
    }
    EXPECT_EQ(itemsOf(vector), (std::vector<int>{4, 5, 6}));

    VLVector<std::string> strings;
    test::LogCapture log;
    const std::string empty = strings.itemAt(0);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(log.lineCount(), 1u);
}

// The flag changes only the answer of a read: the default is returned without a log line, and the
// size stays 1, so reading does not extend the vector.
TEST(VLVectorTest, OutOfRangeReadWithAutoExtendAnswersTheDefaultSilently)
{
    VLVector<int> vector = vectorOf({4});
    vector.autoExtend = true;
    vector.defaultValue = -1;
    test::LogCapture log;
    EXPECT_EQ(vector.itemAt(-1), -1);
    EXPECT_EQ(vector.itemAt(1), -1);
    EXPECT_EQ(vector.size(), 1);
    EXPECT_EQ(log.text(), "");
}

// The element type in the error location is spelled with its namespace, "class" for classes,
// " *" for pointers, and "__int64" for 64-bit integers.
template <class T> std::string loggedTypeName()
{
    // The vector is empty, so even index 0 is out of range and makes it log its type name.
    VLVector<T> vector;
    test::LogCapture log;
    vector.itemAt(0);
    const std::string text = log.text();
    const std::string prefix = "[ERROR] velmora::VLVector<";
    const auto end = text.find(">::itemAt ");
    // rfind() with position 0 matches only at the start of the text, which makes it a test for the
    // prefix.
    if (text.rfind(prefix, 0) != 0 || end == std::string::npos)
        return "unexpected line: " + text;
    return text.substr(prefix.size(), end - prefix.size());
}

TEST(VLVectorTest, ErrorLocationSpellsTheElementType)
{
    EXPECT_EQ(loggedTypeName<int>(), "int");
    EXPECT_EQ(loggedTypeName<double>(), "double");
    EXPECT_EQ(loggedTypeName<bool>(), "bool");
    EXPECT_EQ(loggedTypeName<unsigned char>(), "unsigned char");
    EXPECT_EQ(loggedTypeName<unsigned short>(), "unsigned short");
    EXPECT_EQ(loggedTypeName<unsigned int>(), "unsigned int");
    EXPECT_EQ(loggedTypeName<std::int64_t>(), "__int64");
    EXPECT_EQ(loggedTypeName<void*>(), "void *");
    EXPECT_EQ(loggedTypeName<double*>(), "double *");
    EXPECT_EQ(loggedTypeName<VLTestNode*>(), "class velmora::VLTestNode *");
    EXPECT_EQ(loggedTypeName<const VLTestNode*>(), "class velmora::VLTestNode const *");
    EXPECT_EQ(loggedTypeName<VLSmartPtr<VLTestNode>>(),
              "class velmora::VLSmartPtr<class velmora::VLTestNode>");
    EXPECT_EQ(loggedTypeName<VLVector<VLTestNode*>*>(),
              "class velmora::VLVector<class velmora::VLTestNode *> *");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // template list.
    EXPECT_EQ((loggedTypeName<VLMap<int, int>>()), "class velmora::VLMap<int,int>");
}

// The default is -1 in both cases, so the zeros show that it is used only with the flag on.
// Setting index 5 of an empty vector fills slots 0 to 4 and stores 9 in the sixth; index -1
// changes nothing.
TEST(VLVectorTest, SetItemGrowsWithDefaultsOrZeros)
{
    struct Case
    {
        bool autoExtend;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {true, {-1, -1, -1, -1, -1, 9}},
        {false, {0, 0, 0, 0, 0, 9}},
    };
    for (const Case& c : cases)
    {
        VLVector<int> vector;
        vector.autoExtend = c.autoExtend;
        vector.defaultValue = -1;
        vector.setItem(5, 9);
        vector.setItem(-1, 8);
        EXPECT_EQ(itemsOf(vector), c.expected) << c.autoExtend;
        vector.setItem(0, 3);
        EXPECT_EQ(vector.itemAt(0), 3);
        EXPECT_EQ(vector.size(), 6);
    }
}

// Growth follows the same fill rule as setItem(). A negative size is ignored and does not clear
// the vector, so it still holds three items, and shrinking to 1 keeps the first.
TEST(VLVectorTest, SetSizeGrowsWithDefaultsOrZerosAndShrinks)
{
    struct Case
    {
        bool autoExtend;
        std::vector<int> expected;
    };
    const Case cases[] = {{true, {7, 7, 7}}, {false, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        VLVector<int> vector;
        vector.autoExtend = c.autoExtend;
        vector.defaultValue = 7;
        vector.setSize(3);
        EXPECT_EQ(itemsOf(vector), c.expected);
        vector.setItem(0, 1);
        vector.setSize(-1);
        EXPECT_EQ(vector.size(), 3);
        vector.setSize(1);
        EXPECT_EQ(itemsOf(vector), std::vector<int>{1});
    }
}

TEST(VLVectorTest, InsertPrependAndRemoveFollowTheIndexRules)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*edit)(VLVector<int>&);
        std::vector<int> expected;
    };
    // Each edit starts from {1, 2, 3}. Inserting past the end grows the vector first: index 5 with
    // three items adds two zeros and then the 9. Negative indexes are ignored, and so is removing
    // at the size, while inserting at the size appends.
    const Case cases[] = {
        {"insert inside", [](VLVector<int>& v) { v.insertAt(1, 9); }, {1, 9, 2, 3}},
        {"insert at size", [](VLVector<int>& v) { v.insertAt(3, 9); }, {1, 2, 3, 9}},
        {"insert past end", [](VLVector<int>& v) { v.insertAt(5, 9); }, {1, 2, 3, 0, 0, 9}},
        {"insert negative", [](VLVector<int>& v) { v.insertAt(-1, 9); }, {1, 2, 3}},
        {"prepend", [](VLVector<int>& v) { v.prepend(9); }, {9, 1, 2, 3}},
        {"remove middle", [](VLVector<int>& v) { v.removeAt(1); }, {1, 3}},
        {"remove negative", [](VLVector<int>& v) { v.removeAt(-1); }, {1, 2, 3}},
        {"remove at size", [](VLVector<int>& v) { v.removeAt(3); }, {1, 2, 3}},
        {"swap", [](VLVector<int>& v) { v.swapItems(0, 2); }, {3, 2, 1}},
        {"clear", [](VLVector<int>& v) { v.clear(); }, {}},
    };
    for (const Case& c : cases)
    {
        VLVector<int> vector = vectorOf({1, 2, 3});
        c.edit(vector);
        EXPECT_EQ(itemsOf(vector), c.expected) << c.name;
    }

    VLVector<int> empty;
    empty.prepend(4);
    EXPECT_EQ(itemsOf(empty), std::vector<int>{4});
}

TEST(VLVectorTest, CopyFromOverwritesWithoutShrinkingAndKeepsSettings)
{
    VLVector<int> target = vectorOf({1, 2, 3, 4, 5});
    target.autoExtend = true;
    target.defaultValue = -1;
    VLVector<int> source = vectorOf({8, 9});
    source.defaultValue = 6;

    // Only the first two of five items are overwritten; 3, 4, 5 remain. The result is therefore
    // not equal to the source when the target was longer.
    target.copyFrom(source);
    EXPECT_EQ(itemsOf(target), (std::vector<int>{8, 9, 3, 4, 5}));
    EXPECT_TRUE(target.autoExtend);
    EXPECT_EQ(target.defaultValue, -1);

    VLVector<int> shorter = vectorOf({1});
    // Assignment behaves like copyFrom(): it grows the vector from one item to five but leaves the
    // flag and the default alone. The copy constructor below differs, as it does take the default
    // value.
    shorter = target;
    EXPECT_EQ(itemsOf(shorter), (std::vector<int>{8, 9, 3, 4, 5}));
    EXPECT_FALSE(shorter.autoExtend);
    EXPECT_EQ(shorter.defaultValue, 0);

    // Copying a vector onto itself must not lose or double its items.
    target.copyFrom(target);
    EXPECT_EQ(target.size(), 5);

    // A copy takes the items and the default value; the flag starts off.
    const VLVector<int> copy(target);
    EXPECT_EQ(itemsOf(copy), itemsOf(target));
    EXPECT_EQ(copy.defaultValue, -1);
    EXPECT_FALSE(copy.autoExtend);
}

TEST(VLVectorTest, ItemPointerIsNullAndItemOrFallsBackOutsideAndNeitherLogs)
{
    VLVector<bool> flags;
    // The two slots before index 2 are filled with false. The items must be real bool objects for
    // itemPointer() to work; packed bits, as in std::vector<bool>, have no address of their own.
    flags.setItem(2, true);
    test::LogCapture log;
    EXPECT_EQ(flags.itemPointer(-1), nullptr);
    EXPECT_EQ(flags.itemPointer(3), nullptr);
    ASSERT_NE(flags.itemPointer(2), nullptr);
    EXPECT_TRUE(*flags.itemPointer(2));
    *flags.itemPointer(0) = true;
    EXPECT_EQ(itemsOf(flags), (std::vector<bool>{true, false, true}));
    // Inside the range the fallback is the opposite of the stored item, so returning the fallback
    // by mistake would fail.
    EXPECT_TRUE(flags.itemOr(2, false));
    EXPECT_FALSE(flags.itemOr(1, true));
    EXPECT_TRUE(flags.itemOr(-1, true));
    EXPECT_FALSE(flags.itemOr(3, false));
    EXPECT_EQ(log.text(), "");
}

// Each operation receives one of the vector's own items while it has to grow or shift the
// storage; the value must arrive intact (the sanitizer build also sees a stale read).
TEST(VLVectorTest, ValueTakenFromTheSameVectorIsCopiedCorrectly)
{
    // Forty characters are too long for the short-string storage of the usual libraries, so the
    // text lives on the heap and a stale reference would show.
    const std::string long0(40, 'a');
    const std::string long1(40, 'b');
    struct Case
    {
        const char* name;
        void (*edit)(VLVector<std::string>&);
        // Where the value must be found after the edit: 2 for an append to two items, 50 for the
        // write that grows the vector.
        std::int32_t index;
        std::string expected;
    };
    const Case cases[] = {
        {"append", [](VLVector<std::string>& v) { v.append(*v.itemPointer(0)); }, 2,
         std::string(40, 'a')},
        {"prepend", [](VLVector<std::string>& v) { v.prepend(*v.itemPointer(1)); }, 0,
         std::string(40, 'b')},
        {"insert", [](VLVector<std::string>& v) { v.insertAt(1, *v.itemPointer(1)); }, 1,
         std::string(40, 'b')},
        {"grow", [](VLVector<std::string>& v) { v.setItem(50, *v.itemPointer(0)); }, 50,
         std::string(40, 'a')},
    };
    for (const Case& c : cases)
    {
        VLVector<std::string> vector;
        vector.append(long0);
        vector.append(long1);
        c.edit(vector);
        EXPECT_EQ(vector.itemAt(c.index), c.expected) << c.name;
    }
}

// Adds one to the caller's counter when destroyed. The counter is held by reference and must
// outlive the object.
struct Counted : VLObject
{
    explicit Counted(int& destroyedCount) : destroyed(destroyedCount) {}
    ~Counted() override { ++destroyed; }
    int& destroyed;
};

// Follows the counts step by step: the local pointer holds one share and each slot that names the
// object holds one more. A count too high would mean a leak, one too low an early delete.
TEST(VLVectorTest, SharedPointerItemsHoldOneShareEach)
{
    int destroyed = 0;
    VLSmartPtr<Counted> first(new Counted(destroyed));
    VLSmartPtr<Counted> second(new Counted(destroyed));
    {
        VLVector<VLSmartPtr<Counted>> vector;
        vector.append(first);
        vector.append(second);
        vector.append(first);
        EXPECT_EQ(first.useCount(), 3);

        vector.swapItems(0, 1);
        EXPECT_EQ(first.useCount(), 3);
        EXPECT_EQ(second.useCount(), 2);
        EXPECT_EQ(vector.itemAt(0).get(), second.get());

        // Drops the slot's share: the local pointer and slot 1 remain.
        vector.removeAt(2);
        EXPECT_EQ(first.useCount(), 2);
        // Replacing an item gives up the share in the old one, so "second" is held only by its
        // local pointer, while "first" rises to 3.
        vector.setItem(0, first);
        EXPECT_EQ(second.useCount(), 1);

        test::LogCapture log;
        EXPECT_TRUE(vector.itemAt(7).isNull());
        EXPECT_EQ(log.lineCount(), 1u);

        // Both slots now hold "first", so the copy adds two shares, 3 to 5, and clearing the copy
        // gives back just those two.
        VLVector<VLSmartPtr<Counted>> copy(vector);
        EXPECT_EQ(first.useCount(), 5);
        copy.clear();
        EXPECT_EQ(first.useCount(), 3);
    }
    // The vector is gone and only the local pointers are left, so nothing may have been destroyed
    // yet.
    EXPECT_EQ(first.useCount(), 1);
    EXPECT_EQ(destroyed, 0);
    first.release();
    second.release();
    EXPECT_EQ(destroyed, 2);
}

} // namespace
} // namespace velmora
