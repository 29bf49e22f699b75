// The control side of a host block: the apply pass with 16 pending control values, and the
// MIDI tokenizer with controller input on a 256-byte block of mixed messages.

#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "tests/support/ControlHarness.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace velmora;

namespace
{

void BM_ApplyPassSixteenPending(benchmark::State& state)
{
    test::ControlHarness harness;
    const std::uint16_t first = harness.acquire(16);
    double x = 0.0;
    for (auto _ : state)
    {
        x = x < 0.9 ? x + 0.05 : 0.0;
        for (std::uint16_t i = 0; i < 16; ++i)
            harness.controls.setControlValue(static_cast<std::uint16_t>(first + i), x);
        harness.runAudioBlock();
    }
    benchmark::DoNotOptimize(harness.controls.getControlValue(first));
}
BENCHMARK(BM_ApplyPassSixteenPending);

std::vector<std::uint8_t> mixedBlock()
{
    // Controllers, notes, program changes and clock bytes on every channel, 256 bytes.
    std::vector<std::uint8_t> block;
    for (int i = 0; block.size() < 256; ++i)
    {
        const std::uint8_t channel = static_cast<std::uint8_t>(i % 16);
        switch (i % 5)
        {
        case 0:
        case 1:
            block.insert(block.end(),
                         {static_cast<std::uint8_t>(0xB0 | channel),
                          static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i % 128)});
            break;
        case 2:
            block.insert(block.end(), {static_cast<std::uint8_t>(0x90 | channel),
                                       static_cast<std::uint8_t>(36 + i % 48), 0x64});
            break;
        case 3:
            block.insert(block.end(), {static_cast<std::uint8_t>(0xC0 | channel), 0x05});
            break;
        default:
            block.push_back(0xF8);
        }
    }
    block.resize(256);
    return block;
}

void BM_TokenizeAndApplyMixedBlock(benchmark::State& state)
{
    test::ControlHarness harness;
    const std::uint16_t first = harness.acquire(16);
    VLMidiManager midi(nullptr, &harness.controls);
    for (std::int32_t c = 0; c < 16; ++c)
        for (std::int32_t n = 0; n < 16; ++n)
            midi.addMidiControlToValueId(c, n, static_cast<std::uint16_t>(first + n));
    const std::vector<std::uint8_t> block = mixedBlock();
    for (auto _ : state)
    {
        midi.processMidiDataBuffer(block.data(), static_cast<std::int32_t>(block.size()));
        midi.reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_TokenizeAndApplyMixedBlock);

// Restoring a map holds the MIDI lock the audio thread takes: its time should grow in
// proportion to the records, not with their square.
void BM_LoadMidiMap(benchmark::State& state)
{
    test::ControlHarness harness;
    VLMidiManager source(nullptr, &harness.controls);
    for (std::int32_t i = 0; i < state.range(0); ++i)
        source.addKeyMapping(i % 16, i % 128, i + 1);
    const auto form = source.saveMidiMap();
    VLMidiManager midi(nullptr, &harness.controls);
    for (auto _ : state)
        benchmark::DoNotOptimize(midi.loadMidiMap(form));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadMidiMap)->RangeMultiplier(4)->Range(2048, 32768)->Complexity();

} // namespace
