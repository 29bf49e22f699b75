/*
 * Checks how a VLNetwork keeps the nodes, routes, execution lists and control bindings of its
 * parts consistent while they are edited. Each test makes its own network, fills it through
 * buildPart or with TrackedNode objects, applies an edit, and compares nodesOf and routesOf
 * snapshots with the expected lists. A route is written {source node, source output, destination
 * node, destination input}, and these are list indices, so edits that move or delete nodes must
 * renumber or drop routes. Expected routes are listed in network order, which makes the order
 * itself part of what is checked.
 */
#include "network/VLNetwork.h"

#include "tests/support/Clones.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestNetwork.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

using test::buildPart;
using test::kHole;
using test::nodesOf;
using test::PortCounts;
using test::RouteIndices;
using test::routesOf;
using test::TrackedNode;

// Port direction handed to getPortCount when the outputs of a copied node are counted.
constexpr std::int32_t kOut = VLNetNode::kOutputPort;

// Three nodes used by the route tables: {inputs, outputs}.
const std::vector<PortCounts> kThreeNodes{{2, 2}, {3, 1}, {0, 0}};

// One call of connect with its outcome. Rows that expect a refusal leave the expected route empty,
// because it is read only when a route should be made.
struct ConnectCase
{
    RouteIndices arguments;
    // False takes the indices as given. True folds an index past the end by remainder; the port is
    // folded by the port count of the node reached, so the node has to be settled first.
    bool wrap;
    bool made;
    RouteIndices route; // the route made
};

// Without wrap an index must lie between 0 and its count minus 1, or connect returns null. With
// wrap, {0, 5, 4, 7} becomes output 5 % 2 = 1, node 4 % 3 = 1 and input 7 % 3 = 1, counted on node
// 1. A count of zero gives nothing to fold into, so node 2 is refused on both sides.
TEST(VLNetworkTest, ConnectChecksAndFoldsIndices)
{
    // INT32_MAX leaves 1 when divided by 3 and 0 when divided by the single output of node 1, so
    // the row with the largest values ends at {1, 0, 1, 1}.
    const ConnectCase cases[] = {
        {{0, 0, 1, 0}, false, true, {0, 0, 1, 0}},
        {{0, 1, 1, 2}, false, true, {0, 1, 1, 2}},
        {{0, 0, 0, 1}, false, true, {0, 0, 0, 1}}, // into itself
        {{0, 2, 1, 0}, false, false, {}},          // no output 2
        {{0, -1, 1, 0}, false, false, {}},
        {{0, 0, 1, 3}, false, false, {}},
        {{0, 0, 1, -1}, false, false, {}},
        {{3, 0, 1, 0}, false, false, {}}, // past the node list
        {{-1, 0, 1, 0}, false, false, {}},
        {{0, 0, 2, 0}, false, false, {}}, // destination without inputs
        {{2, 0, 1, 0}, false, false, {}}, // source without outputs
        {{4, 0, -1, 0}, true, false, {}}, // 4 folds to 1, -1 is refused
        {{4, 0, 1, 0}, true, true, {1, 0, 1, 0}},
        {{0, 5, 4, 7}, true, true, {0, 1, 1, 1}},
        {{3, 2, 6, 5}, true, true, {0, 0, 0, 1}},
        {{INT32_MAX, INT32_MAX, 1, INT32_MAX}, true, true, {1, 0, 1, 1}},
        {{-3, 0, 1, 0}, true, false, {}}, // a negative index never folds into range
        {{0, -1, 1, 0}, true, false, {}},
        {{0, -2, 1, 0}, true, false, {}},
        {{0, 0, 1, -3}, true, false, {}},
        {{INT32_MIN, 0, 1, 0}, true, false, {}},
        {{0, 0, 2, 0}, true, false, {}},
        {{2, 0, 1, 0}, true, false, {}},
        {{5, 0, 1, 0}, true, false, {}}, // 5 folds to node 2, which has no outputs
    };
    for (const ConnectCase& c : cases)
    {
        const auto& a = c.arguments;
        SCOPED_TRACE(testing::Message() << "connect " << a[0] << ' ' << a[1] << ' ' << a[2] << ' '
                                        << a[3] << (c.wrap ? " wrap" : ""));
        // A new network for each row keeps a route made by one row from being replaced by, or
        // listed beside, the route of the next.
        VLNetwork network(1);
        buildPart(network, 0, kThreeNodes, {});
        const VLNetRoute* route = network.connect(0, a[0], a[1], a[2], a[3], c.wrap);
        EXPECT_EQ(route != nullptr, c.made);
        // Comparing the whole list also catches a refused call that left a route behind, and a
        // made route that kept its unfolded indices.
        const std::vector<RouteIndices> expected =
            c.made ? std::vector<RouteIndices>{c.route} : std::vector<RouteIndices>{};
        EXPECT_EQ(routesOf(network, 0), expected);
    }
}

TEST(VLNetworkTest, ConnectRefusesMissingPartsAndHoles)
{
    VLNetwork network(2);
    // The hole takes up entry 1 and counts toward the list length, so with wrap the divisor is 2
    // and 3 % 2 = 1 lands on it. Folding does not move on to the next real node.
    buildPart(network, 1, {{1, 1}, kHole}, {});
    for (bool wrap : {false, true})
    {
        EXPECT_EQ(network.connect(0, 0, 0, 0, 0, wrap), nullptr); // empty part
        EXPECT_EQ(network.connect(2, 0, 0, 0, 0, wrap), nullptr);
        EXPECT_EQ(network.connect(-1, 0, 0, 0, 0, wrap), nullptr);
        EXPECT_EQ(network.connect(1, 1, 0, 0, 0, wrap), nullptr);
        EXPECT_EQ(network.connect(1, 0, 0, 3, 0, wrap), nullptr); // 3 folds to the hole
    }
    EXPECT_EQ(network.getRouteCount(1), 0);
}

