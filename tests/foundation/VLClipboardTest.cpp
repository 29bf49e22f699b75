/*
 * Checks how the clipboard keeps its items and how the command line parser looks up options.
 * Clipboard items go in as plain pointers or as shared objects, each with a number and two
 * optional texts, and are read back by index from the oldest kept item on. The tests pin down
 * ownership: objects are shared, texts are copied both on the way in and on the way out, and a
 * clone has its own list of the same objects. Results of failed lookups are checked too, since
 * callers reuse their output variables.
 */
#include "foundation/VLClipboard.h"
#include "foundation/VLCommandLineParser.h"
#include "foundation/VLXmlElement.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora
{
namespace
{

VLSmartPtr<VLString> text(const char* t)
{
    return VLSmartPtr<VLString>(new VLString(t));
}

// With room for two, adding the third item drops the first, so b moves to index 0 and c to index
// 1. Indexes just past either end are refused.
TEST(VLClipboard, KeepsTheNewestItemsUpToItsCapacity)
{
    VLClipboard clipboard;
    EXPECT_EQ(clipboard.getCapacity(), VLClipboard::kDefaultCapacity);
    clipboard.setCapacity(2);
    int a = 0, b = 0, c = 0;
    clipboard.addPointer(&a, 1, text("a"), nullptr);
    clipboard.addPointer(&b, 2, text("b"), nullptr);
    clipboard.addPointer(&c, 3, text("c"), nullptr);
    ASSERT_EQ(clipboard.getItemCount(), 2);

    void* pointer = nullptr;
    std::intptr_t value = 0;
    VLSmartPtr<VLString> first, second;
    ASSERT_TRUE(clipboard.getPointerItem(0, pointer, value, first, second));
    EXPECT_EQ(pointer, &b);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(first->equals("b"));
    // A text added as null comes back as an empty pointer, not as an empty string.
    EXPECT_FALSE(second);
    ASSERT_TRUE(clipboard.getPointerItem(1, pointer, value, first, second));
    EXPECT_EQ(pointer, &c);
    EXPECT_FALSE(clipboard.getPointerItem(2, pointer, value, first, second));
    EXPECT_FALSE(clipboard.getPointerItem(-1, pointer, value, first, second));

    clipboard.reset();
    EXPECT_EQ(clipboard.getItemCount(), 0);
}

TEST(VLClipboard, CapacityBelowOneIsRefused)
{
    VLClipboard clipboard;
    clipboard.setCapacity(3);
    for (std::int32_t refused : {0, -1})
    {
        // A refused capacity leaves the earlier 3 in force instead of being clamped to 1.
        clipboard.setCapacity(refused);
        EXPECT_EQ(clipboard.getCapacity(), 3);
    }
    clipboard.setCapacity(1);
    // A null pointer still makes an item, so these three adds compete for the single place.
    for (int i = 0; i < 3; ++i)
        clipboard.addPointer(nullptr, i, nullptr, nullptr);
    EXPECT_EQ(clipboard.getItemCount(), 1);
}

TEST(VLClipboard, ObjectItemsHoldSharesAndCopiesOfTheTexts)
{
    VLClipboard clipboard;
    VLSmartPtr<VLObject> object(new VLXmlElement());
    VLSmartPtr<VLString> label = text("label");
    clipboard.addObject(object, 42, label, text("second"));
    // Changing the caller's string after the add must not reach the stored item, which still reads
    // "label" below.
    label->assign("changed");
    int target = 0;
    clipboard.addPointer(&target, 7, nullptr, nullptr);

    VLSmartPtr<VLObject> out;
    std::intptr_t value = 0;
    VLSmartPtr<VLString> first, second;
    ASSERT_TRUE(clipboard.getObjectItem(0, out, value, first, second));
    EXPECT_EQ(out.get(), object.get());
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(first->equals("label"));
    EXPECT_TRUE(second->equals("second"));
    // A separate variable keeps the first copy alive, so the second can't be given the same
    // address by reuse of freed memory.
    VLSmartPtr<VLString> again;
    clipboard.getObjectItem(0, out, value, again, second);
    EXPECT_NE(again.get(), first.get()); // a new copy each time

    // A pointer item is not an object item; an object item has no pointer.
    EXPECT_FALSE(clipboard.getObjectItem(1, out, value, first, second));
    // The variable still held the object from the calls before, so this shows that a refused
    // lookup clears it.
    EXPECT_FALSE(out);
    EXPECT_FALSE(clipboard.getObjectItem(5, out, value, first, second));
    // Preset to a real address, so that the null found afterwards must have been written by the
    // call. Reading an object item this way succeeds, unlike the reverse.
    void* pointer = &target;
    EXPECT_TRUE(clipboard.getPointerItem(0, pointer, value, first, second));
    EXPECT_EQ(pointer, nullptr);
}

TEST(VLClipboard, CloneSharesItems)
{
    VLClipboard clipboard;
    clipboard.setCapacity(4);
    clipboard.addObject(VLSmartPtr<VLObject>(new VLXmlElement()), 1, nullptr, nullptr);
    // The clone is a raw pointer that the caller owns.
    std::unique_ptr<VLObject> object(clipboard.clone());
    auto* copy = dynamic_cast<VLClipboard*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), "VLClipboard");
    EXPECT_EQ(copy->getCapacity(), 4);
    VLSmartPtr<VLObject> a, b;
    std::intptr_t value = 0;
    VLSmartPtr<VLString> t1, t2;
    ASSERT_TRUE(clipboard.getObjectItem(0, a, value, t1, t2));
    ASSERT_TRUE(copy->getObjectItem(0, b, value, t1, t2));
    EXPECT_EQ(a.get(), b.get());
    // Emptying the copy must leave the original's item in place: the objects are shared but the
    // lists are not.
    copy->reset();
    EXPECT_EQ(clipboard.getItemCount(), 1);
}

TEST(VLCommandLineParser, LooksUpOptionsByExactName)
{
    VLCommandLineParser parser;
    VLString value("unchanged");
    EXPECT_FALSE(parser.getValue("log", value));
    EXPECT_FALSE(parser.getFlag());

    parser.addOption("log", "C:/tmp/q.log");
    // The first value wins, so the lookup of "log" below yields the path and not "second".
    parser.addOption("log", "second"); // an existing entry stays
    parser.addOption("Level", "3");
    parser.setFlag(true);
    EXPECT_TRUE(parser.getFlag());
    EXPECT_FALSE(parser.getValue("LOG", value));
    EXPECT_FALSE(parser.getValue("lo", value));
    // Three lookups have failed by now, for a missing name, another letter case and a mere prefix,
    // and none may have touched the output.
    EXPECT_TRUE(value.equals("unchanged"));
    ASSERT_TRUE(parser.getValue("log", value));
    EXPECT_TRUE(value.equals("C:/tmp/q.log"));
    ASSERT_TRUE(parser.getValue("Level", value));
    EXPECT_TRUE(value.equals("3"));
}

} // namespace
} // namespace velmora
