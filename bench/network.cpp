// Building the execution list of a 100-node layer: node 0 (the output) is fed through a
// chain that reaches every node, about half of the nodes take a second input from a node a few
// places further down (so sources are shared and reached twice), and one node in eight takes a
// third input from a node nearer the output (a feedback route). Items are listed nodes.

#include "network/VLNetNode.h"
#include "network/VLNetwork.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

using namespace velmora;

namespace
{

constexpr std::int32_t kNodes = 100;

void buildLayer(VLNetwork& network)
{
    std::mt19937 random(7);
    const auto pick = [&random](std::int32_t low, std::int32_t high)
    { return std::uniform_int_distribution<std::int32_t>(low, high)(random); };
    for (std::int32_t n = 0; n < kNodes; ++n)
    {
        auto* node = new VLNetNode();
        node->setPortCount(VLNetNode::kInputPort, n == kNodes - 1 ? 0 : 3);
        node->setPortCount(VLNetNode::kOutputPort, n == 0 ? 0 : pick(1, 2));
        network.addNode(0, node);
    }
    const auto outputOf = [&](std::int32_t n)
    { return pick(0, network.getNode(0, n)->getPortCount(VLNetNode::kOutputPort) - 1); };
    for (std::int32_t n = 0; n + 1 < kNodes; ++n)
    {
        network.connect(0, n + 1, outputOf(n + 1), n, 0, false);
        if (n + 2 < kNodes && pick(0, 1) == 0)
        {
            const std::int32_t source = pick(n + 2, n + 8 < kNodes ? n + 8 : kNodes - 1);
            network.connect(0, source, outputOf(source), n, 1, false);
        }
        if (n > 1 && pick(0, 7) == 0)
        {
            const std::int32_t source = pick(1, n - 1);
            network.connect(0, source, outputOf(source), n, 2, false);
        }
    }
}

void buildExecutionList(benchmark::State& state)
{
    VLNetwork network(1);
    buildLayer(network);
    std::int64_t listed = 0;
    for (auto _ : state)
    {
        VLSmartPtr<VLNetworkInfo> list = network.buildExecutionList(0, 0);
        listed += list->getDescriptorCount();
        benchmark::DoNotOptimize(list.get());
    }
    state.SetItemsProcessed(listed);
    state.counters["listed"] =
        static_cast<double>(listed) / static_cast<double>(state.iterations());
    state.counters["routes"] = network.getRouteCount(0);
}
BENCHMARK(buildExecutionList);

} // namespace
