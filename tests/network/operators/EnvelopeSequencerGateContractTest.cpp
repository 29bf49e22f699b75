// What the envelope, sequencer, sample-and-hold and gate kinds share with every operator kind:
// identity, ports, the chunk form, short and long stored blocks, refusals, inactive rendering,
// clones and allocation-free rendering in a network.

#include "network/operators/VLOpAdsrEnvelope.h"
#include "network/operators/VLOpExponential.h"
#include "network/operators/VLOpGate.h"
#include "network/operators/VLOpSampleHold.h"
#include "network/operators/VLOpTimeSequencer.h"
#include "network/operators/VLOpValueSequencer.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorBlockHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"
#include "tests/support/NetworkRenderFixture.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Deriving from the registry's record lets a case go straight to expectKindIdentity. The expected
// port counts are not stored: they are the lengths of the two name lists.
struct KindCase : VLOperatorKindInfo
{
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::int32_t parameterCount;
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.className;
}

// The inner braces fill the base record, ending with the attribute block size in bytes. Then come
// the input names and output names, both in port order, and the parameter count.
const KindCase kKinds[] = {
    {{0xB70001, "VLOpAdsrEnvelope", "ADSR-Env",
      "A signal-triggered ADSR envelope generator/filter with attack, decay, sustain, release "
      "parts.",
      40},
     {"Input Signal", "Trigger Signal"},
     {"Output Scaled", "Output Envelope"},
     5},
    {{0xB70010, "VLOpExponential", "Exp-Env", "An exponential envelope generator/filter.", 56},
     {"Input Modulated Signal", "Input Trigger Signal"},
     {"Output Modulated Signal", "Output Exponential Envelope"},
     7},
    {{0xB70015, "VLOpTimeSequencer", "Time Sequence",
      "A multistage triggered time interval sequencer.", 32},
     {"Rate Scalar", "Stage Start Offset", "Stage End Offset"},
     {"Output Pulse", "Stage Counter"},
     1},
    {{0xB70014, "VLOpValueSequencer", "Value Sequence", "A multistage triggered value sequencer.",
      40},
     {"Step Trigger", "Quantization Factor", "Smoothing Factor", "Start Stage Offset",
      "End Stage Offset"},
     {"Output Value", "Stage Counter"},
     1},
    {{0xB70016, "VLOpSampleHold", "Sample Hold", "Sample Hold and Capture.", 4},
     {"Capture Signal", "Hold Trigger"},
     {"Hold Value"},
     0},
    {{0xB7001A, "VLOpGate", "Gate", "An A/B continuous signal gate.", 4},
     {"Signal A", "Signal B", "A/B Mix Balance"},
     {"Gate-mixed Signal"},
     1},
};

class KindContractTest : public ::testing::TestWithParam<KindCase>
{
protected:
    // Loads through the registry instead of calling a constructor, so the tests see the object
    // that the loader builds. The result may be null if the registry refuses the chunk.
    std::unique_ptr<VLOperator> make()
    {
        return std::unique_ptr<VLOperator>(
            attributes.createOperator(operatorChunk(GetParam().typeId, {}, true)));
    }

    // As a fixture member it outlives the operators held in the test bodies, which were created
    // against it.
    RegisteredAttributes attributes;
};

TEST_P(KindContractTest, IdentityPortsAndDefaults)
{
    const KindCase& c = GetParam();
    VLOperator* prototype = attributes.getOperatorPrototype(c.typeId);
    ASSERT_NE(prototype, nullptr);
    expectKindIdentity(*prototype, c);
    EXPECT_EQ(prototype->getParameterCount(), c.parameterCount);
    // True without any note having been played or released.
    EXPECT_TRUE(prototype->isFinished());
    EXPECT_FALSE(prototype->canAddPorts(1));

    // Direction 1 means inputs and 2 means outputs, hence the index direction - 1.
    const std::vector<std::string>* sides[2] = {&c.inputs, &c.outputs};
    for (std::int32_t direction = 1; direction <= 2; ++direction)
    {
        const std::vector<std::string>& names = *sides[direction - 1];
        ASSERT_EQ(prototype->getPortCount(direction), static_cast<std::int32_t>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            VLSmartPtr<VLString> name =
                prototype->getPortName(direction, static_cast<std::int32_t>(i));
            ASSERT_FALSE(name.isNull());
            EXPECT_STREQ(name->cStr(), names[i].c_str());
        }
        // The indexes just outside both ends, -1 and the port count, give a null string.
        EXPECT_TRUE(prototype->getPortName(direction, -1).isNull());
        EXPECT_TRUE(
            prototype->getPortName(direction, static_cast<std::int32_t>(names.size())).isNull());
        // These kinds have a fixed port layout, so a request for another count is refused in both
        // directions.
        EXPECT_FALSE(prototype->setPortCount(direction, 1));
    }
    EXPECT_TRUE(prototype->getPortName(3, 0).isNull());
    for (std::int32_t i = 0; i < prototype->getPortCount(1); ++i)
    {
        EXPECT_EQ(prototype->getInputScale(i), 1.0);
        EXPECT_EQ(prototype->getInputControlMap(i), -1);
        // Only the gate's balance may carry a patch parameter.
        EXPECT_EQ(prototype->getInputFlag(i), c.typeId == 0xB7001A && i == 2) << i;
    }
}

