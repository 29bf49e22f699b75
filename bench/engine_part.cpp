// One internal block of a part: a single free-running voice playing a short stored patch
// (Input, two pass-throughs, Output) with a data tap and the meters on, and the same part
// with every voice of a 16-voice pool sounding.

#include "engine/VLPatchRenderer.h"
#include "tests/support/PartRig.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace velmora;

namespace
{

void countingTap(void* context, std::int64_t, const void*, const void*, const double*, std::int32_t)
{
    ++*static_cast<std::int64_t*>(context);
}

void renderPart(benchmark::State& state, std::int32_t polyphony)
{
    test::PartRig rig(polyphony);
    rig.loadAndFinish(0, test::passPatch(rig.engine(), 2));
    std::int64_t taps = 0;
    rig.part->addDataTap(&countingTap, &taps);
    rig.part->setMetering(true);
    if (polyphony == 1)
    {
        rig.part->triggerVoice();
    }
    else
    {
        rig.part->setMode(2);
        for (std::int32_t i = 0; i < polyphony; ++i)
            rig.part->noteOn(40 + i, 0.8);
    }
    VLLocker& engineLock = rig.engine().getEngineLock();
    for (auto _ : state)
    {
        VLScopedLock lock(engineLock);
        rig.part->render(2, rig.inputPointers, 2, rig.outputPointers, kInternalBlockFrames,
                         nullptr);
        benchmark::DoNotOptimize(rig.outputs[0].data());
    }
    state.counters["voices"] = rig.part->getActiveVoiceCount();
    state.SetItemsProcessed(state.iterations() * kInternalBlockFrames);
}

void BM_PartOneVoiceOneBlock(benchmark::State& state)
{
    renderPart(state, 1);
}
BENCHMARK(BM_PartOneVoiceOneBlock);

void BM_PartSixteenVoicesOneBlock(benchmark::State& state)
{
    renderPart(state, 16);
}
BENCHMARK(BM_PartSixteenVoicesOneBlock);

} // namespace
