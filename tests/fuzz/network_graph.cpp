// Builds networks of plain nodes from the fuzz bytes and runs a program of edits on them
// (hostile part, node, port and route indices included), then builds execution lists from
// chosen start nodes and checks what the voice relies on: every listed input reads a buffer id
// that is -1 or below the list's output count, connected inputs and only they have one, each
// node is listed once, and the ids follow the ports.

#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "network/VLNetNode.h"
#include "network/VLNetwork.h"
#include "network/VLNetworkInfo.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

using namespace velmora;
using velmora::test::require;

namespace
{

/** The program's bytes, with the indices this target chooses. */
class Program : public test::FuzzBytes
{
public:
    using FuzzBytes::FuzzBytes;

    /** Mostly small indices around the lists' lengths, sometimes extreme ones. */
    std::int32_t index()
    {
        // The extremes sit at the ends of the 32-bit range, where adding or subtracting one in a
        // bounds check could overflow.
        static constexpr std::int32_t kSpecial[] = {
            INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, -1, -2, 1 << 20, -(1 << 20),
            16,        17,        65536,         -65536};
        const std::uint8_t b = byte();
        // Bytes below 224 give -4 to 35, so 45 becomes 1. The 32 bytes above pick from the twelve
        // special values, and 224 gives entry 8, which is 16.
        if (b < 224)
            return static_cast<std::int32_t>(b % 40) - 4;
        return kSpecial[b % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
    }

    // The same scheme for 64-bit range bounds: 240 of the 256 byte values give -4 to 35, the other
    // 16 pick an extreme.
    std::int64_t wide()
    {
        const std::uint8_t b = byte();
        if (b < 240)
            return static_cast<std::int64_t>(b % 40) - 4;
        static constexpr std::int64_t kSpecial[] = {INT64_MAX, INT64_MIN, INT32_MAX,
                                                    INT32_MIN, -1,        1LL << 40};
        return kSpecial[b % 6];
    }
};

// Tested before the edits that can lengthen a part, not after them. It keeps the cost of one input
// bounded and does not state a limit of the network itself.
constexpr std::int32_t kMaxNodesPerPart = 48;

// Draws 0 to 19 ports for each side. The caller owns the node until a network accepts it.
VLNetNode* makeNode(Program& program)
{
    auto* node = new VLNetNode();
    // Counts past the limit are refused and leave the node as it was.
    node->setPortCount(VLNetNode::kInputPort, program.byte() % 20);
    node->setPortCount(VLNetNode::kOutputPort, program.byte() % 20);
    return node;
}

// Checks a freshly built list against the network it came from, so it must run before the next
// edit. The first pass collects nodes and output ids, the second follows each input back to the
// output that feeds it.
void checkList(const VLNetwork& network, std::int32_t part, std::int32_t start,
               const VLSmartPtr<VLNetworkInfo>& list)
{
    const VLNetNode* startNode = network.getNode(part, start);
    // A list exists exactly when the start node does; an empty slot or a hostile index must give
    // null.
    require(list.isNull() == (startNode == nullptr));
    // The part has to keep the very list that the build returned, not an equal copy.
    require(network.getExecutionList(part) == list);
    if (list.isNull())
        return;
    require(list->getSignature() == network.routeSignature());
    const std::int32_t total = list->getOutputCount();
    const std::int32_t count = list->getDescriptorCount();
    require(count >= 1 && count <= network.getNodeCount(part));
    // The start node comes last, so whatever it depends on has been listed by then.
    require(list->getDescriptor(count - 1)->getNodeIndex() == start);

    std::set<std::int32_t> listedNodes;
    std::set<std::int32_t> outputIds;
    std::int32_t outputs = 0;
    for (std::int32_t d = 0; d < count; ++d)
    {
        const VLNodeExecDesc* descriptor = list->getDescriptor(d);
        require(descriptor != nullptr);
        require(listedNodes.insert(descriptor->getNodeIndex()).second);
        const VLNetNode* node = network.getNode(part, descriptor->getNodeIndex());
        require(node != nullptr);
        require(descriptor->getSourceCount() == node->getPortCount(VLNetNode::kInputPort));
        require(descriptor->getOutputBufferCount() == node->getPortCount(VLNetNode::kOutputPort));
        require(descriptor->getSourceCount() <= VLNetNode::kMaxPortCount);
        require(descriptor->getOutputBufferCount() <= VLNetNode::kMaxPortCount);
        for (std::int32_t k = 0; k < descriptor->getOutputBufferCount(); ++k)
        {
            const std::int32_t id = descriptor->getOutputBufferId(k);
            require(id >= 0 && id < total);
            require(outputIds.insert(id).second);
        }
        outputs += descriptor->getOutputBufferCount();
    }
    // The ids are distinct and below the total, so an equal sum means they fill the range without
    // gaps. Two nodes with 2 and 3 outputs must use exactly the ids 0 to 4.
    require(outputs == total);

    for (std::int32_t d = 0; d < count; ++d)
    {
        const VLNodeExecDesc* descriptor = list->getDescriptor(d);
        for (std::int32_t i = 0; i < descriptor->getSourceCount(); ++i)
        {
            const std::int32_t id = descriptor->getInputBufferId(i);
            const std::int32_t source = descriptor->getSourceNode(i);
            const std::uint8_t flag = descriptor->getVisitedFlag(i);
            require(id == -1 || (id >= 0 && id < total));
            require(flag == 0 || flag == 1);
            // Source node and buffer id are set together or missing together. One without the
            // other would leave an input half connected.
            require((source >= 0) == (id >= 0));
            if (source < 0)
            {
                require(descriptor->getSourceOutput(i) == -1 && flag == 0);
                continue;
            }
            // The feeder has to be in the list, but its position is not checked: a route that
            // closes a loop can have its source listed after the node that reads it.
            const VLNodeExecDesc* feeder = list->findDescriptorForNode(source);
            require(feeder != nullptr);
            require(feeder->getOutputBufferId(descriptor->getSourceOutput(i)) == id);
        }
    }
}

// Holds only right after validateRoutes, since edits such as a changed port count may leave routes
// that point at ports that are gone. The set shows that no input is fed by two routes.
void checkValidRoutes(const VLNetwork& network, std::int32_t part)
{
    std::set<std::pair<std::int32_t, std::int32_t>> fed;
    for (std::int32_t r = 0; r < network.getRouteCount(part); ++r)
    {
        const VLNetRoute* route = network.getRoute(part, r);
        const VLNetNode* source = network.getNode(part, route->getSourceNode());
        const VLNetNode* destination = network.getNode(part, route->getDestinationNode());
        require(source != nullptr && destination != nullptr);
        require(route->getSourceOutput() >= 0 &&
                route->getSourceOutput() < source->getPortCount(VLNetNode::kOutputPort));
        require(route->getDestinationInput() >= 0 &&
                route->getDestinationInput() < destination->getPortCount(VLNetNode::kInputPort));
        require(fed.insert({route->getDestinationNode(), route->getDestinationInput()}).second);
    }
}

void run(Program& program)
{
    const std::int32_t partCount = 1 + program.byte() % 3;
    VLNetwork network(partCount);
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        const std::int32_t nodes = program.byte() % 24;
        for (std::int32_t n = 0; n < nodes; ++n)
        {
            // About one slot in eight is left empty by placing null just past the end, so later
            // edits and builds meet gaps between the nodes.
            if (program.byte() % 8 == 0)
                network.replaceNode(part, network.getNodeCount(part), nullptr);
            else
                network.addNode(part, makeNode(program));
        }
    }

