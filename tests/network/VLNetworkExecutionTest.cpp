/*
 * Checks the execution lists a network builds by following its routes backwards from a start node.
 * A node gets its output buffer ids and its place at the front of the list when it is first
 * reached, and its inputs are followed from 0 upwards, so the start node ends up last with the
 * lowest ids. Expected lists are written by hand for small graphs and computed by recursiveOrder
 * for random ones; describe turns a built list into the same plain structs. The last tests top up
 * short lists by connecting spare nodes.
 */
#include "network/VLNetwork.h"

#include "engine/VLPolyPatchInfo.h"
#include "network/VLOpExecDesc.h"
#include "tests/support/TestNetwork.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

using test::buildPart;
using test::kHole;
using test::PortCounts;
using test::RouteIndices;

/** Expected state of one input: source node, source output, buffer id, visited flag. */
struct InputState
{
    std::int32_t source;
    std::int32_t output;
    std::int32_t buffer;
    // 0 when this input was the first to reach its source, which then runs earlier in the list; 1
    // when the source had been visited before. A 1 does not tell the order: in the diamond case
    // the source runs after its reader, with one source into both inputs it runs before.
    std::int32_t flag;
    bool operator==(const InputState& o) const
    {
        return source == o.source && output == o.output && buffer == o.buffer && flag == o.flag;
    }
};

// An input without a usable source: either it has no route, or the route comes from an output its
// source no longer has.
constexpr InputState kOpen{-1, -1, -1, 0};

// Plain values of one descriptor. The outputs hold buffer ids by output port, the inputs are
// indexed by input port.
struct DescriptorState
{
    std::int32_t node;
    std::vector<std::int32_t> outputs;
    std::vector<InputState> inputs;
    bool operator==(const DescriptorState& o) const
    {
        return node == o.node && outputs == o.outputs && inputs == o.inputs;
    }
};

// Found by gtest when a comparison fails, so that the message shows both lists in readable form.
std::ostream& operator<<(std::ostream& out, const DescriptorState& d)
{
    out << "{node " << d.node << " outputs [";
    for (std::int32_t id : d.outputs)
        out << id << ' ';
    out << "] inputs [";
    for (const InputState& i : d.inputs)
        out << '(' << i.source << ',' << i.output << ',' << i.buffer << ',' << i.flag << ')';
    return out << "]}";
}

// Flattens a list into values, so that two lists can be equal by content although their
// descriptors are separate objects.
std::vector<DescriptorState> describe(const VLNetworkInfo& list)
{
    std::vector<DescriptorState> states;
    for (std::int32_t i = 0; i < list.getDescriptorCount(); ++i)
    {
        const VLNodeExecDesc& d = *list.getDescriptor(i);
        DescriptorState state{d.getNodeIndex(), {}, {}};
        for (std::int32_t k = 0; k < d.getOutputBufferCount(); ++k)
            state.outputs.push_back(d.getOutputBufferId(k));
        for (std::int32_t in = 0; in < d.getSourceCount(); ++in)
            state.inputs.push_back({d.getSourceNode(in), d.getSourceOutput(in),
                                    d.getInputBufferId(in), d.getVisitedFlag(in)});
        states.push_back(state);
    }
    return states;
}

// gtest allows only letters, digits and underscores in the names of parameterized tests, so "self
// loop" becomes self_loop. Names within one table must still differ after this. The cast is needed
// because isalnum is undefined for negative char values.
std::string testName(const std::string& description)
{
    std::string name;
    for (char c : description)
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    return name;
}

// One graph, its nodes given as inputs then outputs, and the list it must produce. In the diamond
// case S is reached first and gets buffer 0, A gets 1 through input 0 and B gets 2 through input
// 1. B finds A already visited, hence flag 1. As later visits go in front, B is listed before A
// and reads A's buffer before A fills it again.
struct OrderCase
{
    std::string name;
    std::vector<PortCounts> nodes;
    std::vector<RouteIndices> routes;
    std::int32_t start;
    std::vector<DescriptorState> expected;
    // Sum of the output ports of the listed nodes only. In the lone start node case the second
    // node's output is left out, which gives 2.
    std::int32_t outputCount;
};

