/*
 * Runs the pass-through operator by hand, without a network, and compares each rendered block
 * exactly with input times gain. The fixture supplies a fixed input, an output buffer and two
 * controls; render processes one block, and expected builds the matching result from a gain ramp.
 * The gain is the input scale, multiplied by the control value once a control is bound. Since
 * activation looks up the binding, the rendering tests set scales and control maps before
 * setActive(true). Other tests cover the answers given for parameters that don't exist, and
 * saving, loading and cloning.
 */
#include "network/operators/VLOpPassThrough.h"

#include "foundation/VLException.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorTestSupport.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::routingtest;

namespace
{

constexpr std::int32_t kFrames = 256;

class VLOpPassThroughTest : public ::testing::Test
{
protected:
    VLOpPassThroughTest()
    {
        // The samples run from 1.0 to 32.875 (1.0 + 255 * 0.125). None is zero and no two are
        // equal, so a silent or shifted block can't be mistaken for a copy.
        for (std::int32_t f = 0; f < kFrames; ++f)
            in[f] = 1.0 + f * 0.125;
    }

    /** One block through the operator; returns the output. */
    std::vector<double> render(VLOpPassThrough& op)
    {
        const double* inputs[1] = {in.data()};
        double* outputs[1] = {out.data()};
        op.process(1, inputs, 1, outputs, kFrames, nullptr);
        return out;
    }

    /** The input times the gains of a ramp from g0 to g1. */
    std::vector<double> expected(double g0, double g1) const
    {
        const std::vector<double> gains = rampGains(kFrames, g0, g1);
        std::vector<double> result(kFrames);
        for (std::int32_t f = 0; f < kFrames; ++f)
            result[f] = gains[f] * in[f];
        return result;
    }

