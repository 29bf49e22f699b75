// What the biquad, delay, vocal colour and router kinds share: their identity, the registry,
// chunk round trips, short and long "attr" payloads, refusals, silence while inactive, their
// own copies of their primitives, and allocation-free rendering in a network.

#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpDelay.h"
#include "network/operators/VLOpQuelmark.h"
#include "network/operators/VLOpRouter.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/SignalKindsTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"
#include "tests/support/NetworkRenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::signalkinds;

namespace
{

// Runs one set of tests over four operator kinds, each described by a row holding its identity and
// its input and output counts. Tests create a fresh operator from a minimal chunk through the
// registry, then drive it in one of two ways: directly, with constant input blocks, or inside a
// rendered network fed by a sine source. Attribute state is compared as packed payload bytes, so
// defaults, chunk loading and cloning are all checked by the same means.
struct KindCase : VLOperatorKindInfo
{
    std::int32_t inputs;
    std::int32_t outputs;
};

// The inner braces fill the VLOperatorKindInfo base, whose last number is the "attr" payload size
// in bytes; the input and output counts follow. A new row needs at least two inputs, because the
// round-trip test sets the scale and control of input 1.
const KindCase kKinds[] = {
    {{0xB70003, "VLOpDelay", "Delay", "A signal delay of variant time duration.", 16}, 2, 1},
    {{0xB7000F, "VLOpBiquad", "Biquad", "Biquad IIR Filter", 4}, 4, 1},
    {{0xB70018, "VLOpRouter", "Router", "A multi-output signal router.", 12}, 4, 16},
    {{0xB70019, "VLOpQuelmark", "Sound Color", "A vocal filter.", 16}, 6, 1},
};

std::string kindName(const testing::TestParamInfo<KindCase>& info)
{
    // gtest accepts only letters, digits and underscores in a parameter name, so "Sound Color"
    // with its space needs a substitute. The test on the first letter works while no other short
    // name begins with S.
    return info.param.shortName[0] == 'S' ? "Quelmark" : info.param.shortName;
}

/** Writes a slow sine of its own into every output, so filters and delays have something to
    work on. */
class SineSource : public VLOperator
{
public:
    SineSource(VLRenderEngineAttributes* owner, std::int32_t outputs) : VLOperator(owner)
    {
        setOperatorPortCount(kOutputPort, outputs);
    }
    VLObject* clone() const override { return new SineSource(*this); }
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override
    {
        // Samples lie between 0.1 and 0.5, so the source is never silent at any frame. Output k
        // runs k frames ahead of output 0, which gives the inputs it feeds different signals.
        for (std::int32_t k = 0; k < outputCount; ++k)
            for (std::int32_t f = 0; f < frames; ++f)
                outputs[k][f] = 0.3 + 0.2 * std::sin(0.05 * static_cast<double>(t + f + k));
        // Advancing by the frames rendered continues the sine across block borders instead of
        // restarting its phase.
        t += frames;
        VLOperator::process(inputCount, inputs, outputCount, outputs, frames, descriptor);
    }

private:
    long t = 0;
};

class SignalKinds : public testing::TestWithParam<KindCase>
{
protected:
    // Builds the case's kind from a chunk without an "attr" child, so its attributes stay at their
    // defaults. The chunk still carries the id 4242, which means two operators made here share an
    // id.
    std::unique_ptr<VLOperator> make()
    {
        return std::unique_ptr<VLOperator>(
            engine.createOperator(operatorChunk(GetParam().typeId, {}, nullptr, false)));
    }

