// Arbitrary bytes parsed as a chunk tree and handed to a live engine as a full preset, the
// way the full-preset event does: the engine's part (voice started, one block rendered) is
// cleared and removed, then the form is read. Whatever loads renders a block, is written
// again and reads back to the same parts (ids, polyphony, mode and bound values); whatever
// does not load leaves no part.
//
// Input: the bytes of the chunk file. Seeds: forms written by the renderer manager (one
// part playing the Input -> Output patch; two parts, one with a layer 2 patch in mode 3; no
// part).

#include "engine/VLEventThread.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLEvent.h"
#include "foundation/VLLocker.h"
#include "tests/support/FuzzInput.h"

#include <cstdint>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::test::require;
using velmora::test::writtenChunk;

namespace
{

struct LiveEngine
{
    LiveEngine()
    {
        engine.setActive(true);
        // The part events run on this thread, as they run on the engine's event thread in the
        // plug-in: a second thread walking the parts' handlers while a preset removes them is
        // not a state the engine is ever in.
        engine.getEventThread()->stop();
    }

    VLRendererManager& parts() { return *engine.getRendererManager(); }

    void renderBlock()
    {
        {
            VLScopedLock guard(engine.getAttributes().getEngineLock());
            for (std::int32_t i = 0; i < parts().getPartCount(); ++i)
                parts().triggerPart(parts().getPartIdAt(i));
        }
        std::int32_t written = 0;
        engine.processBlock(table, 2, table, 256, written);
        // Without voices every layer stops at once, so the next preset need not wait.
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        parts().stopAllVoices();
    }

    /** Through the full-preset event, as the engine's event thread would run it. */
    std::int32_t loadPreset(const VLSmartPtr<VLRiffPacker>& form)
    {
        VLEvent event;
        event.setMessageId(7);
        event.setPayload(form);
        event.setDoubleArg(0, 0.25);
        return parts().handleEvent(&event);
    }

    VLRenderEngine engine;
    float left[256] = {};
    float right[256] = {};
    float* table[2] = {left, right};
};

struct PartFacts
{
    std::int64_t id;
    std::int32_t polyphony;
    std::int32_t mode;
    std::uint16_t volume;
    std::uint16_t parameters[16];
};

std::vector<PartFacts> factsOf(VLRendererManager& parts)
{
    std::vector<PartFacts> facts;
    for (std::int32_t i = 0; i < parts.getPartCount(); ++i)
    {
        const std::int64_t id = parts.getPartIdAt(i);
        PartFacts f{id,
                    parts.getPartMaxPolyphony(id),
                    parts.getPartMode(id),
                    parts.getPartVolumeValueId(id),
                    {}};
        for (std::int32_t p = 0; p < 16; ++p)
            f.parameters[p] = parts.getPartParameterValueId(id, p);
        facts.push_back(f);
    }
    return facts;
}

bool sameFacts(const std::vector<PartFacts>& a, const std::vector<PartFacts>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].id != b[i].id || a[i].polyphony != b[i].polyphony || a[i].mode != b[i].mode ||
            a[i].volume != b[i].volume)
            return false;
        for (int p = 0; p < 16; ++p)
            if (a[i].parameters[p] != b[i].parameters[p])
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    static LiveEngine* live = new LiveEngine();
    VLRendererManager& parts = live->parts();
    if (parts.getPartCount() == 0)
    {
        std::int64_t id = 0;
        require(live->engine.createPart(&id) == 1);
    }
    live->renderBlock();

    const VLSmartPtr<VLRiffPacker> root = test::parsedChunk(data, size);
    const std::int32_t result = live->loadPreset(root);
    require(result != 3);
    if (!root->isValid() || root->getChunkId() != makeChunkId("rndm"))
        return 0; // another manager's form: the parts are left alone
    if (result != 1)
    {
        require(parts.getPartCount() == 0);
        return 0;
    }
    require(parts.getPartCount() <= VLRendererManager::kMaxParts);
    live->renderBlock();

    const std::vector<PartFacts> loaded = factsOf(parts);
    const std::vector<std::uint8_t> written = writtenChunk(*parts.saveFullPresetRiff());
    const VLSmartPtr<VLRiffPacker> again(
        new VLRiffPacker(written.data(), static_cast<std::int64_t>(written.size()), false));
    require(again->isValid());
    require(live->loadPreset(again) == 1);
    require(sameFacts(factsOf(parts), loaded));
    return 0;
}
