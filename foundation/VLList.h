#pragma once

#include <atomic>
#include <cstdint>
#include <new>

namespace velmora
{

/** A listener or data-tap record: the function to call, the context handed back to it, and
    three words of the owner's own. Lists of these are built with the defaults and filled in by
    their users. F is a function-pointer type. */
template <class F> struct VLCallbackInfo
{
    F function = nullptr;
    void* context = nullptr;
    std::int32_t tag = -1;
    bool flag = false;
    std::int64_t value = 0;
};

/** A doubly linked list that recycles its nodes.

    A removed node is not freed but kept on a free list and reused by the next insertion, so
    once a list has held n values, inserting and removing with at most n values in it allocates
    nothing (the real-time queues rely on this; preallocate fills the free list up front). The
    value left in a recycled node stays until the node is reused or the list is destroyed.
    Memory is only returned when the list is destroyed.

    Indices are signed 32-bit and found by walking from the first node. Copying makes an empty
    list and then copies the values (copyFrom); two lists never share nodes.

    Insertions return false and leave the list unchanged when no node can be had.

    Threads: the count and the allocation counter change only atomically, but the links are not
    protected: a list that two threads use is guarded by its owner's lock. */
template <class T> class VLList
{
public:
    struct Node
    {
        Node* previous = nullptr;
        Node* next = nullptr;
        T value{};
    };

    static constexpr std::int32_t preallocatedNodes = 50;

    VLList() = default;

    /** An empty list followed by copyFrom (other). */
    VLList(const VLList& other) : VLList() { copyFrom(other); }

    /** copyFrom (other). */
    VLList& operator=(const VLList& other)
    {
        copyFrom(other);
        return *this;
    }

    virtual ~VLList()
    {
        deleteChain(freeNodes);
        deleteChain(first);
    }

    /** Number of values in the list. */
    std::int32_t size() const { return count.load(std::memory_order_acquire); }
    bool isEmpty() const { return size() == 0; }

    /** Number of node allocations attempted so far, failed ones included. */
    std::int32_t allocatedNodeCount() const
    {
        return allocatedNodes.load(std::memory_order_acquire);
    }

    /** The first node (or null), for walking with Node::next without index searches. */
    Node* firstNode() const { return first; }
    Node* lastNode() const { return last; }

    /** A node taken from the free list (its old value kept), or a newly allocated one with a
        default-constructed value; null when allocation fails. Every allocation attempt counts.
        The node is not linked: the list functions link it. */
    Node* allocNode()
    {
        if (freeNodes != nullptr)
        {
            Node* node = freeNodes;
            freeNodes = node->next;
            node->next = nullptr;
            node->previous = nullptr;
            return node;
        }
        allocatedNodes.fetch_add(1, std::memory_order_acq_rel);
        return new (std::nothrow) Node();
    }

    /** Links a copy of value after the last node. False when no node could be had. */
    bool append(const T& value)
    {
        return linkCopyBefore(value, nullptr);
    }

    /** Links a copy of value before the first node. False when no node could be had. */
    bool prepend(const T& value)
    {
        return linkCopyBefore(value, first);
    }

    /** Inserts before node i when 0 <= i < size, appends when i == size; otherwise (or when no
        node could be had) false. */
    bool insertAt(std::int32_t i, const T& value)
    {
        const std::int32_t n = size();
        if (i == n)
            return append(value);
        if (i < 0 || i > n)
            return false;
        Node* before = nodeAt(i);
        if (before == nullptr)
            return false;
        return linkCopyBefore(value, before);
    }

    /** Unlinks node i and keeps it for reuse (its value is not destroyed) when
        0 <= i < size; otherwise nothing. */
    void removeAt(std::int32_t i)
    {
        count.fetch_sub(1, std::memory_order_acq_rel);
        Node* node = i >= 0 ? nodeAt(i) : nullptr;
        if (node == nullptr)
        {
            count.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
        unlink(node);
        node->next = freeNodes;
        freeNodes = node;
    }

    /** A copy of the value of node i. The caller keeps i within 0..size-1; outside it the
        answer is a default-constructed value. */
    T itemAt(std::int32_t i) const
    {
        const Node* node = i >= 0 ? nodeAt(i) : nullptr;
        return node != nullptr ? node->value : T{};
    }

    /** Allocates 50 nodes onto the free list; false when an allocation fails. */
    bool preallocate()
    {
        for (std::int32_t k = 0; k < preallocatedNodes; ++k)
        {
            allocatedNodes.fetch_add(1, std::memory_order_acq_rel);
            Node* node = new (std::nothrow) Node();
            if (node == nullptr)
                return false;
            node->next = freeNodes;
            freeNodes = node;
        }
        return true;
    }

    /** Empties the list onto the free list, then appends a copy of each of the other's values in
        order (a value whose node cannot be had is skipped). Copying a list onto itself changes
        nothing. */
    void copyFrom(const VLList& other)
    {
        if (&other == this)
            return;
        removeAll();
        for (const Node* node = other.first; node != nullptr; node = node->next)
            append(node->value);
    }

    /** Moves every node to the free list; count becomes 0. */
    void removeAll()
    {
        if (last != nullptr)
        {
            last->next = freeNodes;
            freeNodes = first;
        }
        first = nullptr;
        last = nullptr;
        count.store(0, std::memory_order_release);
    }

private:
    /** Links a copy of value before `before` (after the last node for null). False when no
        node could be had. */
    bool linkCopyBefore(const T& value, Node* before)
    {
        Node* node = allocNode();
        if (node == nullptr)
            return false;
        node->value = value;
        linkBefore(node, before);
        return true;
    }

    Node* nodeAt(std::int32_t i) const
    {
        Node* node = first;
        for (std::int32_t k = 0; node != nullptr && k < i; ++k)
            node = node->next;
        return node;
    }

    /** Links node before `before` (null: at the end) and counts it. */
    void linkBefore(Node* node, Node* before)
    {
        node->next = before;
        node->previous = before != nullptr ? before->previous : last;
        if (node->previous != nullptr)
            node->previous->next = node;
        else
            first = node;
        if (before != nullptr)
            before->previous = node;
        else
            last = node;
        count.fetch_add(1, std::memory_order_acq_rel);
    }

    void unlink(Node* node)
    {
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            first = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            last = node->previous;
        node->previous = nullptr;
        node->next = nullptr;
    }

    static void deleteChain(Node* node)
    {
        while (node != nullptr)
        {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }

    Node* first = nullptr;
    Node* last = nullptr;
    Node* freeNodes = nullptr;
    std::atomic<std::int32_t> count{0};
    std::atomic<std::int32_t> allocatedNodes{0};
};

} // namespace velmora
