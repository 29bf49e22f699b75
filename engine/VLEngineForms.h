#pragma once

#include "foundation/VLEvent.h"
#include "foundation/VLException.h"
#include "foundation/VLList.h"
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

/** Message 7 for one manager's form: nothing (1) when the root is another form; else the
    loader runs and, unless it answers 3 (called again later), the event ends with its
    completion called with the loader's result; answers 3 or 1. */
template <class Load>
std::int32_t loadFormFromEvent(VLEvent& event, const VLRiffPacker& form, std::int32_t formId,
                               Load load)
{
    if (form.getChunkId() != formId)
        return kResultSuccess;
    const std::int32_t result = load();
    if (result == kResultCallAgain)
        return kResultCallAgain;
    event.fireCompletion(result);
    return kResultSuccess;
}

/** Removes every value of the list for which drop(value) holds; the nodes are kept for reuse.
    The caller holds whatever guards the list. */
template <class T, class Predicate> void removeListEntries(VLList<T>& list, Predicate drop)
{
    std::int32_t index = 0;
    for (auto* node = list.firstNode(); node != nullptr;)
    {
        auto* next = node->next;
        if (drop(node->value))
            list.removeAt(index);
        else
            ++index;
        node = next;
    }
}

/** The events of the map managers: no event 1; message 2 prunes; message 7 loads the payload,
    which must be a chunk tree (else VLException 9 "Error:  Bad midi preset."), when its root
    is the manager's form (formId; another form is left to its own manager: 1), answering 3
    when the loader did, else 1 after calling the event's completion with the loader's
    result; other messages 1. */
template <class Prune, class Load>
std::int32_t handleMapEvent(VLEvent* event, std::int32_t formId, Prune prune, Load load)
{
    if (event == nullptr)
        return kResultSuccess;
    switch (event->getMessageId())
    {
    case 2:
        prune();
        return kResultSuccess;
    case 7:
    {
        bool notChunk = false;
        const VLSmartPtr<VLRiffPacker> form = eventChunk(*event, notChunk);
        if (form.isNull())
            throw VLException(kErrorMalformedData, "Error:  Bad midi preset.");
        return loadFormFromEvent(*event, *form, formId, [&] { return load(form); });
    }
    default:
        return kResultSuccess;
    }
}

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
