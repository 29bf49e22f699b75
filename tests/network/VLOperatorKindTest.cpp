/*
 * Checks that a kind described by a static table gets its whole parameter and port interface from
 * VLOperatorKind. TableKind supplies a block, a table and an applyAttributes that records its
 * calls; reads go through the table's offsets into the block, and a successful setter stores there
 * and then applies the block. OverKeepingBase covers the other arrangement, in which a class below
 * the kind owns the block and goes on answering for it. The remaining tests look at neutral
 * answers, unknown stored choices and wrapping of real fields.
 */
#include "network/VLOperatorKind.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

using namespace velmora;

namespace
{

constexpr std::int32_t kIn = VLNetNode::kInputPort;
constexpr std::int32_t kOut = VLNetNode::kOutputPort;

/** A block with a field of each type the table stores, 24 bytes as the Midi key kind's. */
struct TableBlock
{
    double level = 0.5;
    std::int32_t count = 3;
    std::int32_t enabled = 0;
    // This holds the value of a choice, not its index: 20 is the choice at index 1.
    std::int32_t mode = 20;
    // Fills the four bytes that 8-byte alignment would otherwise leave as padding, so the whole
    // block has defined contents.
    std::int32_t spare = 0;
};

// The values differ from the indexes 0 to 2, so confusing the two makes a test fail.
const VLParameterChoice kModes[] = {{"Ten", 10}, {"Twenty", 20}, {"Thirty", 30}};

// A parameter's index is its position here, so reordering the entries changes what the tests
// address. The offsets tie the table to TableBlock and are valid for no other block. "Points" has
// no offset because no field of the block holds it.
const VLParameterEntry kSpecs[] = {
    realParameter("Level", "level", VLFRange(-1.0, 1.0), offsetof(TableBlock, level))
        .withHint(0.25),
    intParameter("Count", "count", VLIRange(1, 9), offsetof(TableBlock, count)),
    boolParameter("Enabled", "enabled", offsetof(TableBlock, enabled)),
    choiceParameter("Mode", "mode", kModes, offsetof(TableBlock, mode)),
    listParameter("Points", "points", VLParameterType::breakpoints),
};

const char* const kInputNames[] = {"In A", "In B", "In C"};
const char* const kOutputNames[] = {"Out"};

/** A kind made only of its table: every answer below comes from the base. */
class TableKind : public VLOperatorKind<TableKind, kOpTypeMidiKeyIn, TableBlock>
{
public:
    static const VLOperatorTable kTable;
    using VLOperatorKind::VLOperatorKind;

    // The setters reach this after storing. It counts the calls and notes the count field as it
    // stands then, or -1 if the record passed in is not the kind's own block.
    void applyAttributes(const void* record) override
    {
        ++applied;
        seenCount = record == &attributes ? attributes.count : -1;
    }

    int applied = 0;
    std::int32_t seenCount = 0;
};

// Flags 0x5 is binary 101, which marks inputs 0 and 2. The last two settings are the answers for
// parameters that have no choices or no integer value. The arrays used here stay defined above,
// since objects in one source file are initialised from top to bottom.
const VLOperatorTable TableKind::kTable = VLOperatorTable()
                                              .withParameters(kSpecs)
                                              .withPorts(kInputNames, kOutputNames)
                                              .withInputFlags(0x5)
                                              .withNoChoiceCount(0)
                                              .withNoIntValue(-1, VLIRange(-1, -1));

/** A class between VLOperator and a kind that keeps the block itself, as the input combiner
    does for the sum and product kinds. */
class BlockKeepingBase : public VLOperator
{
public:
    BlockKeepingBase(VLRenderEngineAttributes* owner, std::int32_t first) : VLOperator(owner)
    {
        block = first;
    }
    void* getAttributeBlock() override { return &block; }
    std::int32_t getAttributeBlockSize() const override { return 4; }