// An input holds one route at a time, while an output may feed several inputs. Connecting to an
// occupied input drops the old route and appends the new one, so the later routes move up and the
// new one is last.
TEST(VLNetworkTest, EachInputKeepsItsLatestRoute)
{
    VLNetwork network(1);
    buildPart(network, 0, {{2, 2}, {0, 1}, {1, 1}}, {{1, 0, 0, 0}, {2, 0, 0, 1}, {0, 1, 2, 0}});
    VLNetRoute* second = network.connect(0, 0, 0, 0, 0, false);
    EXPECT_EQ(routesOf(network, 0),
              (std::vector<RouteIndices>{{2, 0, 0, 1}, {0, 1, 2, 0}, {0, 0, 0, 0}}));
    // findRoute takes the part, then the destination node and its input. That pair is enough
    // because an input has at most one route.
    EXPECT_EQ(network.findRoute(0, 0, 0), second);
    // The route from node 1 went when its input was taken over. disconnect compares the source as
    // well as the destination, so this call must not remove the route that now feeds the same
    // input.
    EXPECT_FALSE(network.disconnect(0, 1, 0, 0, 0));
    EXPECT_TRUE(network.disconnect(0, 0, 0, 0, 0));
    // A second identical call finds nothing and reports false, so the result tells whether a route
    // was really removed.
    EXPECT_FALSE(network.disconnect(0, 0, 0, 0, 0));
    EXPECT_FALSE(network.disconnect(3, 2, 0, 0, 1));
    EXPECT_EQ(routesOf(network, 0), (std::vector<RouteIndices>{{2, 0, 0, 1}, {0, 1, 2, 0}}));
}

TEST(VLNetworkTest, RouteQueries)
{
    VLNetwork network(2);
    buildPart(network, 0, {{2, 1}, {0, 2}, {1, 1}}, {{1, 0, 0, 1}, {1, 1, 2, 0}, {2, 0, 0, 0}});
    // Routes into a node come back in list order whatever their input: route 0 feeds input 1 and
    // route 2 feeds input 0, yet route 0 is first. Route 1 goes to node 2 and is left out.
    const VLVector<VLNetRoute*> into = network.getRoutesInto(0, 0);
    ASSERT_EQ(into.size(), 2);
    EXPECT_EQ(into.itemAt(0), network.getRoute(0, 0));
    EXPECT_EQ(into.itemAt(1), network.getRoute(0, 2));
    EXPECT_EQ(network.getRoutesInto(0, 1).size(), 0);
    EXPECT_EQ(network.getRoutesInto(5, 0).size(), 0);
    EXPECT_EQ(network.findRoute(0, 0, 1), network.getRoute(0, 0));
    EXPECT_EQ(network.findRoute(0, 0, 2), nullptr);
    EXPECT_EQ(network.findRoute(-1, 0, 1), nullptr);
    EXPECT_EQ(network.getRouteCount(1), 0);
    EXPECT_EQ(network.getRouteCount(7), 0);
    // Bad route indices are an ordinary question here: the lookups answer null and must write
    // nothing to the log, so callers may probe past the end.
    test::LogCapture log;
    EXPECT_EQ(network.getRoute(0, 3), nullptr);
    EXPECT_EQ(network.getRoute(0, -1), nullptr);
    EXPECT_EQ(network.getRoute(-1, 0), nullptr);
    EXPECT_EQ(log.text(), "");
}

// One route forced into the given indices, then validated. The field after is compared only when
// the route is expected to survive.
struct ValidateCase
{
    RouteIndices route;
    bool wrap;
    bool kept;
    RouteIndices after;
};

// Validation applies the same range and folding rules as connect, but to a route already in the
// list. For {0, 3, 1, 4} with wrap the output becomes 3 % 2 = 1 and the input 4 % 3 = 1; without
// wrap the route is removed.
TEST(VLNetworkTest, ValidateDropsOrFoldsBrokenRoutes)
{
    const ValidateCase cases[] = {
        {{0, 0, 1, 0}, false, true, {0, 0, 1, 0}},
        {{0, 0, 1, 0}, true, true, {0, 0, 1, 0}},
        {{4, 0, 1, 0}, false, false, {}},
        {{4, 0, 1, 0}, true, true, {1, 0, 1, 0}},
        {{0, 0, 7, 2}, true, true, {0, 0, 1, 2}},
        {{-1, 0, 1, 0}, true, false, {}},
        {{0, 0, -3, 0}, true, false, {}},
        {{0, 3, 1, 4}, false, false, {}},
        {{0, 3, 1, 4}, true, true, {0, 1, 1, 1}},
        {{1, 0, 0, 5}, true, true, {1, 0, 0, 1}},
        {{0, -1, 1, 0}, true, false, {}}, // a negative port never folds into range
        {{0, -2, 1, 0}, true, false, {}},
        {{0, 0, 1, -2}, true, false, {}},
        {{0, 0, 1, -3}, true, false, {}},
        {{0, 0, 2, 0}, true, false, {}}, // no inputs to fold into
        {{2, 0, 1, 0}, true, false, {}}, // no outputs to fold into
        {{5, 4, 4, 9}, true, false, {}}, // folds to node 2 without outputs
    };
    for (const ValidateCase& c : cases)
    {
        const auto& r = c.route;
        SCOPED_TRACE(testing::Message() << "route " << r[0] << ' ' << r[1] << ' ' << r[2] << ' '
                                        << r[3] << (c.wrap ? " wrap" : ""));
        VLNetwork network(1);
        // The starting route has to be a good one, since connect would refuse most of the broken
        // rows. The setters below then change its indices without a check, which is how a bad
        // route gets into the list.
        buildPart(network, 0, kThreeNodes, {{0, 0, 1, 0}});
        VLNetRoute* route = network.getRoute(0, 0);
        route->setSourceNode(r[0]);
        route->setSourceOutput(r[1]);
        route->setDestinationNode(r[2]);
        route->setDestinationInput(r[3]);
        // The pointer held in route must not be used after this call, because validation may have
        // removed the route. The check reads the list again instead.
        network.validateRoutes(0, c.wrap);
        const std::vector<RouteIndices> expected =
            c.kept ? std::vector<RouteIndices>{c.after} : std::vector<RouteIndices>{};
        EXPECT_EQ(routesOf(network, 0), expected);
    }
}

