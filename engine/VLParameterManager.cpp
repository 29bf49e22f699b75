/*
 * Keeps, for each of a fixed number of slots, one stored double and a list of control value ids.
 * Setting a slot passes the number to the control manager for every id in that slot's list, then
 * remembers it, and a repeated number stops before that fan-out. Mapping calls edit the lists,
 * while loading and saving move lists and numbers between memory and a chunk form. Changes to the
 * lists happen under one lock, which is entered a second time on some paths and so must be
 * recursive.
 */
#include "engine/VLParameterManager.h"

#include "engine/VLControlManager.h"
#include "engine/VLEngineForms.h"
#include "foundation/VLException.h"
#include "network/VLOperatorChunk.h"

#include <cstring>

namespace velmora
{

VLParameterManager::VLParameterManager(VLEventHandler* parent, VLControlManager* controls)
    : VLObjectIdentity(parent), controls(controls)
{
    if (parent != nullptr)
        registerWithParent();
    reset();
}

// Locks the source, not the new object, so that its lists cannot change halfway through the copy.
// The control manager is shared, so both objects drive the same control values.
VLParameterManager::VLParameterManager(const VLParameterManager& other)
    : VLObjectIdentity(other), controls(other.controls)
{
    VLScopedLock lock(other.listLock);
    for (std::int32_t i = 0; i < kSlotCount; ++i)
    {
        valueIdLists[i].copyFrom(other.valueIdLists[i]);
        storedValues[i] = other.storedValues[i];
    }
}

// Zeroes the remembered numbers; the mappings stay and the control values are not told. A
// following setParameter with 0.0 therefore counts as a repeat and moves nothing.
void VLParameterManager::reset()
{
    for (double& value : storedValues)
        value = 0.0;
}

// Switching on and switching off have the same effect, since the flag is ignored.
void VLParameterManager::setActive(bool)
{
    reset();
}

// Supplies the two actions that handleMapEvent chooses between: pruning for message 2, loading a
// form for message 7.
std::int32_t VLParameterManager::handleEvent(VLEvent* event)
{
    return handleMapEvent(
        event, kChunkIdParameterManager, [this] { pruneParameterMappings(); },
        [this](const VLSmartPtr<VLRiffPacker>& form) { return loadParameterMap(form); });
}

void VLParameterManager::clearAllMappings()
{
    VLScopedLock lock(listLock);
    for (IdList& list : valueIdLists)
        list.removeAll();
}

std::int32_t VLParameterManager::loadParameterMap(const VLSmartPtr<VLRiffPacker>& form)
{
    // The root is checked before anything is emptied, so a null or foreign form leaves the current
    // mappings intact.
    if (form.isNull() || form->getChunkId() != kChunkIdParameterManager)
        return kResultWrongForm;
    VLScopedLock lock(listLock);
    // Takes listLock again on the same thread. It empties the lists but not the stored numbers, so
    // a form refused below for its version still answers success, with no mappings and the old
    // numbers.
    clearAllMappings();
    if (!hasReadableVersion(*form))
        return kResultSuccess;
    const VLSmartPtr<VLRiffPacker> map = form->findChild(kChunkIdControlMap);
    if (map.isNull())
        return kResultSuccess;
    // Only the 32 slots are read, whatever a stored map holds.
    const std::int32_t count = map->countChildren(kChunkIdParameter);
    // A record's position is its slot number. With 5 records, slots 5 to 31 end up with empty
    // lists and keep their earlier numbers; with 40, the last 8 are ignored.
    for (std::int32_t i = 0; i < count && i < kSlotCount; ++i)
    {
        const VLSmartPtr<VLRiffPacker> parm = map->findChild(kChunkIdParameter, i);
        // A null answer leaves the slot's number as it was. A loaded number is stored without
        // being sent to the control values.
        if (const std::uint8_t* value = childPayload(*parm, kChunkIdParameterValue, 8))
            storedValues[i] = loadDoubleLE(value);
        const std::int32_t ids = parm->countChildren(kChunkIdParameterMapping);
        for (std::int32_t k = 0; k < ids; ++k)
        {
            const VLSmartPtr<VLRiffPacker> pmap = parm->findChild(kChunkIdParameterMapping, k);
            if (pmap->getPayloadLength() < 2)
                continue;
            const std::uint8_t* bytes = pmap->getPayload();
            // Low byte first, matching saveParameterMap: bytes 0x23, 0x01 give id 0x0123.
            valueIdLists[i].append(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
        }
    }
    return kResultSuccess;
}

VLSmartPtr<VLRiffPacker> VLParameterManager::saveParameterMap() const
{
    VLSmartPtr<VLRiffPacker> form(new VLRiffPacker(kChunkIdParameterManager));
    addVersionRecord(*form);
    VLSmartPtr<VLRiffPacker> map(new VLRiffPacker(kChunkIdControlMap));
    VLScopedLock lock(listLock);
    // Slots without mappings are written too, because loading finds a slot by counting records.
    for (std::int32_t i = 0; i < kSlotCount; ++i)
    {
        VLSmartPtr<VLRiffPacker> parm(new VLRiffPacker(kChunkIdParameter));
        std::uint8_t value[8];
        storeDoubleLE(value, storedValues[i]);
        parm->addChild(makeLeaf(kChunkIdParameterValue, value, 8));
        for (auto* node = valueIdLists[i].firstNode(); node != nullptr; node = node->next)
        {
            // Bytes 2-7 carry no meaning and are written as zeros.
            std::uint8_t id[8] = {};
            id[0] = static_cast<std::uint8_t>(node->value & 0xFF);
            id[1] = static_cast<std::uint8_t>(node->value >> 8);
            parm->addChild(makeLeaf(kChunkIdParameterMapping, id, 8));
        }
        map->addChild(parm);
    }
    form->addChild(map);
    return form;
}

std::int32_t VLParameterManager::setParameter(std::int32_t slot, double x)
{
    if (!isSlotInRange(slot))
        return kResultSlotOutOfRange;
    // An equal number skips the control values, even if they were changed elsewhere in the
    // meantime.
    if (x == storedValues[slot])
        return kResultSuccess;
    {
        // The lock is held during the setControlValue calls, so the list being walked cannot lose
        // a node.
        VLScopedLock lock(listLock);
        if (controls != nullptr)
        {
            for (auto* node = valueIdLists[slot].firstNode(); node != nullptr; node = node->next)
                controls->setControlValue(node->value, x);
        }
    }
    storedValues[slot] = x;
    return kResultSuccess;
}

std::int32_t VLParameterManager::getParameter(std::int32_t slot, double& out) const
{
    if (!isSlotInRange(slot))
        return kResultSlotOutOfRange;
    out = storedValues[slot];
    return kResultSuccess;
}

bool VLParameterManager::setParameterMapping(std::int32_t slot, std::uint16_t id)
{
    if (!isSlotInRange(slot))
        return false;
    // One lock covers both steps, so other holders of the lock never see the list empty between
    // them.
    VLScopedLock lock(listLock);
    valueIdLists[slot].removeAll();
    valueIdLists[slot].append(id);
    return true;
}

// Does not look for the id first; isParameterMapped tells a caller whether it is already there.
bool VLParameterManager::addParameterMapping(std::int32_t slot, std::uint16_t id)
{
    if (!isSlotInRange(slot))
        return false;
    VLScopedLock lock(listLock);
    valueIdLists[slot].append(id);
    return true;
}

void VLParameterManager::unmapControlValueId(std::uint16_t id)
{
    VLScopedLock lock(listLock);
    for (IdList& list : valueIdLists)
        removeListEntries(list, [id](std::uint16_t entry) { return entry == id; });
}

bool VLParameterManager::isParameterMapped(std::uint16_t id, std::int32_t slot) const
{
    if (!isSlotInRange(slot))
        return false;
    VLScopedLock lock(listLock);
    for (auto* node = valueIdLists[slot].firstNode(); node != nullptr; node = node->next)
        if (node->value == id)
            return true;
    return false;
}

// Answers the lowest slot whose list holds the id: if slots 3 and 7 both do, out is 3. Without a
// match out becomes -1.
bool VLParameterManager::findParameterForValueId(std::uint16_t id, std::int32_t& out) const
{
    for (std::int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        if (isParameterMapped(id, slot))
        {
            out = slot;
            return true;
        }
    }
    out = -1;
    return false;
}

void VLParameterManager::pruneParameterMappings()
{
    // Without a control manager nothing can tell which ids are in use, so every mapping is kept.
    if (controls == nullptr)
        return;
    VLScopedLock lock(listLock);
    for (IdList& list : valueIdLists)
        removeListEntries(list,
                          [this](std::uint16_t id) { return !controls->isControlValueInUse(id); });
}

std::int32_t VLParameterManager::mappingCount(std::int32_t slot) const
{
    return isSlotInRange(slot) ? valueIdLists[slot].size() : 0;
}

// A slot out of range gives 0, which by itself does not differ from a mapped id of 0; mappingCount
// tells the two apart.
std::uint16_t VLParameterManager::mappingAt(std::int32_t slot, std::int32_t index) const
{
    if (!isSlotInRange(slot))
        return 0;
    VLScopedLock lock(listLock);
    return valueIdLists[slot].itemAt(index);
}

} // namespace velmora
