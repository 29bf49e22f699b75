#pragma once

#include "engine/VLResultCodes.h"
#include "foundation/VLEventHandler.h"
#include "foundation/VLList.h"
#include "foundation/VLLocker.h"
#include "foundation/VLObjectIdentity.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"

#include <cstdint>

namespace velmora
{

class VLControlManager;

/** Maps the host's automation parameters onto control values.

    32 parameter slots; each holds a list of control-value ids (an id may stand in several
    slots, and more than once in one slot) and the last value set through it. Setting a slot
    writes the value into every mapped control value exactly as the control manager's
    setControlValue does (log lines included) and so asks once for the audio thread to apply
    the changes. Stored as the form "pmgr".

    Slots are 0..31. Operations given a slot outside that range change nothing: setParameter
    and getParameter answer 13, the mapping operations false.

    Threads: setParameter runs on whatever thread the host sets parameters from (often the
    audio thread) and writes the control values lock-free. The manager's own list lock keeps a
    mapping change (message thread, or the event that loads a stored map) from overlapping
    setParameter's walk of the lists; it is held only for list walks and edits of a few dozen
    entries, never while anything waits or allocates beyond a reused list node. */
class VLParameterManager : public VLObjectIdentity<VLParameterManager, VLEventHandler>,
                           public VLResultCodes
{
public:
    static constexpr const char* kClassName = "VLParameterManager";

    static constexpr std::int32_t kSlotCount = 32;

    /** 32 empty lists, stored values 0.0. Registers with the parent when there is one. The
        control manager is not owned. */
    VLParameterManager(VLEventHandler* parent, VLControlManager* controls);
    /** Shares the control manager and parent link, copies the 32 values and the 32 lists. */
    VLParameterManager(const VLParameterManager& other);

    /** The 32 stored values := 0.0; mappings stay. */
    void reset() override;
    /** reset; the active flag does not change. */
    void setActive(bool active) override;

    /** The map managers' events (handleMapEvent, engine/VLEngineForms.h): message 2 runs
        pruneParameterMappings, message 7 loads a "pmgr" root with loadParameterMap. */
    std::int32_t handleEvent(VLEvent* event) override;

    /** Empties every list (nodes kept for reuse). */
    void clearAllMappings();
    /** Reads a "pmgr" form: another root answers 16 and changes nothing; otherwise every list
        is emptied and, when the form's version record is present and at most 1.4.0, the
        stored values and lists are restored from the "parm" entries (at most 32; short "pval"
        and "pmap" payloads are skipped). 1 otherwise, also when nothing was restored. */
    std::int32_t loadParameterMap(const VLSmartPtr<VLRiffPacker>& form);
    /** The "pmgr" form of the 32 slots. */
    VLSmartPtr<VLRiffPacker> saveParameterMap() const;

    /** When x equals the slot's stored value (a NaN never does) nothing happens; otherwise
        every id of the slot's list is set to x through the control manager (ids outside its
        table change nothing), then the stored value := x. 1, or 13 for a slot outside 0..31.
        Any thread; lock-free towards the control values. */
    std::int32_t setParameter(std::int32_t slot, double x);
    /** out := the slot's stored value; 1, or 13 for a slot outside 0..31 (out untouched). */
    std::int32_t getParameter(std::int32_t slot, double& out) const;

    /** The slot's list emptied, then the id appended. */
    bool setParameterMapping(std::int32_t slot, std::uint16_t id);
    /** The id appended to the slot's list, duplicates included. */
    bool addParameterMapping(std::int32_t slot, std::uint16_t id);
    /** Every occurrence of the id removed from every list. */
    void unmapControlValueId(std::uint16_t id);
    /** The id is in the slot's list. */
    bool isParameterMapped(std::uint16_t id, std::int32_t slot) const;
    /** out := the lowest slot whose list holds the id, or -1; true when found. */
    bool findParameterForValueId(std::uint16_t id, std::int32_t& out) const;
    /** Removes from every list each id that the control manager reports as not in use. */
    void pruneParameterMappings();

    /** The ids of a slot in list order (empty outside 0..31), for tests and the engine. */
    std::int32_t mappingCount(std::int32_t slot) const;
    std::uint16_t mappingAt(std::int32_t slot, std::int32_t index) const;

    static bool isSlotInRange(std::int32_t slot) { return slot >= 0 && slot < kSlotCount; }

private:
    using IdList = VLList<std::uint16_t>;

    VLControlManager* controls;
    IdList valueIdLists[kSlotCount];
    double storedValues[kSlotCount] = {};
    mutable VLLocker listLock;
};

} // namespace velmora
