// Throughput of one 256-frame block of each source kind (oscillator, pulse-width modulator,
// noise, constant, MIDI key input, sampler) at its default settings, in samples per second.
// Inputs without a meaning of their own for the kind read a steady 440 Hz or 0.5.

#include "bench/BenchmarkTable.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpMidiKeyIn.h"
#include "network/operators/VLOpNoise.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpPulseWidthModulator.h"
#include "network/operators/VLOpSampler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

constexpr std::int32_t kBlock = kInternalBlockFrames;

/** Renders blocks of the operator made by Op(owner), activated, with every input block at
    `inputValue`. */
template <class Op> void renderKind(benchmark::State& state, double inputValue)
{
    VLRenderEngineAttributes attributes;
    Op op(&attributes);
    op.setActive(true);
    op.noteOn(69, 1.0);

    const std::int32_t inputs = op.getPortCount(VLNetNode::kInputPort);
    const std::int32_t outputs = op.getPortCount(VLNetNode::kOutputPort);
    std::vector<std::vector<double>> inputBlocks(static_cast<std::size_t>(inputs),
                                                 std::vector<double>(kBlock, inputValue));
    std::vector<std::vector<double>> outputBlocks(static_cast<std::size_t>(outputs),
                                                  std::vector<double>(kBlock));
    std::vector<const double*> in;
    for (const auto& block : inputBlocks)
        in.push_back(block.data());
    std::vector<double*> out;
    for (auto& block : outputBlocks)
        out.push_back(block.data());

    for (auto _ : state)
    {
        op.process(inputs, in.data(), outputs, out.data(), kBlock, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Each kind with the value its inputs hold.
const bench::NamedBenchmark<double> kinds[] = {
    {"oscillator", renderKind<VLOpOscillator>, 440.0},
    {"pulseWidthModulator", renderKind<VLOpPulseWidthModulator>, 0.5},
    {"noise", renderKind<VLOpNoise>, 0.5},
    {"constant", renderKind<VLOpConstantPcm>, 0.0},
    {"midiKeyIn", renderKind<VLOpMidiKeyIn>, 0.0},
    {"sampler", renderKind<VLOpSampler>, 0.5},
};
const bool kindsRegistered = bench::registerBenchmarks(kinds);

} // namespace
