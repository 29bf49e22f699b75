/*
 * Checks that a proxy is a self-contained snapshot of an operator's description: texts, ports,
 * parameters, choices, lists and attribute bytes. One helper compares proxy and operator answer by
 * answer, and is run on created operators of five kinds and on a made-up operator that covers
 * cases they lack. Further tests change or destroy the operator after the proxy is built, read
 * past the ends, fill in input sources and start from a null operator. The operator must be fully
 * set up before its proxy is constructed, since later changes do not reach it.
 */
#include "network/VLOperator_proxy.h"

#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::routingtest;

namespace
{

std::string text(const VLSmartPtr<VLString>& s)
{
    // The two markers keep a null pointer and a string without a buffer apart from a true empty
    // string, so a comparison with "" fails for either.
    if (s.isNull())
        return "<none>";
    return s->cStr() != nullptr ? s->cStr() : "<no buffer>";
}

// Folds null into the empty string. An operator's null text therefore compares equal to the empty
// string the proxy must hold for it.
std::string text(const char* s)
{
    return s != nullptr ? s : "";
}

/** Every parameter type at once: 0 choice (3 choices), 1 breakpoints, 2 value list, 3 bool,
    4 a parameter without any texts. Nothing else answers null names, so the proxy's empty
    strings show here. */
class DescribedOperator : public VLOperator
{
public:
    explicit DescribedOperator(VLRenderEngineAttributes* owner) : VLOperator(owner)
    {
        setOperatorPortCount(kInputPort, 2);
        setOperatorPortCount(kOutputPort, 2);
    }
    // Nothing here clones this operator; the proxy is built from its answers.
    VLObject* clone() const override { return nullptr; }
    std::int32_t getTypeId() const override { return 0xB70018; }
    const char* getShortName() const override { return nullptr; }
    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t index) const override
    {
        // Just one of the four ports has a name, so mixing up directions or indices would be
        // noticed.
        if (direction == kOutputPort && index == 0)
            return VLSmartPtr<VLString>(new VLString("Out A"));
        return VLSmartPtr<VLString>(); // the other ports have no names
    }
    // Answers differently for the two directions, which a proxy that stored a single flag could
    // not repeat.
    bool canAddPorts(std::int32_t direction) override { return direction == kOutputPort; }
    bool getInputFlag(std::int32_t input) override { return input == 1; }
    std::int32_t getParameterCount() override { return 5; }
    const char* getParameterName(std::int32_t p) override
    {
        const char* names[] = {"Mode", "Curve", "Steps", "Loop", nullptr};
        // The index is checked before the array is read, as the proxy tests also ask beyond the
        // last parameter.
        return p >= 0 && p < 5 ? names[p] : nullptr;
    }
    VLParameterType getParameterType(std::int32_t p) override
    {
        const VLParameterType types[] = {VLParameterType::choice, VLParameterType::breakpoints,
                                         VLParameterType::valueList, VLParameterType::boolean,
                                         VLParameterType::integer};
        return p >= 0 && p < 5 ? types[p] : VLParameterType::none;
    }
    // Built from minimum 2 and maximum 9, which makes a width of 7.
    VLIRange getIntRange(std::int32_t p) override { return p == 4 ? VLIRange(2, 9) : VLIRange(); }
    std::int32_t getChoiceCount(std::int32_t p) override { return p == 0 ? 3 : -1; }
    std::int32_t getChoiceValue(std::int32_t p, std::int32_t k) override
    {
        // Gives 10, 20 and 30, so that a choice's value cannot be mistaken for its index.
        return p == 0 ? 10 * (k + 1) : 0;
    }
    const char* getChoiceName(std::int32_t p, std::int32_t k) override
    {
        // The middle choice has no name, which puts a missing text between two real ones.
        const char* names[] = {"Up", nullptr, "Down"};
        return p == 0 && k >= 0 && k < 3 ? names[k] : nullptr;
    }
    std::int32_t getChoiceIndex(std::int32_t p) override { return p == 0 ? 2 : 0; }
    std::int32_t getIntValue(std::int32_t p) override { return p == 4 ? 5 : 0; }
    bool getBoolValue(std::int32_t p) override { return p == 3; }
    std::int32_t getBreakpoints(std::int32_t p, const double** out) override
    {
        *out = p == 1 ? points : nullptr;
        // Counts points, not doubles: 2 points are 4 doubles, two for each point.
        return p == 1 ? 2 : 0;
    }
    std::int32_t getValueList(std::int32_t p, const double** out) override
    {
        *out = p == 2 ? steps : nullptr;
        return p == 2 ? 3 : 0;
    }
    void* getAttributeBlock() override { return block; }
    std::int32_t getAttributeBlockSize() const override { return 6; }

