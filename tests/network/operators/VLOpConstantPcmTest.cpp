/*
 * Checks an operator that fills its output with one constant, kept in the range 0 to 32768. The
 * value gets in by two routes with different rules: a loaded chunk folds an outlying value into
 * the range, while the setter refuses it and keeps the old one. The tests follow both routes
 * through to the rendered samples. The last test covers the shortcut by which an active operator
 * leaves a block alone when its fill record already vouches for the value and the frame count.
 */
#include "network/operators/VLOpConstantPcm.h"

#include "network/VLOpExecDesc.h"
#include "tests/network/operators/GeneratorKindTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

class VLOpConstantPcmTest : public ::testing::Test
{
protected:
    static void expectEveryFrame(const std::vector<double>& block, double value)
    {
        for (double v : block)
            ASSERT_EQ(v, value);
    }

    // Declared in the fixture so that it outlives the operators in the test bodies, which are
    // built with its address.
    RegisteredAttributes attributes;
};

TEST_F(VLOpConstantPcmTest, ParameterTable)
{
    VLOpConstantPcm op(&attributes);
    expectParameterTable(op, {{"value", "Constant value", VLParameterType::real, 0.0, 32768.0}});
    EXPECT_TRUE(op.hasParameterHint(0));
    EXPECT_EQ(op.getParameterHint(0), 0.0);
    EXPECT_FALSE(op.hasParameterHint(1));
    EXPECT_EQ(op.getParameterHint(1), -1.0);
    // The integer range answers minimum -1 and width 0 both for the real parameter 0 and for index
    // 1, which does not exist.
    for (std::int32_t p : {0, 1})
    {
        EXPECT_EQ(op.getIntRange(p).getMinimum(), -1);
        EXPECT_EQ(op.getIntRange(p).getWidth(), 0);
    }
    EXPECT_EQ(op.getRealValue(0), 1.0);
    EXPECT_EQ(op.getRealValue(1), 0.0);
    EXPECT_FALSE(op.getInputFlag(0));
}

TEST_F(VLOpConstantPcmTest, StoredValuesAreFoldedIntoTheClosedRange)
{
    // Input, then the value expected after folding by the width 32768. For example 65536.5 lies
    // 32768.5 above the top; taking out one whole width leaves 0.5 above the bottom. -1.0 comes in
    // from the top as 32767.0. 32768.0 itself is kept, NaN gives 0.0, and both huge values end on
    // the maximum.
    const double cases[][2] = {
        {12.5, 12.5},   {-1.0, 32767.0},     {32768.0, 32768.0}, {32769.0, 1.0},
        {65536.5, 0.5}, {std::nan(""), 0.0}, {1e300, 32768.0},   {-1e300, 32768.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        auto op = loadCrafted<VLOpConstantPcm>(attributes, kOpTypeConstantPcm,
                                               AttrBytes().f64(c[0]).bytes);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getValue(), c[1]);
        op->setActive(true);
        expectEveryFrame(processBlock(*op, {}, 1)[0], c[1]);
    }
}

TEST_F(VLOpConstantPcmTest, SetterTakesTheHalfOpenRange)
{
    // One operator serves all rows, so their order matters: a refused row expects the value left
    // by the last accepted one, and the final 440.0 is checked again after the loop. The setter
    // refuses 32768.0, although loading accepts it.
    VLOpConstantPcm op(&attributes);
    op.setActive(true);
    const double cases[][3] = {
        // value, result, value after
        {0.0, 1, 0.0},       {32767.5, 1, 32767.5},       {32768.0, 17, 32767.5},
        {-0.5, 17, 32767.5}, {std::nan(""), 17, 32767.5}, {440.0, 1, 440.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(op.setRealValue(0, c[0]), static_cast<std::int32_t>(c[1]));
        EXPECT_EQ(op.getRealValue(0), c[2]);
        expectEveryFrame(processBlock(op, {}, 1, 100)[0], c[2]);
    }
    EXPECT_EQ(op.setRealValue(1, 2.0), 17);
    EXPECT_EQ(op.getValue(), 440.0);
}

TEST_F(VLOpConstantPcmTest, LeavesABlockThatItsFillRecordSaysStillHoldsTheValue)
{
    // The voice forgets a block's record whenever anything else writes the block. Here the
    // test overwrites the block behind the record's back, so a block found as the test left
    // it shows that the constant did not fill it again.
    constexpr double kMarker = -1.0;
    struct Case
    {
        const char* name;
        std::int32_t firstFrames, frames, parity;
        // A plain function pointer, so the lambdas in the table cannot capture; they receive the
        // operator and the records as arguments.
        void (*change)(VLOpConstantPcm&, VLBlockFill*);
        bool withDescriptor, rewritten;
        double value;
    };
    const auto nothing = [](VLOpConstantPcm&, VLBlockFill*) {};
    const Case cases[] = {
        {"the same call again", 256, 256, 0, nothing, true, false, 2.5},
        {"fewer frames than were filled", 256, 100, 0, nothing, true, false, 2.5},
        {"more frames than were filled", 100, 256, 0, nothing, true, true, 2.5},
        {"another value", 256, 256, 0,
         [](VLOpConstantPcm& op, VLBlockFill*) { op.setRealValue(0, 3.0); }, true, true, 3.0},
        {"the record forgotten", 256, 256, 0,
         [](VLOpConstantPcm&, VLBlockFill* fills) { fills[0] = VLBlockFill(); }, true, true, 2.5},
        {"inactive", 256, 256, 0, [](VLOpConstantPcm& op, VLBlockFill*) { op.setActive(false); },
         true, true, 0.0},
        {"no descriptor", 256, 256, 0, nothing, false, true, 2.5},
        {"the other half", 256, 256, 1, nothing, true, true, 2.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLOpConstantPcm op(&attributes);
        op.setActive(true);
        ASSERT_EQ(op.setRealValue(0, 2.5), 1);
        std::vector<double> blocks[2] = {std::vector<double>(256, kMarker),
                                         std::vector<double>(256, kMarker)};
        VLBlockFill fills[2];
        VLOpExecDesc descriptor;
        descriptor.setOutputCount(1);
        // One output has two blocks, picked by parity, and each has its own record. Filling block
        // 0 therefore says nothing about block 1.
        descriptor.bindOutput(0, blocks[0].data(), blocks[1].data(), &fills[0], &fills[1]);

        op.process(0, nullptr, 1, descriptor.getOutputBlocks(0), c.firstFrames, &descriptor);
        ASSERT_EQ(blocks[0][static_cast<std::size_t>(c.firstFrames - 1)], 2.5);
        ASSERT_TRUE(fills[0].holds(0x4004000000000000u, c.firstFrames)); // the bits of 2.5
        std::fill(blocks[0].begin(), blocks[0].end(), kMarker);
        c.change(op, fills);
        op.process(0, nullptr, 1, descriptor.getOutputBlocks(c.parity), c.frames,
                   c.withDescriptor ? &descriptor : nullptr);

        const std::vector<double>& written = blocks[c.parity];
        const double expected = c.rewritten ? c.value : kMarker;
        for (std::int32_t f = 0; f < c.frames; ++f)
            ASSERT_EQ(written[static_cast<std::size_t>(f)], expected) << f;
        // Block 0 is looked at in every case: when the second call went to parity 1, the marker
        // must still be there.
        EXPECT_EQ(blocks[0][0], c.parity == 0 && c.rewritten ? c.value : kMarker);
    }
}

} // namespace
