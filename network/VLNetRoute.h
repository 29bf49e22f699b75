#pragma once

#include "foundation/VLObject.h"

#include <cstdint>

namespace velmora
{

/** An edge of a patch graph: carries the block of one output port of one node into one input
    port of another (or the same) node.

    A route holds four indices and nothing else: source node, source output, destination node,
    destination input. Node indices are positions in the node list of the network part that
    owns the route (VLNetwork); the route is meaningless outside that part. A route may start
    and end at the same node (a one-operator feedback loop).

    Routes are made only with the four-index constructor and the copy constructor. Everyone
    reads the indices; only the network writes them, when it renumbers nodes or folds indices.

    Threads: not synchronised; used with the network that owns it. */
class VLNetRoute : public VLObject
{
public:
    VLNetRoute(std::int32_t sourceNode, std::int32_t sourceOutput, std::int32_t destinationNode,
               std::int32_t destinationInput);

    /** A new object id and the source's active flag; the same four indices. */
    VLNetRoute(const VLNetRoute& other);

    ~VLNetRoute() override;

    /** A copy made by the copy constructor. */
    VLObject* clone() const override;

    /** "VLNetRoute". */
    const char* getClassName() const override;

    std::int32_t getSourceNode() const { return sourceNode; }
    std::int32_t getSourceOutput() const { return sourceOutput; }
    std::int32_t getDestinationNode() const { return destinationNode; }
    std::int32_t getDestinationInput() const { return destinationInput; }

    /** True when all four indices equal the given ones. */
    bool matches(std::int32_t source, std::int32_t output, std::int32_t destination,
                 std::int32_t input) const
    {
        return sourceNode == source && sourceOutput == output && destinationNode == destination &&
               destinationInput == input;
    }

    // Written by the network only (renumbering and folding).
    void setSourceNode(std::int32_t value) { sourceNode = value; }
    void setSourceOutput(std::int32_t value) { sourceOutput = value; }
    void setDestinationNode(std::int32_t value) { destinationNode = value; }
    void setDestinationInput(std::int32_t value) { destinationInput = value; }

private:
    std::int32_t sourceNode;
    std::int32_t sourceOutput;
    std::int32_t destinationNode;
    std::int32_t destinationInput;
};

} // namespace velmora
