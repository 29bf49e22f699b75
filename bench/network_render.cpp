// The cost of running a 32-operator layer network for one 256-frame block, the way a voice
// runs it: an Input feeding six chains of pass-through, sum and product operators (each
// chain's sum fed back from the chain's end), the chains cascading into one Output, with
// several inputs bound to ramping control values, rendered by the stand-alone fixture and by
// a voice. Samples per second of one block.

#include "engine/VLPolyPatch.h"
#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSum.h"
#include "tests/support/NetworkRenderFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

constexpr std::int32_t kChains = 6;
constexpr std::int32_t kControls = 16;

/** Operators of a two-input sum or product. */
template <class T> T* twoInputs(VLRenderEngineAttributes& engine)
{
    auto* op = new T(&engine);
    op->setPortCount(VLNetNode::kInputPort, 2);
    return op;
}

/** Builds the network: Input -> per chain c: thru -> sum (+ feedback from the chain's end) ->
    product (x Input) -> thru -> end sum (+ previous chain's end) ... -> Output. `add` takes
    an operator and answers its node index, `connect` makes a route; answers the Output. */
template <class Add, class Connect>
VLOpOutput* buildChains(VLRenderEngineAttributes& engine, Add add, Connect connect,
                        std::int32_t& outputNode)
{
    const std::int32_t input = add(new VLOpInput(&engine));
    std::int32_t previousEnd = -1;
    for (std::int32_t c = 0; c < kChains; ++c)
    {
        auto* head = new VLOpPassThrough(&engine);
        head->setInputScale(0, 0.5 + 0.1 * c);
        head->setInputControlMap(0, c % kControls);
        const std::int32_t t1 = add(head);
        auto* feedbackSum = twoInputs<VLOpSum>(engine);
        feedbackSum->setInputScale(1, 0.25);
        const std::int32_t s = add(feedbackSum);
        auto* product = twoInputs<VLOpProduct>(engine);
        product->setInputControlMap(1, (c + 6) % kControls);
        const std::int32_t p = add(product);
        const std::int32_t t2 = add(new VLOpPassThrough(&engine));
        auto* endSum = twoInputs<VLOpSum>(engine);
        endSum->setInputControlMap(0, (c + 12) % kControls);
        const std::int32_t e = add(endSum);

        connect(input, 0, t1, 0);
        connect(t1, 0, s, 0);
        connect(e, 0, s, 1); // feedback: read one block late
        connect(s, 0, p, 0);
        connect(input, 0, p, 1);
        connect(p, 0, t2, 0);
        connect(t2, 0, e, 0);
        if (previousEnd >= 0)
            connect(previousEnd, 0, e, 1);
        previousEnd = e;
    }
    auto* output = new VLOpOutput(&engine);
    outputNode = add(output);
    connect(previousEnd, 0, outputNode, 0);
    connect(input, 0, outputNode, 1);
    return output;
}

/** Control values that the benchmarks move, one per block, so bound gains ramp as they do
    under automation. */
struct Controls
{
    Controls()
    {
        for (std::int32_t k = 0; k < kControls; ++k)
        {
            values.push_back(std::make_unique<VLControlValue>());
            values.back()->setValue(0.25 + 0.03 * k);
            values.back()->processValueChange();
            pointers.append(values.back().get());
        }
    }

    void move(std::int32_t block)
    {
        VLControlValue& moving = *values[static_cast<std::size_t>(block % kControls)];
        moving.setValue(0.2 + 0.05 * (block % 10));
        moving.processValueChange();
    }

    std::vector<std::unique_ptr<VLControlValue>> values;
    VLVector<VLControlValue*> pointers;
};

double inputSample(std::int32_t channel, std::int32_t frame)
{
    return 0.3 * std::sin(0.02 * frame * (channel + 1));
}

/** The network in the render fixture. */
struct Network
{
    explicit Network(VLRenderEngineAttributes& engine) : fixture(engine)
    {
        fixture.setControlValues(&controls.pointers);
        VLOpOutput* output = buildChains(
            engine, [this](VLOperator* op) { return fixture.addOperator(op); },
            [this](std::int32_t s, std::int32_t o, std::int32_t d, std::int32_t i)
            { fixture.connect(s, o, d, i); },
            outputNode);
        fixture.build(outputNode);
        output->noteOn(60, 1.0);
        operators = fixture.getNetwork().getNodeCount(0);

        for (std::int32_t c = 0; fixture.getInputChannel(c) != nullptr; ++c)
            for (std::int32_t f = 0; f < NetworkRenderFixture::kFrames; ++f)
                fixture.getInputChannel(c)[f] = inputSample(c, f);
    }

    Controls controls;
    NetworkRenderFixture fixture;
    std::int32_t outputNode = -1;
    std::int32_t operators = 0;
};

/** The same network as layer 0 of a running voice. */
struct Voice
{
    explicit Voice(VLRenderEngineAttributes& engine) : voice(&engine)
    {
        voice.setParameterValues(&controls.pointers);
        buildChains(
            engine,
            [this](VLOperator* op)
            {
                voice.addNode(0, op);
                op->setControlValues(&controls.pointers);
                return voice.getNodeCount(0) - 1;
            },
            [this](std::int32_t s, std::int32_t o, std::int32_t d, std::int32_t i)
            { voice.connect(0, s, o, d, i, false); },
            outputNode);
        voice.setActive(true);
        voice.buildExecutionList(0, outputNode);
        voice.prepareLayer(0);
        voice.setLayerRunning(0, 0, true);
        voice.noteOn(60, 1.0);
        for (std::int32_t c = 0; c < 2; ++c)
        {
            for (std::int32_t f = 0; f < kInternalBlockFrames; ++f)
                inputs[c][f] = inputSample(c, f);
            inputPointers[c] = inputs[c];
            outputPointers[c] = outputs[c];
        }
    }

    void renderBlock()
    {
        // The part clears its outputs before its voices add into them.
        for (auto& channel : outputs)
            std::fill(std::begin(channel), std::end(channel), 0.0);
        voice.render(2, inputPointers, 2, outputPointers, kInternalBlockFrames);
    }

    Controls controls;
    VLPolyPatch voice;
    std::int32_t outputNode = -1;
    double inputs[2][kInternalBlockFrames] = {};
    double outputs[2][kInternalBlockFrames] = {};
    const double* inputPointers[2] = {};
    double* outputPointers[2] = {};
};

/** Renders blocks, moving the controls before each: `render` renders one block and keeps its
    output from being optimised away. */
template <class Render>
void renderBlocks(benchmark::State& state, Controls& controls, Render render,
                  std::int32_t operators, std::int32_t frames)
{
    std::int32_t block = 0;
    for (auto _ : state)
    {
        controls.move(block);
        render();
        ++block;
    }
    state.counters["operators"] = operators;
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

static void NetworkRender32(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    Network network(engine);
    renderBlocks(
        state, network.controls,
        [&]
        {
            network.fixture.renderBlock();
            benchmark::DoNotOptimize(network.fixture.getOutputChannel(0));
        },
        network.operators, NetworkRenderFixture::kFrames);
}
BENCHMARK(NetworkRender32);

static void VoiceRender32(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    Voice voice(engine);
    renderBlocks(
        state, voice.controls,
        [&]
        {
            voice.renderBlock();
            benchmark::DoNotOptimize(voice.outputs[0][0]);
        },
        voice.voice.getNodeCount(0), kInternalBlockFrames);
}
BENCHMARK(VoiceRender32);