// Node 0 is the start node S unless a case says otherwise; A, B, C are 1, 2, 3.
const OrderCase kOrderCases[] = {
    {"chain S <- A <- B",
     {{1, 1}, {1, 1}, {1, 1}},
     {{1, 0, 0, 0}, {2, 0, 1, 0}},
     0,
     {{2, {2}, {kOpen}}, {1, {1}, {{2, 0, 2, 0}}}, {0, {0}, {{1, 0, 1, 0}}}},
     3},
    {"two sources without inputs",
     {{2, 1}, {0, 1}, {0, 1}},
     {{1, 0, 0, 0}, {2, 0, 0, 1}},
     0,
     {{2, {2}, {}}, {1, {1}, {}}, {0, {0}, {{1, 0, 1, 0}, {2, 0, 2, 0}}}},
     3},
    {"diamond: B reads A's previous block",
     {{2, 1}, {0, 1}, {1, 1}},
     {{1, 0, 0, 0}, {2, 0, 0, 1}, {1, 0, 2, 0}},
     0,
     {{2, {2}, {{1, 0, 1, 1}}}, {1, {1}, {}}, {0, {0}, {{1, 0, 1, 0}, {2, 0, 2, 0}}}},
     3},
    {"one source into both inputs",
     {{2, 1}, {0, 1}},
     {{1, 0, 0, 0}, {1, 0, 0, 1}},
     0,
     {{1, {1}, {}}, {0, {0}, {{1, 0, 1, 0}, {1, 0, 1, 1}}}},
     2},
    {"self loop", {{1, 1}}, {{0, 0, 0, 0}}, 0, {{0, {0}, {{0, 0, 0, 1}}}}, 1},
    {"unconnected input before a connected one",
     {{2, 1}, {0, 1}},
     {{1, 0, 0, 1}},
     0,
     {{1, {1}, {}}, {0, {0}, {kOpen, {1, 0, 1, 0}}}},
     2},
    {"node feeding nothing on the path is not listed",
     {{1, 1}, {2, 1}, {1, 1}},
     {{1, 0, 0, 0}, {1, 0, 1, 1}, {1, 0, 2, 0}},
     0,
     {{1, {1}, {kOpen, {1, 0, 1, 1}}}, {0, {0}, {{1, 0, 1, 0}}}},
     2},
    {"cycle back to the start node",
     {{1, 1}, {1, 1}, {1, 1}},
     {{1, 0, 0, 0}, {2, 0, 1, 0}, {0, 0, 2, 0}},
     0,
     {{2, {2}, {{0, 0, 0, 1}}}, {1, {1}, {{2, 0, 2, 0}}}, {0, {0}, {{1, 0, 1, 0}}}},
     3},
    {"source reached first through a lower input",
     {{2, 1}, {1, 1}, {1, 1}},
     {{1, 0, 0, 0}, {2, 0, 0, 1}, {2, 0, 1, 0}},
     0,
     {{2, {2}, {kOpen}}, {1, {1}, {{2, 0, 2, 0}}}, {0, {0}, {{1, 0, 1, 0}, {2, 0, 2, 1}}}},
     3},
    {"several outputs; higher inputs' sources run first",
     {{2, 2}, {1, 2}, {0, 1}, {0, 3}},
     {{1, 1, 0, 0}, {3, 2, 0, 1}, {2, 0, 1, 0}},
     0,
     {{3, {5, 6, 7}, {}},
      {2, {4}, {}},
      {1, {2, 3}, {{2, 0, 4, 0}}},
      {0, {0, 1}, {{1, 1, 3, 0}, {3, 2, 7, 0}}}},
     8},
    {"start node in the middle of the list, holes around",
     {kHole, {0, 2}, {2, 0}, kHole, {1, 1}},
     {{1, 1, 2, 0}, {4, 0, 2, 1}, {1, 0, 4, 0}},
     2,
     {{4, {2}, {{1, 0, 0, 1}}}, {1, {0, 1}, {}}, {2, {}, {{1, 1, 1, 0}, {4, 0, 2, 0}}}},
     3},
    {"lone start node", {{0, 2}, {0, 1}}, {}, 0, {{0, {0, 1}, {}}}, 2},
};

// Makes gtest show the case name in messages instead of the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExecutionOrderTest : public testing::TestWithParam<OrderCase>
{
};

