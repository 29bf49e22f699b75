// Throughput of one 256-frame block of each source kind (oscillator, pulse-width modulator,
// noise, constant, MIDI key input, sampler) at its default settings, in samples per second.
// Inputs without a meaning of their own for the kind read a steady 440 Hz or 0.5. Then a
// constant feeding an oscillator, bound as a voice binds them.

#include "bench/BenchmarkTable.h"
#include "network/VLOpExecDesc.h"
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

/** A constant of 1.0 into an oscillator at 440 Hz through a pair of blocks that alternate
    block by block. With the blocks' fill records (argument 1, as a voice binds them) the
    constant leaves a block that still holds its value and the oscillator does not search its
    input for a change; without them (argument 0) both do the whole work every block. */
void constantIntoOscillator(benchmark::State& state)
{
    VLRenderEngineAttributes attributes;
    VLOpConstantPcm constant(&attributes);
    VLOpOscillator oscillator(&attributes);
    oscillator.setInputScale(0, 440.0);
    constant.setActive(true);
    oscillator.setActive(true);

    const bool records = state.range(0) != 0;
    std::vector<double> blocks(4 * static_cast<std::size_t>(kBlock));
    double* const halves[4] = {&blocks[0], &blocks[kBlock], &blocks[2 * kBlock],
                               &blocks[3 * kBlock]};
    VLBlockFill fills[2];
    VLBlockFill* fill0 = records ? &fills[0] : nullptr;
    VLBlockFill* fill1 = records ? &fills[1] : nullptr;
    VLOpExecDesc source;
    source.setOutputCount(1);
    source.bindOutput(0, halves[0], halves[1], fill0, fill1);
    VLOpExecDesc reader;
    reader.setInputCount(1);
    reader.setOutputCount(1);
    reader.bindInput(0, halves[0], halves[1], fill0, fill1);
    reader.bindOutput(0, halves[2], halves[3]);

    std::int32_t parity = 0;
    for (auto _ : state)
    {
        constant.process(0, nullptr, 1, source.getOutputBlocks(parity), kBlock, &source);
        oscillator.process(1, reader.getInputBlocks(parity), 1, reader.getOutputBlocks(parity),
                           kBlock, &reader);
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
        parity ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(constantIntoOscillator)->Arg(0)->Arg(1);

} // namespace
