#pragma once

// A running render engine with one part, for the engine tests: planar float in both
// directions, the part's volume at 1.0 and its voice started.

#include "engine/VLControlManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"
#include "foundation/VLRiffPacker.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace velmora::test
{

inline VLAudioConfig planarFloatConfig(double rate, std::int32_t blockFrames)
{
    return VLAudioConfig{rate, rate, blockFrames, 2, 2, 6, 2, 2, 6};
}

/** Creates a part under the engine lock, as the engine's services do; returns its id. */
inline std::int64_t createPart(VLRenderEngine& engine)
{
    VLScopedLock guard(engine.getAttributes().getEngineLock());
    return engine.getRendererManager()->createPart(1, true, 0, true);
}

/** The part's volume to 1.0 (applied at the next block) and its voice started. */
inline void startPart(VLRenderEngine& engine, std::int64_t partId)
{
    VLPatchRenderer* part = engine.getRendererManager()->findPart(partId);
    engine.getControlManager()->setControlValue(part->getVolumeValueId(), 1.0);
    VLScopedLock guard(engine.getAttributes().getEngineLock());
    engine.getRendererManager()->triggerPart(partId);
}

/** The bytes of a chunk tree as a stored patch holds them (what the shell posts). */
inline std::vector<std::uint8_t> chunkBytes(const VLSmartPtr<VLRiffPacker>& chunk)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chunk->chunkSize()));
    chunk->writeChunk(bytes.data(), false);
    return bytes;
}

/** Records the patch changes a part reports on the event thread. */
struct PatchChanges
{
    static void record(void* context, std::int64_t, std::int64_t proxyId, std::int32_t)
    {
        auto* self = static_cast<PatchChanges*>(context);
        self->lastProxy.store(proxyId);
        self->count.fetch_add(1);
    }
    std::atomic<int> count{0};
    std::atomic<std::int64_t> lastProxy{0};
};

/** Renders silent host blocks of 256 frames until done() holds or the seconds run out (the
    audio thread must keep going while a cross-fade runs; generous, a loaded machine may
    starve the event thread for a while); true when done() held. */
template <class Done> bool renderUntil(VLRenderEngine& engine, Done done, double seconds = 20.0)
{
    // Silence in any configured format: zero bytes, one buffer or one per channel.
    std::vector<std::uint8_t> storage(8 * 256 * 4, 0);
    void* table[8];
    for (int c = 0; c < 8; ++c)
        table[c] = storage.data() + c * 256 * 4;
    void* host = engine.getAudioConfig().inputLayout == 1 ? static_cast<void*>(storage.data())
                                                          : static_cast<void*>(table);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::fill(storage.begin(), storage.end(), 0);
        std::int32_t written = 0;
        engine.processBlock(host, engine.getAudioConfig().inputChannels, host, 256, written);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/** Posts the patch to layer 0 of the part the way the shell does (event thread, 0.25 s fade)
    and renders until the part has reported the switch; true when it did. */
inline bool loadThroughPost(VLRenderEngine& engine, std::int64_t partId,
                            const VLSmartPtr<VLRiffPacker>& patch, PatchChanges& changes)
{
    const int before = changes.count.load();
    const std::vector<std::uint8_t> bytes = chunkBytes(patch);
    if (engine.postPatchLoad(bytes.data(), static_cast<std::int32_t>(bytes.size()), partId, 0.25,
                             nullptr) != 6)
        return false;
    return renderUntil(engine, [&] { return changes.count.load() > before; });
}

} // namespace velmora::test
