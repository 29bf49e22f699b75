/*
 * Holds several patch graphs side by side, one per part, and turns a part into an execution list
 * on request. A part is a node list, a route list and an execution-list slot under one part
 * number. Routes name nodes by index, so operations that move or remove nodes also renumber or
 * delete routes. A removed node may leave a null entry, which keeps the other indices valid until
 * compactNodes closes it. buildExecutionList clears the marks, walks from a start node towards its
 * sources and stores the result. Connecting or replacing nodes does not refresh a stored list; it
 * has to be built again.
 */
#include "network/VLNetwork.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora
{

namespace
{

// Port counts as the walk and the route rules use them: never negative, never more ports than
// a descriptor can bind, whatever a subclass reports.
std::int32_t portsOf(const VLNetNode& node, std::int32_t direction)
{
    const std::int32_t count = node.getPortCount(direction);
    if (count < 0)
        return 0;
    // A reported count of 20 is used as 16. walkForExecution reserves exactly kMaxPortCount slots
    // per node, so a larger count would read into the slots of the next node.
    return count > VLNetNode::kMaxPortCount ? VLNetNode::kMaxPortCount : count;
}

// The range is half open: with a count of 2 the indices 0 and 1 pass, and with a count of 0
// nothing does.
bool withinPorts(std::int32_t index, std::int32_t count)
{
    return index >= 0 && index < count;
}

// Packs an input's address into one key, node in the upper 32 bits and input in the lower: node 2,
// input 3 gives 2 * 4294967296 + 3 = 8589934595. The casts through uint32_t keep a negative value
// from spreading its sign bits into the other half.
std::uint64_t inputKey(std::int32_t node, std::int32_t input)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 32) |
           static_cast<std::uint32_t>(input);
}

} // namespace

// A negative count gives a network with no parts. Each part gets its own node and route vector
// here, and nodesOf and routesOf rely on both existing for every part number below partCount.
VLNetwork::VLNetwork(std::int32_t count) : partCount(count > 0 ? count : 0)
{
    executionLists.autoExtend = true;
    executionLists.setSize(partCount);
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        nodeLists.append(new NodeList());
        routeLists.append(new RouteList());
    }
}

// Copies the graphs but not the execution lists: a list has to be built for, or set on, the copy.
// Null node entries are copied as null so that the indices in the copied routes still name the
// same nodes, while null routes are dropped because nothing refers to a route by position.
VLNetwork::VLNetwork(const VLNetwork& other) : VLObject(), partCount(other.partCount)
{
    executionLists.autoExtend = true;
    executionLists.setSize(partCount);
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        auto* nodes = new NodeList();
        for (const VLNetNode* node : *other.nodesOf(part))
        {
            VLObject* copy = node != nullptr ? node->clone() : nullptr;
            auto* copiedNode = dynamic_cast<VLNetNode*>(copy);
            // A clone that is not a VLNetNode is deleted and a null entry takes its place, so the
            // nodes after it keep their indices.
            if (copiedNode == nullptr)
                delete copy;
            nodes->append(copiedNode);
        }
        nodeLists.append(nodes);

        auto* routes = new RouteList();
        for (const VLNetRoute* route : *other.routesOf(part))
        {
            if (route != nullptr)
                routes->append(new VLNetRoute(*route));
        }
        routeLists.append(routes);
    }
}

// The network owns its nodes, its routes and the vectors that hold them. The execution lists go
// first because they describe nodes that are deleted in the loop below.
VLNetwork::~VLNetwork()
{
    executionLists.clear();
    for (std::int32_t part = partCount - 1; part >= 0; --part)
    {
        NodeList* nodes = nodesOf(part);
        for (std::int32_t i = nodes->size() - 1; i >= 0; --i)
            delete nodes->itemOr(i, nullptr);
        delete nodes;
        RouteList* routes = routesOf(part);
        for (std::int32_t i = routes->size() - 1; i >= 0; --i)
            delete routes->itemOr(i, nullptr);
        delete routes;
    }
}

VLObject* VLNetwork::clone() const
{
    return new VLNetwork(*this);
}

const char* VLNetwork::getClassName() const
{
    return "VLNetwork";
}

void VLNetwork::reset()
{
    for (std::int32_t part = 0; part < partCount; ++part)
        resetPart(part);
}

void VLNetwork::resetPart(std::int32_t part)
{
    if (part < 0 || part >= partCount)
        return;
    const NodeList& nodes = *nodesOf(part);
    for (std::int32_t i = nodes.size() - 1; i >= 0; --i)
    {
        if (VLNetNode* node = nodes.itemOr(i, nullptr))
            node->reset();
    }
}

// Only switching off reaches the parts. Switching on sets the network's own flag alone, and each
// part then has to be activated through setPartActive.
void VLNetwork::setActive(bool active)
{
    if (!active)
    {
        for (std::int32_t part = 0; part < partCount; ++part)
            setPartActive(part, false);
    }
    VLObject::setActive(active);
}

