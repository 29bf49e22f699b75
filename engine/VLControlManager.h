#pragma once

#include "engine/VLResultCodes.h"
#include "foundation/VLEventHandler.h"
#include "foundation/VLObjectIdentity.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"
#include "network/VLControlValue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora
{

class VLRenderEngineAttributes;

/** The render engine's table of control values.

    Numbers the values (id = table index + 1; id 0 names none), hands them to their users by
    use count, takes stores from any thread without a lock, batches every pending store into one
    "values changed" thread message for the audio thread (message 1, category 4, priority 2),
    applies the stores at the start of the next host block (applyPendingChanges) and moves every
    current value into its previous value at the end of the block (commitControlValues).

    The engine builds one manager as an event handler below itself, sizes the table when it
    becomes active ((layer slots + patch parameters) × 16 + 33, that is 353) and to 0 when it
    stops. The table never changes size while the engine runs, so the pointers handed out by
    acquireControlValue stay valid until the engine stops.

    Threads:
    - setControlValue: any thread, lock-free and allocation-free.
    - applyPendingChanges, commitControlValues, handleThreadMessage: audio thread, while it holds
      the engine lock for the host block; allocation-free. Listeners run inside the apply pass.
    - findFreeControlValue, acquireControlValue, releaseControlValue, resizeControlValues: with
      the engine lock held by the caller (activation, part binding).
    - addControlListener, removeControlListener, loadControlValues: take the engine lock.
    - getControlValue, isControlValueInUse: any thread, no lock (may see the previous pass). */
class VLControlManager : public VLObjectIdentity<VLControlManager, VLEventHandler>,
                         public VLResultCodes
{
public:
    static constexpr const char* kClassName = "VLControlManager";

    /** Message id of the "values changed" thread message. */
    static constexpr std::int32_t kValuesChangedMessage = 1;
    /** Priority of that message in the handler's queue. */
    static constexpr std::int32_t kValuesChangedPriority = 2;
    /** The fixed-point word a released slot is given: reads back as about 0.5. */
    static constexpr std::int32_t kReleasedWord = 1073741823;

    /** An empty table, counters 0. Registers with the parent when there is one. The attributes
        give the engine lock; they may be null (then no lock is taken) and are not owned. */
    VLControlManager(VLEventHandler* parent, VLRenderEngineAttributes* attributes);
    /** Copies the table, use counts and counters and shares the attributes; the copy has no
        parent link in the tree. */
    VLControlManager(const VLControlManager& other);
    /** Sizes the table to 0. */
    ~VLControlManager() override;

    /** Does nothing: values and counts survive an engine reset. */
    void reset() override;

    /** n entries in the table and the use counts; new values are default values, existing ones
        keep their state; every value is numbered 1..n and every use count becomes 0. Engine
        lock held; never while the audio thread may run an apply pass. */
    void resizeControlValues(std::int32_t count);
    /** Number of values in the table. */
    std::int32_t getControlValueCount() const { return values.size(); }

    /** The lowest id whose use count is 0 or less; 0 when every value is in use (after
        logging the container range error once). Reserves nothing. */
    std::uint16_t findFreeControlValue() const;
    /** Adds 1 to the use count and returns the value (owned by the table); null, with no
        count changed, for an id outside the table. */
    VLControlValue* acquireControlValue(std::uint16_t id);
    /** Subtracts 1 from the use count of a value in use; when it reaches 0 the slot is reset:
        listeners cleared, name emptied, the word set to kReleasedWord and one pending store
        counted in the value and in the pending total, without posting (the next apply pass
        picks it up). Nothing for id 0, an id past the table or a value not in use. */
    void releaseControlValue(std::uint16_t id);
    /** False for id 0 or an id past the table; else use count > 0. */
    bool isControlValueInUse(std::uint16_t id) const;
    /** The use count of the id (0 outside the table, without logging). */
    std::int32_t getUseCount(std::uint16_t id) const;

    /** The current value; 0.0 for id 0 and for a value not in use (an id past the table logs
        the container range error). Any thread, no lock. */
    double getControlValue(std::uint16_t id) const;
    /** The value last stored, whether or not an apply pass has taken it yet (the stored
        fixed-point word / 2147483647); 0.0 for id 0 and for a value not in use. What a state
        save reads: a host may save without running a block after a change. Any thread, no
        lock. */
    double getStoredControlValue(std::uint16_t id) const;
    /** Stores x in the value, counts the store and posts the "values changed" message unless
        one is outstanding. Always true; an id outside 1..n changes nothing. Any thread,
        lock-free, allocation-free. */
    bool setControlValue(std::uint16_t id, double x);

    /** Processes every value's pending stores in table order; true when the pending total is
        0 afterwards. Clears the posted flag first, so a store that lands during the pass posts
        a new message. Audio thread. */
    bool applyPendingChanges();
    /** previous value := current value for every value. Audio thread, end of every host
        block. Only the apply pass moves a value of the table away from its previous value, so
        the pass visits just the values it changed since the last commit (and every value
        after the table was sized or copied): the others already hold previous == current. */
    void commitControlValues();
    /** Stores counted and not yet consumed. */
    std::int32_t getPendingTotal() const { return pendingTotal.load(std::memory_order_acquire); }

    /** Message 1 runs the apply pass; other ids are ignored. */
    void handleThreadMessage(std::int32_t messageId) override;
    /** No event: 1. Message 1: apply pass; 1 when the total came back to 0, else 3. Message
        7: no payload 1, a payload that is not a chunk 14, another form than "cmgr" 1, a "cmgr"
        chunk is loaded (3 when the loader answered 3, else 1 after the event's completion is
        called with the loader's result). Other messages: 1. */
    std::int32_t handleEvent(VLEvent* event) override;

    /** Under the engine lock adds the listener to the value; false for an id outside 1..n. */
    bool addControlListener(std::uint16_t id, VLControlValueListener function, void* context);
    /** Under the engine lock removes it; false when it was not registered or the id is outside
        1..n. */
    bool removeControlListener(std::uint16_t id, VLControlValueListener function, void* context);
    /** Switches listener calls of every value on or off. */
    void setNotifyEnabled(bool enabled);

    /** Reads a "cmgr" form under the engine lock: a missing, short or newer "ver " gives 25, a
        root that is not "cmgr" 16; otherwise the first min(entries, table size) "cval" entries
        are stored with setControlValue ("cvid" is the table index; one outside the table, short
        or missing uses the entry's position; an entry without a full "valu" is skipped), one
        "values changed" message is posted and the result is 1. Use counts are kept: the
        engine and the parts still hold their values. */
    std::int32_t loadControlValues(const VLSmartPtr<VLRiffPacker>& form);

private:
    VLControlValue* valueAt(std::uint16_t id);
    const VLControlValue* valueAt(std::uint16_t id) const;
    /** A use count that the table can copy and resize; changed only atomically. */
    struct UseCount
    {
        std::atomic<std::int32_t> count{0};
        UseCount() = default;
        UseCount(const UseCount& other) : count(other.count.load(std::memory_order_acquire)) {}
        UseCount& operator=(const UseCount& other)
        {
            count.store(other.count.load(std::memory_order_acquire), std::memory_order_release);
            return *this;
        }
    };

    /** The count of an id inside the table, else null (no log). */
    std::atomic<std::int32_t>* useCountAt(std::uint16_t id) const;
    /** The count of a table index as the container reads it: past the end it logs the range
        error and reads 0. */
    std::int32_t readUseCount(std::int32_t index) const;
    void postValuesChanged();
    /** Sizes the changed set to the table and marks every value in it. */
    void resetChangedSet();
    /** Marks table index i for the next commit pass. */
    void markChanged(std::int32_t i);

    /** The table; auto-extend on with a default value, so reads past the end give it. */
    VLVector<VLControlValue> values;
    /** One count per value; auto-extend off. */
    VLVector<UseCount> useCounts;
    VLRenderEngineAttributes* attributes;
    std::atomic<std::int32_t> pendingTotal{0};
    std::atomic<std::int32_t> messagePosted{0};
    /** One bit per table index, set by the apply pass after it changed the value and taken by
        the commit pass; atomic words, as an apply pass may run on the thread that handles the
        event while the audio thread commits. Resized with the table. */
    std::unique_ptr<std::atomic<std::uint64_t>[]> changedBits;
    std::int32_t changedWords = 0;
};

} // namespace velmora
