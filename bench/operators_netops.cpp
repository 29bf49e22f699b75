// One 256-frame block of each routing kind at its default settings, in samples per second,
// plus the widest forms: a sum and a product of 15 inputs (the most an edit can set) and an Output
// with three panned groups and bound controls.

#include "bench/BenchmarkTable.h"
#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace velmora;

namespace
{

constexpr std::int32_t kFrames = 256;
constexpr std::int32_t kPorts = 16;

/** Sixteen input blocks of quiet sines and sixteen output blocks. */
struct Blocks
{
    Blocks() : in(kPorts, std::vector<double>(kFrames)), out(kPorts, std::vector<double>(kFrames))
    {
        for (std::int32_t b = 0; b < kPorts; ++b)
        {
            for (std::int32_t f = 0; f < kFrames; ++f)
                in[b][f] = 0.05 * std::sin((b + 1) * 0.013 * f) + 0.5;
            inputs[b] = in[b].data();
            outputs[b] = out[b].data();
        }
    }
    std::vector<std::vector<double>> in;
    std::vector<std::vector<double>> out;
    const double* inputs[kPorts];
    double* outputs[kPorts];
};

/** Renders blocks through an active operator, each by render (blocks). */
template <class Render> void renderEach(benchmark::State& state, VLOperator& op, Render render)
{
    Blocks blocks;
    op.setActive(true);
    op.noteOn(60, 1.0);
    for (auto _ : state)
    {
        render(blocks);
        benchmark::DoNotOptimize(blocks.out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

/** Renders blocks through an active operator with its own input count and `outputCount`
    output blocks (the part's channels for the Output). */
void renderBlocks(benchmark::State& state, VLOperator& op, std::int32_t inputCount,
                  std::int32_t outputCount)
{
    renderEach(state, op, [&](Blocks& blocks) {
        op.process(inputCount, blocks.inputs, outputCount, blocks.outputs, kFrames, nullptr);
    });
}

} // namespace

static void Input(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpInput op(&engine);
    renderBlocks(state, op, engine.getInputChannelCount(), 1);
}
BENCHMARK(Input);

static void Output(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpOutput op(&engine);
    renderBlocks(state, op, op.getPortCount(1), engine.getOutputChannelCount());
}
BENCHMARK(Output);

// The first Output of a part writes its blocks instead of adding into them: with its panned
// group (compressing), and with the mono input alone below the compressor's threshold, where
// one compressor pass serves every channel.
static void OutputReplacing(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpOutput op(&engine);
    const bool monoOnly = state.range(0) != 0;
    if (monoOnly)
    {
        op.setPortCount(1, 0);
        op.setPreCompressionVolume(0.5);
    }
    renderEach(state, op, [&](Blocks& blocks) {
        op.processReplacing(op.getPortCount(1), blocks.inputs, engine.getOutputChannelCount(),
                            blocks.outputs, kFrames, nullptr);
    });
}
BENCHMARK(OutputReplacing)->Arg(0)->Arg(1);

static void OutputThreeGroupsBound(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    std::vector<std::unique_ptr<VLControlValue>> values;
    VLVector<VLControlValue*> pointers;
    for (std::int32_t k = 0; k < 6; ++k)
    {
        values.push_back(std::make_unique<VLControlValue>());
        values.back()->setValue(0.5);
        values.back()->processValueChange();
        pointers.append(values.back().get());
    }
    VLOpOutput op(&engine);
    op.setPortCount(1, 13);
    for (std::int32_t g = 0; g < 3; ++g)
    {
        op.setInputControlMap(4 * g + 1, 2 * g);
        op.setInputControlMap(4 * g + 2, 2 * g + 1);
    }
    op.setControlValues(&pointers);
    renderBlocks(state, op, 13, engine.getOutputChannelCount());
}
BENCHMARK(OutputThreeGroupsBound);

namespace
{

/** A combining kind with `inputCount` inputs; 0 keeps its default count. */
template <class Op> void combine(benchmark::State& state, std::int32_t inputCount)
{
    VLRenderEngineAttributes engine;
    Op op(&engine);
    if (inputCount > 0)
        op.setPortCount(VLNetNode::kInputPort, inputCount);
    renderBlocks(state, op, op.getPortCount(VLNetNode::kInputPort), 1);
}

// Each combining kind with its input count.
const bench::NamedBenchmark<std::int32_t> combiners[] = {
    {"PassThrough", combine<VLOpPassThrough>, 0},       {"Sum", combine<VLOpSum>, 0},
    {"SumFifteenInputs", combine<VLOpSum>, 15},         {"Product", combine<VLOpProduct>, 0},
    {"ProductFifteenInputs", combine<VLOpProduct>, 15},
};
const bool combinersRegistered = bench::registerBenchmarks(combiners);

} // namespace