// Does nothing for a part without an execution list. This also holds for the calls from
// setActive(false), so a part's nodes and routes have to be switched off while its list is still
// in place.
void VLNetwork::setPartActive(std::int32_t part, bool active)
{
    if (nodesOf(part) == nullptr || getExecutionList(part).isNull())
        return;
    const NodeList& nodes = *nodesOf(part);
    for (std::int32_t i = nodes.size() - 1; i >= 0; --i)
    {
        if (VLNetNode* node = nodes.itemOr(i, nullptr))
            node->setActive(active);
    }
    const RouteList& routes = *routesOf(part);
    for (std::int32_t i = routes.size() - 1; i >= 0; --i)
    {
        if (VLNetRoute* route = routes.itemOr(i, nullptr))
            route->setActive(active);
    }
}

// Puts node at index and takes ownership when the answer is true; after false it still belongs to
// the caller. An index past the end appends instead of leaving a gap: with 3 entries, index 7
// stores the node at 3. A null node is accepted and leaves a hole. The previous node at index is
// deleted.
bool VLNetwork::replaceNode(std::int32_t part, std::int32_t index, VLNetNode* node)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr || index < 0)
        return false;
    if (index >= nodes->size())
    {
        if (node != nullptr && holdsNode(node))
            return false;
        nodes->append(node);
        return true;
    }
    VLNetNode* old = nodes->itemOr(index, nullptr);
    // Replacing a node by itself must not delete it.
    if (node != nullptr && node == old)
        return true;
    if (node != nullptr && holdsNode(node))
        return false;
    // The entry is overwritten before the old node is deleted, so the list does not hold a pointer
    // to a deleted node.
    nodes->setItem(index, node);
    delete old;

    RouteList& routes = *routesOf(part);
    // Routes at this index survive only where the new node still has the port. If it has 2 inputs,
    // a route into input 1 stays and one into input 2 is deleted; a null node has no ports and
    // loses all its routes.
    const std::int32_t outputs = node != nullptr ? portsOf(*node, VLNetNode::kOutputPort) : 0;
    const std::int32_t inputs = node != nullptr ? portsOf(*node, VLNetNode::kInputPort) : 0;
    for (std::int32_t i = routes.size() - 1; i >= 0; --i)
    {
        const VLNetRoute* route = routes.itemOr(i, nullptr);
        if (route == nullptr)
            continue;
        const bool lostSource =
            route->getSourceNode() == index &&
            (node == nullptr || !withinPorts(route->getSourceOutput(), outputs));
        const bool lostDestination =
            route->getDestinationNode() == index &&
            (node == nullptr || !withinPorts(route->getDestinationInput(), inputs));
        if (lostSource || lostDestination)
            deleteRouteAt(routes, i);
    }
    return true;
}

// Unlike replaceNode, this refuses a null node, so it cannot create a hole. The network owns the
// node only after true.
bool VLNetwork::addNode(std::int32_t part, VLNetNode* node)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr || node == nullptr || holdsNode(node))
        return false;
    nodes->append(node);
    return true;
}

// Adds a route and answers it, or null when a node or port is missing. The network owns the route.
// An input takes one route, so connecting to a fed input replaces the earlier one; repeating an
// identical connection also deletes the old route object, and pointers to it end there.
VLNetRoute* VLNetwork::connect(std::int32_t part, std::int32_t sourceNode,
                               std::int32_t sourceOutput, std::int32_t destinationNode,
                               std::int32_t destinationInput, bool wrap)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return nullptr;
    if (wrap)
    {
        // Wrapping folds indices past the end back into range; a negative index means "none"
        // and is refused rather than turned into some other port or node.
        const std::int32_t count = nodes->size();
        if (count < 1 || sourceNode < 0 || destinationNode < 0)
            return nullptr;
        // With 5 entries, source node 7 becomes 2. The folded index may still hit a hole, which
        // the null check below refuses.
        sourceNode %= count;
        destinationNode %= count;
    }
    VLNetNode* source = nodes->itemOr(sourceNode, nullptr);
    VLNetNode* destination = nodes->itemOr(destinationNode, nullptr);
    if (source == nullptr || destination == nullptr)
        return nullptr;
    const std::int32_t outputs = portsOf(*source, VLNetNode::kOutputPort);
    const std::int32_t inputs = portsOf(*destination, VLNetNode::kInputPort);
    if (wrap)
    {
        // The port counts are tested for zero before the modulo, since a remainder by 0 is
        // undefined.
        if (outputs < 1 || inputs < 1 || sourceOutput < 0 || destinationInput < 0)
            return nullptr;
        destinationInput %= inputs;
        sourceOutput %= outputs;
    }
    if (!withinPorts(sourceOutput, outputs) || !withinPorts(destinationInput, inputs))
        return nullptr;

    // All refusals lie above this line, so a failed connect leaves the existing routes as they
    // were.
    auto* route = new VLNetRoute(sourceNode, sourceOutput, destinationNode, destinationInput);
    RouteList& routes = *routesOf(part);
    for (std::int32_t i = routes.size() - 1; i >= 0; --i)
    {
        const VLNetRoute* existing = routes.itemOr(i, nullptr);
        if (existing != nullptr && existing->getDestinationNode() == destinationNode &&
            existing->getDestinationInput() == destinationInput)
            deleteRouteAt(routes, i);
    }
    routes.append(route);
    return route;
}