    // These arrays are part of the object and the getters hand out their addresses, so such
    // pointers go bad when the operator is destroyed.
    double points[4] = {0.0, 0.5, 1.0, 0.25};
    double steps[3] = {0.1, 0.2, 0.3};
    std::uint8_t block[6] = {1, 2, 3, 4, 5, 6};
};

/** The proxy repeats every answer of the operator. */
void expectSameDescription(VLOperator& op, const VLOperator_proxy& proxy)
{
    EXPECT_EQ(proxy.getTypeId(), op.getTypeId());
    // The type id is the operator's, but the class name stays that of the plain node.
    EXPECT_STREQ(proxy.getClassName(), "VLNetNode");
    EXPECT_EQ(text(proxy.getShortName()), text(op.getShortName()));
    EXPECT_EQ(text(proxy.getDescription()), text(op.getDescription()));
    for (const std::int32_t direction : {1, 2})
    {
        EXPECT_EQ(proxy.canAddPorts(direction), op.canAddPorts(direction));
        // The loop below takes its bound from the operator, so unequal counts end the comparison
        // here. An ASSERT in this helper leaves the helper only; the calling test goes on.
        ASSERT_EQ(proxy.getPortCount(direction), op.getPortCount(direction));
        for (std::int32_t i = 0; i < op.getPortCount(direction); ++i)
        {
            const VLSmartPtr<VLString> name = op.getPortName(direction, i);
            // A port that exists but has no name must give an empty string. A port that does not
            // exist gives null, as checked after the loop.
            EXPECT_EQ(text(proxy.getPortName(direction, i)), name.isNull() ? "" : text(name));
        }
        EXPECT_TRUE(proxy.getPortName(direction, op.getPortCount(direction)).isNull());
    }
    EXPECT_TRUE(proxy.getPortName(3, 0).isNull());
    for (std::int32_t i = 0; i < op.getPortCount(1); ++i)
    {
        EXPECT_EQ(proxy.getInputScale(i), op.getInputScale(i));
        EXPECT_EQ(proxy.getInputControlMap(i), op.getInputControlMap(i));
        EXPECT_EQ(proxy.getInputFlag(i), op.getInputFlag(i));
    }

    ASSERT_EQ(proxy.getParameterCount(), op.getParameterCount());
    for (std::int32_t p = 0; p < op.getParameterCount(); ++p)
    {
        SCOPED_TRACE(testing::Message() << "parameter " << p);
        EXPECT_EQ(text(proxy.getParameterName(p)), text(op.getParameterName(p)));
        EXPECT_EQ(text(proxy.getParameterDescription(p)), text(op.getParameterDescription(p)));
        EXPECT_EQ(proxy.getParameterType(p), op.getParameterType(p));
        EXPECT_EQ(proxy.getIntRange(p).getMinimum(), op.getIntRange(p).getMinimum());
        EXPECT_EQ(proxy.getIntRange(p).getWidth(), op.getIntRange(p).getWidth());
        EXPECT_EQ(proxy.getRealRange(p).getMinimum(), op.getRealRange(p).getMinimum());
        EXPECT_EQ(proxy.getRealRange(p).getWidth(), op.getRealRange(p).getWidth());
        EXPECT_EQ(proxy.getChoiceCount(p), op.getChoiceCount(p));
        // A count of -1 skips the loop, so parameters without choices need no case of their own.
        for (std::int32_t k = 0; k < op.getChoiceCount(p); ++k)
        {
            EXPECT_EQ(proxy.getChoiceValue(p, k), op.getChoiceValue(p, k));
            EXPECT_EQ(text(proxy.getChoiceName(p, k)), text(op.getChoiceName(p, k)));
        }
        EXPECT_EQ(proxy.getIntValue(p), op.getIntValue(p));
        EXPECT_EQ(proxy.getRealValue(p), op.getRealValue(p));
        // The proxy returns this index unsigned and the operator signed; the cast lets the two be
        // compared without a sign mismatch.
        EXPECT_EQ(proxy.getChoiceIndex(p), static_cast<std::uint32_t>(op.getChoiceIndex(p)));
        EXPECT_EQ(proxy.getBoolValue(p), op.getBoolValue(p));
        const double* fromOp = nullptr;
        const double* fromProxy = nullptr;
        const std::int32_t points = op.getBreakpoints(p, &fromOp);
        ASSERT_EQ(proxy.getBreakpoints(p, &fromProxy), points);
        // Empty lists may come with a null pointer, which must not reach memcmp.
        if (points > 0)
        {
            EXPECT_NE(fromProxy, fromOp); // an owned copy
            // Each point is a pair of doubles, so 2 points compare 32 bytes. The value list
            // further down has one double for each entry.
            EXPECT_EQ(std::memcmp(fromProxy, fromOp, points * 2 * sizeof(double)), 0);
        }
        const std::int32_t values = op.getValueList(p, &fromOp);
        ASSERT_EQ(proxy.getValueList(p, &fromProxy), static_cast<std::uint32_t>(values));
        if (values > 0)
        {
            EXPECT_NE(fromProxy, fromOp);
            EXPECT_EQ(std::memcmp(fromProxy, fromOp, values * sizeof(double)), 0);
        }
    }

    // The block getter cannot be called on a const proxy. Casting is allowed because the proxies
    // passed in are not const objects themselves.
    VLOperator_proxy& mutableProxy = const_cast<VLOperator_proxy&>(proxy);
    ASSERT_EQ(proxy.getAttributeBlockSize(), op.getAttributeBlockSize());
    if (op.getAttributeBlockSize() > 0)
    {
        // Equal bytes at a different address show that the proxy holds its own copy of the block.
        EXPECT_NE(mutableProxy.getAttributeBlock(), op.getAttributeBlock());
        EXPECT_EQ(std::memcmp(mutableProxy.getAttributeBlock(), op.getAttributeBlock(),
                              static_cast<std::size_t>(op.getAttributeBlockSize())),
                  0);
    }
    else
    {
        EXPECT_EQ(mutableProxy.getAttributeBlock(), nullptr);
    }
}