    // Belongs to the fixture, so it outlives the operators that the test bodies hold as locals.
    RegisteredAttributes engine;
};

TEST_P(SignalKinds, IdentityPortsAndRegistry)
{
    const KindCase& c = GetParam();
    VLOperator* prototype = engine.getOperatorPrototype(c.typeId);
    ASSERT_NE(prototype, nullptr);
    expectKindIdentity(*prototype, c);
    EXPECT_EQ(prototype->getPortCount(VLNetNode::kInputPort), c.inputs);
    EXPECT_EQ(prototype->getPortCount(VLNetNode::kOutputPort), c.outputs);
    EXPECT_EQ(prototype->getControlMapSize(), c.inputs);
    // The port count is fixed: even Delay, which already has two inputs, must refuse a request for
    // two.
    EXPECT_FALSE(prototype->setPortCount(VLNetNode::kInputPort, 2));
    EXPECT_EQ(prototype->getPortName(3, 0).isNull(), true);
    // The first index past the last input; with the -1 below, both ends of the valid range are
    // covered.
    EXPECT_EQ(prototype->getPortName(VLNetNode::kInputPort, c.inputs).isNull(), true);
    EXPECT_EQ(prototype->getPortName(VLNetNode::kInputPort, -1).isNull(), true);
}

TEST_P(SignalKinds, ChunkRoundTripKeepsIdInputsAndAttributes)
{
    std::unique_ptr<VLOperator> op = make();
    ASSERT_NE(op, nullptr);
    // Values set by hand, so that a loader that dropped the input settings could not pass by
    // returning its defaults.
    op->setInputScale(1, 0.5);
    op->setInputControlMap(1, 3);
    const std::vector<std::uint8_t> attr = attrPayload(*op);
    ASSERT_EQ(static_cast<std::int32_t>(attr.size()), GetParam().attrSize);

    std::unique_ptr<VLOperator> loaded(engine.createOperator(op->packOperator()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getTypeId(), GetParam().typeId);
    EXPECT_EQ(loaded->getId(), op->getId());
    EXPECT_EQ(loaded->getInputScale(1), 0.5);
    EXPECT_EQ(loaded->getInputControlMap(1), 3);
    EXPECT_EQ(attrPayload(*loaded), attr);
}

TEST_P(SignalKinds, ShortAttrPayloadKeepsDefaultsAndLongOneUsesItsFirstBytes)
{
    const std::vector<std::uint8_t> defaults = attrPayload(*make());
    // One byte too few, for example 15 for Delay or 3 for Biquad. The payload must be rejected as
    // a whole: reading just the complete fields in front would let 0x5A bytes into the attributes.
    std::vector<std::uint8_t> payload(defaults.size() - 1, 0x5A);
    std::unique_ptr<VLOperator> shortOne(
        engine.createOperator(operatorChunk(GetParam().typeId, payload)));
    ASSERT_NE(shortOne, nullptr);
    EXPECT_EQ(shortOne->getId(), 4242); // still loaded from the chunk
    EXPECT_EQ(attrPayload(*shortOne), defaults);

    // The defaults themselves, followed by bytes that must be ignored.
    payload = defaults;
    payload.insert(payload.end(), 9, 0xEE);
    std::unique_ptr<VLOperator> longOne(
        engine.createOperator(operatorChunk(GetParam().typeId, payload)));
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(attrPayload(*longOne), defaults);
}

TEST_P(SignalKinds, SettersOfOtherTypesAndMissingParametersAnswer17AndChangeNothing)
{
    std::unique_ptr<VLOperator> op = make();
    // These kinds keep no switch, list or breakpoint parameters: those setters always refuse.
    expectNoParameterOfTypes(
        *op, {VLParameterType::boolean, VLParameterType::valueList, VLParameterType::breakpoints});
    expectParameterRefusals(*op);
    const std::int32_t count = op->getParameterCount();
    EXPECT_EQ(op->getParameterType(-1), VLParameterType::none);
    EXPECT_EQ(op->getParameterType(count), VLParameterType::none);
    // Runs from -1 up to and including count, so the invalid index on either side is asked as
    // well.
    for (std::int32_t p = -1; p <= count; ++p)
        EXPECT_FALSE(op->getBoolValue(p)) << "parameter " << p;
}

TEST_P(SignalKinds, InactiveOperatorWritesZerosToEveryOutput)
{
    std::unique_ptr<VLOperator> op = make();
    DirectHarness harness(*op);
    // The inputs are loud and input 0 counts as connected, so zeros at the output can come only
    // from the operator being inactive.
    for (std::int32_t i = 0; i < GetParam().inputs; ++i)
        harness.fill(i, 0.7);
    harness.setConnected(0, true);
    harness.run();
    for (std::int32_t k = 0; k < GetParam().outputs; ++k)
        for (double v : harness.output(k))
            ASSERT_EQ(v, 0.0);

    // Also after a time of activity.
    op->setActive(true);
    harness.run();
    op->setActive(false);
    // The harness does not refill its outputs between runs, so the blocks still hold what the
    // active run wrote and the operator itself has to overwrite them.
    harness.run();
    for (std::int32_t k = 0; k < GetParam().outputs; ++k)
        for (double v : harness.output(k))
            ASSERT_EQ(v, 0.0);
}

TEST_P(SignalKinds, CloneOwnsItsPrimitivesAndRendersAfterTheSourceIsGone)
{
    std::unique_ptr<VLOperator> op = make();
    op->setActive(true);
    DirectHarness first(*op);
    for (std::int32_t i = 0; i < GetParam().inputs; ++i)
        first.fill(i, 0.4);
    first.setConnected(0, true);
    first.run();

    std::unique_ptr<VLOperator> copy = test::cloneAs(*op);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), GetParam().className);
    EXPECT_NE(copy->getId(), op->getId());
    EXPECT_EQ(attrPayload(*copy), attrPayload(*op));
    // Any primitive still shared with the source would now dangle. The first harness keeps a
    // reference to the destroyed operator and must not run again.
    op.reset();

