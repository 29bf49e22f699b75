/*
 * Passes bytes from a writer to a consumer callback through a ring whose storage can be replaced
 * between uses. write and drain both count themselves into m_writerCount, while m_accepting turns
 * away writes only. stopAccepting closes that gate and waits for the count to reach 0, and reset
 * does so before it touches the storage. reset leaves the gate closed, so setAccepting(true) must
 * follow before write stores anything.
 */
#include "engine/VLDataTapRing.h"

#include "foundation/VLSleep.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace velmora
{

namespace
{
// Counts a thread in and out of the ring, whatever way it leaves.
class CountedIn
{
public:
    explicit CountedIn(std::atomic<std::int32_t>& count) : m_count(count) { m_count.fetch_add(1); }
    ~CountedIn() { m_count.fetch_sub(1); }
    CountedIn(const CountedIn&) = delete;
    CountedIn& operator=(const CountedIn&) = delete;

private:
    std::atomic<std::int32_t>& m_count;
};
} // namespace

std::int32_t VLDataTapRing::lengthForInterval(std::int32_t intervalMilliseconds)
{
    // 705600 bytes a second: two channels of doubles at 44.1 kHz.
    const std::int64_t bytes =
        static_cast<std::int64_t>(std::max(intervalMilliseconds, 0)) * 705600 / 1000;
    // 10 ms give 7056 bytes. The product passes the 32-bit range from 3044 ms on, hence the 64-bit
    // arithmetic and the clamp; a negative interval gives 0.
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX));
}

VLDataTapRing::VLDataTapRing(std::int32_t intervalMilliseconds)
    : m_ring(lengthForInterval(intervalMilliseconds), false)
{
}

VLDataTapRing::~VLDataTapRing()
{
    reset(false);
}

std::int32_t VLDataTapRing::write(const void* data, std::int32_t bytes) noexcept
{
    // Counted in before the flag is read: a writer that still sees the gate open is then visible
    // to waitUntilIdle.
    CountedIn counted(m_writerCount);
    if (!m_accepting.load() || data == nullptr || bytes <= 0)
        return 0;
    std::int32_t span = bytes;
    std::uint8_t* target = m_ring.getWritePointer(span);
    // Only one span is filled per call, so the result can be less than bytes and the caller has to
    // deal with the rest.
    const std::int32_t stored = std::min(span, bytes);
    if (target == nullptr || stored <= 0)
        return 0;
    std::memcpy(target, data, static_cast<std::size_t>(stored));
    m_ring.commitWrite(stored);
    return stored;
}

std::int32_t VLDataTapRing::drain(Consumer consumer, void* context)
{
    CountedIn counted(m_writerCount);
    std::int32_t n = m_ring.getFillCount();
    const std::uint8_t* span = m_ring.getReadPointer(n);
    const double* samples = reinterpret_cast<const double*>(span);
    if (span != nullptr && n >= static_cast<std::int32_t>(sizeof(double)) &&
        reinterpret_cast<std::uintptr_t>(span) % alignof(double) != 0 && m_alignedScratch)
    {
        // A span off a double boundary is read through an aligned copy; its whole doubles
        // are what the consumer sees (n never exceeds the ring, which the scratch covers).
        std::memcpy(m_alignedScratch.get(), span, static_cast<std::size_t>(n));
        samples = m_alignedScratch.get();
    }
    // n is in bytes, not samples, and may be 0. The consumer must not call reset or
    // setAccepting(false): this call is still counted in, so the wait would never end.
    if (consumer != nullptr)
        consumer(context, samples, n);
    // Released only after the consumer returns, so the span is not overwritten while it is being
    // read.
    m_ring.commitRead(n);
    return n;
}

void VLDataTapRing::setAccepting(bool on)
{
    if (on)
        m_accepting.store(true);
    else
        stopAccepting();
}

void VLDataTapRing::stopAccepting()
{
    m_accepting.store(false);
    waitUntilIdle();
}

void VLDataTapRing::waitUntilIdle() const
{
    while (m_writerCount.load() != 0)
        sleepMilliseconds(kWaitPollMilliseconds);
}

void VLDataTapRing::reset(bool allocate)
{
    stopAccepting();
    waitUntilIdle();
    m_ring.allocate(allocate);
    m_alignedScratch.reset();
    if (allocate && m_ring.hasStorage())
    {
        // Rounds up to whole doubles: 7060 bytes need 883.
        const std::size_t doubles =
            (static_cast<std::size_t>(m_ring.getLength()) + sizeof(double) - 1) / sizeof(double);
        m_alignedScratch.reset(new (std::nothrow) double[doubles]());
    }
}

} // namespace velmora
