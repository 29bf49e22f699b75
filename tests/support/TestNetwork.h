#pragma once

#include "network/VLNetNode.h"
#include "network/VLNetwork.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace velmora::test
{

/** A plain node that reports its deletion and its resets through counters the test owns. */
class TrackedNode : public VLNetNode
{
public:
    TrackedNode(std::int32_t inputs, std::int32_t outputs, int* deletions = nullptr,
                int* resets = nullptr)
        : deletionCounter(deletions), resetCounter(resets)
    {
        setPortCount(kInputPort, inputs);
        setPortCount(kOutputPort, outputs);
    }
    ~TrackedNode() override
    {
        if (deletionCounter != nullptr)
            ++*deletionCounter;
    }
    void reset() override
    {
        if (resetCounter != nullptr)
            ++*resetCounter;
    }

private:
    int* deletionCounter;
    int* resetCounter;
};

/** Ports of one node of a test graph: {inputs, outputs}; {-1, -1} stands for a hole. */
using PortCounts = std::pair<std::int32_t, std::int32_t>;

/** A route of a test graph: {source node, source output, destination node, destination input}. */
using RouteIndices = std::array<std::int32_t, 4>;

inline constexpr PortCounts kHole{-1, -1};

/** Fills a part with plain nodes and routes made by connect without wrap; answers false when
    a route was refused. */
inline bool buildPart(VLNetwork& network, std::int32_t part, const std::vector<PortCounts>& nodes,
                      const std::vector<RouteIndices>& routes)
{
    for (const PortCounts& ports : nodes)
    {
        if (ports == kHole)
            network.replaceNode(part, network.getNodeCount(part), nullptr);
        else
            network.addNode(part, new TrackedNode(ports.first, ports.second));
    }
    bool allMade = true;
    for (const RouteIndices& r : routes)
        allMade = network.connect(part, r[0], r[1], r[2], r[3], false) != nullptr && allMade;
    return allMade;
}

/** The routes of a part as index quadruples, in list order. */
inline std::vector<RouteIndices> routesOf(const VLNetwork& network, std::int32_t part)
{
    std::vector<RouteIndices> routes;
    for (std::int32_t i = 0; i < network.getRouteCount(part); ++i)
    {
        const VLNetRoute* r = network.getRoute(part, i);
        routes.push_back({r->getSourceNode(), r->getSourceOutput(), r->getDestinationNode(),
                          r->getDestinationInput()});
    }
    return routes;
}

/** The nodes of a part, holes as null. */
inline std::vector<VLNetNode*> nodesOf(const VLNetwork& network, std::int32_t part)
{
    std::vector<VLNetNode*> nodes;
    for (std::int32_t i = 0; i < network.getNodeCount(part); ++i)
        nodes.push_back(network.getNode(part, i));
    return nodes;
}

} // namespace velmora::test
