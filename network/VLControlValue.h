#pragma once

#include "foundation/VLList.h"
#include "foundation/VLObject.h"
#include "foundation/VLSpinLock.h"
#include "foundation/VLString.h"

#include <atomic>
#include <cstdint>

namespace velmora
{

/** A control-value listener: (context, the value's id, the current value, 0). Called on the
    thread that processes the change, which is the audio thread. */
using VLControlValueListener = void (*)(void* context, int id, const double* value, int reserved);

/** One numbered control slot of the render engine: where a host parameter, a MIDI controller,
    a slider or the engine itself puts a number between 0 and 1, and from which the operators
    of the running patch read it.

    Writers on any thread store a value lock-free as a 32-bit fixed-point word (x × 2147483647
    truncated toward zero, saturated to the 32-bit range, NaN as 0) and count a pending store.
    The audio thread consumes the pending stores at the start of a host block
    (processValueChange), which turns the word into the current value and calls the listeners
    when the value moved far enough, and commits the current value as the previous one at the
    end of the block (commitValue), so operators can ramp from the previous block's value to
    the current one.

    Threads: setValue from any thread, lock-free, allocation-free. processValueChange,
    commitValue and reset on the audio thread (or under the engine lock). The current and
    previous values are atomic and may be read from any thread. Listeners are added and removed
    on any thread; the list is guarded by a busy counter taken 0 -> 1 with a compare-exchange,
    sleeping 1 ms between tries, so two threads that enter at once both get through in turn.
    A listener must not add or remove listeners of the same value. */
class VLControlValue : public VLObject
{
public:
    /** Id 0, fixed value 0, nothing pending, all values 0.0, no listeners, first update
        pending, notification off, empty name. */
    VLControlValue();
    /** Copies the active flag, id, fixed value, pending count, the three values, the
        first-update and notify flags and the name; a fresh object id; no listeners. */
    VLControlValue(const VLControlValue& other);
    /** As the copy constructor, but this value keeps its own object id and its listeners. */
    VLControlValue& operator=(const VLControlValue& other);
    /** Drops the listeners (under the busy counter). */
    ~VLControlValue() override;

    VLObject* clone() const override;
    /** "VLControlValue". */
    const char* getClassName() const override;
    /** 0: a control value reports no object id. */
    std::int64_t getId() const override;
    /** Does nothing: a control value has no active state. */
    void setActive(bool active) override;
    /** Nothing pending, the next processed store counts as the first, previous := current. */
    void reset() override;

    /** The 1-based slot id (0 until the control manager numbers it). */
    std::uint16_t getValueId() const { return valueId; }
    void setValueId(std::uint16_t id) { valueId = id; }

    /** Stores x and counts one pending store; returns the pending count before the count.
        The word is changed with one compare-exchange from the word read just before: when
        another writer stored in between, that writer's value stands, but this store is still
        counted so that the value kept is applied. Values outside 0..1 are not clamped (only
        saturated to the 32-bit range). Any thread, lock-free. */
    std::int32_t setValue(double x);

    /** Consumes the pending stores and updates the values: the first processed store after
        construction or reset sets both the current and the previous value and always
        notifies; later ones set the current value when it differs and notify when it moved
        more than the single-precision 0.01 from the value last notified. Returns the count
        consumed, 0 or less when nothing was pending. Audio thread. */
    std::int32_t processValueChange();

    /** Calls every listener, newest first, when notification is on. */
    void notifyListeners();

    /** previous value := current value (end of a host block). Audio thread. Inline: the
        engine commits every value of the bank once per host block. */
    void commitValue()
    {
        previousValue.store(currentValue.load(std::memory_order_acquire),
                            std::memory_order_release);
    }

    /** The value of the current block, in 0..1 for values stored in 0..1. Any thread. */
    double getCurrentValue() const { return currentValue.load(std::memory_order_acquire); }
    /** The value of the previous block. Any thread. */
    double getPreviousValue() const { return previousValue.load(std::memory_order_acquire); }
    /** The last stored fixed-point word. Any thread. */
    std::int32_t getFixedValue() const { return fixedValue.load(std::memory_order_acquire); }
    /** Stores not yet processed. Any thread. */
    std::int32_t getPendingCount() const { return pendingCount.load(std::memory_order_acquire); }

    void setName(const VLString& text);
    const VLString& getName() const { return name; }

    /** Adds the pair at the head of the list; a pair already there is not added again; a null
        function removes every listener. */
    void addListener(VLControlValueListener function, void* context);
    /** Unlinks the pair; false when it was not in the list. */
    bool removeListener(VLControlValueListener function, void* context);
    /** Drops every listener without the busy counter (the caller knows no notification runs). */
    void clearListeners();
    std::int32_t getListenerCount() const { return listeners.size(); }

    /** Listeners are called only while notification is on; off at construction. */
    void setNotifyEnabled(bool enabled);
    bool isNotifyEnabled() const { return notifyEnabled.load(std::memory_order_acquire); }

    /** The fixed-point scale: 1.0 is stored as this word. */
    static constexpr double kFixedScale = 2147483647.0;
    /** The single-precision 0.01: moves up to this size are not notified. */
    static constexpr double kNotifyThreshold = static_cast<double>(0.01f);

private:
    using ListenerEntry = VLCallbackInfo<VLControlValueListener>;
    using ListenerList = VLList<ListenerEntry>;

    void copyState(const VLControlValue& other);
    void removeAllListeners();

    std::uint16_t valueId = 0;
    std::atomic<std::int32_t> fixedValue{0};
    std::atomic<std::int32_t> pendingCount{0};
    std::atomic<double> previousValue{0.0};
    std::atomic<double> currentValue{0.0};
    double lastNotifiedValue = 0.0;
    ListenerList listeners;
    std::uint8_t firstUpdate = 1;
    VLSpinCounter busyCount{0};
    std::atomic<bool> notifyEnabled{false};
    VLString name;
};

} // namespace velmora