// The setters can leave two routes on one input, which connect itself prevents. Validation
// restores the rule by keeping the later route in list order, the same winner as if both had been
// connected in turn.
TEST(VLNetworkTest, ValidateKeepsOnlyTheLastRouteIntoAnInput)
{
    VLNetwork network(1);
    buildPart(network, 0, kThreeNodes, {{0, 0, 1, 0}, {0, 1, 1, 1}, {1, 0, 0, 0}});
    // Make routes 0 and 1 both feed input 1 of node 1, and a fourth one fold onto it.
    network.getRoute(0, 0)->setDestinationInput(1);
    // Input 2 of node 1 is free, so this connect displaces nothing. Moving the destination to node
    // 4 then puts the route out of range, and without wrap it is dropped, while route 0 loses
    // input 1 to the later route 1.
    network.connect(0, 0, 0, 1, 2, false)->setDestinationNode(4);
    network.validateRoutes(0, false);
    EXPECT_EQ(routesOf(network, 0), (std::vector<RouteIndices>{{0, 1, 1, 1}, {1, 0, 0, 0}}));

    network.connect(0, 0, 0, 1, 2, false)->setDestinationNode(4);
    // The same broken route now folds: 4 % 3 = 1 brings it back to input 2 of node 1, which is
    // free, so it stays at the end of the list.
    network.validateRoutes(0, true);
    EXPECT_EQ(routesOf(network, 0),
              (std::vector<RouteIndices>{{0, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 1, 2}}));

    // The new route is entry 3. It starts on the free input 1 of node 0 and is then moved to input
    // 0, where it meets {1, 0, 0, 0}; being later, it stays and the older one goes.
    network.connect(0, 0, 0, 0, 1, false);
    network.getRoute(0, 3)->setDestinationInput(0);
    network.validateRoutes(0, true);
    EXPECT_EQ(routesOf(network, 0),
              (std::vector<RouteIndices>{{0, 1, 1, 1}, {0, 0, 1, 2}, {0, 0, 0, 0}}));
}

// Replacing a node keeps the routes whose ports still exist on the new node and deletes the old
// node. Counting ports on both sides matters: a route goes when its output is missing on the
// source or its input is missing on the destination.
TEST(VLNetworkTest, ReplaceNodeDropsExactlyTheRoutesOfMissingPorts)
{
    int deletions = 0;
    VLNetwork network(1);
    network.addNode(0, new TrackedNode(2, 3, &deletions)); // node 0
    network.addNode(0, new TrackedNode(4, 1));
    network.addNode(0, new TrackedNode(4, 1));
    // Many routes from every output of node 0, one into each input of node 0, one self loop.
    for (std::int32_t input = 0; input < 4; ++input)
    {
        // The two calls spread outputs 0 to 2 over the inputs of nodes 1 and 2. Input 2, for
        // example, takes output 2 into node 1 and output 0 into node 2. Four rounds give eight
        // routes, and the two below make ten.
        network.connect(0, 0, input % 3, 1, input, false);
        network.connect(0, 0, (input + 1) % 3, 2, input, false);
    }
    network.connect(0, 1, 0, 0, 1, false);
    network.connect(0, 0, 2, 0, 0, false);
    ASSERT_EQ(network.getRouteCount(0), 10);

    auto* smaller = new TrackedNode(1, 1); // outputs 1 and 2 and input 1 go
    EXPECT_TRUE(network.replaceNode(0, 0, smaller));
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(network.getNode(0, 0), smaller);
    // Only routes from output 0 are left, in their old order. The route from node 1 used input 1
    // of the old node, and the self loop used output 2, so both go.
    EXPECT_EQ(routesOf(network, 0),
              (std::vector<RouteIndices>{{0, 0, 1, 0}, {0, 0, 2, 2}, {0, 0, 1, 3}}));

    // Replacing by null leaves a hole and drops every route touching it.
    EXPECT_TRUE(network.replaceNode(0, 0, nullptr));
    EXPECT_EQ(network.getNode(0, 0), nullptr);
    EXPECT_EQ(network.getNodeCount(0), 3);
    EXPECT_EQ(network.getRouteCount(0), 0);
}

// Covers who owns a node after each call. A refused call leaves the node with its previous owner
// and deletes nothing, and one node may sit in only one place, since two entries would mean two
// owners.
TEST(VLNetworkTest, ReplaceAndAddNodeOwnership)
{
    // Declared before the network, so it is destroyed after it, and a node that goes together with
    // the network can still write its count here.
    int deletions = 0;
    VLNetwork network(2);
    auto* first = new TrackedNode(1, 1, &deletions);
    auto* second = new TrackedNode(1, 1, &deletions);
    EXPECT_TRUE(network.addNode(0, first));
    EXPECT_TRUE(network.addNode(0, second));
    network.connect(0, 0, 0, 1, 0, false);

    // The node already in place: nothing happens.
    EXPECT_TRUE(network.replaceNode(0, 0, first));
    EXPECT_EQ(network.getNode(0, 0), first);
    EXPECT_EQ(network.getRouteCount(0), 1);
    EXPECT_EQ(deletions, 0);

    // A node held elsewhere, a bad part or index, a null node to addNode: refused.
    EXPECT_FALSE(network.replaceNode(0, 1, first));
    EXPECT_FALSE(network.replaceNode(1, 0, first));
    EXPECT_FALSE(network.addNode(0, first));
    EXPECT_FALSE(network.addNode(1, second));
    EXPECT_FALSE(network.addNode(0, nullptr));
    // This node lives on the stack. The refusals below must not take ownership, because deleting
    // it through the network would be an invalid delete.
    TrackedNode outsider(0, 0, &deletions);
    EXPECT_FALSE(network.addNode(2, &outsider));
    EXPECT_FALSE(network.addNode(-1, &outsider));
    EXPECT_FALSE(network.replaceNode(0, -1, &outsider));
    EXPECT_FALSE(network.replaceNode(2, 0, &outsider));
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(nodesOf(network, 0), (std::vector<VLNetNode*>{first, second}));
    EXPECT_EQ(network.getNodeCount(1), 0);

    // Past the end the node is appended, whatever the index.
    auto* third = new TrackedNode(0, 0, &deletions);
    // Index 10 on a list of two puts the node at entry 2, with no holes between. moveNode differs:
    // it pads the list up to its target.
    EXPECT_TRUE(network.replaceNode(0, 10, third));
    EXPECT_EQ(nodesOf(network, 0), (std::vector<VLNetNode*>{first, second, third}));
}

