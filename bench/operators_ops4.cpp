// Throughput of the biquad, delay, router and vocal colour operator kinds, in samples per
// second: one 256-frame block per iteration at default settings, and the vocal colour kind
// with everything it can do switched on.

#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpDelay.h"
#include "network/operators/VLOpQuelmark.h"
#include "network/operators/VLOpRouter.h"
#include "tests/network/operators/SignalKindsTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::signalkinds;

namespace
{

void fillSine(Block& block, double step, double amplitude)
{
    for (std::int32_t f = 0; f < kBlock; ++f)
        block[static_cast<std::size_t>(f)] = amplitude * std::sin(step * f);
}

/** Renders blocks of `op`, activated, through a harness: `setUp` fills its inputs once,
    `eachBlock` before every block. */
template <typename SetUp, typename EachBlock>
void renderBlocks(benchmark::State& state, VLOperator& op, SetUp setUp, EachBlock eachBlock)
{
    op.setActive(true);
    DirectHarness harness(op);
    setUp(harness);
    for (auto _ : state)
    {
        eachBlock(harness);
        harness.run();
        benchmark::DoNotOptimize(harness.output(0).data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

/** The same for a kind at its default settings, with steady inputs. */
template <class Op, typename SetUp> void renderKind(benchmark::State& state, SetUp setUp)
{
    VLRenderEngineAttributes engine;
    Op op(&engine);
    renderBlocks(state, op, setUp, [](DirectHarness&) {});
}

} // namespace

static void BiquadOperator(benchmark::State& state)
{
    renderKind<VLOpBiquad>(state,
                           [](DirectHarness& harness)
                           {
                               harness.fill(0, 1000.0);
                               harness.fill(1, 1.0);
                               fillSine(harness.input(3), 0.142, 0.25);
                           });
}
BENCHMARK(BiquadOperator);

static void DelayOperator(benchmark::State& state)
{
    renderKind<VLOpDelay>(state,
                          [](DirectHarness& harness)
                          {
                              harness.fill(1, 0.5);
                              fillSine(harness.input(0), 0.05, 0.5);
                          });
}
BENCHMARK(DelayOperator);

static void RouterOperator(benchmark::State& state)
{
    renderKind<VLOpRouter>(state,
                           [](DirectHarness& harness) { fillSine(harness.input(0), 0.05, 0.5); });
}
BENCHMARK(RouterOperator);

// Default settings, its own glottal pulse at 110 Hz as the source.
static void VocalColourOperator(benchmark::State& state)
{
    renderKind<VLOpQuelmark>(state, [](DirectHarness& harness) { harness.fill(5, 110.0); });
}
BENCHMARK(VocalColourOperator);

// Every part at work: full quaver on all four filters, breath noise, parallel filters, a fast
// articulation glide, and a vowel that changes every block so the formants are set anew.
static void VocalColourOperatorAllActive(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpQuelmark op(&engine);
    op.setRealValue(1, 0.999);
    op.setRealValue(2, 6.0);
    op.setRealValue(3, 0.3);
    op.setChoiceIndex(0, 1);
    int step = 0;
    renderBlocks(
        state, op,
        [](DirectHarness& harness)
        {
            harness.fill(3, 0.9);
            harness.fill(4, 0.4);
            harness.fill(5, 110.0);
        },
        [&step](DirectHarness& harness)
        {
            harness.fill(1, (step % 32) / 32.0);
            harness.fill(2, (step % 7) / 7.0);
            ++step;
        });
}
BENCHMARK(VocalColourOperatorAllActive);
