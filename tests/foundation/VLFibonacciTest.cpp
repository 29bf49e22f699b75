/*
 * Checks the password hash for repeatable results, distinct values and the upper bound that keeps
 * the no-password marker out of reach. The inputs differ by little, such as one letter, the order
 * or a zero byte.
 */
#include "foundation/VLFibonacci.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmora
{
namespace
{

// The length comes from the string and not from a terminator, so zero bytes count as input.
std::uint64_t hashOf(const std::string& text, std::int32_t passes)
{
    return VLFibonacci::hash(reinterpret_cast<const std::uint8_t*>(text.data()),
                             static_cast<std::int32_t>(text.size()), passes);
}

TEST(VLFibonacci, HashesAreStableDistinctAndBelowTheModulus)
{
    // One set across inputs and pass counts: all 48 hashes, from 12 inputs with 4 pass counts
    // each, must differ from one another.
    std::set<std::uint64_t> seen;
    const std::string inputs[] = {"",
                                  std::string(1, '\0'),
                                  std::string(2, '\0'),
                                  "a",
                                  "b",
                                  "ab",
                                  "ba",
                                  "password",
                                  "passwore",
                                  "12345678",
                                  "123456789",
                                  std::string(300, 'x')};
    for (const std::string& input : inputs)
        for (std::int32_t passes : {0, 1, 2, 1000})
        {
            const std::uint64_t h = hashOf(input, passes);
            EXPECT_LT(h, kLockHashModulus);
            EXPECT_EQ(h, hashOf(input, passes)) << "not deterministic";
            EXPECT_TRUE(seen.insert(h).second)
                << "collision for input of " << input.size() << " bytes, " << passes;
        }
    // No stirring for zero or negative pass counts; a null pointer reads as no bytes.
    EXPECT_EQ(hashOf("abc", -5), hashOf("abc", 0));
    // The length of 12 is disregarded because the pointer is null.
    EXPECT_EQ(VLFibonacci::hash(nullptr, 12, 3), hashOf("", 3));
    // The sentinel of a lock without password can never be produced.
    EXPECT_GE(kLockWithoutPasswordSentinel, kLockHashModulus);
}

TEST(VLFibonacci, LockHashAtItsFullPassCountStaysBelowTheModulus)
{
    EXPECT_LT(hashOf("correct horse", kLockHashPasses), kLockHashModulus);
}

} // namespace
} // namespace velmora
