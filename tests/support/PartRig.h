#pragma once

// A part inside a stand-in engine (event manager, attributes with every operator kind, control
// manager), its input and output blocks, and stored layer patches to load into it. Header-only
// without GoogleTest, so the benchmarks and the concurrency suite use it too.

#include "engine/VLPartMix.h"
#include "engine/VLPatchRenderer.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLRiffPacker.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/support/ControlHarness.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::test
{

/** A data tap that counts the blocks it is handed and keeps the last sample of the last one. */
struct CountingTap
{
    std::int32_t calls = 0;
    double last = 0.0;

    static void call(void* context, std::int64_t, const void*, const void*, const double* samples,
                     std::int32_t byteCount)
    {
        auto* self = static_cast<CountingTap*>(context);
        ++self->calls;
        self->last = samples[byteCount / 8 - 1];
    }
};

/** The "op  " chunk of an operator with one route leaf per (relative source, source output,
    destination input); deletes the operator. */
inline VLSmartPtr<VLRiffPacker> partOperator(VLOperator* op,
                                             std::vector<std::array<std::int32_t, 3>> routes)
{
    VLSmartPtr<VLRiffPacker> chunk = op->packOperator();
    delete op;
    for (const auto& route : routes)
    {
        std::uint8_t payload[24] = {};
        for (std::int32_t k = 0; k < 3; ++k)
        {
            const auto value = static_cast<std::uint32_t>(route[static_cast<std::size_t>(k)]);
            for (std::int32_t b = 0; b < 4; ++b)
                payload[8 + 4 * k + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
        chunk->addChild(
            VLSmartPtr<VLRiffPacker>(new VLRiffPacker(makeChunkId("rout"), payload, 24)));
    }
    return chunk;
}

/** A stored layer patch as the librarian hands it over: the bytes of a "ptch" chunk file in a
    data block. `passes` pass-through operators sit between the Input and the Output, so
    patches of different lengths are told apart by their operator count (passes + 2). */
inline VLSmartPtr<VLObject> passPatch(VLRenderEngineAttributes& engine, std::int32_t passes)
{
    VLSmartPtr<VLRiffPacker> patch(new VLRiffPacker(makeChunkId("ptch")));
    patch->addChild(VLVersionRecord().toRiff());
    patch->addChild(partOperator(new VLOpInput(&engine), {}));
    for (std::int32_t i = 0; i < passes; ++i)
        patch->addChild(partOperator(new VLOpPassThrough(&engine), {{-1, 0, 0}}));
    patch->addChild(partOperator(new VLOpOutput(&engine), {{-1, 0, 0}}));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(patch->chunkSize()), 0);
    patch->writeChunk(bytes.data(), true);
    return VLSmartPtr<VLObject>(
        new VLDataBlock(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

/** Bytes that are no chunk file at all. */
inline VLSmartPtr<VLObject> garbagePayload()
{
    const char text[] = "this is not a patch, only forty-odd bytes of text";
    return VLSmartPtr<VLObject>(new VLDataBlock(text, static_cast<std::int32_t>(sizeof(text))));
}

/** A part in a stand-in engine, activated as the renderer manager does it, with two input
    channels holding a sine and two output channels of one internal block. */
class PartRig
{
public:
    explicit PartRig(std::int32_t polyphony = 1)
    {
        registerOperatorKinds(harness.attributes);
        part.reset(new VLPatchRenderer(nullptr, &harness.attributes, &harness.controls, polyphony));
        {
            VLScopedLock lock(harness.attributes.getEngineLock());
            part->setActive(true);
            part->setVoicesActive(true);
        }
        for (std::int32_t c = 0; c < 2; ++c)
        {
            inputs[c].assign(kInternalBlockFrames, 0.0);
            outputs[c].assign(kInternalBlockFrames, 0.0);
            for (std::int32_t f = 0; f < kInternalBlockFrames; ++f)
                inputs[c][static_cast<std::size_t>(f)] = 0.4 * std::sin(0.05 * f + c);
            inputPointers[c] = inputs[c].data();
            outputPointers[c] = outputs[c].data();
        }
    }

    ~PartRig()
    {
        if (part)
        {
            VLScopedLock lock(harness.attributes.getEngineLock());
            part.reset();
        }
    }

    VLRenderEngineAttributes& engine() { return harness.attributes; }

    /** One internal block as the engine renders it: the control side, then the part, under
        the engine lock. */
    void renderBlock()
    {
        VLScopedLock lock(harness.attributes.getEngineLock());
        harness.runAudioBlock();
        part->render(2, inputPointers, 2, outputPointers, kInternalBlockFrames, nullptr);
    }

    /** renderBlock as the renderer manager renders a part it mixes: the part's blocks also
        go into `sums` (written over, at a steady volume of 1). */
    void renderMixedBlock(double* const* sums)
    {
        VLPartMix mix;
        mix.blocks = sums;
        mix.channels = 2;
        VLScopedLock lock(harness.attributes.getEngineLock());
        harness.runAudioBlock();
        part->renderMixing(2, inputPointers, 2, outputPointers, kInternalBlockFrames, mix);
    }

    /** The sum of absolute samples of both output channels. */
    double outputEnergy() const
    {
        double sum = 0.0;
        for (const auto& channel : outputs)
            for (double x : channel)
                sum += std::abs(x);
        return sum;
    }

    /** Loads the patch and drives the switch to its end, one block between passes. */
    std::int32_t loadAndFinish(std::int32_t layer, VLSmartPtr<VLObject> payload)
    {
        std::int32_t result = part->loadPatch(layer, payload);
        for (std::int32_t pass = 0; result == VLPatchRenderer::kResultSwitching && pass < 16;
             ++pass)
        {
            renderBlock();
            result = part->switchToLoadedPatch(0, true);
        }
        return result;
    }

    ControlHarness harness;
    std::unique_ptr<VLPatchRenderer> part;
    std::vector<double> inputs[2];
    std::vector<double> outputs[2];
    const double* inputPointers[2] = {};
    double* outputPointers[2] = {};
};

} // namespace velmora::test
