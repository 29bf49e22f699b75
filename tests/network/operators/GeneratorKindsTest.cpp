// Contracts that the six source kinds share: identity, ports, registration, the chunk round
// trip, short and long stored blocks, refused setters, silence while inactive and rendering
// without allocation.

#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpMidiKeyIn.h"
#include "network/operators/VLOpNoise.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpPulseWidthModulator.h"
#include "network/operators/VLOpSampler.h"

#include "tests/network/operators/GeneratorKindTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/NetworkRenderFixture.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

constexpr std::int32_t kIn = VLNetNode::kInputPort;
constexpr std::int32_t kOut = VLNetNode::kOutputPort;

// Unlike the registry's own record, a case carries a function that constructs the kind directly,
// so the constructor can be tested apart from loading.
struct KindCase
{
    const char* className;
    std::int32_t typeId;
    std::function<VLOperator*(VLRenderEngineAttributes*)> make;
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    // Indexed together with inputNames and without a bounds check, so both lists must have the
    // same length.
    std::vector<bool> inputFlags;
};

// A constructor has no address that could be stored in the table, so it is wrapped in a lambda.
// The caller owns the returned operator.
template <class Op> std::function<VLOperator*(VLRenderEngineAttributes*)> maker()
{
    return [](VLRenderEngineAttributes* owner) { return new Op(owner); };
}

const std::vector<KindCase>& kinds()
{
    // Built on the first call, so the list is ready whenever the suite instantiation below asks
    // for it. The constant and MIDI key kinds have no inputs, so the loops over inputs do nothing
    // for them.
    static const std::vector<KindCase> cases = {
        {"VLOpOscillator",
         0xB70005,
         maker<VLOpOscillator>(),
         {"Frequency Signal"},
         {"Output Signal"},
         {true}},
        {"VLOpPulseWidthModulator",
         0xB70017,
         maker<VLOpPulseWidthModulator>(),
         {"Frequency", "Pulse Width", "Modulator"},
         {"Periodic Pulse"},
         {true, true, true}},
        {"VLOpNoise",
         0xB70012,
         maker<VLOpNoise>(),
         {"Brownian Deviation", "Change Interval"},
         {"Noise Signal"},
         {false, false}},
        {"VLOpConstantPcm", 0xB70002, maker<VLOpConstantPcm>(), {}, {"Output Value"}, {}},
        {"VLOpMidiKeyIn",
         0xB70004,
         maker<VLOpMidiKeyIn>(),
         {},
         {"Output Pitch in Hz", "Output Midi Key Velocity"},
         {}},
        {"VLOpSampler",
         0xB70011,
         maker<VLOpSampler>(),
         {"Input Signal", "Input Record Trigger", "Input Loop Start Offset", "Input Loop Duration",
          "Input Playback Rate"},
         {"Output Signal"},
         {true, true, true, true, false}},
    };
    return cases;
}

class GeneratorKindsTest : public ::testing::TestWithParam<KindCase>
{
protected:
    // Bypasses the registry; the tests that also need a loaded operator call createOperator
    // themselves.
    std::unique_ptr<VLOperator> make()
    {
        return std::unique_ptr<VLOperator>(GetParam().make(&attributes));
    }

    RegisteredAttributes attributes;
};

