/*
 * Keeps a numbered table of control values whose stores may come from other threads but take
 * effect in batches. setControlValue writes the value, raises pendingTotal and posts a message
 * when none is outstanding; applyPendingChanges then moves the values, marks each moved index in
 * changedBits and lowers the total by what it consumed. commitControlValues takes those marks and
 * commits the marked values. Values and use counts are parallel tables of one length, so
 * resizeControlValues sets both and rebuilds the marks. Use counts decide which ids are handed out
 * and readable, but do not hold back a store.
 */
#include "engine/VLControlManager.h"

#include "engine/VLEngineForms.h"
#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "foundation/VLTypeName.h"
#include "network/VLOperatorChunk.h"

#include <algorithm>

namespace velmora
{

namespace
{

constexpr const char* kSetValueLocation = "velmora::VLControlManager::setControlValue";

} // namespace

VLControlManager::VLControlManager(VLEventHandler* parent, VLRenderEngineAttributes* attributes)
    : VLObjectIdentity(parent), attributes(attributes)
{
    values.autoExtend = true;
    if (parent != nullptr)
        registerWithParent();
}

VLControlManager::VLControlManager(const VLControlManager& other)
    : VLObjectIdentity(other), attributes(other.attributes)
{
    values.autoExtend = true;
    values.copyFrom(other.values);
    useCounts.copyFrom(other.useCounts);
    // The marks are set afresh, not copied, so the first commit also reaches values that the
    // source had applied but not yet committed.
    resetChangedSet();
    pendingTotal.store(other.getPendingTotal(), std::memory_order_release);
    messagePosted.store(other.messagePosted.load(std::memory_order_acquire),
                        std::memory_order_release);
}

VLControlManager::~VLControlManager()
{
    resizeControlValues(0);
}

void VLControlManager::reset() {}

void VLControlManager::resizeControlValues(std::int32_t count)
{
    if (count < 0)
        count = 0;
    values.setSize(count);
    useCounts.setSize(count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        values.itemPointer(i)->setValueId(static_cast<std::uint16_t>(i + 1));
        // Slots that survive the resize lose their count too, so earlier holders must acquire
        // their values again.
        useCounts.itemPointer(i)->count.store(0, std::memory_order_release);
    }
    // Reads values.size(), so it has to follow setSize.
    resetChangedSet();
}

void VLControlManager::resetChangedSet()
{
    const std::int32_t count = values.size();
    // Rounds up to whole words: 353 values give (353 + 63) / 64 = 6. An empty table gets 0 words
    // and no array, which turns markChanged and commitControlValues into no-ops.
    changedWords = (count + 63) / 64;
    changedBits.reset(changedWords > 0 ? new std::atomic<std::uint64_t>[changedWords] : nullptr);
    for (std::int32_t w = 0; w < changedWords; ++w)
    {
        // Only bits that have a table index are set: with 353 values, word 5 covers 353 - 320 = 33
        // of them and gets (1 << 33) - 1. A full word is handled separately because shifting a
        // 64-bit value by 64 is undefined.
        const std::int32_t bits = std::min(64, count - 64 * w);
        changedBits[w].store(bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1,
                             std::memory_order_release);
    }
}

void VLControlManager::markChanged(std::int32_t i)
{
    // Index 70 is bit 6 of word 1. The atomic OR cannot lose a mark to a commit that exchanges the
    // same word: the mark is either taken by that commit or left for the next.
    if (i >= 0 && i / 64 < changedWords)
        changedBits[i / 64].fetch_or(std::uint64_t{1} << (i % 64), std::memory_order_acq_rel);
}

VLControlValue* VLControlManager::valueAt(std::uint16_t id)
{
    return id == 0 ? nullptr : values.itemPointer(static_cast<std::int32_t>(id) - 1);
}

const VLControlValue* VLControlManager::valueAt(std::uint16_t id) const
{
    return id == 0 ? nullptr : values.itemPointer(static_cast<std::int32_t>(id) - 1);
}

std::atomic<std::int32_t>* VLControlManager::useCountAt(std::uint16_t id) const
{
    if (id == 0)
        return nullptr;
    const UseCount* slot = useCounts.itemPointer(static_cast<std::int32_t>(id) - 1);
    // The cast lets const queries and the methods that change counts share this one lookup.
    return slot != nullptr ? &const_cast<UseCount*>(slot)->count : nullptr;
}

std::int32_t VLControlManager::readUseCount(std::int32_t index) const
{
    const UseCount* slot = useCounts.itemPointer(index);
    if (slot == nullptr)
    {
        detail::logVectorRangeError(&VLTypeName<std::int32_t>::name, index, useCounts.size());
        return 0;
    }
    return slot->count.load(std::memory_order_acquire);
}

std::uint16_t VLControlManager::findFreeControlValue() const
{
    // Scans upwards, so counts of 1, 0, 2 give id 2. The same id is found again until it is
    // acquired, so the search and the acquire belong under one hold of the engine lock.
    const std::int32_t n = useCounts.size();
    for (std::int32_t i = 0; i < n; ++i)
    {
        if (readUseCount(i) <= 0)
            return static_cast<std::uint16_t>(i + 1);
    }
    // Every value is in use: the walk reads one count past the table, as the container
    // reports.
    (void)readUseCount(n);
    return 0;
}

VLControlValue* VLControlManager::acquireControlValue(std::uint16_t id)
{
    std::atomic<std::int32_t>* count = useCountAt(id);
    VLControlValue* value = valueAt(id);
    if (count == nullptr || value == nullptr)
        return nullptr;
    count->fetch_add(1, std::memory_order_acq_rel);
    return value;
}

void VLControlManager::releaseControlValue(std::uint16_t id)
{
    std::atomic<std::int32_t>* count = useCountAt(id);
    VLControlValue* value = valueAt(id);
    if (count == nullptr || value == nullptr || count->load(std::memory_order_acquire) <= 0)
        return;
    // fetch_sub returns the count before the subtraction: from 2 the slot keeps its state, from 1
    // it goes on to the reset. The check above keeps a surplus release from taking the count below
    // 0.
    if (count->fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
        return;
    value->clearListeners();
    value->setName(VLString());
    // 0.5 × 2147483647 truncates to kReleasedWord. The store is counted in the total as well,
    // so that the pass that consumes it leaves the total at 0; no message is posted: the
    // next pass that another store triggers picks it up.
    value->setValue(0.5);
    pendingTotal.fetch_add(1, std::memory_order_acq_rel);
}

bool VLControlManager::isControlValueInUse(std::uint16_t id) const
{
    const std::atomic<std::int32_t>* count = useCountAt(id);
    return count != nullptr && count->load(std::memory_order_acquire) > 0;
}

std::int32_t VLControlManager::getUseCount(std::uint16_t id) const
{
    const std::atomic<std::int32_t>* count = useCountAt(id);
    return count != nullptr ? count->load(std::memory_order_acquire) : 0;
}

double VLControlManager::getControlValue(std::uint16_t id) const
{
    if (id == 0 || readUseCount(static_cast<std::int32_t>(id) - 1) <= 0)
        return 0.0;
    const VLControlValue* value = valueAt(id);
    return value != nullptr ? value->getCurrentValue() : 0.0;
}

double VLControlManager::getStoredControlValue(std::uint16_t id) const
{
    if (!isControlValueInUse(id))
        return 0.0;
    const VLControlValue* value = valueAt(id);
    // Reads the word the store left, not the applied value: 0.25 is kept as 536870911 and comes
    // back just under 0.25.
    return value != nullptr ? value->getFixedValue() / VLControlValue::kFixedScale : 0.0;
}

bool VLControlManager::setControlValue(std::uint16_t id, double x)
{
    VLControlValue* value = valueAt(id);
    if (value == nullptr)
        return true;
    logMessage("CONTROL", kSetValueLocation, "setting var id %d to val %f", static_cast<int>(id),
               x);
    // The store comes before the flag is read. The other way round, the flag could still be 1 for
    // a pass that finishes before the store lands, and the store would wait without a message.
    value->setValue(x);
    pendingTotal.fetch_add(1, std::memory_order_acq_rel);
    if (messagePosted.load(std::memory_order_acquire) == 0)
    {
        logMessage("CONTROL", kSetValueLocation, "posting async values changed message");
        postValuesChanged();
    }
    return true;
}

void VLControlManager::postValuesChanged()
{
    // The flag is raised before the message is queued. Raised afterwards, it could be set once the
    // pass had already run, and would then stay at 1 with no message left, so later stores would
    // not post. A failed exchange means the flag is already up, which is fine.
    std::int32_t expected = 0;
    messagePosted.compare_exchange_strong(expected, 1, std::memory_order_acq_rel,
                                          std::memory_order_acquire);
    // Several writers may get here at once; the queue keeps one identical message.
    postThreadMessage(kValuesChangedMessage, kAudioThreadCategory, kValuesChangedPriority);
}

bool VLControlManager::applyPendingChanges()
{
    std::int32_t expected = 1;
    messagePosted.compare_exchange_strong(expected, 0, std::memory_order_acq_rel,
                                          std::memory_order_acquire);
    const std::int32_t n = values.size();
    for (std::int32_t i = 0; i < n; ++i)
    {
        const std::int32_t consumed = values.itemPointer(i)->processValueChange();
        if (consumed > 0)
        {
            // After the value moved, so that a commit that takes the mark sees the move.
            markChanged(i);
            pendingTotal.fetch_sub(consumed, std::memory_order_acq_rel);
        }
    }
    // A store that lands behind the loop leaves the total above 0, and handleEvent then asks to be
    // called again.
    return getPendingTotal() == 0;
}

void VLControlManager::commitControlValues()
{
    for (std::int32_t w = 0; w < changedWords; ++w)
    {
        // A cheap look that skips words without marks. A mark it misses stays in the word for the
        // next commit.
        if (changedBits[w].load(std::memory_order_relaxed) == 0)
            continue;
        std::uint64_t bits = changedBits[w].exchange(0, std::memory_order_acq_rel);
        // Stops as soon as no higher bit is left: bits 101 in word 1 visit indexes 64 to 66 and
        // commit 64 and 66.
        for (std::int32_t i = 64 * w; bits != 0; ++i, bits >>= 1)
        {
            if ((bits & 1) == 0)
                continue;
            if (VLControlValue* value = values.itemPointer(i))
                value->commitValue();
        }
    }
}

void VLControlManager::handleThreadMessage(std::int32_t messageId)
{
    if (messageId == kValuesChangedMessage)
        applyPendingChanges();
}

std::int32_t VLControlManager::handleEvent(VLEvent* event)
{
    if (event == nullptr)
        return kResultSuccess;
    switch (event->getMessageId())
    {
    case kValuesChangedMessage:
        return applyPendingChanges() ? kResultSuccess : kResultCallAgain;
    case kLoadFormMessage:
    {
        bool notChunk = false;
        const VLSmartPtr<VLRiffPacker> form = eventChunk(*event, notChunk);
        // Tested before the null form, because a null form alone does not tell a missing payload
        // from one that is not a chunk.
        if (notChunk)
            return kResultNotAChunk;
        if (form.isNull())
            return kResultSuccess;
        return loadFormFromEvent(*event, *form, kChunkIdControlManager,
                                 [&] { return loadControlValues(form); });
    }
    default:
        return kResultSuccess;
    }
}

bool VLControlManager::addControlListener(std::uint16_t id, VLControlValueListener function,
                                          void* context)
{
    // Listeners run inside the apply pass, which holds the same lock, so a listener list does not
    // change while it is being called.
    VLEngineLockScope lock(attributes);
    VLControlValue* value = valueAt(id);
    if (value == nullptr)
        return false;
    value->addListener(function, context);
    return true;
}

bool VLControlManager::removeControlListener(std::uint16_t id, VLControlValueListener function,
                                             void* context)
{
    VLEngineLockScope lock(attributes);
    VLControlValue* value = valueAt(id);
    return value != nullptr && value->removeListener(function, context);
}

void VLControlManager::setNotifyEnabled(bool enabled)
{
    for (VLControlValue& value : values)
        value.setNotifyEnabled(enabled);
}

std::int32_t VLControlManager::loadControlValues(const VLSmartPtr<VLRiffPacker>& form)
{
    if (form.isNull())
        return kResultWrongForm;
    VLEngineLockScope lock(attributes);

    // The version is checked before the root id, so a form that fails both reports
    // kResultBadVersion.
    if (!hasReadableVersion(*form))
        return kResultBadVersion;
    if (form->getChunkId() != kChunkIdControlManager)
        return kResultWrongForm;

    const std::int32_t tableSize = values.size();
    const std::int32_t entries = form->countChildren(kChunkIdControlValue);
    const std::int32_t n = entries < tableSize ? entries : tableSize;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const VLSmartPtr<VLRiffPacker> entry = form->findChild(kChunkIdControlValue, i);
        const std::uint8_t* valu = childPayload(*entry, kChunkIdControlValueValue, 8);
        if (valu == nullptr)
            continue;
        const std::uint8_t* cvid = childPayload(*entry, kChunkIdControlValueId, 4);
        // A missing id becomes -1 and so falls into the same range check as a bad one. With 353
        // values, an id of 400 in entry 3 stores to index 3, which is control id 4.
        std::int32_t index = cvid != nullptr ? loadInt32LE(cvid) : -1;
        if (index < 0 || index >= tableSize)
            index = i;
        // Goes through the normal store path, so slots not in use are written too, and when two
        // entries name the same index the later one wins.
        setControlValue(static_cast<std::uint16_t>(index + 1), loadDoubleLE(valu));
    }
    // Posts even if every entry was skipped or a message is already outstanding.
    postValuesChanged();
    return kResultSuccess;
}

} // namespace velmora
