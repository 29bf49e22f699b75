/*
 * Moves a fixed set of events from a pool through one queue per thread category to the registered
 * handlers and back. An event leaves the pool in allocEvent, enters a queue in postEvents, is
 * taken out by processEvents on the serving thread, and returns through returnToPool. The pool,
 * the queues and the active flag change under lock_, while handlers run with it released. The
 * atomic queued_ mirrors the total queue length, so an idle pass needs no lock to see that there
 * is nothing to take. Each change to the queues must therefore be followed by noteQueued before
 * the lock is released.
 */
#include "foundation/VLEventManager.h"

#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "foundation/VLSleep.h"

namespace velmora
{

namespace
{
// Upper limit of one idle wait in processEvents; a signal on wakeEvent_ can end it sooner.
constexpr std::int32_t kWaitMilliseconds = 250;
constexpr std::int32_t kShutdownPollMilliseconds = 100;
constexpr std::int32_t kShutdownPolls = 20; // 2 seconds in all
constexpr VLThreadCategory kFirstFlushedCategory = 1;
constexpr VLThreadCategory kLastFlushedCategory = 6;

bool isOrderedPolicy(std::int32_t policy)
{
    return policy == kQueuePolicyOrderedLow || policy == kQueuePolicyOrdered;
}
} // namespace

VLEventManager::VLEventManager() : VLEventHandler(nullptr)
{
    ownedEvents_.reserve(kPoolSize);
    for (std::int32_t i = 0; i < kPoolSize; ++i)
    {
        VLEvent* event = new VLEvent();
        // ownedEvents_ keeps every event for deletion, wherever it is at the time; pool_ lists
        // only those free to hand out.
        ownedEvents_.append(event);
        pool_.prepend(event);
    }
}

VLEventManager::~VLEventManager()
{
    {
        VLScopedLock guard(lock_);
        // The flag must drop before the queues are emptied: from here on allocEvent answers null
        // and postEvents sends events straight back to the pool, so the queues cannot fill again.
        VLObject::setActive(false);
    }
    returnQueuedEvents();
    // With the queues empty, events still out are held by posters or by running handlers. The lock
    // is not held across the sleep, so they can return them meanwhile.
    for (std::int32_t poll = 0; poll < kShutdownPolls && hasEventsOut(); ++poll)
        sleepMilliseconds(kShutdownPollMilliseconds);

    VLScopedLock guard(lock_);
    const std::int32_t missing = kPoolSize - pool_.size();
    if (missing > 0)
    {
        static const char* const location = "velmora::VLEventManager::~VLEventManager";
        logMessage("ERROR", location, "%d of %d events were not returned before shutdown", missing,
                   kPoolSize);
        for (VLEvent* event : ownedEvents_)
        {
            bool pooled = false;
            for (auto* node = pool_.firstNode(); node != nullptr && !pooled; node = node->next)
                pooled = node->value == event;
            if (!pooled)
                logMessage("ERROR", location,
                           "event %lld still out: message %d, category %d, policy %d",
                           static_cast<long long>(event->getId()), event->getMessageId(),
                           event->getThreadCategory(), event->getQueuePolicy());
        }
    }
    // The pool must be emptied before the events are deleted, as its nodes point to the same
    // objects.
    pool_.removeAll();
    for (VLEvent* event : ownedEvents_)
        delete event;
    ownedEvents_.clear();
}

void VLEventManager::reset()
{
    // Changes no state; it only lets a waiting processEvents go on before its time limit.
    wakeEvent_.signal();
}

// Empties the queues whichever value is set, so activating also drops what was queued. Events that
// come back this way are not cleared until allocEvent hands them out again.
void VLEventManager::setActive(bool active)
{
    {
        VLScopedLock guard(lock_);
        VLObject::setActive(active);
    }
    returnQueuedEvents();
}

bool VLEventManager::isActive() const
{
    VLScopedLock guard(lock_);
    return VLObject::isActive();
}

// Replaces the base behaviour of running the messages at once on the posting thread: here they
// wait until the serving thread reaches processThreadMessages. Only the worker category has a
// thread to wake.
void VLEventManager::wake(VLThreadCategory category)
{
    if (category == kWorkerThreadCategory)
        wakeEvent_.signal();
}

void VLEventManager::handleThreadMessage(std::int32_t) {}

// Discards queued events without dispatching them or firing their completion callbacks. An event
// already taken out by processEvents is not affected.
void VLEventManager::flushAllCategories()
{
    VLScopedLock guard(lock_);
    for (VLThreadCategory category = kFirstFlushedCategory; category <= kLastFlushedCategory;
         ++category)
    {
        EventQueue* queue = queues_.find(category);
        if (queue == nullptr)
            continue;
        while (!queue->isEmpty())
            returnToPool(takeOldest(*queue), true);
    }
    noteQueued();
}

void VLEventManager::addThreadCategory(VLThreadCategory category)
{
    VLScopedLock guard(lock_);
    if (queues_.insert(category, EventQueue()))
        queues_.find(category)->preallocate(); // posting on the audio thread then allocates nothing
}

void VLEventManager::registerHandler(VLEventHandler* handler)
{
    if (handler == nullptr)
        return;
    VLScopedLock guard(lock_);
    for (auto* node = registered_.firstNode(); node != nullptr; node = node->next)
    {
        if (node->value == handler)
            return;
    }
    registered_.append(handler);
}

void VLEventManager::unregisterHandler(std::int64_t id)
{
    VLScopedLock guard(lock_);
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (std::int32_t i = registered_.size() - 1; i >= 0; --i)
    {
        if (registered_.itemAt(i)->getId() == id)
            registered_.removeAt(i);
    }
}

// Answers null when the manager is inactive or the pool is empty, so callers must check. The pool
// works as a stack: the event returned last is handed out first.
VLEvent* VLEventManager::allocEvent()
{
    VLScopedLock guard(lock_);
    if (!VLObject::isActive() || pool_.isEmpty())
        return nullptr;
    VLEvent* event = pool_.firstNode()->value;
    pool_.removeAt(0);
    // Events come back to the pool uncleared on some paths, and the completion record is never
    // cleared by VLEvent::clear; a stale callback must not fire for a new poster.
    event->clear();
    event->setCompletion(VLEventCompletion());
    return event;
}

void VLEventManager::releaseEvent(VLEvent* event)
{
    if (event == nullptr)
        return;
    VLScopedLock guard(lock_);
    returnToPool(event, true);
}

// The caller must hold lock_. With clear false the event keeps its fields, and its attachment and
// payload, until allocEvent reuses it.
void VLEventManager::returnToPool(VLEvent* event, bool clear)
{
    if (clear)
        event->clear();
    pool_.prepend(event);
}

// The caller must hold lock_. Sums all categories, so a nonzero value does not tell which queue
// has events.
void VLEventManager::noteQueued()
{
    std::int32_t total = 0;
    for (auto& entry : queues_)
        total += entry.second.size();
    queued_.store(total, std::memory_order_release);
}

// The queue must not be empty, since its first node is read unchecked.
VLEvent* VLEventManager::takeOldest(EventQueue& queue)
{
    VLEvent* event = queue.firstNode()->value;
    queue.removeAt(0);
    return event;
}

void VLEventManager::queueByPolicy(EventQueue& queue, VLEvent* event)
{
    const std::int32_t policy = event->getQueuePolicy();
    if (policy == kQueuePolicyFlush)
    {
        // Makes one full turn of the queue: n is fixed at the start, so flush events put back at
        // the end are not visited again and keep their order. With policies 4, 0, 4, 3 queued, a
        // new flush event leaves 4, 4 and then itself.
        for (std::int32_t n = queue.size(); n > 0; --n)
        {
            VLEvent* queued = takeOldest(queue);
            if (queued->getQueuePolicy() == kQueuePolicyFlush)
                queue.append(queued);
            else
                returnToPool(queued, true);
        }
        queue.append(event);
        return;
    }
    // The walks go from the newest entry (the list's last node) towards the oldest.
    std::int32_t index = queue.size() - 1;
    if (isOrderedPolicy(policy))
    {
        for (auto* node = queue.lastNode(); node != nullptr; node = node->previous, --index)
        {
            // Stops at the newest event of equal or higher policy and inserts right behind it,
            // which keeps equal policies in posting order. With policies 3, 2, 0 queued, a new 3
            // passes index 2 and 1, stops at 0 and goes in at index 1, giving 3, 3, 2, 0.
            if (node->value->getQueuePolicy() >= policy)
            {
                queue.insertAt(index + 1, event);
                return;
            }
        }
        queue.append(event);
        return;
    }
    const std::int64_t target = event->getTargetId();
    const std::int32_t messageId = event->getMessageId();
    if (target != 0)
    {
        for (auto* node = queue.lastNode(); node != nullptr; node = node->previous)
        {
            VLEvent* queued = node->value;
            if (queued->getTargetId() == target && queued->getMessageId() == messageId)
            {
                // The new event takes over the old one's place in the queue, so frequent updates
                // of one target do not push its message back. Only the newest match is replaced.
                node->value = event;
                returnToPool(queued, true);
                return;
            }
        }
    }
    queue.append(event);
}

// Takes over every non-null event: each ends up in the queue or, when the manager is inactive or
// the category unknown, back in the pool. The whole batch goes in under one lock, so a serving
// thread cannot take an event between two of them.
void VLEventManager::postEvents(VLThreadCategory category, std::int32_t count,
                                VLEvent* const* events)
{
    VLScopedLock guard(lock_);
    EventQueue* queue = queues_.find(category);
    const bool active = VLObject::isActive();
    for (std::int32_t i = 0; events != nullptr && i < count; ++i)
    {
        VLEvent* event = events[i];
        if (event == nullptr)
            continue;
        if (!active || queue == nullptr)
            returnToPool(event, true);
        else
            queueByPolicy(*queue, event);
    }
    noteQueued();
    if (category == kWorkerThreadCategory)
        wakeEvent_.signal();
}

namespace
{

// A loader that refuses an event's payload throws; this is that operation's boundary. The
// event counts as finished for the handler that threw, so neither the event thread nor the
// audio thread is ended by a bad payload, and the others still see the event.
std::int32_t handleSafely(VLEventHandler& handler, VLEvent* event)
{
    try
    {
        return handler.handleEvent(event);
    }
    catch (const VLException& exception)
    {
        // The fallback to an empty text matters because %s must not be given a null pointer.
        const VLSmartPtr<VLString> message = exception.getMessage();
        logMessage("ERROR", "velmora::VLEventManager::processEvents", "%s",
                   message.isNull() || message->cStr() == nullptr ? "" : message->cStr());
    }
    return kResultSuccess;
}

} // namespace

// One handler asking for another call makes the answer kResultCallAgain for the whole event, so on
// the retry handlers that had already finished receive it again. An event without a registered
// target goes to every registered handler.
std::int32_t VLEventManager::dispatch(VLEvent* event)
{
    const std::int64_t target = event->getTargetId();
    VLEventHandler* handler = target != 0 ? findHandler(target, false) : nullptr;
    if (handler != nullptr)
        return handleSafely(*handler, event);
    std::int32_t answer = kResultSuccess;
    for (auto* node = registered_.firstNode(); node != nullptr; node = node->next)
    {
        if (handleSafely(*node->value, event) == kResultCallAgain)
            answer = kResultCallAgain;
    }
    return answer;
}

// The result reports retries only: a pass that handled events without one still answers
// kResultNothingToDo.
std::int32_t VLEventManager::processEvents(VLThreadCategory category, bool wait)
{
    if (wait && queuedEventCount(category) == 0)
        wakeEvent_.waitFor(kWaitMilliseconds);

    std::int32_t result = kResultNothingToDo;
    while (queued_.load(std::memory_order_acquire) != 0)
    {
        VLEvent* event = nullptr;
        {
            VLScopedLock guard(lock_);
            EventQueue* queue = queues_.find(category);
            // queued_ counts all categories, so this queue can be empty although the loop was
            // entered: two events in category 5 also bring a pass for category 4 here.
            if (queue == nullptr || queue->isEmpty())
                break;
            event = takeOldest(*queue);
            noteQueued();
            if (!VLObject::isActive())
            {
                returnToPool(event, false);
                break;
            }
        }
        if (dispatch(event) == kResultCallAgain)
        {
            VLScopedLock guard(lock_);
            EventQueue* queue = queues_.find(category);
            // The event goes to the end and the pass stops, so a handler that is not ready cannot
            // keep the thread spinning. With A, B queued and A asking again, the queue becomes B,
            // A and both wait for the next pass.
            queue->append(event);
            noteQueued();
            result = kResultCallAgain;
            break;
        }
        releaseEvent(event);
    }
    // Thread messages run on every pass, also when an event waits for a retry.
    processThreadMessages(category);
    return result;
}

// With lock false, locking is left to the caller. Null means that no registered handler has the
// id.
VLEventHandler* VLEventManager::findHandler(std::int64_t id, bool lock)
{
    if (lock)
        lock_.lock();
    VLEventHandler* found = nullptr;
    for (auto* node = registered_.firstNode(); node != nullptr && found == nullptr;
         node = node->next)
    {
        if (node->value->getId() == id)
            found = node->value;
    }
    if (lock)
        lock_.unlock();
    return found;
}

bool VLEventManager::hasEventsOut() const
{
    return pooledEventCount() < kPoolSize;
}

void VLEventManager::returnQueuedEvents()
{
    VLScopedLock guard(lock_);
    for (auto& entry : queues_)
    {
        EventQueue& queue = entry.second;
        while (!queue.isEmpty())
            returnToPool(takeOldest(queue), false);
    }
    noteQueued();
}

void VLEventManager::processWorkerEvents()
{
    processEvents(kWorkerThreadCategory, false);
    wakeEvent_.clearSignal();
}

std::int32_t VLEventManager::pooledEventCount() const
{
    VLScopedLock guard(lock_);
    return pool_.size();
}

std::int32_t VLEventManager::queuedEventCount(VLThreadCategory category) const
{
    VLScopedLock guard(lock_);
    const EventQueue* queue = queues_.find(category);
    return queue != nullptr ? queue->size() : 0;
}

// Runs matches under lock_, from the oldest event on, until the first hit. The callback should be
// short, because posting and taking events wait meanwhile.
bool VLEventManager::hasQueuedEvent(VLThreadCategory category,
                                    bool (*matches)(const VLEvent& queued, const void* context),
                                    const void* context) const
{
    VLScopedLock guard(lock_);
    const EventQueue* queue = queues_.find(category);
    if (queue == nullptr || matches == nullptr)
        return false;
    for (auto* node = queue->firstNode(); node != nullptr; node = node->next)
        if (matches(*node->value, context))
            return true;
    return false;
}

} // namespace velmora