// Both modes delete the same nodes and every route touching them. They differ in whether the nodes
// behind the run move up, which decides whether the surviving routes are renumbered.
TEST(VLNetworkTest, RemoveRunCompactedOrLeavingHoles)
{
    const std::vector<PortCounts> six(6, {2, 1});
    const std::vector<RouteIndices> routes{{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0},
                                           {4, 0, 5, 0}, {5, 0, 0, 0}, {0, 0, 5, 1}, {4, 0, 1, 1}};
    for (bool compact : {true, false})
    {
        SCOPED_TRACE(compact ? "compact" : "holes");
        int deletions = 0;
        VLNetwork network(1);
        for (std::int32_t n = 0; n < 6; ++n)
            network.addNode(0, new TrackedNode(2, 1, &deletions));
        for (const RouteIndices& r : routes)
            network.connect(0, r[0], r[1], r[2], r[3], false);
        // Taken before the removal so that survivors can be recognised by address. The entries for
        // the two deleted nodes are dangling afterwards and are not used.
        const std::vector<VLNetNode*> before = nodesOf(network, 0);

        network.removeNodes(0, VLIRange(2, 4), compact); // minimum 2, width 2
        EXPECT_EQ(deletions, 2);
        if (compact)
        {
            EXPECT_EQ(nodesOf(network, 0),
                      (std::vector<VLNetNode*>{before[0], before[1], before[4], before[5]}));
            // Entries 4 and 5 become 2 and 3, so {4, 0, 5, 0} turns into {2, 0, 3, 0}. Routes with
            // an end at old node 2 or 3 are gone.
            EXPECT_EQ(routesOf(network, 0),
                      (std::vector<RouteIndices>{
                          {0, 0, 1, 0}, {2, 0, 3, 0}, {3, 0, 0, 0}, {0, 0, 3, 1}, {2, 0, 1, 1}}));
        }
        else
        {
            EXPECT_EQ(nodesOf(network, 0),
                      (std::vector<VLNetNode*>{before[0], before[1], nullptr, nullptr, before[4],
                                               before[5]}));
            // The holes keep the later entries in place, so the surviving routes keep their
            // indices.
            EXPECT_EQ(routesOf(network, 0),
                      (std::vector<RouteIndices>{
                          {0, 0, 1, 0}, {4, 0, 5, 0}, {5, 0, 0, 0}, {0, 0, 5, 1}, {4, 0, 1, 1}}));
        }
    }
}

// The run is cut to the entries that exist, in 64-bit terms, before anything is deleted. Leaving
// holes keeps the count at 6 even when the last entry goes.
TEST(VLNetworkTest, RemoveRunIsClippedToTheList)
{
    struct Case
    {
        std::int64_t first;
        std::int64_t width;
        bool compact;
        std::int32_t nodesAfter;
        std::int32_t deleted;
    };
    // A start of -2 with width 3 covers -2, -1 and 0, so one node goes; with width 2 it ends
    // before entry 0. INT64_MIN plus INT64_MAX is -1, again before the list. INT64_MAX plus
    // INT64_MAX does not fit in 64 bits, so the end must not come from a plain addition.
    const Case cases[] = {
        {4, 10, true, 4, 2},          {4, 10, false, 6, 2},
        {-2, 3, true, 5, 1},          {-2, 2, true, 6, 0},
        {5, 1, false, 6, 1},          {6, 1, false, 6, 0},
        {100, 5, false, 6, 0},        {0, 0, true, 6, 0},
        {2, -4, true, 6, 0},          {INT64_MIN, INT64_MAX, true, 6, 0},
        {0, INT64_MAX, true, 0, 6},   {INT64_MAX, INT64_MAX, false, 6, 0},
        {-1, INT64_MAX, false, 6, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "run " << c.first << " width " << c.width);
        int deletions = 0;
        VLNetwork network(1);
        for (std::int32_t n = 0; n < 6; ++n)
            network.addNode(0, new TrackedNode(1, 1, &deletions));
        // Minimum and width are set one by one, so the table can give widths that are zero or
        // negative.
        VLIRange run;
        run.setMinimum(c.first);
        run.setWidth(c.width);
        network.removeNodes(0, run, c.compact);
        EXPECT_EQ(network.getNodeCount(0), c.nodesAfter);
        EXPECT_EQ(deletions, c.deleted);
    }
    // A part outside the network is ignored, on a network that has just one part.
    VLNetwork network(1);
    network.removeNodes(3, VLIRange(0, 1), true);
    network.removeNodes(-1, VLIRange(0, 1), false);
}

