/*
 * Pins the table of operator kinds and the lookups over it: entry by full type id, attribute size
 * by id and ordinal by id. The table is walked entry by entry to check its order and bounds, and a
 * dozen entries are compared with literal values. Descriptions are checked by length and by some
 * of their inner runs of blanks, so lost spacing shows up.
 */
#include "network/VLOperatorKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace velmora;

namespace
{

/** Length of the run of blanks that starts right after `word` in `text`. */
std::size_t blanksAfter(const char* text, const char* word)
{
    const std::string s(text);
    const std::size_t start = s.find(word);
    // A missing word also gives 0, so a count above 0 proves both that the word is there and that
    // blanks follow it.
    if (start == std::string::npos)
        return 0;
    std::size_t k = start + std::strlen(word);
    std::size_t n = 0;
    while (k < s.size() && s[k] == ' ')
        ++k, ++n;
    return n;
}

TEST(VLOperatorKindsTest, TableHoldsTheTwentySixKindsInRisingOrder)
{
    // Starting at 0 and demanding a strictly greater id each time rules out duplicates as well as
    // disorder.
    std::int32_t previous = 0;
    for (const VLOperatorKindInfo& kind : kOperatorKinds)
    {
        SCOPED_TRACE(kind.className);
        EXPECT_GT(kind.typeId, previous);
        EXPECT_NE(kind.typeId, 0xB7000A);
        EXPECT_GE(kind.typeId, 0xB70001);
        EXPECT_LE(kind.typeId, 0xB7001B);
        // Compares addresses: the lookup must hand back the table's own entry, so the loop has to
        // bind by reference.
        EXPECT_EQ(findOperatorKind(kind.typeId), &kind);
        previous = kind.typeId;
    }
    EXPECT_EQ(findOperatorKind(0xB7000A), nullptr);
    EXPECT_EQ(findOperatorKind(kOpTypeNone), nullptr);
    EXPECT_EQ(findOperatorKind(0x0005), nullptr); // only the full id matches
    // An unknown id gives -1, because 0 is a real size: the pass-through kind has it.
    EXPECT_EQ(operatorKindAttrSize(0), -1);
}

TEST(VLOperatorKindsTest, NamesSizesAndDescriptions)
{
    struct Case
    {
        std::int32_t typeId;
        const char* className;
        const char* shortName;
        std::int32_t attrSize;
        std::size_t descriptionLength;
    };
    const Case cases[] = {
        {kOpTypeAdsrEnvelope, "VLOpAdsrEnvelope", "ADSR-Env", 40, 93},
        {kOpTypeConstantPcm, "VLOpConstantPcm", "Constant", 8, 42},
        {kOpTypeOscillator, "VLOpOscillator", "Oscillator", 16, 93},
        {kOpTypeOutput, "VLOpOutput", "Output", 40, 100},
        {kOpTypeProduct, "VLOpProduct", "Product", 4, 146},
        {kOpTypeSignalShaper, "VLOpSignalShaper", "Signal Shaper", 132, 36},
        {kOpTypePassThrough, "VLOpWire", "Thru", 0, 65},
        {kOpTypePitchTracker, "VLOpPitchTracker", "Pitch Tracker", 0, 174},
        {kOpTypeBiquad, "VLOpBiquad", "Biquad", 4, 17},
        {kOpTypeExponential, "VLOpExponential", "Exp-Env", 56, 41},
        {kOpTypeQuelmark, "VLOpQuelmark", "Sound Color", 16, 15},
        {kOpTypeSmoother, "VLOpSmoother", "Smoother", 4, 23},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        const VLOperatorKindInfo* kind = findOperatorKind(c.typeId);
        // Ends the test before a missing kind is dereferenced below.
        ASSERT_NE(kind, nullptr);
        EXPECT_STREQ(kind->className, c.className);
        EXPECT_STREQ(kind->shortName, c.shortName);
        EXPECT_EQ(kind->attrSize, c.attrSize);
        EXPECT_EQ(std::strlen(kind->description), c.descriptionLength);
    }
    EXPECT_EQ(blanksAfter(findOperatorKind(kOpTypeProduct)->description, "directs"), 52u);
    EXPECT_EQ(blanksAfter(findOperatorKind(kOpTypePitchTracker)->description, "generates"), 53u);
    EXPECT_EQ(blanksAfter(findOperatorKind(kOpTypeOscillator)->description, "generator."), 2u);
    EXPECT_EQ(blanksAfter(findOperatorKind(kOpTypeOutput)->description, "patch."), 2u);
    EXPECT_STREQ(findOperatorKind(kOpTypeSignalShaper)->description,
                 "A signal distortortion curve mapper.");
    EXPECT_STREQ(findOperatorKind(kOpTypeEnvFollower)->description,
                 "An implementation of a positive value asignal amplitude envelope follower, "
                 "varying decay time.");
}

TEST(VLOperatorKindsTest, OrdinalsNumberTheKindsFromTwo)
{
    // Up to 0xB70009 the ordinal is the low byte plus one; past the gap at 0xB7000A it equals the
    // low byte, so 0xB70009 gives 10 and 0xB7000B gives 11. Ids outside the table give 1, a number
    // no kind has. 0x01B70005 shows that the high byte counts too.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0xB70001, 2},  {0xB70004, 5},   {0xB70009, 10}, {0xB7000B, 11},
        {0xB7000C, 12}, {0xB7001B, 27},  {0xB7000A, 1},  {0xB7001C, 1},
        {0xB7001D, 1},  {0xB70000, 1},   {0, 1},         {5, 1},
        {-1, 1},        {0x7FFFFFFF, 1}, {INT32_MIN, 1}, {0x01B70005, 1},
    };
    for (const auto& [typeId, ordinal] : cases)
        EXPECT_EQ(operatorKindOrdinal(typeId), ordinal) << std::hex << typeId;
    // In table order the ordinals must run on without a hole, across the id gap as well.
    std::int32_t expected = 2;
    for (const VLOperatorKindInfo& kind : kOperatorKinds)
        EXPECT_EQ(operatorKindOrdinal(kind.typeId), expected++) << kind.className;
}

} // namespace