TEST_P(ExecutionOrderTest, OrderBuffersAndFlags)
{
    const OrderCase& c = GetParam();
    VLNetwork network(2);
    // The graph goes into part 1 of two, so the check on part 0 below notices a list installed in
    // the wrong part.
    ASSERT_TRUE(buildPart(network, 1, c.nodes, c.routes));
    VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(1, c.start);
    ASSERT_FALSE(list.isNull());
    // The build returns the installed list itself, not a copy of it.
    EXPECT_EQ(list, network.getExecutionList(1));
    EXPECT_TRUE(network.getExecutionList(0).isNull());
    EXPECT_EQ(describe(*list), c.expected);
    EXPECT_EQ(list->getOutputCount(), c.outputCount);
    EXPECT_EQ(list->getSignature(), network.routeSignature());

    // A second build gives the same list (marks are cleared first).
    EXPECT_EQ(describe(*network.buildExecutionList(1, c.start)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Graphs, ExecutionOrderTest, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info)
                         { return testName(info.param.name); });

TEST(VLNetworkExecutionTest, RouteFromALostOutputLeavesTheInputUnconnected)
{
    // S(0) has two inputs fed by outputs 1 and 0 of A(1); A then loses its second output.
    VLNetwork network(1);
    ASSERT_TRUE(buildPart(network, 0, {{2, 1}, {0, 2}}, {{1, 1, 0, 0}, {1, 0, 0, 1}}));
    // The count shrinks on the node after routing, so the build has to compare the route's output
    // with the current count. Output 1 is gone, which leaves input 0 open. Input 1 still reads
    // buffer 1 with flag 0, because the skipped route must not count as a visit to A.
    network.getNode(0, 1)->setPortCount(VLNetNode::kOutputPort, 1);
    VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, 0);
    const std::vector<DescriptorState> expected{{1, {1}, {}}, {0, {0}, {kOpen, {1, 0, 1, 0}}}};
    EXPECT_EQ(describe(*list), expected);

    // With only the lost output routed, the source is not needed at all.
    network.disconnect(0, 1, 0, 0, 1);
    list = network.buildExecutionList(0, 0);
    EXPECT_EQ(describe(*list), (std::vector<DescriptorState>{{0, {0}, {kOpen, kOpen}}}));
    EXPECT_EQ(list->getOutputCount(), 1);
}

TEST(VLNetworkExecutionTest, MissingStartNodeLeavesThePartWithoutList)
{
    VLNetwork network(2);
    ASSERT_TRUE(buildPart(network, 0, {{0, 1}, kHole}, {}));
    // Index 1 is the hole and 2 lies just past the last slot.
    for (std::int32_t start : {1, 2, -1, INT32_MAX, INT32_MIN})
    {
        // A good list is built first so that there is one to lose: the failed build must remove it
        // and not leave a stale list in the part.
        ASSERT_FALSE(network.buildExecutionList(0, 0).isNull());
        EXPECT_TRUE(network.buildExecutionList(0, start).isNull()) << start;
        EXPECT_TRUE(network.getExecutionList(0).isNull());
    }
    for (std::int32_t part : {-1, 2, INT32_MAX})
        EXPECT_TRUE(network.buildExecutionList(part, 0).isNull());
}

TEST(VLNetworkExecutionTest, VoiceListTypeMakesOperatorDescriptors)
{
    class VoiceLikeNetwork : public VLNetwork
    {
    public:
        VoiceLikeNetwork() : VLNetwork(1) {}
        // The network gets its list object from this method, so the override alone decides the
        // list type, and with it the type of the descriptors checked below.
        VLSmartPtr<VLNetworkInfo> createNetworkInfo() override
        {
            return VLSmartPtr<VLNetworkInfo>(new VLPolyPatchInfo());
        }
    };
    VoiceLikeNetwork voice;
    ASSERT_TRUE(buildPart(voice, 0, {{1, 1}, {0, 1}}, {{1, 0, 0, 0}}));
    VLSmartPtr<VLNetworkInfo> list = voice.buildExecutionList(0, 0);
    EXPECT_STREQ(list->getClassName(), "VLPolyPatchInfo");
    ASSERT_EQ(list->getDescriptorCount(), 2);
    // Only the cast can prove the type here, because getClassName of a VLOpExecDesc answers
    // "VLNodeExecDesc".
    for (std::int32_t i = 0; i < 2; ++i)
        EXPECT_NE(dynamic_cast<VLOpExecDesc*>(list->getDescriptor(i)), nullptr);

    // Another voice installs a clone of the same type.
    VoiceLikeNetwork other;
    other.setExecutionList(0, list);
    VLSmartPtr<VLNetworkInfo> installed = other.getExecutionList(0);
    ASSERT_FALSE(installed.isNull());
    // Sharing the pointer would give both networks the same descriptors, and so the same bindings.
    EXPECT_NE(installed, list);
    EXPECT_STREQ(installed->getClassName(), "VLPolyPatchInfo");
    EXPECT_EQ(describe(*installed), describe(*list));
    EXPECT_NE(dynamic_cast<VLOpExecDesc*>(installed->getDescriptor(0)), nullptr);
}