TEST_P(GeneratorKindsTest, IdentityAndPorts)
{
    const KindCase& c = GetParam();
    std::unique_ptr<VLOperator> op = make();
    // The lookup by id ties this file's table to the registry's: an id entered under the wrong
    // class name fails here.
    const VLOperatorKindInfo* kind = findOperatorKind(c.typeId);
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->className, c.className);
    expectKindIdentity(*op, *kind);

    ASSERT_EQ(op->getPortCount(kIn), static_cast<std::int32_t>(c.inputNames.size()));
    ASSERT_EQ(op->getPortCount(kOut), static_cast<std::int32_t>(c.outputNames.size()));
    for (std::size_t i = 0; i < c.inputNames.size(); ++i)
    {
        const auto input = static_cast<std::int32_t>(i);
        ASSERT_FALSE(op->getPortName(kIn, input).isNull());
        EXPECT_STREQ(op->getPortName(kIn, input)->cStr(), c.inputNames[i].c_str());
        EXPECT_EQ(op->getInputFlag(input), c.inputFlags[i]) << "input " << i;
        EXPECT_EQ(op->getInputScale(input), 1.0);
        EXPECT_EQ(op->getInputControlMap(input), -1);
    }
    for (std::size_t k = 0; k < c.outputNames.size(); ++k)
    {
        const auto output = static_cast<std::int32_t>(k);
        ASSERT_FALSE(op->getPortName(kOut, output).isNull());
        EXPECT_STREQ(op->getPortName(kOut, output)->cStr(), c.outputNames[k].c_str());
    }
    // The port count is the first index out of range. For a kind without inputs that is index 0,
    // so even the first request must give null.
    EXPECT_TRUE(op->getPortName(kIn, op->getPortCount(kIn)).isNull());
    EXPECT_TRUE(op->getPortName(kOut, op->getPortCount(kOut)).isNull());
    EXPECT_TRUE(op->getPortName(kOut, -1).isNull());
    EXPECT_FALSE(op->getInputFlag(-1));

    // No kind here keeps a voice alive.
    op->releaseNote();
    // No noteOn came before the release, so both states must hold at once, with no block rendered
    // in between.
    EXPECT_TRUE(op->isReleased());
    EXPECT_TRUE(op->isFinished());
}

TEST_P(GeneratorKindsTest, RegistryMakesTheKindAndTheChunkRoundTrips)
{
    const KindCase& c = GetParam();
    VLOperator* prototype = attributes.getOperatorPrototype(c.typeId);
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->getClassName(), c.className);

    std::unique_ptr<VLOperator> op = make();
    // The eight bytes of this id all differ, so a truncated value or swapped halves would show
    // after loading.
    op->setId(0x1122334455667788LL);
    for (std::int32_t i = 0; i < op->getPortCount(kIn); ++i)
    {
        // Gives each input its own pair of values. The sampler's five inputs get scales 0.5 to 4.5
        // and maps 3 down to -1, so records stored in the wrong order would be noticed.
        op->setInputScale(i, 0.5 + i);
        op->setInputControlMap(i, 3 - i);
    }
    const std::vector<std::uint8_t> bytes = serialise(op->packOperator());
    // For the sampler, with 8 attribute bytes and 5 inputs, this is 196 + 8 + 340 = 544.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(196 + op->getAttributeBlockSize() +
                                                     68 * op->getPortCount(kIn)));
    std::unique_ptr<VLOperator> loaded(attributes.createOperator(parseChunk(bytes)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getClassName(), c.className);
    EXPECT_EQ(loaded->getId(), 0x1122334455667788LL);
    EXPECT_EQ(attributeBytes(*loaded), attributeBytes(*op));
    EXPECT_EQ(loaded->getPortCount(kIn), op->getPortCount(kIn));
    EXPECT_EQ(loaded->getPortCount(kOut), op->getPortCount(kOut));
    for (std::int32_t i = 0; i < op->getPortCount(kIn); ++i)
    {
        EXPECT_EQ(loaded->getInputScale(i), 0.5 + i);
        EXPECT_EQ(loaded->getInputControlMap(i), 3 - i);
    }
    // What it loaded it writes again byte for byte.
    EXPECT_EQ(serialise(loaded->packOperator()), bytes);

    // The same bytes in a clone, under a new id.
    std::unique_ptr<VLObject> copy(op->clone());
    // clone returns the base object type. copy keeps the ownership, and copied is only a typed
    // view of it that must not be deleted.
    auto* copied = dynamic_cast<VLOperator*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->getClassName(), c.className);
    // The source's id was set by hand above, so a clone that copied every field would repeat it
    // and fail.
    EXPECT_NE(copied->getId(), op->getId());
    EXPECT_EQ(attributeBytes(*copied), attributeBytes(*op));
}

