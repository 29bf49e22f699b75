/*
 * Exercises the operator base class: its neutral answers, the active and released flags, port
 * limits, control values, taps and copying. A small subclass opens up the port counts, and
 * recording callbacks write each tap call into a shared log through a context that carries a tag.
 * Tests register callbacks, run process() on hand-made blocks and then read the log, so the order
 * of its entries is the order of dispatch. Log, contexts and blocks are locals of each test and
 * have to stay alive while process() can still reach them.
 */
#include "network/VLOperator.h"
#include "foundation/VLException.h"
#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velmora;
using velmora::test::AllocationCounter;

namespace
{

constexpr std::int32_t kIn = VLNetNode::kInputPort;
constexpr std::int32_t kOut = VLNetNode::kOutputPort;

/** A bare operator with ports, so that the base class's own answers can be watched. */
class PortedOperator : public VLOperator
{
public:
    // Sets the counts through the base class helper, whose result is dropped here; a count it
    // refuses would show only in getPortCount().
    PortedOperator(VLRenderEngineAttributes* owner, std::int32_t inputs, std::int32_t outputs)
        : VLOperator(owner)
    {
        setOperatorPortCount(kIn, inputs);
        setOperatorPortCount(kOut, outputs);
    }
    // clone() relies on this copy constructor, so what a clone keeps is decided by the base
    // class's own copying.
    PortedOperator(const PortedOperator&) = default;
    VLObject* clone() const override { return new PortedOperator(*this); }
    bool setPortCount(std::int32_t direction, std::int32_t count) override
    {
        return setOperatorPortCount(direction, count);
    }
};

/** Records every tap call. */
struct TapLog
{
    // One record serves both callback kinds. Block calls store a level of -1.0, level calls store
    // a null block and 0 bytes.
    struct Call
    {
        int tag;
        std::int64_t id;
        const double* block;
        std::int32_t bytes;
        double level;
    };
    std::vector<Call> calls;
};

struct TapContext
{
    // Not owned. Several contexts point at one log, and the tag tells which registration was
    // called.
    TapLog* log;
    int tag;
};

void blockTap(void* context, std::int64_t id, const void* a, const void* b, const double* samples,
              std::int32_t byteCount)
{
    auto* c = static_cast<TapContext*>(context);
    // Both middle pointers are expected to be null at each block call, so every test that uses
    // this tap checks that as well.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // Keeps the address of the samples, not a copy, so that a test can compare it with the buffer
    // it passed in.
    c->log->calls.push_back({c->tag, id, samples, byteCount, -1.0});
}

// Does nothing; it serves where only registering and removing are tested and process() is not run.
void otherTap(void*, std::int64_t, const void*, const void*, const double*, std::int32_t) {}

void levelTap(void* context, std::int64_t id, const double* level, std::int64_t reserved)
{
    auto* c = static_cast<TapContext*>(context);
    EXPECT_EQ(reserved, 0);
    // Reads the level through the pointer during the call and stores the number, so the log does
    // not depend on how long the pointer stays good.
    c->log->calls.push_back({c->tag, id, nullptr, 0, *level});
}

// Gives each test a fresh owner. As a fixture member it outlives the operators that the test
// bodies create on it.
class VLOperatorTest : public ::testing::Test
{
protected:
    VLRenderEngineAttributes attributes;
};

TEST_F(VLOperatorTest, BareOperatorGivesNeutralAnswers)
{
    VLOperator op(&attributes);
    EXPECT_STREQ(op.getClassName(), "VLOperator");
    EXPECT_STREQ(op.getShortName(), "base-operator");
    EXPECT_STREQ(op.getDescription(), "no description");
    EXPECT_EQ(op.getTypeId(), 0);
    EXPECT_EQ(op.getAttributeBlock(), nullptr);
    EXPECT_EQ(op.getAttributeBlockSize(), 0);
    EXPECT_EQ(op.getOwner(), &attributes);
    EXPECT_EQ(op.getParameterCount(), 0);
    EXPECT_FALSE(op.canAddPorts(kIn));
    EXPECT_TRUE(op.isFinished());
    EXPECT_TRUE(op.getPortName(kIn, 0).isNull());
    EXPECT_FALSE(op.setPortCount(kIn, 2));
    EXPECT_EQ(op.getPortCount(kIn), 0);
    std::unique_ptr<VLObject> node(op.clone()); // the node's clone: a plain node
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->getClassName(), "VLNetNode");