// Needs the exact stored indices; nothing is folded here, so a route made with wrap is found only
// under its folded numbers. At most one route is removed, the last match in the list.
bool VLNetwork::disconnect(std::int32_t part, std::int32_t sourceNode, std::int32_t sourceOutput,
                           std::int32_t destinationNode, std::int32_t destinationInput)
{
    RouteList* routes = routesOf(part);
    if (routes == nullptr)
        return false;
    for (std::int32_t i = routes->size() - 1; i >= 0; --i)
    {
        const VLNetRoute* route = routes->itemOr(i, nullptr);
        if (route != nullptr &&
            route->matches(sourceNode, sourceOutput, destinationNode, destinationInput))
        {
            deleteRouteAt(*routes, i);
            return true;
        }
    }
    return false;
}

void VLNetwork::unmapControl(std::int32_t part, std::int32_t controlIndex)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    for (VLNetNode* node : *nodes)
    {
        if (node == nullptr)
            continue;
        // Bindings stored past the input count count too: they come back when ports are added.
        std::int32_t items = node->getPortCount(VLNetNode::kInputPort);
        // The larger of the two counts is searched: a node with 2 inputs but 4 stored bindings has
        // inputs 0 to 3 checked.
        if (node->getControlMapSize() > items)
            items = node->getControlMapSize();
        for (std::int32_t input = 0; input < items; ++input)
        {
            if (node->getInputControlMap(input) == controlIndex)
                node->setInputControlMap(input, -1);
        }
    }
}

// Fills each hole with the last node of the list, so node order is not kept: A, null, B, C becomes
// A, C, B. moveNode renumbers the routes, but indices kept elsewhere, such as in an execution
// list, do not follow.
void VLNetwork::compactNodes(std::int32_t part)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    for (std::int32_t i = 0; i < nodes->size(); ++i)
    {
        if (nodes->itemOr(i, nullptr) != nullptr)
            continue;
        // Trailing holes are dropped first so that the last entry is a real node that can be
        // moved.
        while (nodes->size() > 0 && nodes->itemOr(nodes->size() - 1, nullptr) == nullptr)
            nodes->removeAt(nodes->size() - 1);
        // The trimming may have removed entry i itself, when nothing but holes followed it; then
        // there is nothing left to fill.
        if (i < nodes->size())
            moveNode(part, nodes->size() - 1, i);
    }
}

// Keeps the given node and what feeds it, directly or through other nodes. The kept nodes may get
// new indices, the given node included.
void VLNetwork::pruneUnreachable(std::int32_t part, std::int32_t node)
{
    // Without a node to keep, pruning would delete the whole part.
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr || nodes->itemOr(node, nullptr) == nullptr)
        return;
    markUpstream(part, node);
    deleteUnmarkedNodes(part);
    // Deleting nodes left routes that name empty entries. They have to go before compactNodes,
    // which trims trailing holes without looking at routes; a route left over would attach itself
    // to whichever node is later appended at that index.
    validateRoutes(part, false);
    compactNodes(part);
}

bool VLNetwork::hasNodeWithId(std::int64_t objectId) const
{
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        if (indexOfNodeId(part, objectId) >= 0)
            return true;
    }
    return false;
}

// Counts entries, holes included, so the answer is the limit for indices rather than the number of
// nodes present.
std::int32_t VLNetwork::getNodeCount(std::int32_t part) const
{
    const NodeList* nodes = nodesOf(part);
    return nodes != nullptr ? nodes->size() : 0;
}

// Holes count here too. The answer is 0 for a network without parts.
std::int32_t VLNetwork::getMinimumNodeCount() const
{
    if (partCount < 1)
        return 0;
    std::int32_t smallest = getNodeCount(0);
    for (std::int32_t part = 1; part < partCount; ++part)
    {
        if (getNodeCount(part) < smallest)
            smallest = getNodeCount(part);
    }
    return smallest;
}

VLNetNode* VLNetwork::getNode(std::int32_t part, std::int32_t index) const
{
    const NodeList* nodes = nodesOf(part);
    return nodes != nullptr ? nodes->itemOr(index, nullptr) : nullptr;
}

