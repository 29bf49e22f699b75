#pragma once

// A stand-in for the render engine around its control side: the event manager with the
// engine's thread categories, the attributes with the engine lock, and a control manager
// registered below the event manager with the engine's table size. runAudioBlock does what
// the engine does for the control side of one host block. Header-only, no GoogleTest, so the
// fuzz targets and benchmarks use it too.

#include "engine/VLControlManager.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLEventManager.h"

#include <cstdint>

namespace velmora::test
{

class ControlHarness
{
public:
    /** The engine's table: (4 layer slots + 16 patch parameters) × 16 + 33. */
    static constexpr std::int32_t kTableSize = 353;

    explicit ControlHarness(std::int32_t tableSize = kTableSize)
    {
        events.addThreadCategory(kWorkerThreadCategory);
        events.addThreadCategory(kAudioThreadCategory);
        events.registerHandler(&controls);
        events.setActive(true);
        controls.resizeControlValues(tableSize);
        controls.setNotifyEnabled(true);
    }

    ~ControlHarness() { events.setActive(false); }

    /** Acquires `count` free values and returns the first id (ids are then consecutive on a
        fresh table). */
    std::uint16_t acquire(std::int32_t count)
    {
        std::uint16_t first = 0;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::uint16_t id = controls.findFreeControlValue();
            controls.acquireControlValue(id);
            if (i == 0)
                first = id;
        }
        return first;
    }

    /** The control side of one host block on the audio thread: category-4 work (the apply
        pass) at the start and the commit pass at the end, under the engine lock. */
    void runAudioBlock()
    {
        VLScopedLock lock(attributes.getEngineLock());
        events.processEvents(kAudioThreadCategory, false);
        controls.commitControlValues();
    }

    VLEventManager events;
    VLRenderEngineAttributes attributes;
    VLControlManager controls{&events, &attributes};
};

} // namespace velmora::test
