/*
 * Runs one set of checks over both sequencer kinds, which differ here only in the name and
 * description of their single parameter. A value list goes in as doubles, is stored as 16-bit
 * integers in the attribute block and is read back through a pointer as fractions of 32767. The
 * second test skips the setter and applies a whole block, so that folding of stored values is seen
 * by itself.
 */
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpTimeSequencer.h"
#include "network/operators/VLOpValueSequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <vector>

using namespace velmora;

namespace
{

/** The one parameter each sequencer names, and the description it gives it. */
template <class Kind> struct SequencerNames;
// The primary template has no definition, so a kind added to SequencerKinds without its own
// specialization does not compile.
template <> struct SequencerNames<VLOpTimeSequencer>
{
    static constexpr const char* name = "Stage Intervals";
    static constexpr const char* description = "Sequence Intervals";
};
template <> struct SequencerNames<VLOpValueSequencer>
{
    static constexpr const char* name = "Stage Values";
    static constexpr const char* description = "Sequencer stage values";
};

template <class Kind> class SequencerKindTest : public ::testing::Test
{
protected:
    // Must stay declared before op, which receives its address on construction and is destroyed
    // first.
    VLRenderEngineAttributes attributes;
    Kind op{&attributes};
};

using SequencerKinds = ::testing::Types<VLOpTimeSequencer, VLOpValueSequencer>;
TYPED_TEST_SUITE(SequencerKindTest, SequencerKinds);

TYPED_TEST(SequencerKindTest, ParameterAndValueList)
{
    auto& op = this->op;
    ASSERT_EQ(op.getParameterCount(), 1);
    EXPECT_STREQ(op.getParameterName(0), SequencerNames<TypeParam>::name);
    EXPECT_STREQ(op.getParameterDescription(0), SequencerNames<TypeParam>::description);
    EXPECT_EQ(op.getParameterType(0), VLParameterType::valueList);
    EXPECT_EQ(op.getParameterName(1), nullptr);

    const double* values = nullptr;
    ASSERT_EQ(op.getValueList(0, &values), 16);
    EXPECT_EQ(std::vector<double>(values, values + 16), std::vector<double>(16, 0.0));
    for (std::int32_t other : {-1, 1})
    {
        values = nullptr;
        EXPECT_EQ(op.getValueList(other, &values), 0) << other;
        EXPECT_EQ(values, nullptr) << other;
    }

    // Stored as trunc(x × 32767) kept to 16 bits, shown folded; later stages keep theirs.
    const double set[3] = {0.5, -0.25, 3.0};
    // Worked through: 0.5 gives 16383.5, cut to 16383; -0.25 gives -8191.75, cut to -8191; 3.0
    // gives 98301, whose low 16 bits are 32765.
    ASSERT_EQ(op.setValueList(0, 3, set), 1);
    op.getValueList(0, &values);
    EXPECT_EQ(values[0], 16383 / 32767.0);
    EXPECT_EQ(values[1], -8191 / 32767.0);
    EXPECT_EQ(values[2], static_cast<std::int16_t>(98301 & 0xFFFF) / 32767.0);
    EXPECT_EQ(values[3], 0.0);
    EXPECT_EQ(op.getAttributes().stages[0], 16383);
    EXPECT_EQ(op.setValueList(1, 3, set), 17);
    EXPECT_EQ(op.setValueList(0, 1, nullptr), 17);
    // Read through the pointer fetched before the two refused calls, which must leave the list as
    // it was.
    EXPECT_EQ(values[0], 16383 / 32767.0);
}

TYPED_TEST(SequencerKindTest, AppliedBlockFoldsTheStoredValues)
{
    // The getter's type is stripped of reference and const to get a writable block, zeroed by the
    // braces.
    std::decay_t<decltype(this->op.getAttributes())> block{};
    block.stages[0] = 32767;
    block.stages[1] = -32768;
    block.stages[2] = 100;
    this->op.applyAttributes(&block);
    // Both ends fit a remainder by 32767 that keeps the sign: 32767 becomes 0 and -32768 becomes
    // -1, while 100 is untouched.
    EXPECT_EQ(this->op.getAttributes().stages[0], 0);
    EXPECT_EQ(this->op.getAttributes().stages[1], -1);
    const double* values = nullptr;
    ASSERT_EQ(this->op.getValueList(0, &values), 16);
    EXPECT_EQ(values[1], -1 / 32767.0);
    EXPECT_EQ(values[2], 100 / 32767.0);
}

} // namespace
