/*
 * Allocates, empties and primes the ring storage while no transfer runs. Emptying and priming set
 * both positions and both totals together, because the inline transfer calls take the fill count
 * from the totals and their pointers from the positions.
 */
#include "dsp/VLCircularBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace velmora
{

VLCircularBuffer::VLCircularBuffer(std::int32_t length, bool mirror)
    : m_length(std::max(length, 0)), m_mirror(mirror)
{
}

VLCircularBuffer::~VLCircularBuffer()
{
    m_storage.reset();
    clear();
}

const char* VLCircularBuffer::getClassName() const
{
    return "VLCircularBuffer";
}

void VLCircularBuffer::allocate(bool allocateStorage)
{
    m_storage.reset();
    setTotals(0);
    if (allocateStorage && m_length > 0)
    {
        // The whole length (twice it when mirrored), whatever its alignment.
        const std::size_t bytes =
            static_cast<std::size_t>(m_length) * (m_mirror ? std::size_t{2} : std::size_t{1});
        m_storage.reset(new (std::nothrow) std::uint8_t[bytes]);
    }
    clear();
}

void VLCircularBuffer::setTotals(std::int32_t filled)
{
    m_readTotal.store(0, std::memory_order_release);
    m_writtenTotal.store(static_cast<std::uint32_t>(filled), std::memory_order_release);
}

void VLCircularBuffer::zeroBuffer()
{
    if (m_storage != nullptr && m_length > 0)
        std::memset(m_storage.get(), 0, static_cast<std::size_t>(m_length));
}

void VLCircularBuffer::prefill(std::int32_t n)
{
    if (m_storage == nullptr || m_length <= 0)
        return;
    n = std::max(0, std::min(n, m_length));
    std::memset(m_storage.get(), 0, static_cast<std::size_t>(n));
    m_readPosition = 0;
    // A full prefill wraps the write position to 0, the same as when empty; the totals tell the
    // two apart.
    m_writePosition = n % m_length;
    setTotals(n);
}

void VLCircularBuffer::clear()
{
    // In mirror mode the shadow half is not zeroed; getReadPointer fills what it needs there
    // before handing out a wrapped span.
    if (m_storage != nullptr)
        std::memset(m_storage.get(), 0, static_cast<std::size_t>(m_length));
    m_readPosition = 0;
    m_writePosition = 0;
    setTotals(0);
}

} // namespace velmora
