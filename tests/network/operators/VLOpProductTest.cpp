/*
 * Checks which inputs the product operator multiplies and how a bound control scales one of them.
 * The first test builds a small network, because whether an input is routed is a property of the
 * connections; the second calls process directly with its own buffers. An unrouted input after the
 * first is left out of the product, while an unrouted first input makes the result zero. Bindings
 * exist only while the operator is active.
 */
#include "network/operators/VLOpProduct.h"

#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpInput.h"
#include "tests/network/operators/OperatorTestSupport.h"
#include "tests/support/NetworkRenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::routingtest;

namespace
{

constexpr std::int32_t kFrames = 256;

TEST(VLOpProductTest, MultipliesRoutedInputsAndSkipsUnroutedOnes)
{
    // Three engine channels hold 2.0, 3.0 and 0.5; an Input operator per channel feeds the
    // product's inputs as the case routes them.
    struct Case
    {
        const char* name;
        bool routed[3];
        double expected;
    };
    // The channels hold 2.0, 3.0 and 0.5: all three give 2 * 3 * 0.5 = 3.0, and without the third
    // 2 * 3 = 6.0. Skipping the first would give 1.5, but it counts as zeros, hence 0.0.
    const Case cases[] = {
        {"all routed", {true, true, true}, 3.0},
        {"third unrouted leaves the product", {true, true, false}, 6.0},
        {"first unrouted reads zeros", {false, true, true}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLRenderEngineAttributes engine;
        engine.configure(44100.0, 1.0, 2, 3);
        NetworkRenderFixture fixture(engine);
        auto* product = new VLOpProduct(&engine);
        // The input count is raised before any connection is made, so that ports 1 and 2 exist to
        // connect to.
        ASSERT_TRUE(product->setPortCount(1, 3));
        const std::int32_t p = fixture.addOperator(product);
        for (std::int32_t i = 0; i < 3; ++i)
        {
            auto* input = new VLOpInput(&engine);
            ASSERT_EQ(input->setIntValue(0, i), 1);
            const std::int32_t node = fixture.addOperator(input);
            if (c.routed[i])
            {
                ASSERT_NE(fixture.connect(node, 0, p, i), nullptr);
            }
        }
        ASSERT_TRUE(fixture.build(p));
        const double values[3] = {2.0, 3.0, 0.5};
        for (std::int32_t ch = 0; ch < 3; ++ch)
            std::fill(fixture.getInputChannel(ch), fixture.getInputChannel(ch) + kFrames,
                      values[ch]);
        fixture.renderBlock();
        const double* out = fixture.getOutputBlock(p, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<double>(out, out + kFrames),
                  std::vector<double>(kFrames, c.expected));
    }
}

TEST(VLOpProductTest, BoundInputsRampAndBindingsLastWhileActive)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(1);
    VLOpProduct product(&engine);
    ASSERT_TRUE(product.setPortCount(1, 2));
    product.setInputScale(1, 2.0);
    bindInputs(product, controls, {{1, 0}});
    const double value = controls.set(0, 0.5);
    product.setActive(true);
    EXPECT_EQ(product.getControlRecord(1)->control, controls.at(0));

    std::vector<double> a(kFrames, 3.0);
    std::vector<double> b(kFrames, 0.25);
    std::vector<double> out(kFrames);
    const double* inputs[2] = {a.data(), b.data()};
    double* outputs[1] = {out.data()};
    product.process(2, inputs, 1, outputs, kFrames, nullptr);
    const std::vector<double> gains = rampGains(kFrames, 0.0, 2.0 * value);
    std::vector<double> expected(kFrames);
    // The brackets follow the order gain times sample, then product. Floating-point multiplication
    // is not associative, and the comparison below is exact, so regrouping could change the last
    // bit.
    for (std::int32_t f = 0; f < kFrames; ++f)
        expected[f] = 3.0 * (gains[f] * 0.25);
    EXPECT_EQ(out, expected);

    // Switching off drops the bindings; an inactive product writes silence.
    product.setActive(false);
    EXPECT_EQ(product.getControlRecord(1)->control, nullptr);
    // The buffer still holds the products of the last block, so zeros here prove that the inactive
    // operator writes its output.
    product.process(2, inputs, 1, outputs, kFrames, nullptr);
    EXPECT_EQ(out, std::vector<double>(kFrames, 0.0));
    // Control values that arrive while the operator is off must not bring the binding back.
    product.setControlValues(controls.vector());
    EXPECT_EQ(product.getControlRecord(1)->control, nullptr);
}

} // namespace