    // With no parameters, index 0 is as much out of range as -1 or 1000, so the four must give the
    // same answers.
    for (std::int32_t p : {-1, 0, 1, 1000})
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(op.getParameterName(p), nullptr);
        EXPECT_EQ(op.getParameterDescription(p), nullptr);
        EXPECT_EQ(op.getParameterType(p), VLParameterType::none);
        EXPECT_EQ(op.getIntRange(p).getMinimum(), 0);
        EXPECT_EQ(op.getIntRange(p).getWidth(), 0);
        EXPECT_EQ(op.getRealRange(p).getMinimum(), 0.0);
        EXPECT_EQ(op.getRealRange(p).getWidth(), 0.0);
        EXPECT_FALSE(op.hasParameterHint(p));
        EXPECT_EQ(op.getParameterHint(p), -1.0);
        // The count is -1 and not 0 for a parameter without choices; the proxy tests rely on the
        // same value.
        EXPECT_EQ(op.getChoiceCount(p), -1);
        EXPECT_EQ(op.getChoiceValue(p, 0), 0);
        EXPECT_EQ(op.getChoiceName(p, 0), nullptr);
        EXPECT_EQ(op.getIntValue(p), 0);
        EXPECT_EQ(op.getRealValue(p), 0.0);
        EXPECT_EQ(op.getChoiceIndex(p), 0);
        EXPECT_FALSE(op.getBoolValue(p));
        EXPECT_FALSE(op.getInputFlag(p));
        const double dummy = 1.0;
        // Starts out non-null, so finding null afterwards proves that the call wrote to it. It is
        // set again before the second query for the same reason.
        const double* out = &dummy;
        EXPECT_EQ(op.getBreakpoints(p, &out), 0);
        EXPECT_EQ(out, nullptr);
        out = &dummy;
        EXPECT_EQ(op.getValueList(p, &out), 0);
        EXPECT_EQ(out, nullptr);

        const double values[2] = {0.5, 0.5};
        // Even harmless values such as 0 are refused, because it is the index that is bad.
        EXPECT_EQ(op.setIntValue(p, 0), kResultBadParameter);
        EXPECT_EQ(op.setRealValue(p, 0.0), kResultBadParameter);
        EXPECT_EQ(op.setChoiceIndex(p, 0), kResultBadParameter);
        EXPECT_EQ(op.setBreakpoints(p, 1, values), kResultBadParameter);
        EXPECT_EQ(op.setValueList(p, 2, values), kResultBadParameter);
        EXPECT_EQ(op.setBoolValue(p, true), kResultBadParameter);
    }
}

TEST_F(VLOperatorTest, ActivationClearsTheReleasedFlag)
{
    VLOperator op(&attributes);
    EXPECT_FALSE(op.isReleased());
    op.releaseNote();
    EXPECT_TRUE(op.isReleased());
    op.setActive(true);
    EXPECT_TRUE(op.isActive());
    EXPECT_FALSE(op.isReleased());
    op.releaseNote();
    // Switching off clears the flag just as switching on does, so a release holds only until the
    // next setActive() of either kind.
    op.setActive(false);
    EXPECT_FALSE(op.isActive());
    EXPECT_FALSE(op.isReleased());
}

