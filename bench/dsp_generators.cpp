// Throughput of the generators and filters that run per sample on the audio thread, in
// samples per second, on blocks of 256 samples (the engine's internal block).

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLFft.h"
#include "dsp/VLOscillator.h"
#include "dsp/VLPcmConverters.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

constexpr std::int32_t kBlock = 256;
constexpr double kRate = 44100.0;

// A slowly wandering frequency, so the phase arithmetic is not trivially predictable.
std::vector<double> frequencies()
{
    std::vector<double> f(kBlock);
    for (std::int32_t i = 0; i < kBlock; ++i)
        f[i] = 220.0 + 30.0 * std::sin(i * 0.05);
    return f;
}

void oscillator(benchmark::State& state)
{
    VLOscillator osc(static_cast<std::int32_t>(state.range(0)));
    osc.prepare(true, kRate);
    const std::vector<double> f = frequencies();
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        osc.process(out.data(), f.data(), kBlock, 1.0, 1.001);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(oscillator)->Arg(1)->Arg(11);

// The usual case in a patch: one frequency for the whole block at a steady gain.
void oscillatorSteady(benchmark::State& state)
{
    VLOscillator osc(1);
    osc.prepare(true, kRate);
    const std::vector<double> f(kBlock, 440.0);
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        osc.process(out.data(), f.data(), kBlock, 1.0, 1.0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(oscillatorSteady);

void pulseWidthPlayer(benchmark::State& state)
{
    VLPulseWidthMod pulse;
    pulse.prepare(true, kRate);
    pulse.setTable(VLWaveforms::getInstance()->getTable(10), VLWaveforms::kTableLength,
                   static_cast<std::int32_t>(state.range(0)));
    const std::vector<double> f = frequencies();
    std::vector<double> out(kBlock);
    for (auto _ : state)
    {
        pulse.process(out.data(), f.data(), kBlock, 1.0, 1.0, 0.6, 0.4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(pulseWidthPlayer)->Arg(1)->Arg(2)->Arg(3);

// The coefficients glide (rate 0.01) towards a cutoff that moves every block, with the
// modulation running and normalisation on: the biquad operator's and vocal colour's load.
void biquadGliding(benchmark::State& state)
{
    VLBiquadFilter filter;
    filter.prepare(true, kRate);
    filter.setQ(0.7);
    filter.setGlideRate(0.01);
    filter.setLfo(0.5, 4.0);
    std::vector<double> in(kBlock), out(kBlock);
    for (std::int32_t i = 0; i < kBlock; ++i)
        in[i] = 0.25 * std::sin(i * 0.3);
    std::int64_t block = 0;
    for (auto _ : state)
    {
        filter.setFrequency(500.0 + 400.0 * static_cast<double>(block++ % 8));
        filter.process(out.data(), in.data(), kBlock, true);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(biquadGliding);

// 512 complex points, as the spectral processor runs them; items are complex points.
void fft512(benchmark::State& state)
{
    std::vector<double> data(2 * 512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin(static_cast<double>(i) * 0.01);
    for (auto _ : state)
    {
        fftForward(data.data(), 512);
        fftInverse(data.data(), 512);
        for (double& x : data)
            x *= 1.0 / 512.0;
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * 512);
}
BENCHMARK(fft512);

// Host float buffers in and out, one channel of a planar stereo pair each way.
void pcmFloat(benchmark::State& state)
{
    std::vector<float> left(kBlock, 0.1f), right(kBlock, -0.2f);
    float* planes[2] = {left.data(), right.data()};
    std::vector<double> engine(kBlock);
    for (auto _ : state)
    {
        pcmReadFloatPlanar(kBlock, 1, 2, engine.data(), planes);
        pcmWriteFloatPlanar(kBlock, 0, 2, planes, engine.data());
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kBlock);
}
BENCHMARK(pcmFloat);

} // namespace
