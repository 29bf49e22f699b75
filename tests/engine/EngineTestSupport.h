#pragma once

// A running render engine with one part, for the engine tests: planar float in both
// directions, the part's volume at 1.0 and its voice started.

#include "engine/VLControlManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLLocker.h"

#include <cstdint>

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

} // namespace velmora::test
