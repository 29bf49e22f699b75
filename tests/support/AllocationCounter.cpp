/*
 * Routes the global new and delete operators through four helpers that tally calls in per-thread
 * variables while a flag is set. Plain and array forms go to allocate and release, align_val_t
 * forms to allocateAligned and releaseAligned. The two pairs must not be mixed, because an aligned
 * pointer is not the address malloc returned. AllocationCounter holds no data itself: it only
 * resets, switches and reads those variables.
 */
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{

thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;

void* allocate(std::size_t size)
{
    // Counted before malloc runs, so a failed request is tallied too.
    if (counting)
        ++allocationCount;
    // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocationCount;
    // Over-allocated with malloc and aligned by hand, the block's own address kept just before
    // the aligned one: Windows has no aligned_alloc whose blocks free() takes back.
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    void* block = std::malloc((size == 0 ? 1 : size) + align + sizeof(void*));
    if (block == nullptr)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    // Rounds up to a multiple of align. With 8-byte pointers, align 64 and block 0x1000, start is
    // 0x1008 and aligned 0x1040, leaving the slot at 0x1038 inside the block.
    void* aligned = reinterpret_cast<void*>((start + align - 1) / align * align);
    static_cast<void**>(aligned)[-1] = block;
    return aligned;
}

void release(void* p) noexcept
{
    if (p != nullptr && counting)
        ++deallocationCount;
    std::free(p);
}

void releaseAligned(void* p) noexcept
{
    // Must come before the read at [-1], which has no slot to read for null.
    if (p == nullptr)
        return;
    if (counting)
        ++deallocationCount;
    std::free(static_cast<void**>(p)[-1]);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }

namespace velmora::test
{

// The variables belong to the thread, not the object, so a second counter on the same thread would
// zero the first one's figures.
AllocationCounter::AllocationCounter()
{
    allocationCount = 0;
    deallocationCount = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

std::size_t AllocationCounter::allocations() const { return allocationCount; }

std::size_t AllocationCounter::deallocations() const { return deallocationCount; }

} // namespace velmora::test
