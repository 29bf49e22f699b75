#include "network/operators/VLOpConstantPcm.h"

#include "tests/network/operators/GeneratorKindTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
