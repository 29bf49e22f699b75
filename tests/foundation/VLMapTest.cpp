/*
 * Checks an ordered map: insertion never overwrites, while the index operator does, and a failed
 * lookup leaves the output variable alone.
 */
#include "foundation/VLMap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmora
{
namespace
{

TEST(VLMapTest, InsertKeepsTheExistingEntryAndIterationIsOrdered)
{
    VLMap<int, std::string> map;
    EXPECT_TRUE(map.insert(3, "three"));
    EXPECT_TRUE(map.insert(-1, "minus one"));
    EXPECT_FALSE(map.insert(3, "other"));
    EXPECT_TRUE(map.insert(10, "ten"));

    std::string value = "unchanged";
    EXPECT_TRUE(map.lookup(3, value));
    EXPECT_EQ(value, "three");
    // The variable still holds the result of the earlier lookup, which proves that a miss writes
    // nothing.
    EXPECT_FALSE(map.lookup(4, value));
    EXPECT_EQ(value, "three");
    EXPECT_EQ(map.find(4), nullptr);
    ASSERT_NE(map.find(10), nullptr);
    EXPECT_EQ(*map.find(10), "ten");

    std::vector<int> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<int>{-1, 3, 10}));

    EXPECT_TRUE(map.erase(3));
    EXPECT_FALSE(map.erase(3));
    EXPECT_FALSE(map.contains(3));
    EXPECT_EQ(map.size(), 2);
    // The key was erased above, so the first assignment creates the entry and the second replaces
    // its value.
    map[3] = "again";
    map[3] = "replaced";
    EXPECT_EQ(*map.find(3), "replaced");
}

} // namespace
} // namespace velmora