// An unknown id gives index -1, for which getNode answers null, so no separate check is needed.
VLNetNode* VLNetwork::getNodeById(std::int32_t part, std::int64_t objectId) const
{
    return getNode(part, indexOfNodeId(part, objectId));
}

std::int32_t VLNetwork::indexOfNodeId(std::int32_t part, std::int64_t objectId) const
{
    const NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return -1;
    for (std::int32_t i = 0; i < nodes->size(); ++i)
    {
        const VLNetNode* node = nodes->itemOr(i, nullptr);
        if (node != nullptr && node->getId() == objectId)
            return i;
    }
    return -1;
}

std::int32_t VLNetwork::getRouteCount(std::int32_t part) const
{
    const RouteList* routes = routesOf(part);
    return routes != nullptr ? routes->size() : 0;
}

VLNetRoute* VLNetwork::getRoute(std::int32_t part, std::int32_t index) const
{
    const RouteList* routes = routesOf(part);
    return routes != nullptr ? routes->itemOr(index, nullptr) : nullptr;
}

// The answered pointers still belong to the network and last only until their routes are deleted.
VLVector<VLNetRoute*> VLNetwork::getRoutesInto(std::int32_t part, std::int32_t node) const
{
    VLVector<VLNetRoute*> found;
    if (const RouteList* routes = routesOf(part))
    {
        for (VLNetRoute* route : *routes)
        {
            if (route != nullptr && route->getDestinationNode() == node)
                found.append(route);
        }
    }
    return found;
}

// The first match in list order wins, the same choice walkForExecution makes when several routes
// enter one input.
VLNetRoute* VLNetwork::findRoute(std::int32_t part, std::int32_t node, std::int32_t input) const
{
    if (const RouteList* routes = routesOf(part))
    {
        for (VLNetRoute* route : *routes)
        {
            if (route != nullptr && route->getDestinationNode() == node &&
                route->getDestinationInput() == input)
                return route;
        }
    }
    return nullptr;
}

// Deletes a run of nodes together with the routes that touch it. With compact the later nodes move
// down and keep their order; without it the run becomes holes and no index changes.
void VLNetwork::removeNodes(std::int32_t part, VLIRange run, bool compact)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    // Only the entries that exist are removed: a run reaching past the list neither grows it
    // nor renumbers by entries that were never there.
    std::int64_t first = run.getMinimum();
    std::int64_t count = run.getWidth();
    const std::int64_t size = nodes->size();
    if (count <= 0 || first >= size)
        return;
    if (first < 0)
    {
        // Cuts off the piece of the run below 0: minimum -3 with width 5 gives below = 3, leaving
        // 2 entries from index 0. The negation is done unsigned because the lowest 64-bit value
        // has no signed opposite.
        const std::uint64_t below = 0u - static_cast<std::uint64_t>(first);
        if (static_cast<std::uint64_t>(count) <= below)
            return;
        count = static_cast<std::int64_t>(static_cast<std::uint64_t>(count) - below);
        first = 0;
    }
    // Compared as a difference because first + count could overflow for a very wide run. With 10
    // entries, first 8 and count 5 become count 2.
    if (count > size - first)
        count = size - first;
    const auto low = static_cast<std::int32_t>(first);
    const auto high = static_cast<std::int32_t>(first + count);
    const auto removed = static_cast<std::int32_t>(count);

    // Runs from the top down, so that removing an entry does not shift those still to be removed.
    for (std::int32_t i = high - 1; i >= low; --i)
    {
        VLNetNode* node = nodes->itemOr(i, nullptr);
        if (compact)
            nodes->removeAt(i);
        else
            nodes->setItem(i, nullptr);
        delete node;
    }

    RouteList& routes = *routesOf(part);
    const auto inRun = [low, high](std::int32_t index) { return index >= low && index < high; };
    for (std::int32_t i = routes.size() - 1; i >= 0; --i)
    {
        VLNetRoute* route = routes.itemOr(i, nullptr);
        if (route == nullptr)
            continue;
        if (inRun(route->getSourceNode()) || inRun(route->getDestinationNode()))
        {
            deleteRouteAt(routes, i);
            continue;
        }
        if (!compact)
            continue;
        // Nodes above the run moved down by its length. Removing entries 2 and 3 gives high = 4
        // and removed = 2, so a route end at 5 becomes 3. Ends inside the run were dealt with
        // above, which leaves ends below it unchanged.
        if (route->getSourceNode() >= high)
            route->setSourceNode(route->getSourceNode() - removed);
        if (route->getDestinationNode() >= high)
            route->setDestinationNode(route->getDestinationNode() - removed);
    }
}

