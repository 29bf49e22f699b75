// Throughput of one 256-frame block of the spectral tweaker, signal shaper, smoother,
// envelope follower and pitch tracker operators at their default settings, in samples per
// second, plus the spectral tweaker in its heaviest algorithm. The tweaker runs one 512-sample
// spectral hop every other block, so its figure is the average over both kinds of block.

#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpEnvFollower.h"
#include "network/operators/VLOpFreqTweaker.h"
#include "network/operators/VLOpPitchTracker.h"
#include "network/operators/VLOpSignalShaper.h"
#include "network/operators/VLOpSmoother.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace velmora;

namespace
{
constexpr std::int32_t kBlock = 256;

/** Renders blocks of a sine (input 0), a second sine (input 1) and constant controls (the
    other inputs) through an activated operator. */
void renderBlocks(benchmark::State& state, VLOperator& op)
{
    const std::int32_t inputCount = op.getPortCount(VLNetNode::kInputPort);
    std::vector<std::vector<double>> inputs(static_cast<std::size_t>(inputCount),
                                            std::vector<double>(kBlock, 0.5));
    for (std::int32_t i = 0; i < kBlock; ++i)
    {
        inputs[0][static_cast<std::size_t>(i)] = 0.5 * std::sin(0.0627 * i);
        if (inputCount > 1)
            inputs[1][static_cast<std::size_t>(i)] = 0.3 * std::sin(0.0941 * i);
    }
    std::vector<const double*> inputBlocks;
    for (const std::vector<double>& block : inputs)
        inputBlocks.push_back(block.data());
    std::vector<double> output(kBlock, 0.0);
    double* outputs[1] = {output.data()};

    op.setActive(true);
    op.reset();
    for (auto _ : state)
    {
        op.process(inputCount, inputBlocks.data(), 1, outputs, kBlock, nullptr);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

template <class Kind> void defaultBlock(benchmark::State& state)
{
    VLRenderEngineAttributes attributes;
    Kind op(&attributes);
    renderBlocks(state, op);
}
} // namespace

BENCHMARK_TEMPLATE(defaultBlock, VLOpFreqTweaker);
BENCHMARK_TEMPLATE(defaultBlock, VLOpSignalShaper);
BENCHMARK_TEMPLATE(defaultBlock, VLOpSmoother);
BENCHMARK_TEMPLATE(defaultBlock, VLOpEnvFollower);
BENCHMARK_TEMPLATE(defaultBlock, VLOpPitchTracker);

/** The spectral tweaker in its heaviest algorithm, "Morph" (11): two analyses, two polar
    conversions and a peak search around every bin of both spectra per hop. */
static void FreqTweakerMorph(benchmark::State& state)
{
    VLRenderEngineAttributes attributes;
    VLOpFreqTweaker op(&attributes);
    op.setChoiceIndex(0, 10);
    renderBlocks(state, op);
}
BENCHMARK(FreqTweakerMorph);