// The execution order written as the plain recursion it stands for, to check the iterative
// walk against on random graphs.
std::vector<DescriptorState> recursiveOrder(const VLNetwork& network, std::int32_t part,
                                            std::int32_t start, std::int32_t& outputCount)
{
    std::vector<DescriptorState> reversed; // in order of first visits
    std::set<std::int32_t> visited;
    std::int32_t nextId = 0;
    outputCount = 0;
    std::function<void(std::int32_t)> visit = [&](std::int32_t n)
    {
        const VLNetNode* node = network.getNode(part, n);
        // Entered before the inputs are followed, so that a self loop or a longer cycle finds the
        // node visited and the recursion ends.
        visited.insert(n);
        const std::int32_t outputs = node->getPortCount(VLNetNode::kOutputPort);
        outputCount += outputs;
        // Kept as an index because nested visits append to the vector and may move its elements,
        // which would leave a reference dangling.
        const std::size_t own = reversed.size();
        reversed.push_back({n, {}, {}});
        // The ids are handed out before descending, so a node's buffers have lower ids than those
        // of a source first reached through it.
        for (std::int32_t k = 0; k < outputs; ++k)
            reversed[own].outputs.push_back(nextId++);
        for (std::int32_t i = 0; i < node->getPortCount(VLNetNode::kInputPort); ++i)
        {
            const VLNetRoute* r = network.findRoute(part, n, i);
            const VLNetNode* source =
                r != nullptr ? network.getNode(part, r->getSourceNode()) : nullptr;
            // A null source stands for a missing route as well as for a hole, so r is read only
            // when it exists. The output check turns routes from lost outputs into open inputs.
            if (source == nullptr || r->getSourceOutput() < 0 ||
                r->getSourceOutput() >= source->getPortCount(VLNetNode::kOutputPort))
            {
                reversed[own].inputs.push_back(kOpen);
                continue;
            }
            std::int32_t flag = 1;
            if (visited.count(r->getSourceNode()) == 0)
            {
                visit(r->getSourceNode());
                flag = 0;
            }
            // The buffer stays -1 until all nodes are listed. The push comes after the nested
            // visit, yet the inputs stay in port order because each loop step adds exactly one
            // entry.
            reversed[own].inputs.push_back({r->getSourceNode(), r->getSourceOutput(), -1, flag});
        }
    };
    visit(start);
    // Turning the visit order around has the same effect as putting each newly reached node at the
    // front of the list.
    std::vector<DescriptorState> order(reversed.rbegin(), reversed.rend());
    for (DescriptorState& d : order)
    {
        for (InputState& in : d.inputs)
        {
            // Open inputs keep their -1. For the others the search finds the source, since each
            // followed source was visited, and the output index was checked against the port
            // count, so the lookup stays in range.
            if (in.source < 0)
                continue;
            for (const DescriptorState& s : order)
            {
                if (s.node == in.source)
                {
                    in.buffer = s.outputs[static_cast<std::size_t>(in.output)];
                    break;
                }
            }
        }
    }
    return order;
}

