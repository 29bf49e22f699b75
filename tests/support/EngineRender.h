#pragma once

// A whole engine rendering one stored patch as the plug-in runs it, host block by host block,
// and a hash of every output bit. Header-only without GoogleTest, so that the timing tools and
// the benchmarks render exactly what the sound-hash test checks.

#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLLocker.h"
#include "foundation/VLRiffPacker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::test
{

/** FNV-1a over the bits of 32-bit float samples: a change of any output bit changes it. */
class OutputHash
{
public:
    void add(const float* samples, std::int32_t count)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &samples[i], sizeof bits);
            value = (value ^ bits) * 1099511628211ull;
        }
    }
    /** Both channels of a host block, frame by frame (left, right, left, ...). */
    void addFrames(const float* left, const float* right, std::int32_t frames)
    {
        for (std::int32_t i = 0; i < frames; ++i)
        {
            add(&left[i], 1);
            add(&right[i], 1);
        }
    }
    std::uint64_t get() const { return value; }

private:
    std::uint64_t value = 1469598103934665603ull;
};

/** One engine (two planar float channels in and out, host blocks of `hostBlock` frames) with
    one part at volume 1 playing `patch` in layer 0.

    With one voice the part is the plug-in's: free-running, its voice started before the first
    block with no key held, notes retriggering it. With more voices the part gives each note
    a voice of its own until the note is let go (its voices then run out their release).

    The patch is handed over as the bytes of a stored patch and switches in before the first
    block, so the first block plays it. Inputs are silent unless the caller fills them. */
class EngineRender
{
public:
    static constexpr double kRate = 48000.0;

    explicit EngineRender(const VLSmartPtr<VLRiffPacker>& patch, std::int32_t voices = 1,
                          std::int32_t hostBlock = 512, bool passInputWhileIdle = false)
        : frames(hostBlock), left(static_cast<std::size_t>(hostBlock), 0.0f),
          right(static_cast<std::size_t>(hostBlock), 0.0f),
          inLeft(static_cast<std::size_t>(hostBlock), 0.0f),
          inRight(static_cast<std::size_t>(hostBlock), 0.0f)
    {
        engine.configureAudio(VLAudioConfig{kRate, kRate, hostBlock, 2, 2, 6, 2, 2, 6});
        engine.setPassInputWhileIdle(passInputWhileIdle);
        engine.setActive(true);
        VLRendererManager& parts = *engine.getRendererManager();
        {
            VLScopedLock guard(engine.getAttributes().getEngineLock());
            partId = parts.createPart(std::max(voices, 1), true, 0, true);
            if (voices > 1)
                parts.setPartMode(partId, 2);
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(patch->chunkSize()), 0);
        patch->writeChunk(bytes.data(), true);
        loaded =
            parts.loadPartLayer(partId, 0,
                                VLSmartPtr<VLObject>(new VLDataBlock(
                                    bytes.data(), static_cast<std::int32_t>(bytes.size())))) == 1;
        engine.setControlValue(parts.getPartVolumeValueId(partId), 1.0);
        if (voices <= 1)
        {
            // As the plug-in starts its part: the voice runs, with no key held.
            VLScopedLock guard(engine.getAttributes().getEngineLock());
            parts.triggerPart(partId);
            parts.noteOff(partId, 0, 0.0);
        }
    }

    /** Whether the patch loaded and switched in. */
    bool isLoaded() const { return loaded; }

    void noteOn(std::int32_t note, double velocity)
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        engine.getRendererManager()->noteOn(partId, note, velocity);
    }
    void noteOff(std::int32_t note)
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        engine.getRendererManager()->noteOff(partId, note, 0.0);
    }

    /** The input blocks the next render reads (hostBlock frames each). */
    float* inputLeft() { return inLeft.data(); }
    float* inputRight() { return inRight.data(); }

    /** Renders one host block; false when the engine did not render it. */
    bool render()
    {
        const float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {left.data(), right.data()};
        std::int32_t written = 0;
        return engine.processBlock(inputs, 2, outputs, frames, written) ==
                   VLRenderEngine::kResultRendered &&
               written == frames;
    }

    std::int32_t hostBlock() const { return frames; }
    const float* outputLeft() const { return left.data(); }
    const float* outputRight() const { return right.data(); }
    VLRenderEngine& getEngine() { return engine; }

private:
    VLRenderEngine engine;
    std::int64_t partId = 0;
    bool loaded = false;
    std::int32_t frames;
    std::vector<float> left, right, inLeft, inRight;
};

} // namespace velmora::test
