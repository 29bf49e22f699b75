// Throughput of the spectral processor and of the streaming resampler, in samples per second.
//
// The spectral processor runs in Morph, its heaviest mode: two forward transforms, two polar
// conversions and a peak search over 64 bins for each of 256 bins of both spectra. The
// resampler converts 256-sample engine blocks at steps below, at and above 1, the way the
// engine feeds it (what a call leaves unconsumed is handed over again).

#include "dsp/VLFreqTweaker.h"
#include "dsp/VLPcmResampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

std::vector<double> signal(std::size_t n, double rate)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::sin(static_cast<double>(i) * rate) +
               0.3 * std::sin(static_cast<double>(i) * rate * 7.1);
    return v;
}

void spectralProcessorMorph(benchmark::State& state)
{
    constexpr std::int32_t hop = VLFreqTweaker::kHop;
    VLFreqTweaker tweaker;
    tweaker.setActive(true);
    tweaker.setMode(VLFreqTweaker::kMorph);
    const std::vector<double> first = signal(hop, 0.031);
    const std::vector<double> second = signal(hop, 0.047);
    std::vector<double> out(hop);
    for (auto _ : state)
    {
        tweaker.process(out.data(), first.data(), second.data(), 0.37);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * hop);
}
BENCHMARK(spectralProcessorMorph);

// state.range(0) is the step in thousandths; items are output samples.
void resamplerStream(benchmark::State& state)
{
    constexpr std::int32_t block = 256;
    const double step = static_cast<double>(state.range(0)) / 1000.0;
    VLPcmResampler resampler;
    const std::vector<double> input = signal(4096, 0.02);
    std::vector<double> out(block);
    std::int32_t offset = 0;
    std::int64_t produced = 0;
    for (auto _ : state)
    {
        std::int32_t used = 0;
        std::int32_t made = 0;
        // Enough input for a whole block, handed over from where the last call stopped.
        const std::int32_t available = static_cast<std::int32_t>(std::ceil(block * step)) + 2;
        if (offset + available > static_cast<std::int32_t>(input.size()))
            offset = 0;
        resampler.resampleStream(out.data(), input.data() + offset, block, available, step, used,
                                 made);
        offset += used;
        produced += made;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(produced);
}
BENCHMARK(resamplerStream)->Arg(500)->Arg(1000)->Arg(1700);

} // namespace
