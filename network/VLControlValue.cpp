/*
 * Hands a number from writers to a consumer through two atomics, a fixed-point word and a count of
 * pending stores. setValue writes the word and then counts. processValueChange takes the whole
 * count, reads the word once and moves the current value, so several stores between two calls end
 * as one update. The listener list is separate state: adding, removing and notifying hold the busy
 * counter, while the value path takes it only to notify.
 */
#include "network/VLControlValue.h"

#include "foundation/VLSaturate.h"

#include <cmath>

namespace velmora
{

VLControlValue::VLControlValue() = default;

VLControlValue::VLControlValue(const VLControlValue& other) : VLObject(other)
{
    copyState(other);
}

VLControlValue& VLControlValue::operator=(const VLControlValue& other)
{
    if (this != &other)
    {
        VLObject::operator=(other);
        copyState(other);
    }
    return *this;
}

VLControlValue::~VLControlValue()
{
    removeAllListeners();
}

// Shared by the copy constructor and assignment; the listeners are left to the target. The atomics
// are copied one at a time, so the result is one consistent state only while nobody stores to or
// processes the source.
void VLControlValue::copyState(const VLControlValue& other)
{
    // The busy counter guards this value's own list, so it is not copied.
    valueId = other.valueId;
    fixedValue.store(other.fixedValue.load(std::memory_order_acquire), std::memory_order_release);
    pendingCount.store(other.pendingCount.load(std::memory_order_acquire),
                       std::memory_order_release);
    previousValue.store(other.getPreviousValue(), std::memory_order_release);
    currentValue.store(other.getCurrentValue(), std::memory_order_release);
    lastNotifiedValue = other.lastNotifiedValue;
    firstUpdate = other.firstUpdate;
    notifyEnabled.store(other.isNotifyEnabled(), std::memory_order_release);
    name.assign(other.name);
}

VLObject* VLControlValue::clone() const
{
    return new VLControlValue(*this);
}

const char* VLControlValue::getClassName() const
{
    return "VLControlValue";
}

std::int64_t VLControlValue::getId() const
{
    return 0;
}

void VLControlValue::setActive(bool) {}

void VLControlValue::reset()
{
    pendingCount.store(0, std::memory_order_release);
    // Makes the next processed store set previous and current together, so a ramp does not start
    // from the value held before the reset. The current value itself stays.
    firstUpdate = 1;
    previousValue.store(getCurrentValue(), std::memory_order_release);
}

std::int32_t VLControlValue::setValue(double x)
{
    // 1.0 gives 2147483647 and reads back as exactly 1.0. 0.5 gives 1073741823.5, cut to
    // 1073741823, which reads back just under 0.5. 2.0 saturates to the same word as 1.0.
    const std::int32_t word = saturateToInt32(x * kFixedScale);
    std::int32_t seen = fixedValue.load(std::memory_order_acquire);
    fixedValue.compare_exchange_strong(seen, word, std::memory_order_acq_rel,
                                       std::memory_order_acquire);
    // Must follow the word: if it were counted first, the consumer could take the count with the
    // old word, and the new one would wait for another store.
    return pendingCount.fetch_add(1, std::memory_order_acq_rel);
}

std::int32_t VLControlValue::processValueChange()
{
    // Stores that land while the count is taken are consumed here too: each writes its word
    // before it counts, so the word read below is at least as new as every store consumed.
    std::int32_t n = pendingCount.load(std::memory_order_acquire);
    // A failed exchange reloads n, so a store landing here is included: with 3 pending and one
    // more arriving, the exchange fails, n becomes 4, and 4 is swapped for 0. The loop also ends
    // if the count has dropped to 0 meanwhile.
    while (n > 0 && !pendingCount.compare_exchange_weak(n, 0, std::memory_order_acq_rel,
                                                        std::memory_order_acquire))
    {
    }
    if (n <= 0)
        return n;

    const double v = fixedValue.load(std::memory_order_acquire) / kFixedScale;
    if (firstUpdate != 0)
    {
        previousValue.store(v, std::memory_order_release);
        currentValue.store(v, std::memory_order_release);
        firstUpdate = 0;
        notifyListeners();
        return n;
    }
    const double current = getCurrentValue();
    if (v != current || std::isnan(v) || std::isnan(current))
    {
        currentValue.store(v, std::memory_order_release);
        // The current value follows every change, but the distance is measured from
        // lastNotifiedValue, so small moves add up. With that at 0.5, a move to 0.506 is silent,
        // and a further one to 0.512 notifies because 0.012 is over the threshold.
        if (std::fabs(v - lastNotifiedValue) > kNotifyThreshold)
        {
            lastNotifiedValue = v;
            notifyListeners();
        }
    }
    return n;
}

void VLControlValue::notifyListeners()
{
    if (!isNotifyEnabled())
        return;
    // Held through the callbacks so that the nodes stay linked during the walk. This is why a
    // listener may not add or remove here: it would wait for a counter its own thread holds.
    VLSpinLockGuard guard(busyCount);
    // Listeners get the address of a copy: the value itself is atomic.
    const double value = getCurrentValue();
    const std::int32_t n = listeners.size();
    const ListenerList::Node* node = listeners.firstNode();
    for (std::int32_t i = 0; i < n && node != nullptr; ++i, node = node->next)
    {
        if (node->value.function != nullptr)
            node->value.function(node->value.context, valueId, &value, 0);
    }
}

void VLControlValue::setName(const VLString& text)
{
    name.assign(text);
}

void VLControlValue::addListener(VLControlValueListener function, void* context)
{
    if (function == nullptr)
    {
        // Has to come before the guard below, since removeAllListeners takes the same counter and
        // would wait on it for ever.
        removeAllListeners();
        return;
    }
    VLSpinLockGuard guard(busyCount);
    for (const ListenerList::Node* node = listeners.firstNode(); node != nullptr; node = node->next)
    {
        // Function and context together identify a listener, so one function may be registered
        // once for each context.
        if (node->value.function == function && node->value.context == context)
            return;
    }
    ListenerEntry entry;
    entry.function = function;
    entry.context = context;
    entry.tag = 0;
    entry.flag = false;
    listeners.prepend(entry);
}

bool VLControlValue::removeListener(VLControlValueListener function, void* context)
{
    VLSpinLockGuard guard(busyCount);
    std::int32_t index = 0;
    for (const ListenerList::Node* node = listeners.firstNode(); node != nullptr;
         node = node->next, ++index)
    {
        if (node->value.function == function && node->value.context == context)
        {
            listeners.removeAt(index);
            // The walk stops here because the node may no longer be used after its removal. One
            // match is enough, as addListener refuses duplicates.
            return true;
        }
    }
    return false;
}

void VLControlValue::clearListeners()
{
    listeners.removeAll();
}

void VLControlValue::removeAllListeners()
{
    VLSpinLockGuard guard(busyCount);
    listeners.removeAll();
}

void VLControlValue::setNotifyEnabled(bool enabled)
{
    // Moves made while this is off are not delivered later: processValueChange still advances
    // lastNotifiedValue, and turning it on calls nobody.
    notifyEnabled.store(enabled, std::memory_order_release);
}

} // namespace velmora
