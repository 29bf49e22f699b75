// The engine's block path: one internal block of the renderer manager with sixteen parts
// playing the speed-comparison patch, one internal block of a single part playing it and of
// the same part idle (patch loaded, no note sounding: it should cost at most a tenth of the
// playing one), and one 512-frame host block of a single part through the whole engine
// (FIFOs, conversion, mixing) and of the engine alone. Samples per second of one block.

#include "engine/VLControlManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"
#include "tests/support/ReferencePatches.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace velmora;

namespace
{

std::unique_ptr<VLRenderEngine> engineWithParts(std::int32_t parts, bool playing = true)
{
    auto engine = std::make_unique<VLRenderEngine>();
    engine->configureAudio(VLAudioConfig{48000.0, 48000.0, 512, 2, 2, 6, 2, 2, 6});
    engine->setActive(true);
    const VLSmartPtr<VLRiffPacker> patch = test::referencePatch();
    for (std::int32_t i = 0; i < parts; ++i)
    {
        std::int64_t id = 0;
        {
            VLScopedLock guard(engine->getAttributes().getEngineLock());
            id = engine->getRendererManager()->createPart(1, true, 0, true);
        }
        VLPatchRenderer* part = engine->getRendererManager()->findPart(id);
        part->loadPatch(0, patch);
        engine->getControlManager()->setControlValue(part->getVolumeValueId(), 1.0 / parts);
        VLScopedLock guard(engine->getAttributes().getEngineLock());
        if (playing)
            engine->getRendererManager()->triggerPart(id);
        else
            part->setMode(2); // notes start voices; none is played
    }
    engine->getControlManager()->applyPendingChanges();
    return engine;
}

void renderManagerBlocks(benchmark::State& state, std::int32_t parts, bool playing)
{
    auto engine = engineWithParts(parts, playing);
    std::vector<double> in(256, 0.0), left(256), right(256);
    const double* inputs[2] = {in.data(), in.data()};
    double* outputs[2] = {left.data(), right.data()};
    VLScopedLock guard(engine->getAttributes().getEngineLock());
    for (auto _ : state)
    {
        engine->getRendererManager()->render(2, inputs, 2, outputs, 256, nullptr);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
}

void BM_SixteenPartsOneBlock(benchmark::State& state)
{
    renderManagerBlocks(state, VLRendererManager::kMaxParts, true);
}
BENCHMARK(BM_SixteenPartsOneBlock);

void BM_OnePartPlayingOneBlock(benchmark::State& state)
{
    renderManagerBlocks(state, 1, true);
}
BENCHMARK(BM_OnePartPlayingOneBlock);

void BM_OnePartIdleOneBlock(benchmark::State& state)
{
    renderManagerBlocks(state, 1, false);
}
BENCHMARK(BM_OnePartIdleOneBlock);

void renderHostBlocks(benchmark::State& state, std::int32_t parts)
{
    auto engine = engineWithParts(parts);
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    for (auto _ : state)
    {
        std::int32_t written = 0;
        engine->processBlock(channels, 2, channels, 512, written);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}

void BM_EngineHostBlock512(benchmark::State& state)
{
    renderHostBlocks(state, 1);
}
BENCHMARK(BM_EngineHostBlock512);

// The engine's own share of a host block, with no part to render: FIFOs, events, control
// commits, conversion.
void BM_EngineHostBlock512NoParts(benchmark::State& state)
{
    renderHostBlocks(state, 0);
}
BENCHMARK(BM_EngineHostBlock512NoParts);

} // namespace