// Moves a node to another index and leaves a hole at the old one. A node already at the target is
// deleted with its routes, including routes between it and the moved node.
void VLNetwork::moveNode(std::int32_t part, std::int32_t from, std::int32_t to)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr || from == to || to < 0)
        return;
    VLNetNode* node = nodes->itemOr(from, nullptr);
    if (node == nullptr)
        return;
    // Past the end the list grows with holes up to the target entry; a target absurdly far
    // past the end (a hostile index) is refused rather than allocating without bound.
    if (to - nodes->size() > kMaxMoveExtension)
        return;
    // Clearing the target has to come before the renumbering below: afterwards the moved node's
    // own routes would name this index as well and be deleted with the old ones.
    replaceNode(part, to, nullptr);
    nodes->setItem(to, node);
    nodes->setItem(from, nullptr);
    for (VLNetRoute* route : *routesOf(part))
    {
        if (route == nullptr)
            continue;
        // Both ends are tested separately, since a route from the node to itself needs both
        // changed.
        if (route->getSourceNode() == from)
            route->setSourceNode(to);
        if (route->getDestinationNode() == from)
            route->setDestinationNode(to);
    }
}

// Empties the part but keeps its vectors, so nodes can be added to it again.
void VLNetwork::clearPart(std::int32_t part)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    // The list names these nodes (and a voice's list points at them): it goes first.
    clearExecutionList(part);
    while (nodes->size() > 0)
    {
        VLNetNode* node = nodes->itemOr(nodes->size() - 1, nullptr);
        nodes->removeAt(nodes->size() - 1);
        delete node;
    }
    RouteList& routes = *routesOf(part);
    while (routes.size() > 0)
        deleteRouteAt(routes, routes.size() - 1);
}

// Builds the part's list and, while it has fewer than minimum nodes, connects a node outside the
// list to a free input of a listed one and builds again. The routes added on the way stay even
// when the answer is false.
bool VLNetwork::buildWithMinimumNodes(std::int32_t part, std::int32_t start, std::int32_t minimum)
{
    const NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return false;
    const std::int32_t nodeCount = nodes->size();
    if (nodeCount < minimum)
        return false;
    VLSmartPtr<VLNetworkInfo> list = buildExecutionList(part, start);
    if (list.isNull())
        return false;
    std::int32_t listed = list->getDescriptorCount();
    // An upper bound for the number of passes. It drops by one on each pass, so the loop also ends
    // when connect refuses the route and the list does not grow. Holes are included in nodeCount.
    std::int32_t spare = nodeCount - listed;
    while (listed < minimum)
    {
        if (spare <= 0)
            break;
        std::int32_t unlisted = -1;
        for (std::int32_t i = nodeCount - 1; i >= 0 && unlisted < 0; --i)
        {
            // Holes are skipped, and the highest unlisted index is taken first.
            if (nodes->itemOr(i, nullptr) != nullptr && !list->hasDescriptorForNode(i))
                unlisted = i;
        }
        if (unlisted < 0)
            break;
        std::int32_t targetNode = -1;
        std::int32_t targetInput = -1;
        for (std::int32_t d = 0; d < list->getDescriptorCount() && targetNode < 0; ++d)
        {
            const VLNodeExecDesc* descriptor = list->getDescriptor(d);
            for (std::int32_t i = 0; i < descriptor->getSourceCount(); ++i)
            {
                // A negative buffer id is taken as a free input. The search goes in list order, so
                // inputs of nodes listed earliest are filled first.
                if (descriptor->getInputBufferId(i) < 0)
                {
                    targetNode = descriptor->getNodeIndex();
                    targetInput = i;
                    break;
                }
            }
        }
        if (targetNode < 0)
        {
            // With no free input left, no further node can be joined; a spare of 0 makes the next
            // pass leave the loop.
            spare = 0;
            continue;
        }
        connect(part, unlisted, 0, targetNode, targetInput, false);
        list = buildExecutionList(part, start);
        if (list.isNull())
            return false;
        // Counted anew rather than raised by one, because the joined node brings the nodes that
        // feed it into the list too.
        listed = list->getDescriptorCount();
        --spare;
    }
    return listed >= minimum;
}

VLSmartPtr<VLNetworkInfo> VLNetwork::createNetworkInfo()
{
    return VLSmartPtr<VLNetworkInfo>(new VLNetworkInfo());
}

// Route indices are relative to their part, so exchanging the three slots together needs no
// renumbering. Swapping only some of them would pair routes or a list with another part's nodes.
void VLNetwork::swapParts(std::int32_t a, std::int32_t b)
{
    if (a == b || nodesOf(a) == nullptr || nodesOf(b) == nullptr)
        return;
    nodeLists.swapItems(a, b);
    routeLists.swapItems(a, b);
    executionLists.swapItems(a, b);
}

