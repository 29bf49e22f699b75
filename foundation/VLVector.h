#pragma once

#include "foundation/VLLog.h"
#include "foundation/VLTypeName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora
{

namespace detail
{

/** Storage slot for bool items, so that a vector of bool has addressable items. */
struct VLBoolSlot
{
    // Layout-compatible with bool, so that the slots can be walked as an array of bool.
    VLBoolSlot() = default;
    VLBoolSlot(bool initial) : value(initial) {}
    bool value = false;
};

static_assert(sizeof(VLBoolSlot) == sizeof(bool));

template <class T> struct VLVectorStorage
{
    using Slot = T;
    static T& get(Slot& slot) { return slot; }
    static const T& get(const Slot& slot) { return slot; }
};

template <> struct VLVectorStorage<bool>
{
    using Slot = VLBoolSlot;
    static bool& get(Slot& slot) { return slot.value; }
    static const bool& get(const Slot& slot) { return slot.value; }
};

/** Writes the range-error line of VLVector::itemAt. Out of line: the error path stays out of
    the callers' code. */
[[gnu::cold]] void logVectorRangeError(const char* (*elementTypeName)(), std::int32_t index,
                                       std::int32_t size);

} // namespace detail

/** The system's dynamic array: contiguous items of one element type T, with an auto-extend
    flag and a default value.

    T may be a plain value (copied bitwise), a raw pointer (never deleted: its owner does), a
    VLSmartPtr (each item holds one share) or a class value (copied with its copy constructor
    and destroyed when removed). Items are values in every case.

    Reads outside the vector never fail: itemAt answers with a copy of the default value when
    autoExtend is set, otherwise it logs an "ERROR" line and answers the zero value of T (0,
    null, an empty string or pointer). Writes past the end grow the vector (with default values
    when autoExtend is set, otherwise with zero values); negative indices store nothing. No
    operation throws on a bad index.

    Owners that want automatic growth or another default set the public fields autoExtend and
    defaultValue directly after construction; copying never changes them.

    Threads: not synchronised; owners lock a vector they share. Sizes and indices are signed
    32-bit. */
template <class T> class VLVector
{
    using Storage = detail::VLVectorStorage<T>;
    using Slot = typename Storage::Slot;

public:
    /** When true, reads past the end answer defaultValue and growth fills with it. */
    bool autoExtend = false;

    /** The value of reads past the end and of growth when autoExtend is set. */
    T defaultValue{};

    VLVector() = default;

    /** Copies the other's items and default value; autoExtend starts off. */
    VLVector(const VLVector& other) : defaultValue(other.defaultValue) { copyFrom(other); }

    /** Overwrites the first items with the other's, as copyFrom does: the vector never shrinks
        and autoExtend and defaultValue stay. */
    VLVector& operator=(const VLVector& other)
    {
        copyFrom(other);
        return *this;
    }

    virtual ~VLVector() = default;

    std::int32_t size() const { return static_cast<std::int32_t>(items.size()); }
    bool isEmpty() const { return items.empty(); }

    /** A copy of item i; out of range: defaultValue with autoExtend, otherwise a logged error
        and the zero value. Never changes the vector. */
    T itemAt(std::int32_t i) const
    {
        if (i >= 0 && i < size())
            return Storage::get(items[static_cast<std::size_t>(i)]);
        if (autoExtend)
            return defaultValue;
        detail::logVectorRangeError(&VLTypeName<T>::name, i, size());
        return T{};
    }

    /** Item i := value, growing first when i is at or past the end (default values with
        autoExtend, zero values otherwise). A negative i stores nothing. */
    void setItem(std::int32_t i, const T& value)
    {
        if (i < 0)
            return;
        if (i >= size())
        {
            T copy(value); // value may be one of the items that growth moves
            growTo(i + 1);
            Storage::get(items[static_cast<std::size_t>(i)]) = std::move(copy);
            return;
        }
        Storage::get(items[static_cast<std::size_t>(i)]) = value;
    }

    /** Resizes to n: shrinking destroys the removed items; growing adds zero values, or the
        default value with autoExtend. A negative n changes nothing. */
    void setSize(std::int32_t n)
    {
        if (n < 0)
            return;
        if (autoExtend)
            items.resize(static_cast<std::size_t>(n), Slot(defaultValue));
        else
            items.resize(static_cast<std::size_t>(n));
    }

    /** Adds a copy at the end; an item of this same vector is copied correctly. */
    void append(const T& value)
    {
        T copy(value);
        items.emplace_back(std::move(copy));
    }

    /** Inserts a copy before item 0 (on an empty vector: stores it at 0). */
    void prepend(const T& value)
    {
        if (items.empty())
        {
            setItem(0, value);
            return;
        }
        T copy(value);
        items.insert(items.begin(), Slot(std::move(copy)));
    }

    /** Inserts a copy before item i when 0 <= i < size; otherwise behaves as setItem (i, value). */
    void insertAt(std::int32_t i, const T& value)
    {
        if (i >= 0 && i < size())
        {
            T copy(value);
            items.insert(items.begin() + i, Slot(std::move(copy)));
            return;
        }
        setItem(i, value);
    }

    /** Removes item i (destroying it) when 0 <= i < size; otherwise nothing. */
    void removeAt(std::int32_t i)
    {
        if (i >= 0 && i < size())
            items.erase(items.begin() + i);
    }

    /** Exchanges items i and j. Both must lie within 0..size-1 (the caller's limit); indices
        outside are ignored. Shared pointers keep their counts. */
    void swapItems(std::int32_t i, std::int32_t j)
    {
        if (i < 0 || j < 0 || i >= size() || j >= size())
            return;
        std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
    }

    /** Address of item i when 0 <= i < size, otherwise null; logs nothing. The address stays
        valid until the vector grows or items are inserted or removed. */
    T* itemPointer(std::int32_t i)
    {
        if (i < 0 || i >= size())
            return nullptr;
        return &Storage::get(items[static_cast<std::size_t>(i)]);
    }

    const T* itemPointer(std::int32_t i) const
    {
        if (i < 0 || i >= size())
            return nullptr;
        return &Storage::get(items[static_cast<std::size_t>(i)]);
    }

    /** A copy of item i when 0 <= i < size, otherwise `fallback`; logs nothing. */
    T itemOr(std::int32_t i, T fallback) const
    {
        const T* item = itemPointer(i);
        return item != nullptr ? *item : fallback;
    }

    /** Removes every item, destroying or releasing each; autoExtend and defaultValue stay. */
    void clear() { items.clear(); }

    /** Items 0..m-1 := the other's m items, growing with zero values first when this vector is
        shorter. Items from m on stay: the vector never shrinks. autoExtend and defaultValue are
        not copied. */
    void copyFrom(const VLVector& other)
    {
        if (&other == this)
            return;
        const std::size_t m = other.items.size();
        if (items.size() < m)
            items.resize(m);
        for (std::size_t k = 0; k < m; ++k)
            Storage::get(items[k]) = Storage::get(other.items[k]);
    }

    /** The items as a contiguous range, for iteration; invalidated like itemPointer. */
    T* begin() { return items.empty() ? nullptr : &Storage::get(items.front()); }
    T* end() { return begin() + items.size(); }
    const T* begin() const { return items.empty() ? nullptr : &Storage::get(items.front()); }
    const T* end() const { return begin() + items.size(); }

    /** Reserves room for n items (no change of size). */
    void reserve(std::int32_t n)
    {
        if (n > 0)
            items.reserve(static_cast<std::size_t>(n));
    }

private:
    void growTo(std::int32_t n)
    {
        if (autoExtend)
            items.resize(static_cast<std::size_t>(n), Slot(defaultValue));
        else
            items.resize(static_cast<std::size_t>(n));
    }

    std::vector<Slot> items;
};

template <class T> struct VLTypeName<VLVector<T>>
{
    static const char* name()
    {
        static const std::string text =
            std::string("class velmora::VLVector<") + VLTypeName<T>::name() + ">";
        return text.c_str();
    }
};

} // namespace velmora
