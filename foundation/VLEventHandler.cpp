#include "foundation/VLEventHandler.h"

#include "foundation/VLException.h"

#include <atomic>
#include <thread>

namespace velmora
{

namespace
{
// Thread messages queued in all handlers of the process, changed under the handler's own lock
// with its queue: a walk while none is queued (the audio thread's usual block) ends at once.
std::atomic<std::int32_t> queuedMessages{0};

std::int64_t messageKey(std::int32_t messageId, VLThreadCategory category)
{
    const std::uint64_t high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(category));
    return static_cast<std::int64_t>((high << 32) | static_cast<std::uint32_t>(messageId));
}

VLThreadCategory keyCategory(std::int64_t key)
{
    return static_cast<VLThreadCategory>(static_cast<std::uint64_t>(key) >> 32);
}

std::int32_t keyMessageId(std::int64_t key)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
}
} // namespace

VLEventHandler::VLEventHandler(VLEventHandler* parent) : parent_(parent) {}

VLEventHandler::VLEventHandler(const VLEventHandler& other)
    : VLObject(other), parent_(other.parent_), children_(other.children_)
{
}

VLEventHandler::~VLEventHandler()
{
    leaveParent();
    VLScopedLock guard(ownLock_);
    queuedMessages.fetch_sub(messages_.size(), std::memory_order_acq_rel);
    // A copy lists the same children as its source; only children that really hang here
    // lose their parent.
    for (VLEventHandler* child : children_)
    {
        if (child != nullptr && child->parent_ == this)
            child->parent_ = nullptr;
    }
    children_.clear();
}

void VLEventHandler::registerWithParent()
{
    if (parent_ == nullptr)
        return;
    VLScopedLock parentGuard(parent_->ownLock_);
    parent_->children_.append(this);
}

void VLEventHandler::leaveParent()
{
    if (parent_ != nullptr)
    {
        VLScopedLock parentGuard(parent_->ownLock_);
        VLVector<VLEventHandler*>& siblings = parent_->children_;
        for (std::int32_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings.itemAt(i) == this)
            {
                siblings.removeAt(i);
                break;
            }
        }
    }
    // A walk passes a handler in microseconds: its messages are small.
    while (walkers_.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

template <typename Visit>
void VLEventHandler::forEachChild(Visit&& visit)
{
    // The lock is held only to take the next child, never while it runs: a child that leaves
    // meanwhile shifts the rest, so one may be passed over until the next walk.
    for (std::int32_t i = 0;; ++i)
    {
        VLEventHandler* child = nullptr;
        {
            VLScopedLock guard(ownLock_);
            if (i >= children_.size())
                return;
            child = children_.itemAt(i);
            child->walkers_.fetch_add(1, std::memory_order_acq_rel);
        }
        visit(*child);
        child->walkers_.fetch_sub(1, std::memory_order_acq_rel);
    }
}

std::int32_t VLEventHandler::handleEvent(VLEvent* event)
{
    std::int32_t answer = kResultSuccess;
    forEachChild(
        [event, &answer](VLEventHandler& child)
        {
            if (child.handleEvent(event) == kResultCallAgain)
                answer = kResultCallAgain;
        });
    return answer;
}

void VLEventHandler::wake(VLThreadCategory category)
{
    if (parent_ != nullptr)
        parent_->wake(category);
    else
        processThreadMessages(category);
}

void VLEventHandler::handleThreadMessage(std::int32_t) {}

void VLEventHandler::postThreadMessage(std::int32_t messageId, VLThreadCategory category,
                                       std::int32_t priority)
{
    const VLThreadMsg_ message{messageKey(messageId, category), priority};
    {
        VLScopedLock guard(ownLock_);
        // The whole queue is searched for a duplicate: the positional walk below may stop
        // before it reaches an equal entry, and the message would then run twice.
        bool duplicate = false;
        for (auto* node = messages_.firstNode(); node != nullptr && !duplicate; node = node->next)
            duplicate = node->value.key == message.key && node->value.priority == priority;
        if (!duplicate)
        {
            std::int32_t index = 0;
            auto* node = messages_.firstNode();
            while (node != nullptr && node->value.priority <= priority)
            {
                node = node->next;
                ++index;
            }
            if (node != nullptr)
                messages_.insertAt(index, message);
            else
                messages_.prepend(message);
            queuedMessages.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    if (parent_ != nullptr)
        parent_->wake(category);
    else
        wake(category);
}

void VLEventHandler::processThreadMessages(VLThreadCategory category)
{
    if (queuedMessages.load(std::memory_order_acquire) == 0)
        return;
    std::int32_t pending = 0;
    {
        VLScopedLock guard(ownLock_);
        pending = messages_.size();
    }
    for (std::int32_t k = 0; k < pending; ++k)
    {
        VLThreadMsg_ message;
        {
            VLScopedLock guard(ownLock_);
            const std::int32_t count = messages_.size();
            if (count == 0)
                break;
            message = messages_.lastNode()->value;
            messages_.removeAt(count - 1);
        }
        if (keyCategory(message.key) == category)
        {
            queuedMessages.fetch_sub(1, std::memory_order_acq_rel);
            handleThreadMessage(keyMessageId(message.key));
        }
        else
        {
            VLScopedLock guard(ownLock_);
            messages_.prepend(message);
        }
    }
    forEachChild([category](VLEventHandler& child) { child.processThreadMessages(category); });
}

} // namespace velmora