TEST_F(VLOperatorTest, ControlValueAtServesOnlyIndicesOfTheGivenVector)
{
    VLOperator op(&attributes);
    // Before a vector is set there is nothing to index, and the answer is null.
    EXPECT_EQ(op.controlValueAt(0), nullptr);
    VLControlValue a;
    VLControlValue b;
    VLVector<VLControlValue*> values;
    values.append(&a);
    values.append(&b);
    // The operator keeps the address of the vector, as the next check shows, so the vector must
    // live as long as it is set.
    op.setControlValues(&values);
    EXPECT_EQ(op.getControlValues(), &values);
    EXPECT_EQ(op.controlValueAt(-1), nullptr);
    EXPECT_EQ(op.controlValueAt(0), &a);
    EXPECT_EQ(op.controlValueAt(1), &b);
    EXPECT_EQ(op.controlValueAt(2), nullptr);
    // Taking the vector away brings back the null answers, even for an index that was good before.
    op.setControlValues(nullptr);
    EXPECT_EQ(op.controlValueAt(0), nullptr);
}

TEST_F(VLOperatorTest, PortCountsAboveSixteenAreRefused)
{
    // Sixteen is the highest count accepted, in both directions.
    PortedOperator op(&attributes, 16, 16);
    EXPECT_EQ(op.getPortCount(kIn), 16);
    EXPECT_EQ(op.getPortCount(kOut), 16);
    for (std::int32_t count : {17, 100, -1})
    {
        EXPECT_FALSE(op.setPortCount(kIn, count)) << count;
        EXPECT_FALSE(op.setPortCount(kOut, count)) << count;
    }
    // A refused count leaves the old one in place; nothing is clamped to 16 or to 0.
    EXPECT_EQ(op.getPortCount(kIn), 16);
    EXPECT_EQ(op.getPortCount(kOut), 16);
    EXPECT_TRUE(op.setPortCount(kIn, 3));
    EXPECT_EQ(op.getPortCount(kIn), 3);
}

TEST_F(VLOperatorTest, DataTapsNeedAnOutput)
{
    // Two inputs do not help: without an output both calls report a bad argument, and removal does
    // so before it could report that nothing was found.
    PortedOperator noOutputs(&attributes, 2, 0);
    int context = 0;
    EXPECT_EQ(noOutputs.addDataTap(&otherTap, &context), kResultBadArgument);
    EXPECT_EQ(noOutputs.removeDataTap(&otherTap, &context), kResultBadArgument);

    PortedOperator op(&attributes, 0, 1);
    EXPECT_EQ(op.addDataTap(&otherTap, &context), kResultSuccess);
    // An entry is matched by callback and context together, so the right callback with a null
    // context finds nothing.
    EXPECT_EQ(op.removeDataTap(&otherTap, nullptr), kResultNothingToDo);
    EXPECT_EQ(op.removeDataTap(&otherTap, &context), kResultSuccess);
    EXPECT_EQ(op.removeDataTap(&otherTap, &context), kResultNothingToDo);
}

