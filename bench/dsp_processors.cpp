// Throughput of the per-block processors, in samples per second, at the engine's block size.

#include "dsp/VLCompressor.h"
#include "dsp/VLDcFilter.h"
#include "dsp/VLDelayLine.h"
#include "dsp/VLNoiseGenerator.h"
#include "dsp/VLSignalDistorter.h"
#include "dsp/VLSignalSmoother.h"
#include "dsp/VLSurroundMixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace velmora;

namespace
{
// Every signal buffer has this length, and finish() receives it, or twice it for two channels, so
// the work and the reported count change together.
constexpr std::int32_t kBlock = 256;

std::vector<double> testSignal(double amplitude)
{
    std::vector<double> v(kBlock);
    for (std::int32_t i = 0; i < kBlock; ++i)
        v[static_cast<std::size_t>(i)] = amplitude * std::sin(0.05 * i) + 0.1;
    return v;
}

// Call it after the timing loop, when iterations() holds the full count. The product is a total
// over the whole run, which the library turns into a rate.
void finish(benchmark::State& state, std::int64_t samplesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
}
} // namespace

static void DcFilter(benchmark::State& state)
{
    VLDcFilter filter;
    const std::vector<double> source = testSignal(0.5);
    std::vector<double> buffer = source;
    for (auto _ : state)
    {
        filter.process(buffer.data(), kBlock);
        // Exposing the pointer keeps the compiler from discarding the processing as work whose
        // result is never read; the other loops do the same.
        benchmark::DoNotOptimize(buffer.data());
    }
    finish(state, kBlock);
}
BENCHMARK(DcFilter);

