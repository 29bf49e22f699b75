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

std::uint8_t* VLCircularBuffer::getReadPointer(std::int32_t& count)
{
    if (m_storage == nullptr || m_length <= 0)
    {
        count = 0;
        return nullptr;
    }
    const std::int32_t filled = filledBytes();
    count = std::max(0, std::min(count, filled));
    if (static_cast<std::int64_t>(m_readPosition) + count >= m_length)
    {
        if (m_mirror)
        {
            const std::int32_t wrapped = m_readPosition + count - m_length;
            if (wrapped > 0)
                std::memcpy(m_storage.get() + m_length, m_storage.get(),
                            static_cast<std::size_t>(wrapped));
        }
        else
        {
            count = m_length - m_readPosition;
        }
    }
    return m_storage.get() + m_readPosition;
}

std::int32_t VLCircularBuffer::advance(std::int32_t position, std::int32_t n) const
{
    // Both commits clamp n to 0..length and positions stay below the length, so one
    // subtraction wraps it: no division on every block.
    std::int64_t next = static_cast<std::int64_t>(position) + n;
    if (next >= m_length)
        next -= m_length;
    return static_cast<std::int32_t>(next < m_length ? next : next % m_length);
}

void VLCircularBuffer::commitRead(std::int32_t n)
{
    if (m_length <= 0)
        return;
    n = std::max(0, std::min(n, filledBytes()));
    m_readTotal.store(m_readTotal.load(std::memory_order_relaxed) + static_cast<std::uint32_t>(n),
                      std::memory_order_release);
    m_readPosition = advance(m_readPosition, n);
}

std::uint8_t* VLCircularBuffer::getWritePointer(std::int32_t& count)
{
    if (m_storage == nullptr || m_length <= 0)
    {
        count = 0;
        return nullptr;
    }
    const std::int32_t space = m_length - filledBytes();
    count = std::max(0, count);
    if (!m_mirror && static_cast<std::int64_t>(m_writePosition) + count >= m_length)
        count = m_length - m_writePosition;
    count = std::min(count, space);
    return m_storage.get() + m_writePosition;
}

void VLCircularBuffer::commitWrite(std::int32_t n)
{
    if (m_length <= 0)
        return;
    n = std::max(0, std::min(n, m_length - filledBytes()));
    if (m_mirror && m_storage != nullptr)
    {
        const std::int32_t wrapped = m_writePosition + n - m_length;
        if (wrapped > 0)
            std::memcpy(m_storage.get(), m_storage.get() + m_length,
                        static_cast<std::size_t>(wrapped));
    }
    m_writtenTotal.store(m_writtenTotal.load(std::memory_order_relaxed) +
                             static_cast<std::uint32_t>(n),
                         std::memory_order_release);
    m_writePosition = advance(m_writePosition, n);
}

std::int32_t VLCircularBuffer::filledBytes() const
{
    // The reader's total first: the writer's, read after it, is at least as new, so the
    // difference is never negative; a reader total that is already old can only make it
    // larger, which the length bounds.
    const std::uint32_t read = m_readTotal.load(std::memory_order_acquire);
    const std::uint32_t written = m_writtenTotal.load(std::memory_order_acquire);
    const auto filled = static_cast<std::int32_t>(written - read);
    return filled < 0 ? 0 : (filled > m_length ? m_length : filled);
}

void VLCircularBuffer::setTotals(std::int32_t filled)
{
    m_readTotal.store(0, std::memory_order_release);
    m_writtenTotal.store(static_cast<std::uint32_t>(filled), std::memory_order_release);
}

std::int32_t VLCircularBuffer::getFillCount() const
{
    return filledBytes();
}

std::int32_t VLCircularBuffer::getFreeCount() const
{
    return m_length - filledBytes();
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
    m_writePosition = n % m_length;
    setTotals(n);
}

void VLCircularBuffer::clear()
{
    if (m_storage != nullptr)
        std::memset(m_storage.get(), 0, static_cast<std::size_t>(m_length));
    m_readPosition = 0;
    m_writePosition = 0;
    setTotals(0);
}

} // namespace velmora