TEST_F(VLOperatorTest, DispatchWalksTheCountsPassedToProcess)
{
    // An operator without ports is handed four input and three output blocks, as the Input
    // and Output kinds are: every handed block reaches the taps of its port.
    PortedOperator op(&attributes, 0, 0);
    TapLog log;
    std::vector<TapContext> contexts;
    // The taps are given addresses of elements, so the vector must not move them once they are
    // registered. Seven contexts fit well within the sixteen reserved.
    contexts.reserve(16);
    for (int port = 0; port < 4; ++port)
        contexts.push_back({&log, 100 + port});
    for (int port = 0; port < 3; ++port)
        contexts.push_back({&log, 200 + port});
    for (int port = 0; port < 4; ++port)
        ASSERT_TRUE(op.addBlockListener(kIn, port, &blockTap, &contexts[port]));
    // Output contexts follow the four input ones, hence the offset: output 2 uses contexts[6],
    // which has tag 202.
    for (int port = 0; port < 3; ++port)
        ASSERT_TRUE(op.addBlockListener(kOut, port, &blockTap, &contexts[4 + port]));
    TapContext level{&log, 300};
    ASSERT_TRUE(op.addLevelTap(kIn, 3, &levelTap, &level));

    std::vector<std::vector<double>> in(4, std::vector<double>(256, 0.25));
    std::vector<std::vector<double>> out(3, std::vector<double>(256, 0.0));
    // One negative sample stands out from a block of 0.25, so the expected level of 0.75 shows
    // that the tap reports the largest magnitude and drops the sign.
    in[3][17] = -0.75;
    const double* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    double* outputs[3] = {out[0].data(), out[1].data(), out[2].data()};

    log.calls.reserve(64); // the recording itself must not count
    {
        AllocationCounter counter;
        // Eight callbacks go out in this call, and none of the dispatching may allocate.
        op.process(4, inputs, 3, outputs, 256, nullptr);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    ASSERT_EQ(log.calls.size(), 8u);
    // Inputs come before outputs, each in port order. On input 3 the level tap (300) runs ahead of
    // the block listener (103).
    const int expectedTags[8] = {100, 101, 102, 300, 103, 200, 201, 202};
    for (std::size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(log.calls[k].tag, expectedTags[k]);
        EXPECT_EQ(log.calls[k].id, op.getId());
        if (expectedTags[k] == 300)
        {
            EXPECT_EQ(log.calls[k].level, 0.75);
            continue;
        }
        // The size is in bytes: 256 samples of 8 bytes make 2048.
        EXPECT_EQ(log.calls[k].bytes, 256 * 8);
        const int tag = expectedTags[k];
        // Turns the tag back into the buffer, for example 103 into inputs[3] and 202 into
        // outputs[2]. The addresses must be equal, so taps see the caller's blocks and not copies.
        const double* expected = tag < 200 ? inputs[tag - 100] : outputs[tag - 200];
        EXPECT_EQ(log.calls[k].block, expected);
    }

    // Fewer blocks than listeners: only the handed ones are dispatched.
    log.calls.clear();
    // Of the eight entries only the listener on input 0 is due. The level tap on input 3 stays
    // silent too, since that block is not handed over.
    op.process(1, inputs, 0, outputs, 64, nullptr);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].tag, 100);
    EXPECT_EQ(log.calls[0].bytes, 64 * 8);
}

TEST_F(VLOperatorTest, DispatchStopsListenersAtSixteenPorts)
{
    PortedOperator op(&attributes, 0, 0);
    TapLog log;
    TapContext level{&log, 1};
    TapContext listener{&log, 2};
    // Block listeners take ports 0 to 15, so 16 is the first one refused; 3 is no valid direction.
    EXPECT_FALSE(op.addBlockListener(kIn, 16, &blockTap, &listener));
    EXPECT_FALSE(op.addBlockListener(3, 0, &blockTap, &listener));
    // Level taps are not bound by that limit: port 17 is accepted here and is served below.
    ASSERT_TRUE(op.addLevelTap(kIn, 17, &levelTap, &level));
    ASSERT_TRUE(op.addBlockListener(kIn, 15, &blockTap, &listener));

    std::vector<double> block(256, 0.5);
    // Twenty inputs share one buffer, which is enough to get past port 17.
    std::vector<const double*> inputs(20, block.data());
    op.process(20, inputs.data(), 0, nullptr, 256, nullptr);
    // Port 15 comes before port 17, so the listener is logged first although the level tap was
    // registered first.
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].tag, 2);
    EXPECT_EQ(log.calls[1].tag, 1);
    EXPECT_EQ(log.calls[1].level, 0.5);
}