TEST(VLOperator_proxyTest, CopiesEveryKindOfThisBranch)
{
    VLRenderEngineAttributes engine;
    // Registration comes before any operator is created or any prototype is asked for.
    registerOperatorKinds(engine);
    for (const std::int32_t typeId :
         {kOpTypeInput, kOpTypeOutput, kOpTypePassThrough, kOpTypeSum, kOpTypeProduct})
    {
        SCOPED_TRACE(findOperatorKind(typeId)->className);
        std::unique_ptr<VLOperator> op(engine.createOperator(OperatorChunkBuilder(typeId).build()));
        ASSERT_NE(op, nullptr);
        // Settings away from the defaults.
        op->setPortCount(1, 6);
        // The results of these setters are not checked: a kind may refuse a setting, and the
        // comparison uses whatever the operator holds afterwards.
        op->setInputScale(0, 0.375);
        op->setInputControlMap(0, 4);
        op->setRealValue(0, 1.5);
        op->setIntValue(0, 1);
        // Built last, so that it captures the changed settings.
        VLOperator_proxy proxy(op.get());
        expectSameDescription(*op, proxy);
    }
}

TEST(VLOperator_proxyTest, PassThroughAndOutputAsTheInterfaceSeesThem)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    // The prototype is used through the plain pointer and is not deleted here, unlike the
    // operators made by createOperator() above.
    VLOperator_proxy thru(engine.getOperatorPrototype(kOpTypePassThrough));
    EXPECT_EQ(thru.getPortCount(1), 1);
    EXPECT_EQ(text(thru.getPortName(1, 0)), "Input Signal");
    EXPECT_EQ(text(thru.getPortName(2, 0)), "Output Signal");
    EXPECT_EQ(thru.getParameterCount(), 0);
    EXPECT_EQ(thru.getAttributeBlockSize(), 0);
    EXPECT_EQ(thru.getAttributeBlock(), nullptr);
    EXPECT_TRUE(thru.getInputFlag(0));

    VLOperator* output = engine.getOperatorPrototype(kOpTypeOutput);
    VLOperator_proxy proxy(output);
    // The output kind has inputs only, so it covers a direction with a port count of 0.
    EXPECT_EQ(proxy.getPortCount(1), 5);
    EXPECT_EQ(proxy.getPortCount(2), 0);
    EXPECT_EQ(text(proxy.getPortName(1, 4)), "CH 0 Unused");
    EXPECT_EQ(proxy.getParameterCount(), 5);
    for (std::int32_t p = 0; p < 5; ++p)
        EXPECT_EQ(proxy.getParameterType(p), VLParameterType::real);
    ASSERT_EQ(proxy.getAttributeBlockSize(), 40);
    EXPECT_EQ(std::memcmp(proxy.getAttributeBlock(), output->getAttributeBlock(), 40), 0);
    EXPECT_EQ(proxy.getChoiceCount(0), -1);

    // A snapshot: later changes of the operator do not reach it.
    ASSERT_EQ(output->setRealValue(0, 3.0), 1);
    // The expected number is 0.05 rounded to float and then widened. The double 0.05 is a
    // different number and would not compare equal.
    EXPECT_EQ(proxy.getRealValue(0), static_cast<double>(0.05f));
}