    std::int32_t block = 0;
};

// With void as its block type the kind adds no block, and the calls for it reach BlockKeepingBase.
// The inherited constructors pass the extra argument on to that base.
class OverKeepingBase : public VLOperatorKind<OverKeepingBase, kOpTypeGate, void, BlockKeepingBase>
{
public:
    static const VLOperatorTable kTable;
    using VLOperatorKind::VLOperatorKind;
};

const VLOperatorTable OverKeepingBase::kTable = VLOperatorTable().withOutputs(kOutputNames);

std::string text(const VLSmartPtr<VLString>& name)
{
    return name.isNull() ? "<none>" : std::string(name->cStr());
}

TEST(VLOperatorKindTest, IdentityAndPortsComeFromTheKindAndTheTable)
{
    VLRenderEngineAttributes engine;
    TableKind op(&engine);
    EXPECT_EQ(op.getTypeId(), kOpTypeMidiKeyIn);
    EXPECT_STREQ(op.getClassName(), "VLOpMidiKeyIn");
    EXPECT_STREQ(op.getShortName(), findOperatorKind(kOpTypeMidiKeyIn)->shortName);
    EXPECT_EQ(op.getAttributeBlockSize(), 24);
    EXPECT_EQ(op.getAttributeBlock(), &op.getAttributes());
    EXPECT_EQ(op.getPortCount(kIn), 3);
    EXPECT_EQ(op.getPortCount(kOut), 1);
    EXPECT_EQ(text(op.getPortName(kIn, 2)), "In C");
    EXPECT_EQ(text(op.getPortName(kOut, 0)), "Out");
    EXPECT_EQ(text(op.getPortName(kOut, 1)), "<none>");
    EXPECT_EQ(text(op.getPortName(kIn, -1)), "<none>");
    EXPECT_EQ(text(op.getPortName(0, 0)), "<none>");
    EXPECT_TRUE(op.getInputFlag(0));
    EXPECT_FALSE(op.getInputFlag(1));
    EXPECT_TRUE(op.getInputFlag(2));
    EXPECT_FALSE(op.getInputFlag(-1));
    // Indexes outside the ports answer false. They have to be turned away before any shift,
    // because shifting by a negative amount or by the full width of the mask is undefined in C++.
    EXPECT_FALSE(op.getInputFlag(40));

    // 0.75 differs from the default 0.5, so the clone's value must have been copied.
    op.setRealValue(0, 0.75);
    const std::unique_ptr<TableKind> twin = test::cloneAs(op);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->getRealValue(0), 0.75);
    // Original and clone refer to the same static table; it is not copied with the operator.
    EXPECT_EQ(&twin->getOperatorTable(), &TableKind::kTable);
}

TEST(VLOperatorKindTest, ABaseThatKeepsTheBlockKeepsAnsweringForIt)
{
    VLRenderEngineAttributes engine;
    OverKeepingBase op(&engine, 7);
    EXPECT_EQ(op.getTypeId(), kOpTypeGate);
    EXPECT_EQ(op.getAttributeBlock(), &op.block);
    EXPECT_EQ(op.getAttributeBlockSize(), 4);
    EXPECT_EQ(op.getPortCount(kIn), 0);
    EXPECT_EQ(op.getPortCount(kOut), 1);
    const std::unique_ptr<OverKeepingBase> twin = test::cloneAs(op);
    ASSERT_NE(twin, nullptr);
    // 7 was given to the constructor and the member's default is 0, so the clone must have copied
    // the base's block too.
    EXPECT_EQ(twin->block, 7);
}

TEST(VLOperatorKindTest, DescriptionsRangesAndNeutralAnswers)
{
    VLRenderEngineAttributes engine;
    TableKind op(&engine);
    EXPECT_EQ(op.getParameterCount(), 5);
    EXPECT_STREQ(op.getParameterName(3), "Mode");
    EXPECT_STREQ(op.getParameterDescription(1), "count");
    EXPECT_EQ(op.getParameterName(5), nullptr);
    EXPECT_EQ(op.getParameterType(4), VLParameterType::breakpoints);
    EXPECT_EQ(op.getParameterType(-1), VLParameterType::none);
    EXPECT_TRUE(op.hasParameterHint(0));
    EXPECT_EQ(op.getParameterHint(0), 0.25);
    EXPECT_FALSE(op.hasParameterHint(1));
    // Without a hint the call returns -1.0, which is also a possible level, so callers have to ask
    // hasParameterHint first.
    EXPECT_EQ(op.getParameterHint(1), -1.0);
    EXPECT_EQ(op.getRealRange(0).getMinimum(), -1.0);
    EXPECT_EQ(op.getRealRange(1).getWidth(), 0.0);
    EXPECT_EQ(op.getIntRange(1).getMinimum(), 1);
    // Where kinds differ, the table's neutral answers stand.
    EXPECT_EQ(op.getIntRange(0).getMinimum(), -1);
    EXPECT_EQ(op.getIntValue(0), -1);
    EXPECT_EQ(op.getChoiceCount(0), 0);
    EXPECT_EQ(op.getChoiceCount(3), 3);
    EXPECT_EQ(op.getChoiceValue(3, 2), 30);
    EXPECT_EQ(op.getChoiceValue(3, 3), 0);
    EXPECT_STREQ(op.getChoiceName(3, 0), "Ten");
    EXPECT_EQ(op.getChoiceName(0, 0), nullptr);
    // The pointer starts out non-null, so the check below proves that the call itself set it to
    // null.
    const double sentinel = 1.0;
    const double* points = &sentinel;
    EXPECT_EQ(op.getBreakpoints(4, &points), 0);
    EXPECT_EQ(points, nullptr);
}