TEST_F(VLOperatorTest, DisabledTapsAndRemovedEntriesAreNotCalled)
{
    PortedOperator op(&attributes, 1, 1);
    TapLog log;
    TapContext first{&log, 1};
    TapContext second{&log, 2};
    ASSERT_EQ(op.addDataTap(&blockTap, &first), kResultSuccess);
    ASSERT_EQ(op.addDataTap(&blockTap, &second), kResultSuccess);
    // Shares its context with the first data tap, so both log tag 1 and only their place in the
    // log tells them apart.
    ASSERT_TRUE(op.addLevelTap(kOut, 0, &levelTap, &first));
    // The blocks are silent on purpose of order alone: taps are called for all-zero samples too.
    std::vector<double> in(256, 0.0);
    std::vector<double> out(256, 0.0);
    const double* inputs[1] = {in.data()};
    double* outputs[1] = {out.data()};

    // One switch holds back level taps and data taps alike, and keeps the entries: they fire again
    // below without being added anew.
    op.setTapsEnabled(false);
    EXPECT_FALSE(op.areTapsEnabled());
    op.process(1, inputs, 1, outputs, 256, nullptr);
    EXPECT_TRUE(log.calls.empty());

    op.setTapsEnabled(true);
    op.process(1, inputs, 1, outputs, 256, nullptr);
    // Three calls and not five: the data taps see the output block only, although an input block
    // is passed as well.
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0].tag, 1); // level tap first, then listeners in list order
    EXPECT_EQ(log.calls[1].tag, 1);
    EXPECT_EQ(log.calls[2].tag, 2);

    log.calls.clear();
    EXPECT_TRUE(op.removeLevelTap(kOut, 0, &levelTap, &first));
    // The entry is gone after the first removal, so the same call now reports false.
    EXPECT_FALSE(op.removeLevelTap(kOut, 0, &levelTap, &first));
    EXPECT_EQ(op.removeDataTap(&blockTap, &first), kResultSuccess);
    op.process(1, inputs, 1, outputs, 256, nullptr);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].tag, 2);

    // Emptied and filled again: the block after each edit sees exactly the entries held.
    log.calls.clear();
    EXPECT_EQ(op.removeDataTap(&blockTap, &second), kResultSuccess);
    op.process(1, inputs, 1, outputs, 256, nullptr);
    EXPECT_TRUE(log.calls.empty());
    // Adding to the emptied operator must bring dispatch back, here with a tap on the input side
    // where there was none before.
    ASSERT_TRUE(op.addLevelTap(kIn, 0, &levelTap, &second));
    op.process(1, inputs, 1, outputs, 256, nullptr);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].tag, 2);
}

TEST_F(VLOperatorTest, CopyKeepsFlagsBindingsAndTaps)
{
    PortedOperator source(&attributes, 2, 1);
    source.setInputScale(1, 0.5);
    source.setInputControlMap(0, 3);
    source.releaseNote();
    source.setTapsEnabled(false);
    VLVector<VLControlValue*> values;
    source.setControlValues(&values);
    TapLog log;
    TapContext tap{&log, 7};
    ASSERT_EQ(source.addDataTap(&blockTap, &tap), kResultSuccess);
    // Activation clears the released flag set above, so the note is released again afterwards;
    // otherwise the copy would have no released state to show.
    source.setActive(true);
    source.releaseNote();

    const std::unique_ptr<PortedOperator> copy = test::cloneAs(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getId(), source.getId());
    // The active state is not carried over, although the source is active at this point.
    EXPECT_FALSE(copy->isActive());
    EXPECT_TRUE(copy->isReleased());
    EXPECT_FALSE(copy->areTapsEnabled());
    // Both operators now refer to the same vector; its address is copied, not its contents.
    EXPECT_EQ(copy->getControlValues(), &values);
    EXPECT_EQ(copy->getOwner(), &attributes);
    EXPECT_EQ(copy->getPortCount(kIn), 2);
    EXPECT_EQ(copy->getInputScale(1), 0.5);
    EXPECT_EQ(copy->getInputControlMap(0), 3);

    // The copy took over the disabled switch, so it has to be turned on before a tap can be seen.
    copy->setTapsEnabled(true);
    std::vector<double> out(256, 0.0);
    double* outputs[1] = {out.data()};
    copy->process(0, nullptr, 1, outputs, 256, nullptr);
    ASSERT_EQ(log.calls.size(), 1u);
    // The inherited tap reports the id of the operator that runs, not of the one it was first
    // added to.
    EXPECT_EQ(log.calls[0].id, copy->getId());
    // The copy's entries are its own: removing them leaves the source's.
    EXPECT_EQ(copy->removeDataTap(&blockTap, &tap), kResultSuccess);
    EXPECT_EQ(source.removeDataTap(&blockTap, &tap), kResultSuccess);
}

} // namespace
