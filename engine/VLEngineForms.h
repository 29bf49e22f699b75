#pragma once

#include "foundation/VLEvent.h"
#include "foundation/VLLocker.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"

#include <cstdint>

namespace velmora
{

class VLRenderEngineAttributes;

/** Helpers shared by the readers and writers of the engine's stored forms ("cmgr", "pmgr",
    "midm") and by the managers that own them. Stored bytes are hostile: every read checks the
    payload length first. */

/** The first child with the id when its payload holds at least `length` bytes; a shorter
    payload counts as missing (null). */
const std::uint8_t* childPayload(const VLRiffPacker& parent, std::int32_t id, std::int32_t length);

/** True when the form's first "ver " child holds a full record whose version is at most the
    one this system writes; a missing or short record, or a newer one, gives false. */
bool hasReadableVersion(const VLRiffPacker& form);

/** A new leaf chunk holding a copy of the bytes. */
VLSmartPtr<VLRiffPacker> makeLeaf(std::int32_t id, const void* bytes, std::int32_t length);

/** The payload of a form-load event: the chunk when the payload is one; empty when the event
    has no payload (notChunk false) or a payload of another class (notChunk true). */
VLSmartPtr<VLRiffPacker> eventChunk(const VLEvent& event, bool& notChunk);

/** Holds the engine lock of the attributes for a scope; nothing without attributes (managers
    tested on their own). */
class VLEngineLockScope
{
public:
    explicit VLEngineLockScope(VLRenderEngineAttributes* attributes);
    ~VLEngineLockScope();
    VLEngineLockScope(const VLEngineLockScope&) = delete;
    VLEngineLockScope& operator=(const VLEngineLockScope&) = delete;

private:
    VLLocker* lock;
};

} // namespace velmora