TEST(VLNetworkExecutionTest, IterativeWalkMatchesTheRecursiveOrderOnRandomGraphs)
{
    // The fixed seed repeats the same graphs from run to run. The distribution and the order in
    // which call arguments are evaluated depend on the toolchain, so a failing graph number need
    // not mean the same graph under another compiler.
    std::mt19937 random(20240611);
    const auto pick = [&random](std::int32_t low, std::int32_t high)
    { return std::uniform_int_distribution<std::int32_t>(low, high)(random); };
    std::int32_t listedTotal = 0;
    for (int graph = 0; graph < 1000; ++graph)
    {
        SCOPED_TRACE(testing::Message() << "graph " << graph);
        VLNetwork network(1);
        const std::int32_t nodeCount = pick(1, 40);
        for (std::int32_t n = 0; n < nodeCount; ++n)
        {
            // Roughly one slot in ten gets no node, so that routes and start candidates meet null
            // nodes too.
            if (pick(0, 9) == 0)
                network.replaceNode(0, n, nullptr);
            else
                network.addNode(0, new test::TrackedNode(pick(0, 4), pick(0, 3)));
        }
        const std::int32_t routeCount = pick(nodeCount * 2, nodeCount * 6);
        for (std::int32_t r = 0; r < routeCount; ++r)
        {
            const std::int32_t source = pick(0, nodeCount - 1);
            const std::int32_t destination = pick(0, nodeCount - 1);
            const VLNetNode* s = network.getNode(0, source);
            const VLNetNode* d = network.getNode(0, destination);
            // About one route in five, and each one whose chosen ends lack a node or a port, takes
            // arbitrary indices instead, node indices running from -1 to nodeCount. The others
            // stay within the current port counts, so that enough valid routes arise.
            if (pick(0, 4) == 0 || s == nullptr || d == nullptr ||
                s->getPortCount(VLNetNode::kOutputPort) < 1 ||
                d->getPortCount(VLNetNode::kInputPort) < 1)
            {
                // Anything at all, most of it refused.
                network.connect(0, pick(-1, nodeCount), pick(-1, 3), pick(-1, nodeCount),
                                pick(-1, 4), pick(0, 1) == 0);
                continue;
            }
            network.connect(0, source, pick(0, s->getPortCount(VLNetNode::kOutputPort) - 1),
                            destination, pick(0, d->getPortCount(VLNetNode::kInputPort) - 1),
                            false);
        }
        // Some sources lose outputs after being routed.
        for (std::int32_t n = 0; n < nodeCount; ++n)
        {
            VLNetNode* node = network.getNode(0, n);
            // A new count of 0 or 1 cuts off routes from the outputs above it, and the build must
            // then treat their inputs as open.
            if (node != nullptr && pick(0, 7) == 0)
                node->setPortCount(VLNetNode::kOutputPort, pick(0, 1));
        }
        // Mostly a start node with inputs, so that the lists are not trivial.
        std::int32_t start = -1;
        for (std::int32_t tries = 0; tries < 2 * nodeCount; ++tries)
        {
            const std::int32_t candidate = pick(0, nodeCount - 1);
            const VLNetNode* node = network.getNode(0, candidate);
            // The first node found is taken whatever it has, after which only one with inputs can
            // replace it and end the search. If no try hits a node, start stays -1 and the graph
            // is skipped.
            if (node != nullptr && (start < 0 || node->getPortCount(VLNetNode::kInputPort) > 0))
                start = candidate;
            if (start >= 0 && network.getNode(0, start)->getPortCount(VLNetNode::kInputPort) > 0)
                break;
        }
        if (start < 0)
            continue;

        std::int32_t outputCount = 0;
        const std::vector<DescriptorState> expected =
            recursiveOrder(network, 0, start, outputCount);
        VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, start);
        ASSERT_FALSE(list.isNull());
        ASSERT_EQ(describe(*list), expected);
        EXPECT_EQ(list->getOutputCount(), outputCount);
        listedTotal += list->getDescriptorCount();
    }
    // With 1000 graphs this asks for more than four listed nodes per graph on average.
    EXPECT_GT(listedTotal, 4000); // the graphs are not trivial
}

TEST(VLNetworkExecutionTest, DeepChainNeedsNoDeepRecursion)
{
    // A walk recursing once per node would need megabytes of stack for this.
    constexpr std::int32_t kDepth = 10000;
    VLNetwork network(1);
    for (std::int32_t n = 0; n < kDepth; ++n)
        network.addNode(0, new test::TrackedNode(1, 1));
    // Node n feeds node n - 1, so the walk from node 0 meets the nodes in index order and buffer n
    // belongs to node n.
    for (std::int32_t n = 1; n < kDepth; ++n)
        ASSERT_NE(network.connect(0, n, 0, n - 1, 0, false), nullptr);
    network.connect(0, 0, 0, kDepth - 1, 0, false); // and one feedback route around it all

    VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, 0);
    ASSERT_EQ(list->getDescriptorCount(), kDepth);
    // The deepest node runs first. Its source is the start node, visited at the very beginning,
    // hence flag 1 and buffer 0. The start node runs last and reads buffer 1, the output of node
    // 1.
    EXPECT_EQ(list->getDescriptor(0)->getNodeIndex(), kDepth - 1);
    EXPECT_EQ(list->getDescriptor(0)->getVisitedFlag(0), 1);
    EXPECT_EQ(list->getDescriptor(0)->getInputBufferId(0), 0);
    EXPECT_EQ(list->getDescriptor(kDepth - 1)->getNodeIndex(), 0);
    EXPECT_EQ(list->getDescriptor(kDepth - 1)->getInputBufferId(0), 1);

    // The feedback route closes the chain into a ring, so each node can be reached from the middle
    // one and pruning must remove none.
    network.pruneUnreachable(0, kDepth / 2);
    EXPECT_EQ(network.getNodeCount(0), kDepth);
}

