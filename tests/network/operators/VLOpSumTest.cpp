/*
 * Checks an operator that adds its scaled inputs and then applies a correction gain which brings
 * loud blocks down. The correction and the gains of bound inputs ramp across a block from where
 * the previous block left them, so successive renders of one sum depend on each other and their
 * order matters. Expected blocks are built with rampGains and compared exactly, sample by sample.
 */
#include "network/operators/VLOpSum.h"

#include "network/VLRenderEngineAttributes.h"
#include "tests/network/operators/OperatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using namespace velmora::routingtest;

namespace
{

constexpr std::int32_t kFrames = 256;

// The output buffer is shared by the renders of a test and starts at -1.0, a value that reveals a
// first render which writes nothing. render returns a copy, so a result survives later calls.
class VLOpSumTest : public ::testing::Test
{
protected:
    /** One block of two inputs holding the constants a and b; returns output 0. */
    std::vector<double> render(VLOpSum& sum, double a, double b)
    {
        std::vector<double> first(kFrames, a);
        std::vector<double> second(kFrames, b);
        const double* inputs[2] = {first.data(), second.data()};
        double* outputs[1] = {out.data()};
        sum.process(2, inputs, 1, outputs, kFrames, nullptr);
        return out;
    }

    VLRenderEngineAttributes engine;
    std::vector<double> out = std::vector<double>(kFrames, -1.0);
};

TEST_F(VLOpSumTest, AddsScaledInputs)
{
    VLOpSum sum(&engine);
    ASSERT_TRUE(sum.setPortCount(1, 2));
    sum.setActive(true);
    EXPECT_EQ(render(sum, 1.0, 2.0), std::vector<double>(kFrames, 3.0));

    sum.setInputScale(0, 0.5);
    sum.setInputScale(1, -0.25);
    // 1.0 * 0.5 + 2.0 * -0.25 = 0. The whole block is zero, so a changed scale on an unbound input
    // applies from the first frame, without a ramp.
    EXPECT_EQ(render(sum, 1.0, 2.0), std::vector<double>(kFrames, 0.0));
    EXPECT_EQ(sum.getOutputGain(), 1.0);
}

TEST_F(VLOpSumTest, LoudMixIsBroughtDownWithARampedCorrection)
{
    VLOpSum sum(&engine);
    ASSERT_TRUE(sum.setPortCount(1, 2));
    sum.setActive(true);

    // RMS 65536: the correction ramps from 1.0 to 0.5 across the block.
    const std::vector<double> gains = rampGains(kFrames, 1.0, 0.5);
    std::vector<double> expected(kFrames);
    for (std::int32_t f = 0; f < kFrames; ++f)
        expected[f] = 65536.0 * gains[f];
    EXPECT_EQ(render(sum, 65536.0, 0.0), expected);
    EXPECT_EQ(sum.getOutputGain(), 0.5);
    // The inputs again sum to 65536 and the correction is already 0.5, so there is no ramp: each
    // frame is 65536 * 0.5 = 32768.
    EXPECT_EQ(render(sum, 40000.0, 25536.0), std::vector<double>(kFrames, 32768.0));

    // A silent block keeps the correction; the next loud one ramps on from it.
    EXPECT_EQ(render(sum, 0.0, 0.0), std::vector<double>(kFrames, 0.0));
    EXPECT_EQ(sum.getOutputGain(), 0.5);
    // The inputs sum to only 1.0, which needs no reduction, so the correction climbs from the held
    // 0.5 back to 1.0.
    const std::vector<double> back = rampGains(kFrames, 0.5, 1.0);
    for (std::int32_t f = 0; f < kFrames; ++f)
        expected[f] = 1.0 * back[f];
    EXPECT_EQ(render(sum, 0.5, 0.5), expected);

    // A reset returns the correction to 1.0.
    render(sum, 65536.0, 0.0);
    sum.reset();
    EXPECT_EQ(sum.getOutputGain(), 1.0);
}

TEST_F(VLOpSumTest, BoundInputsRampWhileUnboundOnesKeepTheirScale)
{
    ControlValueBank controls(2);
    VLOpSum sum(&engine);
    ASSERT_TRUE(sum.setPortCount(1, 2));
    sum.setInputScale(1, 0.5);
    bindInputs(sum, controls, {{1, 1}});
    // Expectations use the value returned by set rather than 0.25, since the comparison is exact
    // and the stored control value may be rounded.
    const double first = controls.set(1, 0.25);
    sum.setActive(true);

    std::vector<double> expected(kFrames);
    // After activation a bound gain starts at 0 and heads for scale times control, about 0.5 *
    // 0.25 = 0.125. Unbound input 0 contributes its full 1.0 throughout.
    const std::vector<double> rising = rampGains(kFrames, 0.0, 0.5 * first);
    for (std::int32_t f = 0; f < kFrames; ++f)
        expected[f] = 1.0 + rising[f] * 4.0;
    EXPECT_EQ(render(sum, 1.0, 4.0), expected);

    const double second = controls.set(1, 0.75);
    // The second ramp starts at the first one's target, going from about 0.125 to 0.375.
    const std::vector<double> moving = rampGains(kFrames, 0.5 * first, 0.5 * second);
    for (std::int32_t f = 0; f < kFrames; ++f)
        expected[f] = 1.0 + moving[f] * 4.0;
    EXPECT_EQ(render(sum, 1.0, 4.0), expected);
}

TEST_F(VLOpSumTest, InactiveSumWritesSilenceAndNoInputsGiveSilence)
{
    VLOpSum sum(&engine);
    EXPECT_EQ(render(sum, 1.0, 2.0), std::vector<double>(kFrames, 0.0));
    sum.setActive(true);
    double* outputs[1] = {out.data()};
    // With an input count of 0 the input array may be null, and the output is still written.
    sum.process(0, nullptr, 1, outputs, kFrames, nullptr);
    EXPECT_EQ(out, std::vector<double>(kFrames, 0.0));
}

} // namespace