// Deletes routes whose nodes or ports do not exist and leaves at most one route per input. With
// wrap, indices past the end are folded into range first where that is possible.
void VLNetwork::validateRoutes(std::int32_t part, bool wrap)
{
    RouteList* routes = routesOf(part);
    if (routes == nullptr)
        return;
    const NodeList& nodes = *nodesOf(part);
    const std::int32_t nodeCount = nodes.size();
    std::unordered_set<std::uint64_t> fedInputs;
    // Going from the end makes the last route in the list win an input that several routes enter,
    // as the newest does in connect. It also allows deletion at i during the loop.
    for (std::int32_t i = routes->size() - 1; i >= 0; --i)
    {
        VLNetRoute* route = routes->itemOr(i, nullptr);
        if (route == nullptr)
        {
            routes->removeAt(i);
            continue;
        }
        VLNetNode* source = nodes.itemOr(route->getSourceNode(), nullptr);
        VLNetNode* destination = nodes.itemOr(route->getDestinationNode(), nullptr);
        if ((source == nullptr || destination == nullptr) && wrap && nodeCount > 0 &&
            route->getSourceNode() >= 0 && route->getDestinationNode() >= 0)
        {
            // Both ends are folded though only one may be out of range; the modulo leaves a valid
            // index as it is. With 4 entries, source 6 and destination 1 become 2 and 1.
            route->setSourceNode(route->getSourceNode() % nodeCount);
            route->setDestinationNode(route->getDestinationNode() % nodeCount);
            source = nodes.itemOr(route->getSourceNode(), nullptr);
            destination = nodes.itemOr(route->getDestinationNode(), nullptr);
        }
        bool passes = false;
        if (source != nullptr && destination != nullptr)
        {
            const std::int32_t outputs = portsOf(*source, VLNetNode::kOutputPort);
            const std::int32_t inputs = portsOf(*destination, VLNetNode::kInputPort);
            if (withinPorts(route->getSourceOutput(), outputs) &&
                withinPorts(route->getDestinationInput(), inputs))
            {
                passes = true;
            }
            else if (wrap && outputs > 0 && inputs > 0 && route->getSourceOutput() >= 0 &&
                     route->getDestinationInput() >= 0)
            {
                // As in connect: past the end folds back, a negative port (none) fails.
                route->setDestinationInput(route->getDestinationInput() % inputs);
                route->setSourceOutput(route->getSourceOutput() % outputs);
                passes = true;
            }
        }
        // Tested after the folding, since two routes with different stored inputs may end at the
        // same one: with 2 inputs, input 3 folds to 1. A route that has already failed is not
        // entered and so blocks no other.
        if (passes &&
            !fedInputs.insert(inputKey(route->getDestinationNode(), route->getDestinationInput()))
                 .second)
            passes = false;
        if (!passes)
            deleteRouteAt(*routes, i);
    }
}

// Builds, stores and answers the part's list. The answer is empty for an unknown part or a missing
// start node, and in the second case the stored list is cleared as well.
VLSmartPtr<VLNetworkInfo> VLNetwork::buildExecutionList(std::int32_t part, std::int32_t start)
{
    const NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return VLSmartPtr<VLNetworkInfo>();
    // A list for another graph would be stale: without a start node the part has none.
    if (nodes->itemOr(start, nullptr) == nullptr)
    {
        clearExecutionList(part);
        return VLSmartPtr<VLNetworkInfo>();
    }
    clearMarks(part);
    VLSmartPtr<VLNetworkInfo> list = createNetworkInfo();
    if (list.isNull())
    {
        clearExecutionList(part);
        return list;
    }
    walkForExecution(part, start, *list);
    executionLists.setItem(part, list);
    // Has to follow the complete walk: a source is entered after the node that first reads it, and
    // its output buffer ids exist only from then on.
    list->resolveBuffers();
    list->setSignature(routeSignature());
    return list;
}

VLSmartPtr<VLNetworkInfo> VLNetwork::getExecutionList(std::int32_t part) const
{
    return executionLists.itemOr(part, VLSmartPtr<VLNetworkInfo>());
}

// Stores a clone, so later changes to the caller's list do not reach this network. An empty
// pointer, or a clone of another class, leaves the part without a list.
void VLNetwork::setExecutionList(std::int32_t part, const VLSmartPtr<VLNetworkInfo>& list)
{
    if (nodesOf(part) == nullptr)
        return;
    VLSmartPtr<VLNetworkInfo> copy;
    if (!list.isNull())
    {
        VLObject* cloned = list->clone();
        auto* info = dynamic_cast<VLNetworkInfo*>(cloned);
        if (info == nullptr)
            delete cloned;
        else
            copy.reset(info);
    }
    executionLists.setItem(part, copy);
}

void VLNetwork::clearExecutionList(std::int32_t part)
{
    if (VLSmartPtr<VLNetworkInfo>* item = executionLists.itemPointer(part))
        item->release();
}

