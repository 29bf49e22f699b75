#pragma once

#include "foundation/VLTypeName.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace velmora
{

/** A reference-counted pointer whose use count lives in a separate allocation.

    Every VLSmartPtr that shares an object points to the same count. The last release deletes
    the object through its destructor (virtual for VLObject and the other shared classes) and
    then frees the count.

    A raw object is wrapped once (constructor from a raw pointer or reset); every further share
    is made by copying, assigning, upcasting or dynamically casting an existing VLSmartPtr.
    Wrapping the same raw object twice gives two counts and a double delete.

    Threads: every change of a count is an atomic increment or decrement, so copies of one
    pointer may be made and released on different threads at once. The pointed-to object and a
    single VLSmartPtr variable are not protected: one VLSmartPtr value is read or written by one
    thread at a time. Copying and releasing allocate nothing; wrapping a raw object allocates the
    count. */
template <class T> class VLSmartPtr
{
public:
    using element_type = T;

    /** Empty: no object, no count. */
    VLSmartPtr() noexcept = default;

    VLSmartPtr(std::nullptr_t) noexcept {}

    /** Takes ownership of a raw object with a new count of 1; a null pointer gives an empty
        pointer. */
    explicit VLSmartPtr(T* raw) { reset(raw); }

    /** Shares the other's object and count (count + 1). */
    VLSmartPtr(const VLSmartPtr& other) noexcept { share(other.object, other.count); }

    /** Shares an object of a derived class (count + 1), as upcast does. */
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    VLSmartPtr(const VLSmartPtr<U>& other) noexcept
    {
        share(other.object, other.count);
    }

    /** Takes over the other's share without touching the count; the other becomes empty. */
    VLSmartPtr(VLSmartPtr&& other) noexcept : object(other.object), count(other.count)
    {
        other.object = nullptr;
        other.count = nullptr;
    }

    ~VLSmartPtr() { release(); }

    /** Shares the other's object. Nothing changes when both already hold the same object.
        The new share is taken before the old one is released, so assigning an object that
        only the old object keeps alive (p = p->child) is safe. */
    VLSmartPtr& operator=(const VLSmartPtr& other) noexcept
    {
        assignShare(other.object, other.count);
        return *this;
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    VLSmartPtr& operator=(const VLSmartPtr<U>& other) noexcept
    {
        assignShare(other.object, other.count);
        return *this;
    }

    VLSmartPtr& operator=(VLSmartPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* newObject = other.object;
            std::atomic<std::int32_t>* newCount = other.count;
            other.object = nullptr;
            other.count = nullptr;
            release();
            object = newObject;
            count = newCount;
        }
        return *this;
    }

    /** Same as assignment: share the other's object and count. */
    void addRef(const VLSmartPtr& other) noexcept { assignShare(other.object, other.count); }

    /** Wraps a raw object with a new count of 1, releasing the current share. A null pointer,
        or the object already held, leaves the pointer unchanged (so reset(nullptr) does not
        release: use release for that). */
    void reset(T* raw)
    {
        if (raw == nullptr || raw == object)
            return;
        auto* newCount = new std::atomic<std::int32_t>(1);
        release();
        object = raw;
        count = newCount;
    }

    /** Detaches from the object (this pointer becomes empty) and gives up the share; the last
        share destroys the object and frees the count. The decision to destroy uses only the
        decrement's own result. */
    void release() noexcept
    {
        T* oldObject = object;
        std::atomic<std::int32_t>* oldCount = count;
        object = nullptr;
        count = nullptr;
        if (oldCount == nullptr)
            return;
        if (oldCount->fetch_sub(1, std::memory_order_acq_rel) - 1 == 0)
        {
            delete oldObject;
            delete oldCount;
        }
    }

    /** A pointer to a base class sharing the same object and count (count + 1); empty when
        this one is empty. */
    template <class Base> VLSmartPtr<Base> upcast() const noexcept
    {
        static_assert(std::is_convertible_v<T*, Base*>, "upcast needs a base class");
        VLSmartPtr<Base> result;
        result.share(object, count);
        return result;
    }

    /** A pointer to Target sharing the object (count + 1) when the object's run-time class is
        Target or derived from it; empty otherwise or when this one is empty. */
    template <class Target> VLSmartPtr<Target> dynamicCast() const noexcept
    {
        VLSmartPtr<Target> result;
        if (Target* cast = dynamic_cast<Target*>(object))
            result.share(cast, count);
        return result;
    }

    T* get() const noexcept { return object; }
    T* operator->() const noexcept { return object; }
    T& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }
    bool isNull() const noexcept { return object == nullptr; }

    /** The current use count (0 when empty). A snapshot: other threads may change it. */
    std::int32_t useCount() const noexcept
    {
        return count != nullptr ? count->load(std::memory_order_acquire) : 0;
    }

    template <class U> bool operator==(const VLSmartPtr<U>& other) const noexcept
    {
        return object == other.get();
    }
    template <class U> bool operator!=(const VLSmartPtr<U>& other) const noexcept
    {
        return object != other.get();
    }
    bool operator==(std::nullptr_t) const noexcept { return object == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return object != nullptr; }

private:
    template <class U> friend class VLSmartPtr;

    /** Joins a share on an empty pointer. */
    void share(T* newObject, std::atomic<std::int32_t>* newCount) noexcept
    {
        if (newCount == nullptr)
            return;
        newCount->fetch_add(1, std::memory_order_relaxed);
        object = newObject;
        count = newCount;
    }

    template <class U> void assignShare(U* newObject, std::atomic<std::int32_t>* newCount) noexcept
    {
        if (object == newObject)
            return;
        if (newCount != nullptr)
            newCount->fetch_add(1, std::memory_order_relaxed);
        else
            newObject = nullptr;
        release();
        object = newObject;
        count = newCount;
    }

    T* object = nullptr;
    std::atomic<std::int32_t>* count = nullptr;
};

template <class T> struct VLTypeName<VLSmartPtr<T>>
{
    static const char* name()
    {
        static const std::string text =
            std::string("class velmora::VLSmartPtr<") + VLTypeName<T>::name() + ">";
        return text.c_str();
    }
};

} // namespace velmora
