/*
 * Checks and builds stored chunks and scopes the engine lock. A form is tested for its version,
 * its children are fetched with a minimum payload length, and a missing or short child comes back
 * as null.
 */
#include "engine/VLEngineForms.h"

#include "network/VLRenderEngineAttributes.h"

namespace velmora
{

const std::uint8_t* childPayload(const VLRiffPacker& parent, std::int32_t id, std::int32_t length)
{
    const VLSmartPtr<VLRiffPacker> child = parent.findChild(id);
    if (child.isNull() || child->getPayloadLength() < length)
        return nullptr;
    // The local reference ends with this return, so the pointer is good only while the parent
    // still holds the child.
    return child->getPayload();
}

bool hasReadableVersion(const VLRiffPacker& form)
{
    VLVersionRecord version;
    return version.readFrom(form) && version.value() <= kCurrentVersionValue;
}

VLSmartPtr<VLRiffPacker> makeLeaf(std::int32_t id, const void* bytes, std::int32_t length)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(id, bytes, length));
}

VLSmartPtr<VLRiffPacker> eventChunk(const VLEvent& event, bool& notChunk)
{
    const VLSmartPtr<VLObject> payload = event.getPayload();
    notChunk = !payload.isNull() && !payload->isClass("VLRiffPacker");
    // An empty result has two causes, and notChunk tells the caller which.
    if (payload.isNull() || notChunk)
        return VLSmartPtr<VLRiffPacker>();
    return payload.dynamicCast<VLRiffPacker>();
}

VLEngineLockScope::VLEngineLockScope(VLRenderEngineAttributes* attributes)
    : lock(attributes != nullptr ? &attributes->getEngineLock() : nullptr)
{
    if (lock != nullptr)
        lock->lock();
}

VLEngineLockScope::~VLEngineLockScope()
{
    if (lock != nullptr)
        lock->unlock();
}

} // namespace velmora
