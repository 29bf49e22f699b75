// Throughput of the envelope, sequencer, sample-and-hold and gate operators: one internal block
// of 256 frames per iteration at default settings, in samples per second. Every input carries
// a slow sine between 0 and 1, so triggers rise and fall and the envelopes keep working.

#include "network/VLRenderEngineAttributes.h"
#include "network/VLOpExecDesc.h"
#include "network/operators/VLOpAdsrEnvelope.h"
#include "network/operators/VLOpExponential.h"
#include "network/operators/VLOpGate.h"
#include "network/operators/VLOpSampleHold.h"
#include "network/operators/VLOpTimeSequencer.h"
#include "network/operators/VLOpValueSequencer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

constexpr std::int32_t kBlock = kInternalBlockFrames;

template <class Kind> void renderBlock(benchmark::State& state)
{
    VLRenderEngineAttributes attributes;
    Kind op(&attributes);
    op.setActive(true);
    const std::int32_t inputCount = op.getPortCount(VLNetNode::kInputPort);
    const std::int32_t outputCount = op.getPortCount(VLNetNode::kOutputPort);

    // 64 blocks of input, rendered in turn: a signal that goes on, without work between
    // the timed calls.
    constexpr std::int32_t kBlocks = 64;
    std::vector<double> signal(static_cast<std::size_t>(kBlocks * kBlock));
    for (std::size_t f = 0; f < signal.size(); ++f)
        signal[f] = 0.5 + 0.5 * std::sin(static_cast<double>(f) * 0.001);
    std::vector<std::vector<double>> out(static_cast<std::size_t>(outputCount),
                                         std::vector<double>(kBlock));
    std::vector<const double*> inputs(static_cast<std::size_t>(inputCount));
    std::vector<double*> outputs;
    VLOpExecDesc descriptor;
    for (std::int32_t i = 0; i < inputCount; ++i)
        descriptor.setInputBufferId(i, i + outputCount);
    for (auto& block : out)
        outputs.push_back(block.data());

    std::int32_t next = 0;
    for (auto _ : state)
    {
        const double* block = signal.data() + static_cast<std::ptrdiff_t>(next) * kBlock;
        for (const double*& input : inputs)
            input = block;
        next = (next + 1) % kBlocks;
        op.process(inputCount, inputs.data(), outputCount, outputs.data(), kBlock, &descriptor);
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

BENCHMARK_TEMPLATE(renderBlock, VLOpAdsrEnvelope);
BENCHMARK_TEMPLATE(renderBlock, VLOpExponential);
BENCHMARK_TEMPLATE(renderBlock, VLOpTimeSequencer);
BENCHMARK_TEMPLATE(renderBlock, VLOpValueSequencer);
BENCHMARK_TEMPLATE(renderBlock, VLOpSampleHold);
BENCHMARK_TEMPLATE(renderBlock, VLOpGate);

} // namespace