TEST_P(KindContractTest, ChunkRoundTripKeepsIdInputsAndBlock)
{
    const KindCase& c = GetParam();
    std::unique_ptr<VLOperator> op = make();
    ASSERT_NE(op, nullptr);
    const std::int32_t inputs = op->getPortCount(1);
    // The scale goes to the last input and the control map to the first. Each kind in the table
    // has at least two inputs, so the two settings land on different ports. 0.75 is exact in
    // binary, which allows the plain equality check after reloading.
    op->setInputScale(inputs - 1, 0.75);
    op->setInputControlMap(0, 3);

    VLSmartPtr<VLRiffPacker> chunk = op->packOperator();
    // For the gate, with 4 attribute bytes and 3 inputs, this is 196 + 4 + 204 = 404.
    EXPECT_EQ(chunk->chunkSize(), 196 + c.attrSize + 68 * inputs);
    std::unique_ptr<VLOperator> back = reload(attributes, *op);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->getClassName(), c.className);
    EXPECT_EQ(back->getId(), op->getId());
    EXPECT_EQ(back->getInputScale(inputs - 1), 0.75);
    EXPECT_EQ(back->getInputControlMap(0), 3);
    EXPECT_EQ(attrPayload(*back), attrPayload(*op));
    // Comparing the bytes also covers stored fields that the checks above do not name.
    EXPECT_EQ(serialise(back->packOperator()), serialise(chunk));
}

TEST_P(KindContractTest, ShortPayloadKeepsDefaultsLongPayloadUsesItsFirstBytes)
{
    const KindCase& c = GetParam();
    const std::vector<std::uint8_t> defaults =
        attrPayload(*attributes.getOperatorPrototype(c.typeId));

    // Bytes that every kind keeps as they are: 1 in every int16 and int32, and a small
    // double that lies inside every real range.
    std::vector<std::uint8_t> valid(static_cast<std::size_t>(c.attrSize));
    // Fills whole groups of eight bytes only. A 4-byte block never enters the loop, because 0 + 8
    // is greater than 4, and gets its value in the next step.
    for (std::size_t at = 0; at + 8 <= valid.size(); at += 8)
        storeDoubleLE(&valid[at], 0.25);
    if (c.typeId == 0xB70016 || c.typeId == 0xB7001A)
        storeInt32LE(valid.data(), 2);
    if (c.typeId == 0xB70015 || c.typeId == 0xB70014)
    {
        // Rewrites the sequencers' blocks as int16 values of 7, low byte first. The value
        // sequencer keeps its leading double, so bytes 8 to 39 are rewritten; the time sequencer
        // starts at 0 and covers its 32 bytes. Both come to 16 values.
        for (std::size_t at = c.typeId == 0xB70014 ? 8 : 0; at < valid.size(); at += 2)
            valid[at] = 7, valid[at + 1] = 0;
    }

    // Tries each shorter length down to the empty payload: 39 to 0 bytes for a 40-byte block. A
    // short block must be dropped whole, since applying part of it would mix stored values with
    // defaults.
    for (std::int32_t cut = 1; cut <= c.attrSize; ++cut)
    {
        const std::vector<std::uint8_t> shorter(valid.begin(), valid.end() - cut);
        std::unique_ptr<VLOperator> op(attributes.createOperator(operatorChunk(c.typeId, shorter)));
        ASSERT_NE(op, nullptr);
        ASSERT_EQ(attrPayload(*op), defaults) << "payload of " << shorter.size() << " bytes";
    }

    std::vector<std::uint8_t> longer = valid;
    // The extra bytes are 0xFF, so that taking the end of the payload instead of its start would
    // show in the comparison.
    longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    std::unique_ptr<VLOperator> op(attributes.createOperator(operatorChunk(c.typeId, longer)));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(attrPayload(*op), valid);
    // Guards the test itself: if the two were equal, the checks above could not tell a used block
    // from an ignored one.
    EXPECT_NE(valid, defaults);
}

