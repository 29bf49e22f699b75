#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"

#include <cstdint>

namespace velmora
{

/** A thread category: the key of one of the event manager's queues. Category 4 is served by
    the audio thread at the start of every host block, category 5 by the engine's event
    thread; the flush of all categories visits 1 to 6. */
using VLThreadCategory = std::int32_t;

constexpr VLThreadCategory kAudioThreadCategory = 4;
constexpr VLThreadCategory kWorkerThreadCategory = 5;

/** Queue policies of an event, chosen by its poster (see VLEventManager::postEvents).
    2 and 3 are both "ordered"; 4 is "flush"; every other value (0 and 1 by convention, 0 when
    cleared) is "replace". The system posts its own events with kQueuePolicyOrdered. */
constexpr std::int32_t kQueuePolicyReplace = 0;
constexpr std::int32_t kQueuePolicyOrderedLow = 2;
constexpr std::int32_t kQueuePolicyOrdered = 3;
constexpr std::int32_t kQueuePolicyFlush = 4;

/** The function a handler calls when it has finished the long operation an event asked
    for: (user data, value 1, value 2, value 3, result code). */
using VLEventCompletionFunction = void (*)(void* userData, std::intptr_t value1,
                                           std::intptr_t value2, std::intptr_t value3,
                                           std::int32_t result);

/** The completion record of an event: the callback (none when unset) and the four words
    handed back to it. */
struct VLEventCompletion
{
    VLEventCompletionFunction callback = nullptr;
    void* userData = nullptr;
    std::intptr_t value1 = 0;
    std::intptr_t value2 = 0;
    std::intptr_t value3 = 0;
};

/** A message record taken from the event manager's fixed pool and posted to the queue of a
    thread category, where the thread that serves it dispatches it to a handler.

    A poster gets a fully reset event from VLEventManager::allocEvent, fills it (message id,
    category, policy, target, arguments, payload, completion record) and posts it; after
    posting it no longer touches the event. The manager owns every event.

    Arguments: three 64-bit "long" slots (0..2), eight 64-bit int-or-pointer slots (0..7; an
    int is stored sign-extended, a pointer whole) and four doubles (0..3). Setters ignore an
    index outside the range; getters answer 0 for it.

    Threads: an event is used by one thread at a time; handing it over goes through the event
    manager's lock. */
class VLEvent : public VLObject
{
public:
    /** New id, inactive, every field zero or empty except the category, which is 1. */
    VLEvent();

    /** Clears the event, releasing the attachment and the payload. */
    ~VLEvent() override;

    VLEvent(const VLEvent&) = delete;
    VLEvent& operator=(const VLEvent&) = delete;

    /** A new, cleared event (new id, empty completion record), not a copy. */
    VLObject* clone() const override { return new VLEvent(); }
    const char* getClassName() const override { return "VLEvent"; }

    /** Category 1, policy 0, message 0, target 0, every argument 0, attachment and payload
        emptied (their objects released). The completion record stays unchanged. */
    virtual void clear();

    virtual void setMessageId(std::int32_t messageId);
    virtual void setThreadCategory(VLThreadCategory category);
    virtual void setQueuePolicy(std::int32_t policy);
    /** The object id of the handler that should receive the event; 0 means every
        registered handler. */
    virtual void setTargetId(std::int64_t targetId);
    virtual void setLongArg(std::int32_t index, std::int64_t value);
    virtual void setPointerArg(std::int32_t index, void* pointer);
    virtual void setIntArg(std::int32_t index, std::int32_t value);
    virtual void setDoubleArg(std::int32_t index, double value);

    virtual std::int32_t getMessageId() const;
    virtual std::int32_t getQueuePolicy() const;
    virtual VLThreadCategory getThreadCategory() const;
    virtual std::int64_t getTargetId() const;
    virtual std::int64_t getLongArg(std::int32_t index) const;
    /** The whole 64-bit slot (an int comes back sign-extended). */
    virtual std::int64_t getIntArg(std::int32_t index) const;
    virtual double getDoubleArg(std::int32_t index) const;

    /** The event shares the object. */
    virtual void setAttachment(VLSmartPtr<VLObject> attachment);
    virtual VLSmartPtr<VLObject> getAttachment() const;
    virtual void setPayload(VLSmartPtr<VLObject> payload);
    virtual VLSmartPtr<VLObject> getPayload() const;

    /** The slot written by setPointerArg, read back as a pointer. */
    void* getPointerArg(std::int32_t index) const;

    /** The completion record. clear() leaves it alone; allocEvent empties it. */
    void setCompletion(const VLEventCompletion& completion) { completion_ = completion; }
    const VLEventCompletion& getCompletion() const { return completion_; }

    /** Calls the completion callback with its four words and the result when one is set;
        true when it was called. Runs on the handler's thread. */
    bool fireCompletion(std::int32_t result) const;

    static constexpr std::int32_t kLongArgCount = 3;
    static constexpr std::int32_t kIntArgCount = 8;
    static constexpr std::int32_t kDoubleArgCount = 4;

private:
    VLEventCompletion completion_;
    std::int32_t messageId_ = 0;
    VLThreadCategory category_ = 1;
    std::int32_t policy_ = 0;
    std::int64_t targetId_ = 0;
    std::int64_t longArgs_[kLongArgCount] = {};
    std::int64_t intArgs_[kIntArgCount] = {};
    double doubleArgs_[kDoubleArgCount] = {};
    VLSmartPtr<VLObject> attachment_;
    VLSmartPtr<VLObject> payload_;
};

} // namespace velmora
