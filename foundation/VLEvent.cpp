/*
 * Holds the parameters of one message between the poster that fills them through the setters and
 * the handler that reads them through the getters. The handler may then report the end of its work
 * through fireCompletion. Int and pointer arguments live in one shared array, and index checks
 * turn a bad index into an ignored write or a zero read. No method takes a lock, so the event
 * relies on having one user at a time.
 */
#include "foundation/VLEvent.h"

#include <utility>

namespace velmora
{

namespace
{
bool inRange(std::int32_t index, std::int32_t count)
{
    return index >= 0 && index < count;
}
} // namespace

VLEvent::VLEvent() = default;

VLEvent::~VLEvent()
{
    clear();
}

void VLEvent::clear()
{
    category_ = 1;
    policy_ = 0;
    messageId_ = 0;
    targetId_ = 0;
    for (auto& value : longArgs_)
        value = 0;
    for (auto& value : intArgs_)
        value = 0;
    for (auto& value : doubleArgs_)
        value = 0.0;
    // Dropping both references here keeps an event that waits for reuse from holding on to its
    // objects.
    attachment_.release();
    payload_.release();
}

void VLEvent::setMessageId(std::int32_t messageId)
{
    messageId_ = messageId;
}

void VLEvent::setThreadCategory(VLThreadCategory category)
{
    category_ = category;
}

void VLEvent::setQueuePolicy(std::int32_t policy)
{
    policy_ = policy;
}

void VLEvent::setTargetId(std::int64_t targetId)
{
    targetId_ = targetId;
}

void VLEvent::setLongArg(std::int32_t index, std::int64_t value)
{
    if (inRange(index, kLongArgCount))
        longArgs_[index] = value;
}

// Shares intArgs_ with setIntArg, so writing index 2 through one setter replaces what the other
// stored there. Only the address is kept; the event does not own what it points to.
void VLEvent::setPointerArg(std::int32_t index, void* pointer)
{
    if (inRange(index, kIntArgCount))
        intArgs_[index] = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}

void VLEvent::setIntArg(std::int32_t index, std::int32_t value)
{
    // The assignment widens with the sign: -1 is read back as -1, not as 4294967295.
    if (inRange(index, kIntArgCount))
        intArgs_[index] = value;
}

void VLEvent::setDoubleArg(std::int32_t index, double value)
{
    if (inRange(index, kDoubleArgCount))
        doubleArgs_[index] = value;
}

std::int32_t VLEvent::getMessageId() const
{
    return messageId_;
}

std::int32_t VLEvent::getQueuePolicy() const
{
    return policy_;
}

VLThreadCategory VLEvent::getThreadCategory() const
{
    return category_;
}

std::int64_t VLEvent::getTargetId() const
{
    return targetId_;
}

std::int64_t VLEvent::getLongArg(std::int32_t index) const
{
    return inRange(index, kLongArgCount) ? longArgs_[index] : 0;
}

std::int64_t VLEvent::getIntArg(std::int32_t index) const
{
    return inRange(index, kIntArgCount) ? intArgs_[index] : 0;
}

double VLEvent::getDoubleArg(std::int32_t index) const
{
    return inRange(index, kDoubleArgCount) ? doubleArgs_[index] : 0.0;
}

void* VLEvent::getPointerArg(std::int32_t index) const
{
    // The range check is the one in getIntArg: index 8 gives 0 and so a null pointer.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(getIntArg(index)));
}

void VLEvent::setAttachment(VLSmartPtr<VLObject> attachment)
{
    attachment_ = std::move(attachment);
}

VLSmartPtr<VLObject> VLEvent::getAttachment() const
{
    return attachment_;
}

void VLEvent::setPayload(VLSmartPtr<VLObject> payload)
{
    payload_ = std::move(payload);
}

VLSmartPtr<VLObject> VLEvent::getPayload() const
{
    return payload_;
}

bool VLEvent::fireCompletion(std::int32_t result) const
{
    // The record is not emptied after the call, so calling this twice runs the callback twice.
    if (completion_.callback == nullptr)
        return false;
    completion_.callback(completion_.userData, completion_.value1, completion_.value2,
                         completion_.value3, result);
    return true;
}

} // namespace velmora