// moveNode takes the part, the entry to move from and the entry to move to. The moved node leaves
// a hole behind, a node at the target is deleted with its routes, and the moved node's routes are
// renumbered at both ends.
TEST(VLNetworkTest, MoveNodeTakesItsRoutesAlong)
{
    int deletions = 0;
    VLNetwork network(1);
    std::vector<VLNetNode*> nodes;
    for (std::int32_t n = 0; n < 3; ++n)
    {
        nodes.push_back(new TrackedNode(2, 1, &deletions));
        network.addNode(0, nodes.back());
    }
    const std::vector<RouteIndices> routes{{0, 0, 1, 0}, {2, 0, 0, 0}, {1, 0, 2, 1}, {0, 0, 0, 1}};
    for (const RouteIndices& r : routes)
        network.connect(0, r[0], r[1], r[2], r[3], false);

    // Onto itself, from a hole, from outside the list, to a negative entry: nothing happens.
    network.moveNode(0, 1, 1);
    network.moveNode(0, 5, 1);
    network.moveNode(0, -1, 1);
    network.moveNode(0, 1, -1);
    network.moveNode(4, 0, 1);
    EXPECT_EQ(nodesOf(network, 0), nodes);
    EXPECT_EQ(routesOf(network, 0), routes);
    EXPECT_EQ(deletions, 0);

    network.moveNode(0, 0, 2); // node 2 and its routes go; node 0 moves to entry 2
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(nodesOf(network, 0), (std::vector<VLNetNode*>{nullptr, nodes[1], nodes[0]}));
    // {2, 0, 0, 0} and {1, 0, 2, 1} touched the deleted node and went. In the others 0 becomes 2,
    // so the self loop {0, 0, 0, 1} changes at both ends into {2, 0, 2, 1}.
    EXPECT_EQ(routesOf(network, 0), (std::vector<RouteIndices>{{2, 0, 1, 0}, {2, 0, 2, 1}}));

    network.moveNode(0, 1, 0);
    EXPECT_EQ(nodesOf(network, 0), (std::vector<VLNetNode*>{nodes[1], nullptr, nodes[0]}));
    // The target was a hole, so nothing is deleted and the route into entry 1 now leads into entry
    // 0.
    EXPECT_EQ(routesOf(network, 0), (std::vector<RouteIndices>{{2, 0, 0, 0}, {2, 0, 2, 1}}));

    // Past the end the list grows with holes up to the target entry.
    network.moveNode(0, 0, 5);
    EXPECT_EQ(nodesOf(network, 0),
              (std::vector<VLNetNode*>{nullptr, nullptr, nodes[0], nullptr, nullptr, nodes[1]}));
    EXPECT_EQ(routesOf(network, 0), (std::vector<RouteIndices>{{2, 0, 5, 0}, {2, 0, 2, 1}}));
    EXPECT_EQ(deletions, 1);

    // A hostile target far past the end is refused instead of growing the list without bound.
    network.moveNode(0, 5, INT32_MAX);
    EXPECT_EQ(network.getNodeCount(0), 6);
    EXPECT_EQ(network.getNode(0, 5), nodes[1]);
}

