// Throughput of the biquad, delay, router and vocal colour operator kinds, in samples per
// second: one 256-frame block per iteration at default settings, and the vocal colour kind
// with everything it can do switched on.

#include "network/VLRenderEngineAttributes.h"
#include "network/VLOperatorKinds.h"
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

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace

static void BiquadOperator(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpBiquad op(&engine);
    op.setActive(true);
    DirectHarness harness(op);
    harness.fill(0, 1000.0);
    harness.fill(1, 1.0);
    fillSine(harness.input(3), 0.142, 0.25);
    for (auto _ : state)
    {
        harness.run();
        benchmark::DoNotOptimize(harness.output(0).data());
    }
    finish(state);
}
BENCHMARK(BiquadOperator);

static void DelayOperator(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpDelay op(&engine);
    op.setActive(true);
    DirectHarness harness(op);
    harness.fill(1, 0.5);
    fillSine(harness.input(0), 0.05, 0.5);
    for (auto _ : state)
    {
        harness.run();
        benchmark::DoNotOptimize(harness.output(0).data());
    }
    finish(state);
}
BENCHMARK(DelayOperator);

static void RouterOperator(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpRouter op(&engine);
    op.setActive(true);
    DirectHarness harness(op);
    fillSine(harness.input(0), 0.05, 0.5);
    for (auto _ : state)
    {
        harness.run();
        benchmark::DoNotOptimize(harness.output(0).data());
    }
    finish(state);
}
BENCHMARK(RouterOperator);

// Default settings, its own glottal pulse at 110 Hz as the source.
static void VocalColourOperator(benchmark::State& state)
{
    VLRenderEngineAttributes engine;
    VLOpQuelmark op(&engine);
    op.setActive(true);
    DirectHarness harness(op);
    harness.fill(5, 110.0);
    for (auto _ : state)
    {
        harness.run();
        benchmark::DoNotOptimize(harness.output(0).data());
    }
    finish(state);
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
    op.setActive(true);
    DirectHarness harness(op);
    harness.fill(3, 0.9);
    harness.fill(4, 0.4);
    harness.fill(5, 110.0);
    int step = 0;
    for (auto _ : state)
    {
        harness.fill(1, (step % 32) / 32.0);
        harness.fill(2, (step % 7) / 7.0);
        ++step;
        harness.run();
        benchmark::DoNotOptimize(harness.output(0).data());
    }
    finish(state);
}
BENCHMARK(VocalColourOperatorAllActive);