// Finds the node by id, which stays the same when nodes change index. Any negative controlIndex is
// stored as -1 and so clears the binding. Inputs beyond the node's port count are refused, so the
// call does not extend its control map.
std::int32_t VLNetwork::setNodeInputControlMap(std::int32_t part, std::int64_t nodeId,
                                               std::int32_t input, std::int32_t controlIndex)
{
    VLNetNode* node = getNodeById(part, nodeId);
    if (node == nullptr)
        return kResultNodeNotFound;
    if (input < 0 || input >= node->getPortCount(VLNetNode::kInputPort))
        return kResultBadArgument;
    node->setInputControlMap(input, controlIndex < 0 ? -1 : controlIndex);
    return kResultBindingSet;
}

// Adds the four indices of all routes in all parts, so an edit in one part can change the
// signature stored with another part's new list. Routes (0, 0, 1, 0) and (2, 1, 3, 0) give 1 + 6 =
// 7. The order of the routes does not matter. The sum is unsigned because it may wrap, which is
// undefined for signed integers.
std::int32_t VLNetwork::routeSignature() const
{
    std::uint32_t sum = 0;
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        for (const VLNetRoute* route : *routesOf(part))
        {
            if (route == nullptr)
                continue;
            sum += static_cast<std::uint32_t>(route->getSourceNode());
            sum += static_cast<std::uint32_t>(route->getSourceOutput());
            sum += static_cast<std::uint32_t>(route->getDestinationNode());
            sum += static_cast<std::uint32_t>(route->getDestinationInput());
        }
    }
    return static_cast<std::int32_t>(sum);
}

void VLNetwork::clearMarks(std::int32_t part)
{
    const NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    for (std::int32_t i = nodes->size() - 1; i >= 0; --i)
    {
        if (VLNetNode* node = nodes->itemOr(i, nullptr))
            node->setMark(0);
    }
}

// Marks the node and follows routes backwards to everything that feeds it. Loops in the graph end
// because an expanded node is not expanded again.
void VLNetwork::markUpstream(std::int32_t part, std::int32_t node)
{
    const NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    // The sources of each destination in route-list order, gathered once instead of scanning
    // every route for every node.
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> sourcesInto;
    for (const VLNetRoute* route : *routesOf(part))
    {
        if (route != nullptr)
            sourcesInto[route->getDestinationNode()].push_back(route->getSourceNode());
    }
    // Depth first with an explicit stack; sources are pushed in reverse so that they are taken
    // in route-list order. Which nodes end up marked does not depend on the order anyway.
    std::vector<std::int32_t> pending{node};
    std::vector<bool> expanded(static_cast<std::size_t>(nodes->size()), false);
    while (!pending.empty())
    {
        const std::int32_t index = pending.back();
        pending.pop_back();
        VLNetNode* current = nodes->itemOr(index, nullptr);
        // The null test has to stand first: a route may name an index outside the list, for which
        // itemOr answers null, and expanded must not be read there. The expanded flag ends loops
        // even if a subclass's setMark stores nothing.
        if (current == nullptr || current->getMark() != 0 ||
            expanded[static_cast<std::size_t>(index)])
            continue;
        current->setMark(1);
        expanded[static_cast<std::size_t>(index)] = true;
        const auto found = sourcesInto.find(index);
        if (found != sourcesInto.end())
            pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
    }
}

// Leaves holes instead of closing up, because the routes still use the old indices at this point.
void VLNetwork::deleteUnmarkedNodes(std::int32_t part)
{
    NodeList* nodes = nodesOf(part);
    if (nodes == nullptr)
        return;
    for (std::int32_t i = nodes->size() - 1; i >= 0; --i)
    {
        VLNetNode* node = nodes->itemOr(i, nullptr);
        if (node != nullptr && node->getMark() == 0)
        {
            nodes->setItem(i, nullptr);
            delete node;
        }
    }
}

// Answers null for an unknown part. routesOf tests the same range, so callers that have checked
// one of the two use the other without a further check.
VLVector<VLNetNode*>* VLNetwork::nodesOf(std::int32_t part) const
{
    if (part < 0 || part >= partCount)
        return nullptr;
    return *nodeLists.itemPointer(part);
}

VLVector<VLNetRoute*>* VLNetwork::routesOf(std::int32_t part) const
{
    if (part < 0 || part >= partCount)
        return nullptr;
    return *routeLists.itemPointer(part);
}

// Searches all parts, since a node held in two entries would be deleted twice.
bool VLNetwork::holdsNode(const VLNetNode* node) const
{
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        for (const VLNetNode* held : *nodesOf(part))
        {
            if (held == node)
                return true;
        }
    }
    return false;
}

// Later routes move down by one, which is why loops that call this run from the end of the list.
void VLNetwork::deleteRouteAt(RouteList& routes, std::int32_t index)
{
    VLNetRoute* route = routes.itemOr(index, nullptr);
    routes.removeAt(index);
    delete route;
}

