// What every factory patch costs, played through the whole engine as the plug-in plays it
// (tests/support/FactoryPerformance.h: the instruments play a phrase of notes, the effects
// work on a tone, the others play by themselves), and the speed-comparison patch beside them.
// One iteration is one 512-frame host block; "per_audio_s" is the CPU time a second of audio
// costs. The instruments are also played as a held chord of eight notes in a part with eight
// voices: "per_voice_s" is the CPU time a second of audio costs per voice.

#include "tests/support/FactoryPerformance.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace
{

constexpr std::int32_t kChordVoices = 8;

/** A counter of the CPU time per `unit` of work, where one iteration is `perIteration` units. */
benchmark::Counter costPer(double perIteration)
{
    return benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

void playPatch(benchmark::State& state, const QuorvaneFactoryPatch* patch, std::int32_t chord)
{
    const std::int32_t voices = chord > 0 ? chord : 1;
    EngineRender render(patch != nullptr ? patch->build() : referencePatch(), voices, 512,
                        patch != nullptr && FactoryPerformance::passesInput(*patch));
    if (!render.isLoaded())
    {
        state.SkipWithError("the patch did not load");
        return;
    }
    VLRandom::getInstance()->setSeed(kCheckedSeed);
    std::unique_ptr<FactoryPerformance> performance;
    if (patch != nullptr)
        performance = std::make_unique<FactoryPerformance>(*patch);
    std::int64_t frame = 0;
    for (auto _ : state)
    {
        const bool rendered =
            performance != nullptr ? performance->playBlock(render, frame, chord) : render.render();
        if (!rendered)
        {
            state.SkipWithError("a block was not rendered");
            return;
        }
        benchmark::DoNotOptimize(render.outputLeft());
        frame += render.hostBlock();
    }
    const double seconds = render.hostBlock() / EngineRender::kRate;
    state.counters["per_audio_s"] = costPer(seconds);
    if (chord > 0)
        state.counters["per_voice_s"] = costPer(seconds * chord);
}

const bool registered = []
{
    benchmark::RegisterBenchmark("BM_FactoryPatch/Reference",
                                 [](benchmark::State& state) { playPatch(state, nullptr, 0); });
    for (const QuorvaneFactoryPatch& patch : quorvaneFactoryPatches())
    {
        const std::string name = std::string("BM_FactoryPatch/") + patch.name;
        benchmark::RegisterBenchmark(name.c_str(), [&patch](benchmark::State& state)
                                     { playPatch(state, &patch, 0); });
    }
    for (const QuorvaneFactoryPatch& patch : quorvaneFactoryPatches())
    {
        if (!patch.takesNotes)
            continue;
        const std::string name =
            std::string("BM_FactoryPatchVoices/") + patch.name + "/" + std::to_string(kChordVoices);
        benchmark::RegisterBenchmark(name.c_str(), [&patch](benchmark::State& state)
                                     { playPatch(state, &patch, kChordVoices); });
    }
    return true;
}();

} // namespace
