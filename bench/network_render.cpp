// The cost of running a 32-operator layer network for one 256-frame block, the way a voice
// runs it: an Input feeding six chains of pass-through, sum and product operators (each
// chain's sum fed back from the chain's end), the chains cascading into one Output, with
// several inputs bound to ramping control values. Samples per second of one block.

#include "engine/VLControlValue.h"
#include "engine/VLRenderEngineAttributes.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpProduct.h"
#include "network/operators/VLOpSum.h"
#include "tests/support/NetworkRenderFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

/** The network: Input -> per chain c: thru -> sum (+ feedback from the chain's end) ->
    product (x Input) -> thru -> end sum (+ previous chain's end) ... -> Output. */
struct Network
{
    explicit Network(VLRenderEngineAttributes& engine) : fixture(engine)
    {
        for (std::int32_t k = 0; k < kControls; ++k)
        {
            values.push_back(std::make_unique<VLControlValue>());
            values.back()->setValue(0.25 + 0.03 * k);
            values.back()->processValueChange();
            pointers.append(values.back().get());
        }
        fixture.setControlValues(&pointers);

        const std::int32_t input = fixture.addOperator(new VLOpInput(&engine));
        std::int32_t previousEnd = -1;
        for (std::int32_t c = 0; c < kChains; ++c)
        {
            auto* head = new VLOpPassThrough(&engine);
            head->setInputScale(0, 0.5 + 0.1 * c);
            head->setInputControlMap(0, c % kControls);
            const std::int32_t t1 = fixture.addOperator(head);
            auto* feedbackSum = twoInputs<VLOpSum>(engine);
            feedbackSum->setInputScale(1, 0.25);
            const std::int32_t s = fixture.addOperator(feedbackSum);
            auto* product = twoInputs<VLOpProduct>(engine);
            product->setInputControlMap(1, (c + 6) % kControls);
            const std::int32_t p = fixture.addOperator(product);
            const std::int32_t t2 = fixture.addOperator(new VLOpPassThrough(&engine));
            auto* endSum = twoInputs<VLOpSum>(engine);
            endSum->setInputControlMap(0, (c + 12) % kControls);
            const std::int32_t e = fixture.addOperator(endSum);

            fixture.connect(input, 0, t1, 0);
            fixture.connect(t1, 0, s, 0);
            fixture.connect(e, 0, s, 1); // feedback: read one block late
            fixture.connect(s, 0, p, 0);
            fixture.connect(input, 0, p, 1);
            fixture.connect(p, 0, t2, 0);
            fixture.connect(t2, 0, e, 0);
            if (previousEnd >= 0)
                fixture.connect(previousEnd, 0, e, 1);
            previousEnd = e;
        }
        auto* output = new VLOpOutput(&engine);
        outputNode = fixture.addOperator(output);
        fixture.connect(previousEnd, 0, outputNode, 0);
        fixture.connect(input, 0, outputNode, 1);
        fixture.build(outputNode);
        output->noteOn(60, 1.0);
        operators = fixture.getNetwork().getNodeCount(0);

        for (std::int32_t c = 0; fixture.getInputChannel(c) != nullptr; ++c)
            for (std::int32_t f = 0; f < NetworkRenderFixture::kFrames; ++f)
                fixture.getInputChannel(c)[f] = 0.3 * std::sin(0.02 * f * (c + 1));
    }

    std::vector<std::unique_ptr<VLControlValue>> values;
    VLVector<VLControlValue*> pointers;
    NetworkRenderFixture fixture;
    std::int32_t outputNode = -1;
    std::int32_t operators = 0;
};

} // namespace

static void NetworkRender32(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    Network network(engine);
    std::int32_t block = 0;
    for (auto _ : state)
    {
        // A control moves every block, so bound gains ramp as they do under automation.
        VLControlValue& moving = *network.values[static_cast<std::size_t>(block % kControls)];
        moving.setValue(0.2 + 0.05 * (block % 10));
        moving.processValueChange();
        network.fixture.renderBlock();
        benchmark::DoNotOptimize(network.fixture.getOutputChannel(0));
        ++block;
    }
    state.counters["operators"] = network.operators;
    state.SetItemsProcessed(state.iterations() * NetworkRenderFixture::kFrames);
}
BENCHMARK(NetworkRender32);