TEST_P(KindContractTest, SettersOfOtherTypesAndMissingParametersAnswer17)
{
    std::unique_ptr<VLOperator> op = make();
    expectParameterRefusals(*op);
    // One past the count is out of range whether parameters are numbered from 0 or from 1.
    EXPECT_EQ(op->getParameterName(op->getParameterCount() + 1), nullptr);
    // An index that names no parameter gets a neutral answer from the getters, with no exception.
    EXPECT_EQ(op->getParameterType(-1), VLParameterType::none);
    EXPECT_EQ(op->getRealValue(-1), 0.0);
}

TEST_P(KindContractTest, InactiveOperatorWritesZeros)
{
    std::unique_ptr<VLOperator> op = make();
    OperatorBlockHarness blocks(*op);
    // Non-zero inputs make an operator that passes them through while inactive fail the test.
    for (std::int32_t i = 0; i < op->getPortCount(1); ++i)
        blocks.fillInput(i, 0.9);
    blocks.run();
    for (std::int32_t k = 0; k < op->getPortCount(2); ++k)
        EXPECT_EQ(blocks.output(k), std::vector<double>(256, 0.0)) << "output " << k;
}

TEST_P(KindContractTest, CloneIsAnIndependentCopy)
{
    std::unique_ptr<VLOperator> op = make();
    op->setActive(true);
    OperatorBlockHarness blocks(*op);
    for (std::int32_t i = 0; i < op->getPortCount(1); ++i)
        blocks.fillInput(i, 0.95);
    // Rendering before cloning gives the source some running state, so the clone is not taken from
    // an untouched operator.
    blocks.run(100);

    std::unique_ptr<VLOperator> copy = test::cloneAs(*op);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), GetParam().className);
    EXPECT_NE(copy->getId(), op->getId());
    EXPECT_EQ(attrPayload(*copy), attrPayload(*op));
    // Both must be activated here, the source a second time, because the comparison needs them to
    // start from the same state.
    copy->setActive(true);
    op->setActive(true);
    // Both continue alike from a fresh start, and neither disturbs the other.
    OperatorBlockHarness copyBlocks(*copy);
    for (std::int32_t i = 0; i < op->getPortCount(1); ++i)
        copyBlocks.fillInput(i, 0.95);
    for (int b = 0; b < 3; ++b)
    {
        // The source renders ahead of its copy in every round, so running state shared between
        // them would make the copy's output differ.
        blocks.run();
        copyBlocks.run();
        for (std::int32_t k = 0; k < op->getPortCount(2); ++k)
            ASSERT_EQ(copyBlocks.output(k), blocks.output(k)) << "block " << b;
    }
}

TEST_P(KindContractTest, RendersInANetworkWithoutAllocating)
{
    std::unique_ptr<VLOperator> made = make();
    // The fixture takes raw pointers, so the unique_ptr gives the operator up; op stays only as a
    // way to reach it.
    VLOperator* op = made.release();
    NetworkRenderFixture fixture(attributes);
    ControlValueBank controls;
    controls.add(0.8);
    fixture.setControlValues(controls.vector());
    const std::int32_t node = fixture.addOperator(op);
    const std::int32_t source = fixture.addOperator(new BlockCountOperator(&attributes));
    for (std::int32_t i = 0; i < op->getPortCount(1); ++i)
    {
        // Every input is tied to control value 0, the single 0.8 in the bank, and is also fed by
        // the block source.
        op->setInputControlMap(i, 0);
        ASSERT_NE(fixture.connect(source, 0, node, i), nullptr);
    }
    ASSERT_TRUE(fixture.build(node));
    // These two blocks run before the counter exists, so work done only on first use is not
    // counted.
    fixture.render(2);
    AllocationCounter counter;
    fixture.render(8);
    EXPECT_EQ(counter.allocations(), 0u);
    for (std::int32_t k = 0; k < op->getPortCount(2); ++k)
    {
        const double* block = fixture.getOutputBlock(node, k);
        ASSERT_NE(block, nullptr);
        for (std::int32_t f = 0; f < 256; ++f)
            ASSERT_TRUE(std::isfinite(block[f])) << "output " << k << " frame " << f;
    }
}

// gtest needs parameter names that are unique and made of letters, digits or underscores; the
// class names meet both rules.
INSTANTIATE_TEST_SUITE_P(Kinds, KindContractTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase>& info)
                         { return std::string(info.param.className); });

} // namespace
