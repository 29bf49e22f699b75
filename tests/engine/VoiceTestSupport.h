#pragma once

// A voice with its engine, control values and part buffers, and builders of small layer
// networks and "ptch" trees, shared by the voice tests.

#include "engine/VLPolyPatch.h"
#include "foundation/VLRiffPacker.h"
#include "network/VLOperator.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/ControlValueBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace velmora::test
{

constexpr std::int32_t kVoiceFrames = kInternalBlockFrames;

/** A "rout" leaf: relative source, source output, destination input. */
inline VLSmartPtr<VLRiffPacker> routeChunk(std::int32_t relativeSource, std::int32_t output,
                                           std::int32_t input, std::int32_t size = 24)
{
    std::vector<std::uint8_t> payload(24, 0);
    storeInt32LE(payload.data() + 8, relativeSource);
    storeInt32LE(payload.data() + 12, output);
    storeInt32LE(payload.data() + 16, input);
    return VLSmartPtr<VLRiffPacker>(
        new VLRiffPacker(makeChunkId("rout"), payload.data(), std::min(size, 24)));
}

/** The operator's "op  " chunk with the routes into it appended; deletes the operator. */
inline VLSmartPtr<VLRiffPacker> operatorWithRoutes(VLOperator* op,
                                                   std::vector<VLSmartPtr<VLRiffPacker>> routes)
{
    VLSmartPtr<VLRiffPacker> chunk = op->packOperator();
    delete op;
    for (auto& route : routes)
        chunk->addChild(route);
    return chunk;
}

/** A "ptch" root holding the version record and the given children in order. */
inline VLSmartPtr<VLRiffPacker> patchOf(std::vector<VLSmartPtr<VLRiffPacker>> children)
{
    VLSmartPtr<VLRiffPacker> patch(new VLRiffPacker(makeChunkId("ptch")));
    patch->addChild(VLVersionRecord().toRiff());
    for (auto& child : children)
        patch->addChild(child);
    return patch;
}

/** Whether two blocks hold the same bits; false and the first differing index otherwise. */
inline ::testing::AssertionResult sameBits(const double* a, const double* b, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (std::memcmp(a + i, b + i, sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "frame " << i << ": " << a[i] << " vs " << b[i];
    }
    return ::testing::AssertionSuccess();
}

/** An engine with every operator kind, 16 parameter values, a pitch value, a voice bound to
    them and two input and two output channels of one block. */
class VoiceRig
{
public:
    VoiceRig() : parameters(16), voice(&engine)
    {
        registerOperatorKinds(engine);
        voice.setParameterValues(parameters.vector());
        voice.setPitchValue(&pitch);
        for (std::int32_t c = 0; c < 2; ++c)
        {
            inputPointers[c] = inputs[c].data();
            outputPointers[c] = outputs[c].data();
        }
    }

    /** Zeroes the outputs (the part does this) and renders one block. */
    void renderBlock(std::int32_t frames = kVoiceFrames)
    {
        for (auto& channel : outputs)
            std::fill(channel.begin(), channel.end(), 0.0);
        voice.render(2, inputPointers, 2, outputPointers, frames);
    }

    /** Fills both input channels with one value per frame. */
    template <class F> void fillInputs(F value)
    {
        for (std::int32_t c = 0; c < 2; ++c)
            for (std::int32_t f = 0; f < kVoiceFrames; ++f)
                inputs[c][static_cast<std::size_t>(f)] = value(c, f);
    }

    /** Builds the layer's execution list from `start`, enables it and starts it (the voice is
        activated first when it is not yet). */
    void startLayer(std::int32_t layer, std::int32_t start)
    {
        if (!voice.isActive())
            voice.setActive(true);
        ASSERT_FALSE(voice.buildExecutionList(layer, start).isNull());
        voice.prepareLayer(layer);
        voice.setLayerRunning(layer, 0, true);
    }

    /** Stops layer 0, loads the patch into it and starts it from `start`. */
    void reloadLayer(const VLSmartPtr<VLRiffPacker>& patch, std::int32_t start)
    {
        voice.setLayerRunning(0, 0, false);
        ASSERT_EQ(voice.loadPatchRiff(patch, 0), 1);
        startLayer(0, start);
    }

    VLRenderEngineAttributes engine;
    ControlValueBank parameters;
    VLControlValue pitch;
    VLPolyPatch voice;
    std::vector<double> inputs[2] = {std::vector<double>(kVoiceFrames, 0.0),
                                     std::vector<double>(kVoiceFrames, 0.0)};
    std::vector<double> outputs[2] = {std::vector<double>(kVoiceFrames, 0.0),
                                      std::vector<double>(kVoiceFrames, 0.0)};
    const double* inputPointers[2] = {};
    double* outputPointers[2] = {};
};

/** One event of renderAlike: an action on a rig, then blocks of these lengths. */
struct VoiceStep
{
    const char* name;
    std::function<void(VoiceRig&)> action;
    std::vector<std::int32_t> frames;
};

/** Applies each step to both rigs and renders its blocks in both. After every block the two
    must hold the same bits in their outputs and in every layer block (both halves of every
    buffer, frames past the block's end included), but for the blocks `unread` names in `a`
    after the block (kHalfSize frames each, inside a layer block): blocks nothing reads, which
    `a` may leave as they were. */
inline void renderAlike(VoiceRig& a, VoiceRig& b, const std::vector<VoiceStep>& steps,
                        const std::function<std::vector<const double*>(VoiceRig&)>& unread = {})
{
    for (const VoiceStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.action(a);
        step.action(b);
        for (std::int32_t frames : step.frames)
        {
            SCOPED_TRACE(frames);
            a.renderBlock(frames);
            b.renderBlock(frames);
            for (std::int32_t c = 0; c < 2; ++c)
                ASSERT_TRUE(sameBits(a.outputs[c].data(), b.outputs[c].data(), kVoiceFrames));
            for (std::int32_t l = 0; l < a.voice.getLayerSlotCount(); ++l)
            {
                ASSERT_EQ(a.voice.getLayerBlockSize(l), b.voice.getLayerBlockSize(l));
                if (a.voice.getLayerBlock(l) == nullptr)
                    continue;
                const double* const first = a.voice.getLayerBlock(l);
                const std::int32_t size = a.voice.getLayerBlockSize(l);
                std::vector<double> compared(first, first + size);
                for (const double* block : unread ? unread(a) : std::vector<const double*>())
                {
                    const std::ptrdiff_t at = block - first;
                    if (at >= 0 && at + VLPolyPatch::kHalfSize <= size)
                        std::copy_n(b.voice.getLayerBlock(l) + at, VLPolyPatch::kHalfSize,
                                    compared.begin() + at);
                }
                ASSERT_TRUE(sameBits(compared.data(), b.voice.getLayerBlock(l), size))
                    << "layer " << l;
            }
        }
    }
}

} // namespace velmora::test