// Holes are filled from the end of the list rather than by shifting, so few nodes move but their
// order can change. Code that holds node indices must not expect them to survive compaction.
TEST(VLNetworkTest, CompactMovesTheLastNodesIntoTheHoles)
{
    struct Case
    {
        std::vector<PortCounts> nodes;
        std::vector<RouteIndices> routes;
        std::vector<std::int32_t> order; // old entries, in their new order
        std::vector<RouteIndices> routesAfter;
    };
    // In the first row the node at entry 2 fills entry 1, so 2 becomes 1 in both routes. In the
    // second the last node fills entry 0 while 1 and 2 stay, so {3, 0, 1, 0} becomes {0, 0, 1, 0}.
    // A part of holes ends empty, and one without holes is unchanged.
    const Case cases[] = {
        {{{1, 1}, kHole, {1, 1}, kHole},
         {{2, 0, 0, 0}, {0, 0, 2, 0}},
         {0, 2},
         {{1, 0, 0, 0}, {0, 0, 1, 0}}},
        {{kHole, {1, 1}, {1, 1}, {1, 1}},
         {{1, 0, 2, 0}, {3, 0, 1, 0}},
         {3, 1, 2},
         {{1, 0, 2, 0}, {0, 0, 1, 0}}},
        {{kHole, kHole}, {}, {}, {}},
        {{{0, 1}, {1, 0}}, {{0, 0, 1, 0}}, {0, 1}, {{0, 0, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        VLNetwork network(1);
        buildPart(network, 0, c.nodes, c.routes);
        const std::vector<VLNetNode*> before = nodesOf(network, 0);
        network.compactNodes(0);
        std::vector<VLNetNode*> expected;
        for (std::int32_t old : c.order)
            expected.push_back(before[static_cast<std::size_t>(old)]);
        EXPECT_EQ(nodesOf(network, 0), expected);
        EXPECT_EQ(routesOf(network, 0), c.routesAfter);
    }
    VLNetwork network(1);
    network.compactNodes(1);
}

// Pruning walks routes backwards from the kept node, deletes what was not reached, and compacts
// the rest. X goes although S feeds it, because being downstream of the kept node does not count.
TEST(VLNetworkTest, PruneKeepsTheUpstreamOfOneNodeInItsOwnPart)
{
    // Network part 1: A(0) -> B(3) -> S(2); Y(4) -> X(1) <- S. Part 0 holds a broken route that
    // only a validation of part 0 would remove.
    const std::vector<PortCounts> nodes{{0, 1}, {2, 1}, {2, 1}, {1, 1}, {0, 1}};
    const std::vector<RouteIndices> routes{{0, 0, 3, 0}, {3, 0, 2, 0}, {4, 0, 1, 0}, {2, 0, 1, 1}};
    for (bool premarked : {false, true})
    {
        SCOPED_TRACE(premarked ? "Y marked by an earlier walk" : "no earlier marks");
        VLNetwork network(2);
        buildPart(network, 0, {{1, 1}}, {{0, 0, 0, 0}});
        // Source 9 does not exist in part 0. The route count checked at the end shows that pruning
        // part 1 leaves this part unvalidated.
        network.getRoute(0, 0)->setSourceNode(9);
        buildPart(network, 1, nodes, routes);
        const std::vector<VLNetNode*> before = nodesOf(network, 1);
        // Pruning does not clear old marks first, so a node already marked 1 counts as reached. Y
        // then survives although no route leads from it to S.
        if (premarked)
            before[4]->setMark(1);

        network.pruneUnreachable(1, 2);
        // Without the mark entries 1 and 4 become holes, and B, the last node, moves to entry 1.
        // With the mark Y is last and fills entry 1, so B stays at entry 3.
        const std::vector<VLNetNode*> kept =
            premarked ? std::vector<VLNetNode*>{before[0], before[4], before[2], before[3]}
                      : std::vector<VLNetNode*>{before[0], before[3], before[2]};
        EXPECT_EQ(nodesOf(network, 1), kept);
        // B moving from 3 to 1 renumbers both routes in the unmarked run. In the marked run Y is
        // kept but its route into X is not, since X is deleted.
        EXPECT_EQ(routesOf(network, 1),
                  premarked ? (std::vector<RouteIndices>{{0, 0, 3, 0}, {3, 0, 2, 0}})
                            : (std::vector<RouteIndices>{{0, 0, 1, 0}, {1, 0, 2, 0}}));
        EXPECT_EQ(network.getRouteCount(0), 1);
    }

    // Without a node to keep nothing is pruned.
    VLNetwork network(1);
    // A hole, an entry past the end and a negative entry name no node to start from. Treating them
    // as an empty walk would delete the whole part; the count of 3 shows that the hole is not
    // compacted either.
    buildPart(network, 0, {{0, 1}, kHole, {1, 0}}, {});
    for (std::int32_t node : {1, 3, -1})
        network.pruneUnreachable(0, node);
    EXPECT_EQ(network.getNodeCount(0), 3);
}

// A binding ties a node input to a control index. The network finds the node by its id within one
// part and checks the input before storing; -1 stands for no binding.
TEST(VLNetworkTest, ControlBindings)
{
    VLNetwork network(2);
    buildPart(network, 0, {{3, 1}, kHole, {2, 1}}, {});
    buildPart(network, 1, {{1, 1}}, {});
    VLNetNode* node = network.getNode(0, 0);
    const std::int64_t id = node->getId();

    struct Case
    {
        std::int32_t part;
        std::int64_t id;
        std::int32_t input;
        std::int32_t control;
        std::int32_t result;
        std::int32_t stored; // in node 0's input, when set
    };
    // Node 0 has three inputs, so 3 and -1 give result 13. Result 12 covers an id that is not in
    // the named part, including a real id looked up in the wrong part. Negative control indices
    // are accepted and stored as -1, which makes -5 a way to unbind.
    const Case cases[] = {
        {0, id, 0, 4, 7, 4},
        {0, id, 2, 0, 7, 0},
        {0, id, 1, -5, 7, -1},
        {0, id, 1, INT32_MIN, 7, -1},
        {0, id, 3, 2, 13, 0},
        {0, id, -1, 2, 13, 0},
        {0, VLNetNode().getId(), 0, 2, 12, 0},
        {1, id, 0, 2, 12, 0},
        {2, id, 0, 2, 12, 0},
        {-1, id, 0, 2, 12, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " control " << c.control);
        EXPECT_EQ(network.setNodeInputControlMap(c.part, c.id, c.input, c.control), c.result);
        if (c.result == VLNetwork::kResultBindingSet)
        {
            EXPECT_EQ(node->getInputControlMap(c.input), c.stored);
        }
    }
    // The refused binding to input 3 stored nothing on the node.
    EXPECT_EQ(node->getInputControlMap(3), -1);

    // unmapControl clears every binding to the index in its part, also past the input count.
    network.setNodeInputControlMap(0, id, 1, 4);
    // Set on the node directly, which skips the network's input check, so a binding exists past
    // the three inputs. Clearing by input count alone would miss it.
    node->setInputControlMap(5, 4);
    network.getNode(0, 2)->setInputControlMap(1, 4);
    network.getNode(0, 2)->setInputControlMap(0, 3);
    network.getNode(1, 0)->setInputControlMap(0, 4);
    // Clears by control index, not by input: the bindings to 0 and 3 stay. Part 0 also has a hole
    // at entry 1 that the walk must pass over, and part 1 keeps its own binding to 4.
    network.unmapControl(0, 4);
    network.unmapControl(3, 4);
    EXPECT_EQ(node->getInputControlMap(0), -1);
    EXPECT_EQ(node->getInputControlMap(1), -1);
    EXPECT_EQ(node->getInputControlMap(2), 0);
    EXPECT_EQ(node->getInputControlMap(5), -1);
    EXPECT_EQ(network.getNode(0, 2)->getInputControlMap(0), 3);
    EXPECT_EQ(network.getNode(0, 2)->getInputControlMap(1), -1);
    EXPECT_EQ(network.getNode(1, 0)->getInputControlMap(0), 4);
}

// The signature adds the four indices of the routes in all parts, wrapping at 32 bits. It has to
// be computed without signed overflow, which is undefined in C++.
TEST(VLNetworkTest, RouteSignatureWrapsAroundInThirtyTwoBits)
{
    VLNetwork network(3);
    EXPECT_EQ(network.routeSignature(), 0);
    buildPart(network, 2, {{0, 0}, {0, 1}, {4, 0}}, {{1, 0, 2, 3}});
    // 1 + 0 + 2 + 3 = 6, and parts without routes add nothing.
    EXPECT_EQ(network.routeSignature(), 6);
    buildPart(network, 0, {{1, 1}}, {{0, 0, 0, 0}});
    VLNetRoute* route = network.getRoute(0, 0);
    route->setSourceNode(INT32_MAX);
    route->setSourceOutput(INT32_MAX);
    route->setDestinationNode(1);
    // INT32_MAX twice plus 1 is 2^32 - 1, which wraps to -1; the 6 of part 2 brings the total to
    // 5.
    EXPECT_EQ(network.routeSignature(), -1 + 6);
    route->setSourceNode(INT32_MIN);
    route->setSourceOutput(INT32_MIN);
    route->setDestinationNode(INT32_MIN);
    route->setDestinationInput(-6);
    // The -6 cancels the 6 of part 2. Three times INT32_MIN is -3 * 2^31, which wraps to
    // INT32_MIN.
    EXPECT_EQ(network.routeSignature(), INT32_MIN);
}

TEST(VLNetworkTest, NodeQueries)
{
    VLNetwork network(3);
    buildPart(network, 0, {{1, 1}, kHole, {0, 1}}, {});
    buildPart(network, 2, {{1, 1}}, {});
    VLNetNode* last = network.getNode(0, 2);
    EXPECT_EQ(network.getPartCount(), 3);
    EXPECT_EQ(network.getNodeCount(0), 3);
    EXPECT_EQ(network.getNodeCount(1), 0);
    EXPECT_EQ(network.getNodeCount(3), 0);
    EXPECT_EQ(network.getNodeCount(-1), 0);
    // The smallest list decides: the parts hold 3, 0 and 1 entries, holes included. After a node
    // is added to part 1 the counts are 3, 1 and 1.
    EXPECT_EQ(network.getMinimumNodeCount(), 0);
    network.addNode(1, new TrackedNode(0, 0));
    EXPECT_EQ(network.getMinimumNodeCount(), 1);
    // With no parts there is no smallest list, so the answer is 0. A negative part count makes a
    // network with no parts.
    EXPECT_EQ(VLNetwork(0).getMinimumNodeCount(), 0);
    EXPECT_EQ(VLNetwork(-4).getPartCount(), 0);

    // Lookups that meet a hole, a bad entry or a bad part answer null or -1 without logging, and
    // the captured text must still be empty at the end.
    test::LogCapture log;
    EXPECT_EQ(network.getNode(0, 1), nullptr);
    EXPECT_EQ(network.getNode(0, 3), nullptr);
    EXPECT_EQ(network.getNode(0, -1), nullptr);
    EXPECT_EQ(network.getNode(5, 0), nullptr);
    EXPECT_EQ(network.getNodeById(0, last->getId()), last);
    EXPECT_EQ(network.getNodeById(2, last->getId()), nullptr);
    EXPECT_EQ(network.indexOfNodeId(0, last->getId()), 2);
    EXPECT_EQ(network.indexOfNodeId(1, last->getId()), -1);
    EXPECT_EQ(network.indexOfNodeId(9, last->getId()), -1);
    EXPECT_TRUE(network.hasNodeWithId(network.getNode(2, 0)->getId()));
    // The temporary node supplies an id that no node in this network carries.
    EXPECT_FALSE(network.hasNodeWithId(VLNetNode().getId()));
    EXPECT_EQ(log.text(), "");
}

// setExecutionList stores a copy of the list it is given, so the caller's list and the installed
// one are separate objects with the same descriptors and signature.
TEST(VLNetworkTest, ExecutionListInstallation)
{
    VLNetwork network(3);
    buildPart(network, 0, {{1, 1}, {0, 1}}, {{1, 0, 0, 0}});
    buildPart(network, 1, {{0, 1}}, {});
    // buildExecutionList installs the list in part 0 as well as returning it, so two handles share
    // it from here on.
    VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, 0);

    network.setExecutionList(1, list);
    VLSmartPtr<VLNetworkInfo> installed = network.getExecutionList(1);
    ASSERT_FALSE(installed.isNull());
    EXPECT_NE(installed, list);
    EXPECT_EQ(installed->getDescriptorCount(), 2);
    EXPECT_EQ(installed->getSignature(), list->getSignature());
    // peekExecutionList gives the raw pointer to the installed object without a reference of its
    // own, and null for a part that is empty or out of range.
    EXPECT_EQ(network.peekExecutionList(1), installed.get());
    EXPECT_EQ(network.peekExecutionList(2), nullptr);
    EXPECT_EQ(network.peekExecutionList(-1), nullptr);

    // Bad parts change nothing; an empty list clears.
    network.setExecutionList(3, list);
    network.setExecutionList(-1, list);
    network.clearExecutionList(7);
    network.clearExecutionList(-2);
    EXPECT_EQ(network.getExecutionList(1), installed);
    EXPECT_TRUE(network.getExecutionList(3).isNull());
    network.setExecutionList(1, VLSmartPtr<VLNetworkInfo>());
    EXPECT_TRUE(network.getExecutionList(1).isNull());
    EXPECT_EQ(network.peekExecutionList(1), nullptr);
    network.clearExecutionList(0);
    EXPECT_TRUE(network.getExecutionList(0).isNull());
    // Part 1 held a copy and part 0 has been cleared, so this handle is the last one. A higher
    // count would mean the network still kept a reference.
    EXPECT_EQ(list.useCount(), 1); // released by the network
}

// Nodes, routes and the execution list change places together. Route indices count within their
// part, so they stay right without renumbering.
TEST(VLNetworkTest, SwapPartsExchangesEverything)
{
    VLNetwork network(3);
    buildPart(network, 0, {{1, 1}, {0, 1}}, {{1, 0, 0, 0}});
    buildPart(network, 2, {{0, 2}}, {});
    const std::vector<VLNetNode*> nodes0 = nodesOf(network, 0);
    const std::vector<VLNetNode*> nodes2 = nodesOf(network, 2);
    VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, 0);

    // A pair with a bad part, or the same part twice, changes nothing. The first pair spells out
    // its type so that the bare braces after it can be read as pairs.
    for (auto bad : {std::pair<int, int>{0, 3}, {-1, 0}, {2, 2}, {INT32_MAX, INT32_MIN}})
        network.swapParts(bad.first, bad.second);
    EXPECT_EQ(nodesOf(network, 0), nodes0);
    EXPECT_EQ(network.getExecutionList(0), list);

    network.swapParts(2, 0);
    EXPECT_EQ(nodesOf(network, 0), nodes2);
    EXPECT_EQ(nodesOf(network, 2), nodes0);
    EXPECT_EQ(network.getRouteCount(0), 0);
    EXPECT_EQ(routesOf(network, 2), (std::vector<RouteIndices>{{1, 0, 0, 0}}));
    EXPECT_TRUE(network.getExecutionList(0).isNull());
    // The very same list object has moved, unlike setExecutionList, which installs a copy.
    EXPECT_EQ(network.getExecutionList(2), list);
}

TEST(VLNetworkTest, ClearPartReleasesTheListBeforeItsNodes)
{
    int deletions = 0;
    VLNetwork network(2);
    network.addNode(0, new TrackedNode(1, 1, &deletions));
    network.addNode(0, new TrackedNode(0, 1, &deletions));
    network.connect(0, 1, 0, 0, 0, false);
    network.addNode(1, new TrackedNode(0, 1, &deletions));
    network.buildExecutionList(0, 0);
    network.buildExecutionList(1, 0);

    // Two of the three tracked nodes belong to part 0. The node and the list of part 1 must come
    // through untouched, and the list of part 0 must go because its nodes do.
    network.clearPart(0);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(network.getNodeCount(0), 0);
    EXPECT_EQ(network.getRouteCount(0), 0);
    EXPECT_TRUE(network.getExecutionList(0).isNull());
    EXPECT_FALSE(network.getExecutionList(1).isNull());
    network.clearPart(2);
    network.clearPart(-1);
    EXPECT_EQ(network.getNodeCount(1), 1);
}

// Activation reaches nodes and routes through the part's execution list, so a list must be built
// first. A part without one is passed over, whether it is being switched on or off.
TEST(VLNetworkTest, ActivationFollowsTheExecutionLists)
{
    VLNetwork network(2);
    buildPart(network, 0, {{1, 1}, {0, 1}}, {{1, 0, 0, 0}});
    buildPart(network, 1, {{0, 1}}, {});
    network.setPartActive(0, true); // no list yet
    EXPECT_FALSE(network.getNode(0, 0)->isActive());

    // Node 1 feeds node 0, so a list built for node 0 takes in both nodes and the route between
    // them.
    network.buildExecutionList(0, 0);
    network.setPartActive(0, true);
    network.setPartActive(5, true);
    EXPECT_TRUE(network.getNode(0, 0)->isActive());
    EXPECT_TRUE(network.getNode(0, 1)->isActive());
    EXPECT_TRUE(network.getRoute(0, 0)->isActive());
    EXPECT_FALSE(network.getNode(1, 0)->isActive());

    network.setActive(true);
    EXPECT_TRUE(network.isActive());
    EXPECT_FALSE(network.getNode(1, 0)->isActive()); // activating the network activates no part
    // Switched on by hand, since the network has no list to do it through. This lets the last
    // check show that switching the network off does not reach it.
    network.getNode(1, 0)->setActive(true);
    network.setActive(false);
    EXPECT_FALSE(network.isActive());
    EXPECT_FALSE(network.getNode(0, 0)->isActive());
    EXPECT_FALSE(network.getRoute(0, 0)->isActive());
    EXPECT_TRUE(network.getNode(1, 0)->isActive()); // part 1 has no list
}

TEST(VLNetworkTest, ResetReachesEveryNode)
{
    int resets = 0;
    VLNetwork network(2);
    network.addNode(0, new TrackedNode(0, 1, nullptr, &resets));
    network.replaceNode(0, 1, nullptr);
    network.addNode(0, new TrackedNode(0, 1, nullptr, &resets));
    network.addNode(1, new TrackedNode(0, 1, nullptr, &resets));
    network.reset();
    // One reset from each tracked node over both parts. No execution list is built, so reset works
    // from the node lists themselves.
    EXPECT_EQ(resets, 3);
}

// The copy gets new nodes and routes with new node ids, starts inactive and has no execution list.
// By the activation rules its parts stay off until a list is built for them.
TEST(VLNetworkTest, CopyClonesNodesAndRoutesButNoLists)
{
    VLNetwork network(2);
    buildPart(network, 1, {{1, 1}, kHole, {0, 2}}, {{2, 1, 0, 0}});
    // A value other than the port counts, to show that the settings of a node are carried over and
    // not just its shape.
    network.getNode(1, 0)->setInputScale(0, 0.5);
    network.buildExecutionList(1, 0);
    network.setActive(true);

    const std::unique_ptr<VLNetwork> copy = test::cloneAs(network);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getClassName(), "VLNetwork");
    EXPECT_NE(copy->getId(), network.getId());
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(copy->getPartCount(), 2);
    EXPECT_EQ(copy->getNodeCount(0), 0);
    // The hole is copied as an entry. Dropping it would move the last node to entry 1, and the
    // route from entry 2 would then point past the end.
    ASSERT_EQ(copy->getNodeCount(1), 3);
    EXPECT_EQ(copy->getNode(1, 1), nullptr);
    for (std::int32_t n : {0, 2})
    {
        EXPECT_NE(copy->getNode(1, n), network.getNode(1, n));
        EXPECT_NE(copy->getNode(1, n)->getId(), network.getNode(1, n)->getId());
    }
    EXPECT_EQ(copy->getNode(1, 0)->getInputScale(0), 0.5);
    EXPECT_EQ(copy->getNode(1, 2)->getPortCount(kOut), 2);
    // Equal indices but separate route objects, so editing a route of the copy leaves the source
    // network alone.
    EXPECT_EQ(routesOf(*copy, 1), routesOf(network, 1));
    EXPECT_NE(copy->getRoute(1, 0), network.getRoute(1, 0));
    EXPECT_TRUE(copy->getExecutionList(1).isNull());
    EXPECT_EQ(copy->getExecutionList(0), nullptr);
}

} // namespace
} // namespace velmora