    // Stops at 256 edits or when the bytes run out, whichever comes first.
    for (int step = 0; step < 256 && !program.empty(); ++step)
    {
        // One time in eight the part is any index, hostile ones included. Otherwise it is 0 to 2,
        // which can still lie past the end when the network has fewer than three parts.
        const std::int32_t part = program.byte() % 8 == 0 ? program.index() : program.byte() % 3;
        switch (program.byte() % 21)
        {
        case 0:
            if (network.getNodeCount(part) < kMaxNodesPerPart)
            {
                // The pointer is released only when the network accepts the node. After a refusal,
                // for instance for a part that does not exist, it deletes the node here.
                std::unique_ptr<VLNetNode> node(makeNode(program));
                if (network.addNode(part, node.get()))
                    node.release();
            }
            break;
        case 1:
        {
            // One replacement in four is null, which asks for an emptied slot; releasing a null
            // pointer afterwards does no harm.
            std::unique_ptr<VLNetNode> node(program.byte() % 4 == 0 ? nullptr : makeNode(program));
            if (network.getNodeCount(part) < kMaxNodesPerPart &&
                network.replaceNode(part, program.index(), node.get()))
                node.release();
            break;
        }
        // Three of the 21 cases connect, so that routes build up faster than single edits remove
        // them.
        case 2:
        case 3:
        case 4:
        {
            // Drawing each index into its own local fixes the order in which the bytes are read,
            // which the order of call arguments would not.
            const std::int32_t a = program.index();
            const std::int32_t b = program.index();
            const std::int32_t c = program.index();
            const std::int32_t d = program.index();
            const VLNetRoute* route = network.connect(part, a, b, c, d, program.byte() % 2 == 0);
            if (route != nullptr)
            {
                // An accepted route must be the last one of its part and also the one found for
                // its input. An older route left on the same input could be found in its place.
                require(network.getRoute(part, network.getRouteCount(part) - 1) == route);
                require(network.findRoute(part, route->getDestinationNode(),
                                          route->getDestinationInput()) == route);
            }
            break;
        }
        case 5:
        {
            const VLNetRoute* route = network.getRoute(part, program.index());
            // Half of the routes found are removed by their own ends, and that must succeed. All
            // other draws try arbitrary ends, where the result is free.
            if (route != nullptr && program.byte() % 2 == 0)
                require(network.disconnect(part, route->getSourceNode(), route->getSourceOutput(),
                                           route->getDestinationNode(),
                                           route->getDestinationInput()));
            else
                network.disconnect(part, program.index(), program.index(), program.index(),
                                   program.index());
            break;
        }
        case 6:
        {
            VLIRange run;
            // Both bounds are 64-bit and may be extreme, so a minimum of INT64_MAX with a width of
            // 35 has an end that does not fit in 64 bits.
            run.setMinimum(program.wide());
            run.setWidth(program.wide());
            network.removeNodes(part, run, program.byte() % 2 == 0);
            break;
        }
        case 7:
            if (network.getNodeCount(part) < kMaxNodesPerPart)
                network.moveNode(part, program.index(), program.index());
            break;
        case 8:
            // Compacting must leave no empty slot, whichever ones the setup or earlier edits made.
            network.compactNodes(part);
            for (std::int32_t n = 0; n < network.getNodeCount(part); ++n)
                require(network.getNode(part, n) != nullptr);
            break;
        case 9:
            network.pruneUnreachable(part, program.index());
            break;
        case 10:
        {
            const bool wrap = program.byte() % 2 == 0;
            network.validateRoutes(part, wrap);
            checkValidRoutes(network, part);
            break;
        }
        case 11:
            network.swapParts(part, program.index());
            break;
        case 12:
        {
            // The source index may name another part or none, so a part can hold a list that
            // describes foreign nodes until its next build, or null.
            const std::int32_t from = program.index();
            network.setExecutionList(part, network.getExecutionList(from));
            break;
        }
        case 13:
            // The checks apply to a part index that does not exist as well: its counts must read
            // as zero and its list as null.
            network.clearPart(part);
            require(network.getNodeCount(part) == 0 && network.getRouteCount(part) == 0);
            require(network.getExecutionList(part).isNull());
            break;
        case 14:
            // Changes ports beneath existing routes and leaves those routes unvalidated, so later
            // builds have to cope with routes to missing ports.
            if (VLNetNode* node = network.getNode(part, program.index()))
                node->setPortCount(program.byte() % 2 == 0 ? VLNetNode::kInputPort
                                                           : VLNetNode::kOutputPort,
                                   program.index());
            break;
        case 15:
        case 16:
        {
            // Kept in a local because the check needs the same start index that the build was
            // given.
            const std::int32_t start = program.index();
            checkList(network, part, start, network.buildExecutionList(part, start));
            break;
        }
        case 17:
            if (program.byte() % 2 == 0)
            {
                network.unmapControl(part, program.index());
            }
            else if (const VLNetNode* node = network.getNode(part, program.index()))
            {
                const std::int32_t result = network.setNodeInputControlMap(
                    part, node->getId(), program.index(), program.index());
                // With a node that exists, the call must answer 7 or 13; no plain node may report
                // anything else, whatever the two indices are.
                require(result == 7 || result == 13);
            }
            break;
        case 18:
        {
            const std::int32_t start = program.index();
            // The remainder keeps its sign, so the minimum lies between -63 and 63, and zero or
            // less is met by any node count.
            const std::int32_t minimum = program.index() % 64;
            const bool enough = network.buildWithMinimumNodes(part, start, minimum);
            // Without enough nodes nothing is built; otherwise the list is the start node's.
            if (network.getNodeCount(part) >= minimum && network.getNode(part, start) != nullptr)
                checkList(network, part, start, network.getExecutionList(part));
            if (enough)
                require(network.getExecutionList(part)->getDescriptorCount() >= minimum);
            break;
        }
        case 19:
            network.clearExecutionList(part);
            break;
        case 20:
        {
            // The clone must carry the same routes by signature. It is deleted at the end of the
            // case, and the activity changes and the reset go to the original.
            std::unique_ptr<VLObject> copy(network.clone());
            auto* cloned = dynamic_cast<VLNetwork*>(copy.get());
            require(cloned != nullptr && cloned->routeSignature() == network.routeSignature());
            network.setPartActive(part, program.byte() % 2 == 0);
            network.setActive(program.byte() % 2 == 0);
            network.reset();
            break;
        }
        default:
            break;
        }
    }

    // Lists from chosen start nodes of every part.
    for (std::int32_t part = 0; part < partCount; ++part)
    {
        for (int k = 0; k < 4; ++k)
        {
            const std::int32_t start = program.index();
            checkList(network, part, start, network.buildExecutionList(part, start));
        }
        // Validated only after the four builds, so those ran on whatever routes the edits had
        // left.
        network.validateRoutes(part, false);
        checkValidRoutes(network, part);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Program program(data, size);
    run(program);
    return 0;
}
