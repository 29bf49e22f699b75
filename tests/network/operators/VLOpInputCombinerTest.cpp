// What the sum and the product kinds share: the input count K, its folding, the ports and
// their names, the neutral parameter answers, bindings and the chunk form. Each case runs for
// both kinds.

#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSum.h"

#include "foundation/VLException.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::routingtest;

namespace
{

// What differs between the two kinds; the test bodies take every such difference from here.
// intRangeMinimum is the minimum of the empty integer range each kind returns for a parameter it
// does not have.
struct Kind
{
    const char* className;
    std::int32_t typeId;
    const char* shortName;
    const char* inputLabel;
    const char* outputName;
    std::int64_t intRangeMinimum;
};

const Kind kSum{"VLOpSum", 0xB70009, "Sum", "Mixer Input Signal #", "Mixed Output Signal", 0};
const Kind kProduct{"VLOpProduct",           0xB70007, "Product", "Product Input Signal #",
                    "Product Output Signal", -1};

// Runs each test once per kind. Tests work through the common base class, so only make() and
// load() know the concrete types.
class VLOpInputCombinerTest : public ::testing::TestWithParam<Kind>
{
protected:
    std::unique_ptr<VLOpInputCombiner> make()
    {
        if (GetParam().typeId == kOpTypeSum)
            return std::make_unique<VLOpSum>(&engine);
        return std::make_unique<VLOpProduct>(&engine);
    }

    // Calls the loading constructor directly, so tests that use it need no registered operator
    // kinds.
    std::unique_ptr<VLOpInputCombiner> load(VLSmartPtr<VLRiffPacker> chunk)
    {
        if (GetParam().typeId == kOpTypeSum)
            return std::make_unique<VLOpSum>(&engine, chunk);
        return std::make_unique<VLOpProduct>(&engine, chunk);
    }

    // Builds a chunk whose attribute block is exactly these bytes, which allows blocks that are
    // empty, too short or too long.
    std::unique_ptr<VLOpInputCombiner> loadCount(std::vector<std::uint8_t> attr)
    {
        return load(OperatorChunkBuilder(GetParam().typeId).attr(std::move(attr)).build());
    }

    std::string inputName(std::int32_t i) const
    {
        // The number is counted from 0 and followed by a space, as in "Mixer Input Signal #0 ".
        return GetParam().inputLabel + std::to_string(i) + " ";
    }

    VLRenderEngineAttributes engine;
};

TEST_P(VLOpInputCombinerTest, IdentityPortsAndNeutralParameters)
{
    const Kind& kind = GetParam();
    auto op = make();
    test::expectKindIdentity(*op, {kind.typeId, kind.className, kind.shortName,
                                   findOperatorKind(kind.typeId)->description, 4});
    EXPECT_EQ(op->getPortCount(1), 1);
    EXPECT_EQ(op->getPortCount(2), 1);
    EXPECT_EQ(portNameText(op->getPortName(1, 0)), inputName(0));
    EXPECT_EQ(portNameText(op->getPortName(1, 1)), "<none>");
    EXPECT_EQ(portNameText(op->getPortName(1, -1)), "<none>");
    EXPECT_EQ(portNameText(op->getPortName(2, 0)), kind.outputName);
    EXPECT_EQ(portNameText(op->getPortName(2, 1)), "<none>");
    EXPECT_EQ(portNameText(op->getPortName(3, 0)), "<none>");
    EXPECT_TRUE(op->getInputFlag(0));
    // Input 7 does not exist at this point, but the flag is true all the same.
    EXPECT_TRUE(op->getInputFlag(7));

    EXPECT_EQ(op->getParameterCount(), 0);
    EXPECT_EQ(op->getParameterName(0), nullptr);
    EXPECT_EQ(op->getParameterType(0), VLParameterType::none);
    EXPECT_EQ(op->getIntRange(0).getMinimum(), kind.intRangeMinimum);
    EXPECT_EQ(op->getIntRange(0).getWidth(), 0);
    EXPECT_EQ(op->getRealRange(0).getWidth(), 0.0);
    EXPECT_EQ(op->getChoiceCount(0), 0);
    const double items[2] = {0.0, 0.0};
    // The initializer list calls each setter once, and all of them must refuse, since neither kind
    // has parameters.
    for (const std::int32_t result :
         {op->setIntValue(0, 0), op->setRealValue(0, 0.0), op->setChoiceIndex(0, 0),
          op->setBoolValue(0, true), op->setValueList(0, 1, items),
          op->setBreakpoints(0, 1, items)})
    {
        EXPECT_EQ(result, kResultBadParameter);
    }
}

TEST_P(VLOpInputCombinerTest, StoredInputCountIsFolded)
{
    struct Case
    {
        std::vector<std::uint8_t> attr;
        std::int32_t expected;
    };
    // Writes the count in the form in which it is stored at the start of the attribute block.
    const auto word = [](std::int32_t k) { return recordBytes(k); };
    // The loaded range is 1 to 16 with a width of 15. Above it, 17 - 15 = 2; below it, 0 + 15 =
    // 15, and -14 lands on 16 and not on 1. INT_MIN becomes 1.
    const Case cases[] = {
        {word(0), 15},
        {word(17), 2},
        {word(-14), 16},
        {word(16), 16},
        {word(5), 5},
        {word(INT_MIN), 1},
        {word(INT_MAX), 7},
        {{}, 1},
        {{7, 0, 0}, 1},                // short: no block
        {{7, 0, 0, 0, 9, 9, 9, 9}, 7}, // longer: its first bytes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        auto op = loadCount(c.attr);
        EXPECT_EQ(op->getPortCount(1), c.expected);
        // The block begins with K itself, so this shows that the folded count is what would be
        // saved, not just what the ports report.
        EXPECT_EQ(*static_cast<const std::int32_t*>(op->getAttributeBlock()), c.expected);
    }
}

TEST_P(VLOpInputCombinerTest, InputCountChangesWithinOneToFifteen)
{
    auto op = make();
    // Each step gives the port kind, the requested count, whether the call succeeds and the input
    // count afterwards. Asking for the current count answers false, as 1 and the repeated 15 show,
    // and ports other than inputs cannot be changed.
    const std::vector<PortCountStep> steps = {
        {1, 16, false, 1}, {1, 1, false, 1},   {1, 0, false, 1},
        {1, -1, false, 1}, {2, 3, false, 1},   {3, 3, false, 1},
        {1, 15, true, 15}, {1, 15, false, 15}, {1, 4, true, 4},
    };
    expectPortCountSteps(
        *op, steps, 1,
        [&](const PortCountStep& s)
        { EXPECT_EQ(*static_cast<const std::int32_t*>(op->getAttributeBlock()), s.inputsAfter); });
    ASSERT_TRUE(op->setPortCount(1, 15));
    EXPECT_TRUE(op->canAddPorts(1)); // although 16 cannot be set
    EXPECT_FALSE(op->canAddPorts(2));
    for (std::int32_t i = 0; i < 15; ++i)
    {
        EXPECT_EQ(portNameText(op->getPortName(1, i)), inputName(i));
        EXPECT_EQ(op->getInputScale(i), 1.0);
        // Added inputs start neutral: scale 1.0 and no control bound.
        EXPECT_EQ(op->getInputControlMap(i), -1);
    }
    EXPECT_EQ(portNameText(op->getPortName(1, 15)), "<none>");

    // A loaded 16 is kept: no further input can be added.
    auto full = loadCount(recordBytes(std::int32_t{16}));
    // Loading accepts 16 although setPortCount stops at 15, and canAddPorts measures against the
    // 16.
    EXPECT_FALSE(full->canAddPorts(1));
}

TEST_P(VLOpInputCombinerTest, ChunkRoundTripKeepsCountSettingsAndIdentity)
{
    // createOperator finds the class by the chunk's type id, so the kinds have to be registered
    // first.
    registerOperatorKinds(engine);
    auto op = make();
    ASSERT_TRUE(op->setPortCount(1, 3));
    op->setInputScale(1, 0.25);
    op->setInputControlMap(2, 7);
    // Goes through packed bytes, so the loaded operator cannot depend on anything the original
    // holds in memory.
    VLSmartPtr<VLRiffPacker> chunk = reparse(op->packOperator());
    std::unique_ptr<VLOperator> loaded(engine.createOperator(chunk));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getTypeId(), GetParam().typeId);
    EXPECT_EQ(loaded->getId(), op->getId());
    EXPECT_EQ(loaded->getPortCount(1), 3);
    // Input 0 was left untouched and must come back with the default, which would reveal settings
    // shifted by one input.
    EXPECT_EQ(loaded->getInputScale(0), 1.0);
    EXPECT_EQ(loaded->getInputScale(1), 0.25);
    EXPECT_EQ(loaded->getInputControlMap(2), 7);