TEST(VLOperatorKindTest, SettersStoreInTheBlockAndApplyItOrRefuse)
{
    VLRenderEngineAttributes engine;
    TableKind op(&engine);
    struct Case
    {
        const char* what;
        std::int32_t (*set)(TableKind&);
        std::int32_t result;
    };
    // One operator goes through the cases in order, so each refused value must leave the earlier
    // accepted one in place. Count accepts 8 and then refuses 9, the open end of its range, and
    // the checks after the loop still find 8.
    const Case cases[] = {
        {"real in range", [](TableKind& k) { return k.setRealValue(0, -1.0); }, kResultSuccess},
        {"real at the open end", [](TableKind& k) { return k.setRealValue(0, 1.0); },
         kResultBadParameter},
        {"real on an integer", [](TableKind& k) { return k.setRealValue(1, 0.0); },
         kResultBadParameter},
        {"integer in range", [](TableKind& k) { return k.setIntValue(1, 8); }, kResultSuccess},
        {"integer past the end", [](TableKind& k) { return k.setIntValue(1, 9); },
         kResultBadParameter},
        {"boolean", [](TableKind& k) { return k.setBoolValue(2, true); }, kResultSuccess},
        {"boolean on a choice", [](TableKind& k) { return k.setBoolValue(3, true); },
         kResultBadParameter},
        {"choice", [](TableKind& k) { return k.setChoiceIndex(3, 2); }, kResultSuccess},
        {"choice out of range", [](TableKind& k) { return k.setChoiceIndex(3, 3); },
         kResultBadParameter},
        {"kind-held list", [](TableKind& k) { return k.setBreakpoints(4, 0, nullptr); },
         kResultBadParameter},
        {"no such parameter", [](TableKind& k) { return k.setIntValue(7, 1); },
         kResultBadParameter},
    };
    int applied = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(op), c.result);
        if (c.result == kResultSuccess)
            ++applied;
        // Only an accepted value may apply the block; a refused one must not raise the counter.
        EXPECT_EQ(op.applied, applied);
    }
    // The last apply came from the choice and saw the count of 8 stored before it, so the block is
    // applied as a whole.
    EXPECT_EQ(op.seenCount, 8);
    EXPECT_EQ(op.getRealValue(0), -1.0);
    EXPECT_EQ(op.getIntValue(1), 8);
    EXPECT_TRUE(op.getBoolValue(2));
    EXPECT_EQ(op.getAttributes().enabled, 1);
    EXPECT_EQ(op.getChoiceIndex(3), 2);
    // Index 2 was set, and what is stored is that choice's value, 30.
    EXPECT_EQ(op.getAttributes().mode, 30);
}

TEST(VLOperatorKindTest, AStoredChoiceValueWithoutAChoiceShowsAsTheFirst)
{
    VLRenderEngineAttributes engine;
    TableKind op(&engine);
    TableBlock block;
    block.mode = 99;
    // The block is overwritten directly because setChoiceIndex takes an index and could never
    // store 99.
    std::memcpy(op.getAttributeBlock(), &block, sizeof block);
    EXPECT_EQ(op.getChoiceIndex(3), 0);
    EXPECT_EQ(op.getChoiceIndex(0), 0);
}

TEST(VLOperatorKindTest, WrapRealFieldsFoldsOnlyTheRealFields)
{
    TableBlock block;
    block.level = 1.5;
    // 100 lies outside the table's range of 1 to 9 and must still come through unchanged: integers
    // are neither wrapped nor clamped here.
    block.count = 100;
    wrapRealFields(&block, TableKind::kTable);
    EXPECT_EQ(block.level, wrapIntoRange(1.5, -1.0, 1.0));
    EXPECT_EQ(block.count, 100);
}

} // namespace