TEST(VLOperator_proxyTest, ChoicesListsAndMissingTexts)
{
    VLRenderEngineAttributes engine;
    // Held by pointer so that it can be destroyed below while the proxy lives on.
    auto op = std::make_unique<DescribedOperator>(&engine);
    VLOperator_proxy proxy(op.get());
    expectSameDescription(*op, proxy);

    // Texts the operator has not are empty strings, never strings without text.
    for (const VLSmartPtr<VLString>& name :
         {proxy.getShortName(), proxy.getPortName(1, 0), proxy.getPortName(2, 1),
          proxy.getParameterName(4), proxy.getParameterDescription(0), proxy.getChoiceName(0, 1)})
    {
        ASSERT_FALSE(name.isNull());
        ASSERT_NE(name->cStr(), nullptr);
        EXPECT_STREQ(name->cStr(), "");
    }
    // This text is not missing: the operator does not override it, so the base class's default
    // comes through.
    EXPECT_EQ(text(proxy.getDescription()), "no description");

    // A parameter with choices keeps them; one with -1 keeps -1 and nothing else.
    EXPECT_EQ(proxy.getChoiceCount(0), 3);
    EXPECT_EQ(proxy.getChoiceValue(0, 2), 30);
    EXPECT_EQ(text(proxy.getChoiceName(0, 2)), "Down");
    EXPECT_EQ(proxy.getChoiceCount(1), -1);
    // Without choices the value is a neutral 0 and the name is null, not an empty string, since
    // there is no such choice.
    EXPECT_EQ(proxy.getChoiceValue(1, 0), 0);
    EXPECT_TRUE(proxy.getChoiceName(1, 0).isNull());

    // The copies outlive the operator.
    const double* points = nullptr;
    // Frees the arrays and the attribute block inside the operator; a proxy that had kept their
    // addresses would now read freed memory.
    op.reset();
    ASSERT_EQ(proxy.getBreakpoints(1, &points), 2);
    // Index 3 is the second number of the second point.
    EXPECT_EQ(points[3], 0.25);
    EXPECT_EQ(proxy.getIntRange(4).getWidth(), 7);

    // Reads past the parameters answer the neutral values.
    EXPECT_TRUE(proxy.getParameterName(5).isNull());
    EXPECT_EQ(proxy.getParameterType(5), VLParameterType::none);
    // Past the end the proxy's minimum is -1, while the bare operator answers 0 for an index it
    // does not have.
    EXPECT_EQ(proxy.getIntRange(5).getMinimum(), -1);
    EXPECT_EQ(proxy.getChoiceCount(-1), -1);
    EXPECT_EQ(proxy.getBreakpoints(9, &points), 0);
    // The pointer still held the copied points from above, so null shows that a failed read
    // overwrites it.
    EXPECT_EQ(points, nullptr);
    EXPECT_FALSE(proxy.getBoolValue(7));
}

