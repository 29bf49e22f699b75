#include "plugin/model/QuorvanePlayingPatch.h"

#include "plugin/model/QuorvaneEngineHost.h"
#include "plugin/model/QuorvaneHostParameters.h"
#include "plugin/model/QuorvanePatchBytes.h"
#include "plugin/model/QuorvanePatchLoadCodes.h"

namespace velmora
{

namespace
{
using patchload::resultDone;
using patchload::resultQueued;
} // namespace

QuorvanePlayingPatch::QuorvanePlayingPatch(QuorvaneEngineHost& h, QuorvaneHostParameters& p)
    : host(h), parameters(p)
{
}

std::int32_t QuorvanePlayingPatch::post(const juce::MemoryBlock& payload)
{
    VLRenderEngine* engine = host.engine();
    const std::int32_t result =
        engine == nullptr
            ? 0
            : engine->postPatchLoad(payload.getData(), static_cast<std::int32_t>(payload.getSize()),
                                    host.partId(), fadeSeconds, this, &lastSerial);
    if (result == resultDone || result == resultQueued)
        remember(payload);
    return result;
}

void QuorvanePlayingPatch::handOver(juce::MemoryBlock bytes,
                                    const QuorvaneStateRecord::CompressorSetting& setting)
{
    remember(std::move(bytes));
    fromBank = true;
    compressorForLoad = setting;
}

bool QuorvanePlayingPatch::postHandedOver()
{
    const std::int32_t posted =
        host.engine()->postPatchLoad(loaded.getData(), static_cast<std::int32_t>(loaded.getSize()),
                                     host.partId(), fadeSeconds, this, &lastSerial);
    if (posted == VLRenderEngine::kServiceQueued)
        return true;
    playing = false;
    return false;
}

bool QuorvanePlayingPatch::waitUntilTakenUp(int milliseconds)
{
    return host.engine()->waitForPatchLoad(lastSerial, milliseconds);
}

void QuorvanePlayingPatch::loadIntoNewEngine()
{
    host.loadIntoNewPart(loaded);
}

void QuorvanePlayingPatch::remember(juce::MemoryBlock bytes)
{
    const QuorvanePatchFacts facts =
        factsOf(bytes.getData(), static_cast<std::int32_t>(bytes.getSize()));
    loaded = std::move(bytes);
    playing = true;
    ownCompressor = facts.compressor;
    // The host reads its parameters from the patch handed over at once, before the engine
    // has switched to it (a host restoring a project reads them at once).
    parameters.install(facts.usedParameters);
}

} // namespace velmora