TEST(VLNetworkExecutionTest, NodesThatKeepNoMarkCannotMakeTheWalksLoop)
{
    class ForgetfulNode : public VLNetNode
    {
    public:
        ForgetfulNode()
        {
            setPortCount(kInputPort, 1);
            setPortCount(kOutputPort, 1);
        }
        // Discards the mark, so getMark stays at its default of 0. A walk that relied on marks
        // alone to know where it had been would circle through these three nodes without end.
        void setMark(std::int32_t) override {}
    };
    VLNetwork network(1);
    for (int n = 0; n < 3; ++n)
        network.addNode(0, new ForgetfulNode());
    network.connect(0, 1, 0, 0, 0, false);
    network.connect(0, 2, 0, 1, 0, false);
    network.connect(0, 0, 0, 2, 0, false);
    VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, 0);
    // The same list as in the case of a cycle back to the start node, so visited nodes must be
    // recognised without their marks.
    const std::vector<DescriptorState> expected{
        {2, {2}, {{0, 0, 0, 1}}}, {1, {1}, {{2, 0, 2, 0}}}, {0, {0}, {{1, 0, 1, 0}}}};
    EXPECT_EQ(describe(*list), expected);
    network.pruneUnreachable(0, 0); // no mark is ever kept: nothing survives, but it ends
    EXPECT_EQ(network.getNodeCount(0), 0);
}

struct MinimumCase
{
    std::string name;
    std::vector<PortCounts> nodes;
    std::vector<RouteIndices> routes;
    std::int32_t start;
    std::int32_t minimum;
    bool result;
    std::vector<std::int32_t> order; // of the installed list; empty: no list
    std::vector<RouteIndices> routesAfter;
};

// In the first case only node 2 is listed and two more are needed: input 0 takes node 1, the
// highest unlisted one, and input 1 takes node 0, giving the order 0, 1, 2. Failure has two
// outcomes. Too few nodes or a missing start node leaves no list, while a lack of open inputs or
// spare outputs leaves the short list that was built.
const MinimumCase kMinimumCases[] = {
    {"fills the first open inputs with the highest unlisted nodes",
     {{0, 1}, {0, 1}, {2, 1}},
     {},
     2,
     3,
     true,
     {0, 1, 2},
     {{1, 0, 2, 0}, {0, 0, 2, 1}}},
    {"already enough", {{0, 1}, {1, 1}}, {{0, 0, 1, 0}}, 1, 2, true, {0, 1}, {{0, 0, 1, 0}}},
    {"fewer nodes than the minimum builds nothing", {{1, 1}}, {}, 0, 2, false, {}, {}},
    {"no open input", {{0, 1}, {0, 1}}, {}, 1, 2, false, {1}, {}},
    {"unlisted node without outputs", {{0, 0}, {1, 1}}, {}, 1, 2, false, {1}, {}},
    {"missing start node", {{0, 1}, kHole}, {}, 1, 1, false, {}, {}},
    {"open input of an upstream node",
     {{0, 1}, {1, 1}, {1, 1}},
     {{1, 0, 2, 0}},
     2,
     3,
     true,
     {0, 1, 2},
     {{1, 0, 2, 0}, {0, 0, 1, 0}}},
};

void PrintTo(const MinimumCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuildWithMinimumTest : public testing::TestWithParam<MinimumCase>
{
};

TEST_P(BuildWithMinimumTest, ConnectsSpareNodes)
{
    const MinimumCase& c = GetParam();
    VLNetwork network(1);
    ASSERT_TRUE(buildPart(network, 0, c.nodes, c.routes));
    EXPECT_EQ(network.buildWithMinimumNodes(0, c.start, c.minimum), c.result);
    // Stays empty when no list is installed, which is how the table writes that outcome.
    std::vector<std::int32_t> order;
    if (VLSmartPtr<VLNetworkInfo> list = network.getExecutionList(0))
    {
        for (const DescriptorState& d : describe(*list))
            order.push_back(d.node);
    }
    EXPECT_EQ(order, c.order);
    // Topping up changes the network itself, so the routes are compared as well: the failing cases
    // must not gain one.
    EXPECT_EQ(test::routesOf(network, 0), c.routesAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildWithMinimumTest, testing::ValuesIn(kMinimumCases),
                         [](const testing::TestParamInfo<MinimumCase>& info)
                         { return testName(info.param.name); });

} // namespace
} // namespace velmora
