#pragma once

#include "foundation/VLEvent.h"
#include "foundation/VLList.h"
#include "foundation/VLLocker.h"
#include "foundation/VLObject.h"
#include "foundation/VLVector.h"

#include <atomic>
#include <cstdint>

namespace velmora
{

/** A node of the tree of handlers that receives events and thread messages.

    Events come from the event manager (VLEventManager) and are handed to handleEvent on the
    thread that serves their category. Thread messages are small (message id, category,
    priority) entries queued on the handler itself with postThreadMessage; posting wakes the
    root of the tree, and the thread that serves the category runs the handler's matching
    messages through handleThreadMessage when it walks the tree with processThreadMessages.

    Tree: a handler is constructed with its parent (none for the root) and joins the parent's
    child list only through registerWithParent; leaveParent or its destructor leaves the tree.
    Children are not owned. Children may join and leave while another thread walks the tree
    (parts come and go while the event thread serves its messages): a walk reads the child
    list under the parent's lock and marks the child it is inside, and leaveParent waits until
    no walk is inside the handler. A subclass that may be destroyed while the tree is walked
    calls leaveParent first in its own destructor, before its own members are gone; a handler
    is never destroyed from inside a walk of itself.

    Thread-message queue: the newest entry at the front, entries taken from the back. An
    entry equal to a queued one (same message id, category and priority) is dropped; otherwise
    the walk from the newest entry inserts it right after (in the order in which entries are
    taken) the newest queued entry with a larger priority number, or, when there is none, as
    the newest entry.

    Locks: the handler's own lock guards its queue and its edits of child lists; it is never
    held while handleThreadMessage or wake runs. postThreadMessage may be called from any
    thread; processThreadMessages runs on the thread that serves the category. */
class VLEventHandler : public VLObject
{
public:
    /** A queued thread message. */
    struct VLThreadMsg_
    {
        /** The thread category in the upper 32 bits, the message id in the lower 32 bits. */
        std::int64_t key = 0;
        std::int32_t priority = 0;
    };

    /** New id, inactive, parent link set (may be null), no children, empty queue. Does not
        join the parent's child list. */
    explicit VLEventHandler(VLEventHandler* parent);

    /** New id, the source's active flag and parent link, the same children (not copies), an
        empty queue and a lock of its own. Does not join the parent's child list. */
    VLEventHandler(const VLEventHandler& other);

    /** Leaves the parent's child list (see leaveParent), clears the parent link of the
        children that still point here and empties the child list. */
    ~VLEventHandler() override;

    VLEventHandler& operator=(const VLEventHandler&) = delete;

    /** None in the base: subclasses clone themselves through their copy constructor. */
    VLObject* clone() const override { return nullptr; }
    const char* getClassName() const override { return "VLEventHandler"; }

    /** Appends this handler to its parent's child list (nothing without a parent). */
    void registerWithParent();

    /** Removes this handler from its parent's child list, then waits until no walk that took
        it before is still inside it. The parent link stays. Any thread but a walker's. */
    void leaveParent();

    /** Handles an event on the thread that serves its category. The default passes it to
        every child in order and answers 3 when any child answered 3, else 1. Overrides answer
        their own result codes; 3 asks for the event to be dispatched again later. */
    virtual std::int32_t handleEvent(VLEvent* event);

    /** Thread messages of the category are waiting. The default asks the parent; a handler
        without parent runs processThreadMessages(category) at once on the calling thread. */
    virtual void wake(VLThreadCategory category);

    /** Runs one thread message, on the thread that serves its category. Nothing in the base. */
    virtual void handleThreadMessage(std::int32_t messageId);

    /** Queues a thread message unless an equal one is queued (see the class notes), then
        wakes the category through the parent (or this handler when it has none). Any thread. */
    void postThreadMessage(std::int32_t messageId, VLThreadCategory category,
                           std::int32_t priority);

    /** Runs the queued messages of the category: the entries present at the start are taken
        oldest first; matching ones are handled, the others go back as the newest. Messages
        posted meanwhile wait for the next pass. Then does the same on each child, in order. */
    void processThreadMessages(VLThreadCategory category);

    VLEventHandler* getParent() const { return parent_; }
    std::int32_t childCount() const { return children_.size(); }
    VLEventHandler* childAt(std::int32_t index) const { return children_.itemAt(index); }

    /** Number of queued thread messages. Any thread. */
    std::int32_t queuedThreadMessageCount() const { return messages_.size(); }

private:
    template <typename Visit>
    void forEachChild(Visit&& visit);

    VLEventHandler* parent_;
    VLVector<VLEventHandler*> children_;
    VLList<VLThreadMsg_> messages_;
    VLLocker ownLock_;
    // Walks now inside this handler; raised under the parent's lock, so none starts once the
    // handler has left the parent's list.
    std::atomic<std::int32_t> walkers_{0};
};

} // namespace velmora