    copy->setActive(true);
    DirectHarness second(*copy);
    for (std::int32_t i = 0; i < GetParam().inputs; ++i)
        second.fill(i, 0.4);
    second.setConnected(0, true);
    for (int block = 0; block < 3; ++block)
        second.run();
    for (std::int32_t k = 0; k < GetParam().outputs; ++k)
        for (double v : second.output(k))
            ASSERT_TRUE(std::isfinite(v));
}

TEST_P(SignalKinds, RendersInANetworkWithoutAllocating)
{
    NetworkRenderFixture fixture(engine);
    ControlValueBank controls(4);
    controls.set(0, 0.6);
    fixture.setControlValues(controls.vector());
    // The fixture takes over the raw pointer, so the unique_ptr has to let go of it.
    VLOperator* op = make().release();
    for (std::int32_t i = 0; i < GetParam().inputs; ++i)
        op->setInputControlMap(i, 0);
    const std::int32_t node = fixture.addOperator(op);
    const std::int32_t source = fixture.addOperator(new SineSource(&engine, GetParam().inputs));
    for (std::int32_t i = 0; i < GetParam().inputs; ++i)
        ASSERT_NE(fixture.connect(source, i, node, i), nullptr);
    ASSERT_TRUE(fixture.build(node));
    fixture.render(16); // longer than the delay's default line

    // Created after the warm-up, so allocations made while building and first rendering the
    // network are not counted.
    AllocationCounter counter;
    fixture.render(8);
    EXPECT_EQ(counter.allocations(), 0u);
    bool anySignal = false;
    for (std::int32_t k = 0; k < GetParam().outputs; ++k)
    {
        const double* out = fixture.getOutputBlock(node, k);
        ASSERT_NE(out, nullptr);
        for (std::int32_t f = 0; f < kBlock; ++f)
        {
            ASSERT_TRUE(std::isfinite(out[f]));
            // One nonzero sample on any output is enough, since a kind with several outputs may
            // leave some of them silent.
            anySignal = anySignal || out[f] != 0.0;
        }
    }
    EXPECT_TRUE(anySignal);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SignalKinds, testing::ValuesIn(kKinds), kindName);

} // namespace
