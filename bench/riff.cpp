// Packing and parsing a chunk tree of the size of a typical patch: 201 chunks (a root, 20
// operator-like chunks, each with a version record, a name and eight 64-byte leaves).

#include "foundation/VLRiffPacker.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace velmora;

namespace
{

constexpr int kBranches = 20;
constexpr int kLeavesPerBranch = 8;
constexpr int kChunks = 1 + kBranches * (2 + kLeavesPerBranch);

// Returns a raw pointer for the caller to own; both benchmarks hand it straight to a VLSmartPtr.
VLRiffPacker* buildTree()
{
    auto* root = new VLRiffPacker(kChunkIdPatch);
    // Shared by every leaf. The leaves pass their length of 64 separately, so it must not exceed
    // this vector's size.
    const std::vector<std::uint8_t> payload(64, 0x5A);
    for (int b = 0; b < kBranches; ++b)
    {
        VLSmartPtr<VLRiffPacker> branch(new VLRiffPacker(kChunkIdOperator));
        addVersionRecord(*branch);
        // 10 is the length of "Oscillator" without its terminating zero.
        branch->addChild(
            VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdName, "Oscillator", 10)));
        for (int l = 0; l < kLeavesPerBranch; ++l)
        {
            branch->addChild(
                VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdAttributes, payload.data(), 64)));
        }
        root->addChild(branch);
    }
    return root;
}

void packTree(benchmark::State& state)
{
    const VLSmartPtr<VLRiffPacker> tree(buildTree());
    std::vector<std::uint8_t> buffer;
    for (auto _ : state)
    {
        // Sizing must come before writeChunk, which gets only a pointer and no length. It is timed
        // with the packing, but the vector keeps its storage between passes.
        buffer.resize(static_cast<std::size_t>(tree->chunkSize()));
        tree->writeChunk(buffer.data(), true);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
    state.SetItemsProcessed(state.iterations() * kChunks);
}

void parseTree(benchmark::State& state)
{
    const VLSmartPtr<VLRiffPacker> tree(buildTree());
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(tree->chunkSize()));
    // Written once, outside the timed loop, with the same flag that the parser gets below.
    tree->writeChunk(buffer.data(), state.range(0) != 0);
    for (auto _ : state)
    {
        // Constructed and destroyed within each pass, so the time covers building the parsed
        // object and tearing it down.
        const VLRiffPacker parsed(buffer.data(), static_cast<std::int64_t>(buffer.size()),
                                  state.range(0) != 0);
        benchmark::DoNotOptimize(parsed.isValid());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
    state.SetItemsProcessed(state.iterations() * kChunks);
}

} // namespace

BENCHMARK(packTree);
BENCHMARK(parseTree)->ArgName("verify")->Arg(0)->Arg(1);