// Two channels through two filters, one after the other (Arg 0) or in one loop (Arg 1), as a
// stereo part filters its output. Fresh input each time: filtering the same block over and
// over would shrink it into the subnormal range.
static void DcFilterPair(benchmark::State& state)
{
    // One filter per channel, since each carries its own state from block to block.
    VLDcFilter left, right;
    const std::vector<double> source = testSignal(0.5);
    std::vector<double> a = source, b = source;
    for (auto _ : state)
    {
        // Both arguments pay for these two copies inside the timed loop, so a difference between
        // them comes from the filtering.
        std::copy(source.begin(), source.end(), a.begin());
        std::copy(source.begin(), source.end(), b.begin());
        if (state.range(0) == 0)
        {
            left.process(a.data(), kBlock);
            right.process(b.data(), kBlock);
        }
        else
            left.processPair(a.data(), right, b.data(), kBlock);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    // Either branch filters 2 * 256 = 512 samples per iteration, which keeps the two rates
    // comparable.
    finish(state, 2 * kBlock);
}
BENCHMARK(DcFilterPair)->Arg(0)->Arg(1);

// The filter fed silence after a burst: its state decays through the subnormal range unless
// it is flushed.
static void DcFilterSilence(benchmark::State& state)
{
    VLDcFilter filter;
    std::vector<double> buffer = testSignal(0.5);
    // Charges the filter's state before timing starts; with no burst there would be no decay to
    // measure.
    filter.process(buffer.data(), kBlock);
    std::vector<double> silence(kBlock, 0.0);
    for (auto _ : state)
    {
        // The filter writes its decaying tail into the buffer, so the zeros are put back before
        // each block. The sizes match, so this copies without allocating.
        buffer = silence;
        filter.process(buffer.data(), kBlock);
        benchmark::DoNotOptimize(buffer.data());
    }
    finish(state, kBlock);
}
BENCHMARK(DcFilterSilence);

static void Compressor(benchmark::State& state)
{
    VLCompressor compressor;
    compressor.prepare(true, 44100.0);
    // The argument is a percentage: 50 gives amplitude 0.5 and a peak near 0.6, 200 gives 2.0 and
    // a peak near 2.1, the offset included.
    const std::vector<double> source = testSignal(state.range(0) / 100.0);
    std::vector<double> buffer(kBlock);
    for (auto _ : state)
    {
        // Processing is in place, so without this copy the compressor would be fed its own output
        // and the input level would no longer be the one the argument selects.
        buffer = source;
        compressor.process(buffer.data(), kBlock);
        benchmark::DoNotOptimize(buffer.data());
    }
    finish(state, kBlock);
}
BENCHMARK(Compressor)->Arg(50)->Arg(200); // below and above the threshold (amplitude %)

static void Smoother(benchmark::State& state)
{
    VLSignalSmoother smoother;
    smoother.setCoefficient(0.01);
    const std::vector<double> source = testSignal(1.0);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        // Output goes to a separate buffer, so the source stays intact and needs no copy per
        // iteration, unlike the in-place processors.
        smoother.process(out.data(), source.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(Smoother);

// Delay in samples as the argument: 100 runs per sample, 30000 by block copies.
static void DelayLine(benchmark::State& state)
{
    const std::int32_t length = 44100 * 5;
    VLDelayLine line(length);
    line.setCapacity(true, length);
    line.reset();
    // The delay is set as a fraction of the line: 100 / 220500 is about 0.00045 and 30000 / 220500
    // about 0.136. A delay of 100 is shorter than the 256-sample block, so part of a block's
    // output comes from that same block's input.
    line.setDelay(static_cast<double>(state.range(0)) / length);
    const std::vector<double> source = testSignal(1.0);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        line.process(kBlock, source.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(DelayLine)->Arg(100)->Arg(30000);

// Setting up a 5-second line used for a quarter of a second, as the Delay operator does: argument
// 0 without clearing (a kind's prototype), 1 clearing (an activated operator).
static void DelayLineSetUp(benchmark::State& state)
{
    const bool clear = state.range(0) != 0;
    for (auto _ : state)
    {
        // Constructed inside the loop, so each iteration times construction, set-up and
        // destruction. The capacity of 12000 is a quarter of a second at 48000, out of a maximum
        // of 240000. No sample count is reported, as nothing is processed.
        VLDelayLine line(48000 * 5);
        line.setCapacity(clear, 12000);
        line.reset();
        benchmark::DoNotOptimize(&line);
    }
}
BENCHMARK(DelayLineSetUp)->Arg(0)->Arg(1);

static void DelayLineCrossfade(benchmark::State& state)
{
    const std::int32_t length = 44100 * 5;
    VLDelayLine line(length);
    line.setCapacity(true, length);
    line.reset();
    const std::vector<double> source = testSignal(1.0);
    std::vector<double> out(kBlock);
    double fraction = 0.1;
    for (auto _ : state)
    {
        // Moves the delay before every block: 0.11, 0.12 and so on until it has passed 0.5, then
        // back to 0.1. Each step of 0.01 is 2205 samples, so no block runs at the delay of the one
        // before.
        fraction = fraction > 0.5 ? 0.1 : fraction + 0.01;
        line.setDelay(fraction);
        line.process(kBlock, source.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(DelayLineCrossfade);

static void NoiseWhite(benchmark::State& state)
{
    VLNoiseGenerator noise;
    noise.prepare(true, 44100.0);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        noise.fillWhite(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(NoiseWhite);

static void NoiseRandomWalk(benchmark::State& state)
{
    VLNoiseGenerator noise;
    noise.prepare(true, 44100.0);
    // Filled once outside the loop, so only the generator is timed.
    const std::vector<double> deviation(kBlock, 0.05);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        noise.processRandomWalk(out.data(), deviation.data(), 1.0, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(NoiseRandomWalk);

static void NoiseSteppedGlide(benchmark::State& state)
{
    VLNoiseGenerator noise;
    noise.setNoiseType(2);
    noise.setInterpolate(true);
    noise.prepare(true, 44100.0);
    const std::vector<double> hold(kBlock, 2.0), deviation(kBlock, 0.3);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        noise.process(out.data(), hold.data(), deviation.data(), 1.0, kBlock, 1.0);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(NoiseSteppedGlide);

// Type 1 (power curve) and type 2 (breakpoint curve) shapers with a gain ramp.
static void Distorter(benchmark::State& state)
{
    VLSignalDistorter shaper(static_cast<std::int32_t>(state.range(0)), 0.7);
    // Both shaper types get the same breakpoints, though type 2 is the one shaped by a breakpoint
    // curve.
    shaper.insertBreakpoint(0.3, 0.8);
    shaper.insertBreakpoint(0.7, 0.2);
    shaper.setActive(true);
    const std::vector<double> source = testSignal(0.9);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        // The start and end gains differ, so every block ramps from 0.5 to 1.5 instead of running
        // at a steady gain.
        shaper.process(out.data(), source.data(), kBlock, 0.5, 1.5);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, kBlock);
}
BENCHMARK(Distorter)->Arg(1)->Arg(2);

// Channel count as the argument.
static void SurroundMixer(benchmark::State& state)
{
    VLSurroundMixer* mixer = VLSurroundMixer::getInstance();
    const auto channelCount = static_cast<std::int32_t>(state.range(0));
    std::vector<std::vector<double>> channels(static_cast<std::size_t>(channelCount),
                                              std::vector<double>(kBlock, 0.0));
    // These point into the channel vectors, which must not be resized while the mixer uses them.
    std::vector<double*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    const std::vector<double> source = testSignal(0.5);
    const std::vector<double> position(kBlock, 0.3), second(kBlock, 0.4);
    for (auto _ : state)
    {
        mixer->mix(pointers.data(), channelCount, source.data(), kBlock, position.data(), 0.9, 1.0,
                   second.data(), 0.8, 1.0);
        benchmark::DoNotOptimize(pointers.data());
    }
    // Counts source samples, not output samples: six channels still report 256 per iteration, so
    // the rate falls as the cost of extra channels rises.
    finish(state, kBlock);
}
BENCHMARK(SurroundMixer)->Arg(1)->Arg(2)->Arg(6);