TEST(VLOperator_proxyTest, InputSourcesAndIdentity)
{
    VLRenderEngineAttributes engine;
    VLOpOutput output(&engine);
    VLOperator_proxy proxy(&output);
    proxy.setId(output.getId());
    EXPECT_EQ(proxy.getId(), output.getId());
    // Sources are counted apart from ports: the operator has five inputs, yet no source is
    // recorded so far.
    EXPECT_EQ(proxy.getInputSourceCount(), 0);
    EXPECT_EQ(proxy.getInputSourceNode(0), 0);
    // No source reads as node 0 and output -1, because output 0 is a real output and is used
    // below.
    EXPECT_EQ(proxy.getInputSourceOutput(0), -1);

    // Setting input 5 stretches the list to 6 entries and fills 0 to 4 with the neutral pair. The
    // node id is larger than 32 bits can hold, so a narrowed id would fail.
    EXPECT_TRUE(proxy.setInputSource(5, 1234567890123LL, 2));
    ASSERT_EQ(proxy.getInputSourceCount(), 6);
    for (std::int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(proxy.getInputSourceNode(i), 0);
        EXPECT_EQ(proxy.getInputSourceOutput(i), -1);
    }
    EXPECT_EQ(proxy.getInputSourceNode(5), 1234567890123LL);
    EXPECT_EQ(proxy.getInputSourceOutput(5), 2);
    // Filling a gap replaces that entry and leaves the count at 6.
    EXPECT_TRUE(proxy.setInputSource(1, 9, 0));
    EXPECT_EQ(proxy.getInputSourceCount(), 6);
    EXPECT_EQ(proxy.getInputSourceNode(1), 9);

    // Inputs no route can reach are refused.
    EXPECT_FALSE(proxy.setInputSource(-1, 9, 0));
    // The maximum itself is refused, so the last usable input is one below it. Neither refused
    // call changes the count.
    EXPECT_FALSE(proxy.setInputSource(VLNetNode::kMaxPortCount, 9, 0));
    EXPECT_EQ(proxy.getInputSourceCount(), 6);

    // Its clone is a plain node with the ports, scales and bindings only.
    std::unique_ptr<VLObject> clone(proxy.clone());
    EXPECT_STREQ(clone->getClassName(), "VLNetNode");
    // Still 5 ports, although the source list has 6 entries: recording sources does not add ports.
    EXPECT_EQ(static_cast<VLNetNode*>(clone.get())->getPortCount(1), 5);
    EXPECT_EQ(clone->getTypeId(), 0);
}

TEST(VLOperator_proxyTest, NullOperatorGivesAnEmptyProxy)
{
    // A null operator is accepted and gives neutral answers instead of being dereferenced.
    VLOperator_proxy proxy(nullptr);
    EXPECT_EQ(proxy.getTypeId(), 0);
    EXPECT_EQ(proxy.getPortCount(1), 0);
    EXPECT_EQ(proxy.getPortCount(2), 0);
    EXPECT_EQ(proxy.getParameterCount(), 0);
    EXPECT_EQ(proxy.getAttributeBlock(), nullptr);
    EXPECT_EQ(proxy.getAttributeBlockSize(), 0);
    EXPECT_EQ(text(proxy.getShortName()), "");
    EXPECT_TRUE(proxy.getPortName(1, 0).isNull());
}

} // namespace