TEST_P(GeneratorKindsTest, AShortStoredBlockIsNoBlockAndALongOneGivesItsFirstBytes)
{
    const KindCase& c = GetParam();
    std::unique_ptr<VLOperator> defaults = make();
    const std::vector<std::uint8_t> defaultBytes = attributeBytes(*defaults);

    // A block that each kind takes unchanged (every value inside its range), and differs from
    // the defaults in its first byte.
    std::vector<std::uint8_t> stored = defaultBytes;
    // There is no default branch. A kind added to the table without a block here would keep the
    // default bytes and stop at the inequality check after the switch.
    switch (c.typeId)
    {
    case kOpTypeOscillator:
        stored = AttrBytes().f64(0.25).i32(3).i32(0).bytes;
        break;
    case kOpTypePulseWidthModulator:
        stored = AttrBytes().i32(9).i32(3).bytes;
        break;
    case kOpTypeNoise:
        // The zero bytes fill the block up to its stored size: 4 + 1 + 3 = 8.
        stored = AttrBytes().i32(2).u8(1).u8(0).u8(0).u8(0).bytes;
        break;
    case kOpTypeConstantPcm:
        stored = AttrBytes().f64(12.5).bytes;
        break;
    case kOpTypeMidiKeyIn:
        // Two doubles, an int32 and four single bytes: 16 + 4 + 4 = 24.
        stored = AttrBytes().f64(1.5).f64(0.5).i32(-7).u8(1).u8(0).u8(0).u8(0).bytes;
        break;
    case kOpTypeSampler:
        stored = AttrBytes().f64(4.5).bytes;
        break;
    }
    // Checked before any loading, because "one byte too short" below only has a meaning if the
    // crafted block has the exact size.
    ASSERT_EQ(stored.size(), defaultBytes.size());
    ASSERT_NE(stored, defaultBytes);

    std::vector<std::uint8_t> longer = stored;
    longer.insert(longer.end(), {0xFF, 0xFF, 0xFF});
    std::unique_ptr<VLOperator> fromLong(
        attributes.createOperator(craftChunk(c.typeId, longer, VLVersionRecord())));
    ASSERT_NE(fromLong, nullptr);
    // The three 0xFF bytes must be cut off and the leading bytes taken unchanged, as happens when
    // a block has grown at its end.
    EXPECT_EQ(attributeBytes(*fromLong), stored);

    // The two edges of the rule: an empty payload and one that lacks a single byte, so 0 and 23
    // for the 24-byte block. Neither may be applied in part.
    for (std::size_t length : {std::size_t{0}, stored.size() - 1})
    {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> shorter(stored.begin(), stored.begin() + length);
        std::unique_ptr<VLOperator> fromShort(
            attributes.createOperator(craftChunk(c.typeId, shorter, VLVersionRecord())));
        ASSERT_NE(fromShort, nullptr);
        EXPECT_EQ(attributeBytes(*fromShort), defaultBytes);
    }
}

TEST_P(GeneratorKindsTest, SettersOfAnotherTypeOrOfNoParameterAnswer17AndChangeNothing)
{
    std::unique_ptr<VLOperator> op = make();
    // No source kind keeps a list or breakpoint parameter: those setters always refuse.
    expectNoParameterOfTypes(*op, {VLParameterType::valueList, VLParameterType::breakpoints});
    // A setter could report a refusal and still have written its value, so the block is compared
    // as well as the answers.
    const std::vector<std::uint8_t> before = attributeBytes(*op);
    expectParameterRefusals(*op);
    EXPECT_EQ(attributeBytes(*op), before);
}