    // Stored settings past K are dropped; those below K stay.
    auto fewer = load(OperatorChunkBuilder(GetParam().typeId)
                          .attr(recordBytes(std::int32_t{2}))
                          .input(0.5, 1)
                          .input(0.75, 2)
                          .input(0.125, 3)
                          .build());
    EXPECT_EQ(fewer->getPortCount(1), 2);
    EXPECT_EQ(fewer->getInputScale(1), 0.75);
    // The chunk carried three input records; the map shrinks to K = 2 and the third is gone.
    EXPECT_EQ(fewer->getControlMapSize(), 2);
}

TEST_P(VLOpInputCombinerTest, BindingsFollowTheControlValuesHandedOver)
{
    // Declared before the operators, so it is destroyed after them and their control pointers stay
    // valid throughout.
    ControlValueBank controls(4);
    auto op = make();
    ASSERT_TRUE(op->setPortCount(1, 3));
    op->setInputControlMap(0, 2);
    op->setInputControlMap(2, 3);
    op->setActive(true);
    // The map already names control 2 but no values have been handed over, so activation leaves
    // the record without a control.
    EXPECT_EQ(op->getControlRecord(0)->control, nullptr);

    // Handed over after activation: resolved again.
    op->setControlValues(controls.vector());
    EXPECT_EQ(op->getControlRecord(0)->control, controls.at(2));
    EXPECT_EQ(op->getControlRecord(1)->control, nullptr);
    EXPECT_EQ(op->getControlRecord(2)->control, controls.at(3));
    // A record past K = 3 still exists and is merely empty; index 16 is beyond the last record and
    // gives a null pointer.
    EXPECT_EQ(op->getControlRecord(3)->control, nullptr);
    EXPECT_EQ(op->getControlRecord(16), nullptr);

    // A clone has records of its own.
    std::unique_ptr<VLObject> copy(op->clone());
    // Destroys the original, so the check below can only succeed with records that belong to the
    // copy.
    op.reset();
    EXPECT_EQ(static_cast<VLOpInputCombiner*>(copy.get())->getControlRecord(2)->control,
              controls.at(3));
}

// The short name becomes the suffix of each test's name and has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Kinds, VLOpInputCombinerTest, ::testing::Values(kSum, kProduct),
                         [](const ::testing::TestParamInfo<Kind>& info)
                         { return std::string(info.param.shortName); });

} // namespace