    VLRenderEngineAttributes engine;
    ControlValueBank controls{2};
    // The parentheses matter: std::vector<double>{kFrames} would hold the single value 256.0
    // instead of 256 samples.
    std::vector<double> in = std::vector<double>(kFrames);
    // Starts at -1.0, which no test expects, so a frame that the first process call leaves
    // unwritten shows up.
    std::vector<double> out = std::vector<double>(kFrames, -1.0);
};

TEST_F(VLOpPassThroughTest, IdentityPortsAndNeutralParameters)
{
    VLOpPassThrough op(&engine);
    test::expectKindIdentity(
        op, {0xB7000B, "VLOpWire", "Thru",
             "An inactive operator, which simply copies its input to its output", 0});
    test::expectFixedPorts(op, {"Input Signal"}, {"Output Signal"});
    EXPECT_TRUE(op.getInputFlag(0));
    EXPECT_EQ(op.getAttributeBlock(), nullptr);
    EXPECT_FALSE(op.setPortCount(1, 2));
    EXPECT_FALSE(op.canAddPorts(1));

    EXPECT_EQ(op.getParameterCount(), 0);
    EXPECT_EQ(op.getParameterName(0), nullptr);
    EXPECT_EQ(op.getParameterType(0), VLParameterType::none);
    EXPECT_EQ(op.getIntRange(0).getMinimum(), 0);
    EXPECT_EQ(op.getIntRange(0).getWidth(), 0);
    EXPECT_EQ(op.getChoiceCount(0), 0);
    EXPECT_EQ(op.getChoiceName(0, 0), nullptr);
    const double items[2] = {0.0, 0.0};
    // The braced list makes all six setter calls before the loop body runs; each must refuse
    // parameter 0, because the operator has no parameters.
    for (const std::int32_t result :
         {op.setIntValue(0, 0), op.setRealValue(0, 0.0), op.setChoiceIndex(0, 0),
          op.setBoolValue(0, true), op.setValueList(0, 1, items), op.setBreakpoints(0, 1, items)})
    {
        EXPECT_EQ(result, kResultBadParameter);
    }
}

TEST_F(VLOpPassThroughTest, ScalesItsInputAndRampsABoundControl)
{
    // Unbound, scale 0.5: exactly half.
    VLOpPassThrough half(&engine);
    half.setInputScale(0, 0.5);
    half.setActive(true);
    EXPECT_EQ(render(half), expected(0.5, 0.5));

    // Bound to control 1: after activation the gain ramps up from 0, then from each block's
    // value to the next.
    VLOpPassThrough bound(&engine);
    bound.setInputScale(0, 0.75);
    bindInputs(bound, controls, {{0, 1}});
    // The expectations use the value that set returns, not the literal, so they follow what the
    // control really holds.
    const double low = controls.set(1, 0.2);
    bound.setActive(true);
    // The scale still counts for a bound input: the first ramp heads for 0.75 * low, which is 0.15
    // for a control at 0.2.
    EXPECT_EQ(render(bound), expected(0.0, 0.75 * low));
    const double high = controls.set(1, 0.6);
    EXPECT_EQ(render(bound), expected(0.75 * low, 0.75 * high));
    // The control has not moved since the last block, so both ends of the ramp are equal and the
    // gain stays flat.
    EXPECT_EQ(render(bound), expected(0.75 * high, 0.75 * high));

    // A reset starts the ramp from 0 again.
    bound.reset();
    EXPECT_EQ(render(bound), expected(0.0, 0.75 * high));
}

TEST_F(VLOpPassThroughTest, BindingIsResolvedAtActivationAndWhenControlsArrive)
{
    VLOpPassThrough op(&engine);
    op.setInputControlMap(0, 0);
    op.setActive(true); // no control values yet: unbound
    EXPECT_EQ(op.getControlRecord().control, nullptr);
    op.setControlValues(controls.vector());
    EXPECT_EQ(op.getControlRecord().control, controls.at(0));
    op.setActive(false); // switching off keeps the binding
    EXPECT_EQ(op.getControlRecord().control, controls.at(0));
    // The bank holds only controls 0 and 1, so the next activation finds nothing at 5 and must
    // clear the binding kept from before.
    op.setInputControlMap(0, 5); // past the vector: unbound
    op.setActive(true);
    EXPECT_EQ(op.getControlRecord().control, nullptr);
}

TEST_F(VLOpPassThroughTest, InactiveOperatorWritesSilence)
{
    VLOpPassThrough op(&engine);
    EXPECT_EQ(render(op), std::vector<double>(kFrames, 0.0));
}

TEST_F(VLOpPassThroughTest, ChunkHasAnEmptyAttrAndLoadsItsInputSettings)
{
    registerOperatorKinds(engine);
    VLOpPassThrough op(&engine);
    op.setInputScale(0, 0.25);
    op.setInputControlMap(0, 3);
    VLSmartPtr<VLRiffPacker> chunk = reparse(op.packOperator());
    const VLSmartPtr<VLRiffPacker> attr = chunk->findChild(kChunkIdAttributes);
    ASSERT_FALSE(attr.isNull());
    EXPECT_EQ(attr->getPayloadLength(), 0);

    std::unique_ptr<VLOperator> loaded(engine.createOperator(chunk));
    ASSERT_NE(loaded, nullptr);
    // The stored class name differs from the C++ class name; loading has to go by the stored one.
    EXPECT_STREQ(loaded->getClassName(), "VLOpWire");
    EXPECT_EQ(loaded->getId(), op.getId());
    EXPECT_EQ(loaded->getInputScale(0), 0.25);
    EXPECT_EQ(loaded->getInputControlMap(0), 3);
    EXPECT_EQ(loaded->getPortCount(1), 1);

    // A clone owns its record and keeps working when the source is gone.
    auto source = std::make_unique<VLOpPassThrough>(&engine);
    source->setInputScale(0, 2.0);
    std::unique_ptr<VLOpPassThrough> copy = test::cloneAs(*source);
    ASSERT_NE(copy, nullptr);
    // The source is destroyed before the copy renders, so a record shared between them would not
    // survive to this point.
    source.reset();
    copy->setActive(true);
    EXPECT_EQ(render(*copy), expected(2.0, 2.0));
}

} // namespace