// Lists the start node first and then its sources, depth first, each reached node once. With
// routes from 1 into input 0 of node 0, from 2 into its input 1, and from 3 into node 1, the order
// is 0, 1, 3, 2.
void VLNetwork::walkForExecution(std::int32_t part, std::int32_t start, VLNetworkInfo& list)
{
    const NodeList& nodes = *nodesOf(part);

    // One frame per node being visited: the frames stand for the recursion of a depth-first
    // walk, so a node's inputs are examined in order and an input whose source is walked gets
    // its flag (0) when the source's frame is done.
    struct Frame
    {
        std::int32_t node;
        VLNodeExecDesc* descriptor;
        // The input being examined. It stays put while the frame of its source is above this one,
        // and moves on when that frame is removed.
        std::int32_t input;
        std::int32_t inputCount;
    };
    std::vector<Frame> frames;

    // The first route in list order into each input, as findRoute answers it, gathered once:
    // one slot per port a listed node can have.
    const std::int32_t nodeCount = nodes.size();
    std::vector<const VLNetRoute*> firstRouteInto(
        static_cast<std::size_t>(nodeCount) * VLNetNode::kMaxPortCount, nullptr);
    for (const VLNetRoute* route : *routesOf(part))
    {
        if (route == nullptr || route->getDestinationNode() < 0 ||
            route->getDestinationNode() >= nodeCount || route->getDestinationInput() < 0 ||
            route->getDestinationInput() >= VLNetNode::kMaxPortCount)
            continue;
        // Node 3, input 2 has slot 3 * 16 + 2 = 50. The range checks above keep the slot inside
        // the vector.
        const std::size_t slot =
            static_cast<std::size_t>(route->getDestinationNode()) * VLNetNode::kMaxPortCount +
            static_cast<std::size_t>(route->getDestinationInput());
        if (firstRouteInto[slot] == nullptr)
            firstRouteInto[slot] = route;
    }

    // Marks were cleared before the walk, so a node is marked exactly when this walk has reached
    // it; the walk keeps its own copy so that a subclass's setMark cannot make it loop.
    std::vector<bool> reached(static_cast<std::size_t>(nodeCount), false);

    // Lists a node and opens its frame. The node counts as reached before its inputs are examined,
    // so a route from the node to itself is found as already reached and does not open a second
    // frame.
    const auto enter = [&](std::int32_t index, VLNetNode& node)
    {
        node.setMark(1);
        reached[static_cast<std::size_t>(index)] = true;
        const std::int32_t outputs = portsOf(node, VLNetNode::kOutputPort);
        const std::int32_t inputs = portsOf(node, VLNetNode::kInputPort);
        list.addOutputCount(outputs);
        VLNodeExecDesc* descriptor = list.addNodeDescriptor();
        descriptor->setNodeIndex(index);
        descriptor->reservePorts(inputs, outputs);
        for (std::int32_t k = 0; k < outputs; ++k)
            descriptor->appendOutputBufferId(list.nextBufferId());
        frames.push_back({index, descriptor, 0, inputs});
    };

    enter(start, *nodes.itemOr(start, nullptr));
    while (!frames.empty())
    {
        Frame& frame = frames.back();
        if (frame.input >= frame.inputCount)
        {
            frames.pop_back();
            if (!frames.empty())
            {
                Frame& parent = frames.back();
                // The parent still stands at the input that led to the finished source, so the
                // flag goes to that input.
                parent.descriptor->setVisitedFlag(parent.input, 0);
                ++parent.input;
            }
            continue;
        }
        const std::int32_t input = frame.input;
        VLNodeExecDesc* descriptor = frame.descriptor;
        const VLNetRoute* route =
            firstRouteInto[static_cast<std::size_t>(frame.node) * VLNetNode::kMaxPortCount +
                           static_cast<std::size_t>(input)];
        VLNetNode* source =
            route != nullptr ? nodes.itemOr(route->getSourceNode(), nullptr) : nullptr;
        // A route from an output its source does not have (the source lost ports) carries
        // nothing: the input is unconnected, so that every connected input has a buffer.
        if (source != nullptr &&
            withinPorts(route->getSourceOutput(), portsOf(*source, VLNetNode::kOutputPort)))
        {
            descriptor->setSource(input, route->getSourceNode(), route->getSourceOutput());
            // The source is already listed, so it is not walked again and the flag becomes 1. This
            // happens in a feedback loop, but also when two nodes read one source: the second
            // reader gets 1.
            if (reached[static_cast<std::size_t>(route->getSourceNode())])
            {
                descriptor->setVisitedFlag(input, 1);
                ++frame.input;
            }
            else
            {
                // The input is not advanced here; that happens when the source's frame is removed.
                enter(route->getSourceNode(), *source); // frame is invalid from here
            }
        }
        else
        {
            descriptor->setSource(input, -1, -1);
            descriptor->setVisitedFlag(input, 0);
            ++frame.input;
        }
    }
}

} // namespace velmora
