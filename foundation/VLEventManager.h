#pragma once

#include "foundation/VLEvent.h"
#include "foundation/VLEventHandler.h"
#include "foundation/VLException.h"
#include "foundation/VLList.h"
#include "foundation/VLLocker.h"
#include "foundation/VLMap.h"
#include "foundation/VLThreadEvent.h"
#include "foundation/VLVector.h"

#include <atomic>
#include <cstdint>

namespace velmora
{

/** The root of the handler tree and the owner of the event pool and of one event queue per
    thread category.

    Use: construct, add the thread categories (the render engine adds 5, then 4), register the
    handlers, activate. A poster takes an event with allocEvent (null: no event free, or the
    manager is inactive), fills it and posts it with postEvents; the thread that serves the
    category calls processEvents. An event goes to the registered handler whose object id is
    its target, or to every registered handler when no registered handler has that id (target
    0 included).

    Queue policies (see postEvents): 4 "flush" clears every queued non-flush event; 2 and 3
    "ordered" go right after the newest queued event whose policy is equal or greater (or last
    when there is none); any other value "replace" takes the place of the newest queued event
    with the same non-zero target and message id (or goes last).

    Pool: 512 events, created by the constructor and deleted by the destructor; nothing is
    allocated or freed for events after construction. allocEvent hands out a fully reset event
    (every field cleared and the completion record emptied).

    Shutdown: the destructor deactivates the manager, returns every queued event to the pool
    and waits, checking every 100 ms, at most 2 seconds for events still out. What is still
    missing then is logged under "ERROR" and every event is deleted anyway, so a leaked event
    cannot hang the host at close. A thread that still holds an event at that point must not
    touch it any more.

    Threads: posting (allocEvent, postEvents, releaseEvent) from any thread. processEvents for
    a category runs on the thread that serves it: category 4 on the audio thread without
    waiting, category 5 on the event thread, which may wait at most 250 ms on the wake event.
    The manager's lock guards the pool, the queues and the registered list; it is never held
    while a handler runs, and no other lock is taken while it is held. Handlers are registered
    and unregistered only while no dispatch runs (dispatch reads the list without the lock).
    Categories are added before any thread posts or processes. */
class VLEventManager : public VLEventHandler
{
public:
    static constexpr std::int32_t kPoolSize = 512;

    /** Inactive, no parent, pool full, no categories, no handlers. */
    VLEventManager();
    ~VLEventManager() override;

    VLEventManager(const VLEventManager&) = delete;
    VLEventManager& operator=(const VLEventManager&) = delete;

    const char* getClassName() const override { return "VLEventManager"; }

    /** Signals the wake event. Any thread. */
    void reset() override;

    /** Stores the flag, then returns every queued event to the pool (in either direction). */
    void setActive(bool active) override;
    bool isActive() const override;

    /** Category 5: signals the wake event. Other categories: nothing (the audio thread serves
        category 4 at its next block). */
    void wake(VLThreadCategory category) override;

    /** Does nothing. */
    void handleThreadMessage(std::int32_t messageId) override;

    /** Every queued event of categories 1 to 6 is cleared and returned to the pool. */
    virtual void flushAllCategories();

    /** Creates the empty queue of the category, with room for 50 events before it allocates;
        an existing queue stays unchanged. */
    virtual void addThreadCategory(VLThreadCategory category);

    /** Appends the handler unless it is already registered (null is ignored). Not owned. */
    virtual void registerHandler(VLEventHandler* handler);

    /** Removes every registered handler whose object id equals the id. */
    virtual void unregisterHandler(std::int64_t id);

    /** A fully reset event from the pool; null when the manager is inactive or the pool is
        empty. Any thread. */
    virtual VLEvent* allocEvent();

    /** Clears the event and returns it to the pool (null is ignored). Any thread. */
    virtual void releaseEvent(VLEvent* event);

    /** Queues each of the count events in array order on the category's queue by its policy;
        while inactive (or for a category never added) the events return to the pool cleared.
        A post to category 5, even of no events, signals the wake event. Any thread. */
    virtual void postEvents(VLThreadCategory category, std::int32_t count, VLEvent* const* events);

    /** Dispatches the category's queued events oldest first (waiting up to 250 ms on the wake
        event first when wait is set and the queue is empty). An event whose handler answers 3
        goes back as the newest entry and ends the dispatch; any other answer releases it. Then
        runs the category's thread messages of the whole handler tree. Answers kResultCallAgain
        (3) when an event waits for a retry, else kResultNothingToDo (6). Serving thread only. */
    virtual std::int32_t processEvents(VLThreadCategory category, bool wait);

    /** The first registered handler whose object id equals the id, or null; under the lock when
        lock is set. */
    virtual VLEventHandler* findHandler(std::int64_t id, bool lock);

    /** True while fewer than all 512 events are in the pool. */
    virtual bool hasEventsOut() const;

    /** Every queued event goes back to the pool, oldest first, without being cleared. */
    virtual void returnQueuedEvents();

    /** processEvents(5, no wait), then clearSignal on the wake event. */
    virtual void processWorkerEvents();

    /** Number of events in the pool. Any thread. */
    std::int32_t pooledEventCount() const;

    /** Number of events queued on the category (0 for a category never added). Any thread. */
    std::int32_t queuedEventCount(VLThreadCategory category) const;

    /** Whether an event queued on the category satisfies matches(queued, context). The event
        being dispatched is not queued. Any thread; the predicate runs under the manager lock
        and must not post. */
    bool hasQueuedEvent(VLThreadCategory category,
                        bool (*matches)(const VLEvent& queued, const void* context),
                        const void* context) const;

private:
    using EventQueue = VLList<VLEvent*>;

    /** All under the lock. Queues hold their oldest event first; the pool gives its most
        recently returned event first. */
    void queueByPolicy(EventQueue& queue, VLEvent* event);
    void returnToPool(VLEvent* event, bool clear);
    static VLEvent* takeOldest(EventQueue& queue);
    /** Stores the number of queued events after the queues changed. */
    void noteQueued();
    std::int32_t dispatch(VLEvent* event);

    VLList<VLEventHandler*> registered_;
    VLMap<VLThreadCategory, EventQueue> queues_;
    VLList<VLEvent*> pool_;
    VLVector<VLEvent*> ownedEvents_;
    mutable VLLocker lock_;
    // Events in all queues, stored under the lock whenever they change: a pass over empty
    // queues (the audio thread's usual block) sees that without taking the lock.
    std::atomic<std::int32_t> queued_{0};
    VLThreadEvent wakeEvent_;
};

} // namespace velmora