TEST_P(GeneratorKindsTest, InactiveOperatorWritesZerosToEveryOutput)
{
    std::unique_ptr<VLOperator> op = make();
    // Gives the MIDI key kind a note it could output, so its zeros come from being inactive and
    // not from having nothing to play.
    op->noteOn(69, 1.0);
    // One value per input is enough: processBlock repeats the last given value to the end of the
    // block.
    const std::vector<std::vector<double>> inputs(static_cast<std::size_t>(op->getPortCount(kIn)),
                                                  std::vector<double>{1.0});
    const std::int32_t outputs = op->getPortCount(kOut);
    // The first pass tests an operator that was never switched on. The code at the end of the loop
    // activates it, renders a block and deactivates it, so the second pass would reveal state left
    // over from rendering.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "never activated" : "deactivated");
        // processBlock fills the outputs with -7.0 before the call, so an operator that returns
        // without writing fails. The zeros have to be written.
        for (const std::vector<double>& block : processBlock(*op, inputs, outputs))
            for (double v : block)
                ASSERT_EQ(v, 0.0);
        op->setActive(true);
        processBlock(*op, inputs, outputs);
        op->setActive(false);
    }
}

// The class name becomes the test's suffix, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, GeneratorKindsTest, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<KindCase>& info)
                         { return std::string(info.param.className); });

TEST(GeneratorKindsRenderTest, ANetworkOfAllSixRendersWithoutAllocating)
{
    RegisteredAttributes attributes;
    // Sized once at the start, because the pointers collected below refer to its elements and
    // would dangle if the vector grew.
    std::vector<VLControlValue> values(4);
    VLVector<VLControlValue*> pointers;
    for (VLControlValue& value : values)
    {
        value.setValue(0.75);
        value.processValueChange();
        pointers.append(&value);
    }

    NetworkRenderFixture fixture(attributes);
    fixture.setControlValues(&pointers);
    // Seven inputs for six kinds, because noise appears twice. The raw pointer is kept to read the
    // call count at the end.
    auto* sum = new MixOperator(&attributes, 0xB7000F, 7, 1);
    const std::int32_t out = fixture.addOperator(sum);
    const std::int32_t source = fixture.addOperator(new BlockCountOperator(&attributes));
    auto* oscillator = new VLOpOscillator(&attributes);
    oscillator->setInputControlMap(0, 0);
    auto* pwm = new VLOpPulseWidthModulator(&attributes);
    pwm->setInputControlMap(1, 1);
    auto* steppedNoise = new VLOpNoise(&attributes);
    steppedNoise->setInputControlMap(1, 2);
    // The order matters: the connections below address these nodes by index, 0 for the oscillator,
    // 1 for the pulse kind, 2 for the stepped noise and 6 for the sampler.
    std::vector<std::int32_t> nodes = {
        fixture.addOperator(oscillator),
        fixture.addOperator(pwm),
        fixture.addOperator(steppedNoise),
        fixture.addOperator(new VLOpNoise(&attributes)),
        fixture.addOperator(new VLOpConstantPcm(&attributes)),
        fixture.addOperator(new VLOpMidiKeyIn(&attributes)),
        fixture.addOperator(new VLOpSampler(&attributes)),
    };
    // Node k feeds input k of the sum. Only output 0 is connected, so the MIDI key kind's second
    // output has no reader here.
    for (std::size_t k = 0; k < nodes.size(); ++k)
        ASSERT_NE(fixture.connect(nodes[k], 0, out, static_cast<std::int32_t>(k)), nullptr);
    ASSERT_NE(fixture.connect(source, 0, nodes[0], 0), nullptr);
    ASSERT_NE(fixture.connect(source, 0, nodes[1], 0), nullptr);
    // Only this noise node gets a signal on its second input. The other one stays unconnected, so
    // the noise kind is rendered in both situations.
    ASSERT_NE(fixture.connect(source, 0, nodes[2], 1), nullptr);
    ASSERT_NE(fixture.connect(source, 0, nodes[6], 1), nullptr); // records every block
    ASSERT_TRUE(fixture.build(out));
    fixture.renderBlock(); // first blocks may touch lazily built tables

    AllocationCounter counter;
    fixture.render(8);
    EXPECT_EQ(counter.allocations(), 0u);
    // One block before the counter and eight under it make nine calls, which shows that rendering
    // reached the final node in every block and the zero count was not earned by skipped work.
    EXPECT_EQ(sum->calls, 9);
}

} // namespace
