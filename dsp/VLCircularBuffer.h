#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora
{

/** A byte ring buffer for exactly one writer thread and one reader thread.

    The writer asks for a pointer to free space (getWritePointer) and commits what it wrote
    (commitWrite); the reader asks for a pointer to filled bytes (getReadPointer) and commits
    what it consumed (commitRead). Each side owns one running byte total (bytes written, bytes
    read), which only it stores (release) and the other side reads (acquire); the fill count is
    their difference. So each side sees at worst an older, more conservative count, the bytes
    behind a count are visible once the count is, and no commit needs a locked
    read-modify-write.

    Plain mode: a span stops at the end of the storage; a writer that needs more calls
    getWritePointer again after committing. Mirror mode: the storage is twice the length and
    every span is contiguous even where it wraps (wrapped bytes are copied to or from the
    shadow half: the writer copies only bytes it has just written into free space, the reader
    only filled bytes, so the copies never collide). Lengths are in bytes.

    No operation fails: requests are trimmed to the free or filled count (and in plain mode to
    the end of the storage), so a count of 0 may come back; without storage, or with a length
    of 0, the pointer calls answer null with a count of 0. Commits are trimmed to what the
    other side left (free bytes for the writer, filled bytes for the reader) and negative
    counts count as 0, so a careless caller cannot push the positions out of the storage.

    Threads: getWritePointer/commitWrite on the writer thread only, getReadPointer/commitRead
    on the reader thread only; getFillCount and getFreeCount from either. allocate, clear,
    prefill and zeroBuffer are not safe while either side is active: call them only while no
    transfer runs. Transfers allocate nothing and take no lock. */
class VLCircularBuffer final
{
public:
    /** Stores the length (bytes; negative counts as 0) and the mode; no storage yet; read
        position, write position and fill count 0. */
    VLCircularBuffer(std::int32_t length, bool mirror);
    /** Frees the storage. */
    virtual ~VLCircularBuffer();

    VLCircularBuffer(const VLCircularBuffer&) = delete;
    VLCircularBuffer& operator=(const VLCircularBuffer&) = delete;

    /** "VLCircularBuffer". */
    virtual const char* getClassName() const;
    /** Frees the storage and empties the buffer; with the flag set, allocates new storage of
        the length (twice the length in mirror mode), which is then zeroed. An allocation that
        fails leaves the buffer without storage. */
    virtual void allocate(bool allocateStorage);
    /** Reader: pointer to the first filled byte; count is trimmed to the filled bytes (and in
        plain mode to the end of the storage). */
    virtual std::uint8_t* getReadPointer(std::int32_t& count);
    /** Reader: n bytes consumed. */
    virtual void commitRead(std::int32_t n);
    /** Writer: pointer to the first free byte; count is trimmed to the free bytes (and in plain
        mode to the end of the storage). */
    virtual std::uint8_t* getWritePointer(std::int32_t& count);
    /** Writer: n bytes written. */
    virtual void commitWrite(std::int32_t n);
    /** Bytes readable. Any thread. */
    virtual std::int32_t getFillCount() const;
    /** Bytes writable: length - fill count. Any thread. */
    virtual std::int32_t getFreeCount() const;
    /** Zeroes the length's bytes (when there is storage). */
    virtual void zeroBuffer();
    /** Primes the buffer with n bytes of silence (limited to 0..length): zeroes them, read
        position 0, write position n, fill count n. Needs storage. */
    virtual void prefill(std::int32_t n);
    /** Empties the buffer without freeing it: zeroes the storage, positions and count 0. */
    virtual void clear();

    std::int32_t getLength() const { return m_length; }
    bool isMirror() const { return m_mirror; }
    bool hasStorage() const { return m_storage != nullptr; }
    /** The read position (reader thread). */
    std::int32_t getReadPosition() const { return m_readPosition; }
    /** The write position (writer thread). */
    std::int32_t getWritePosition() const { return m_writePosition; }

private:
    /** position + n wrapped into 0..length-1, for 0 <= position < length and 0 <= n <= length. */
    std::int32_t advance(std::int32_t position, std::int32_t n) const;
    /** written - read, limited to 0..length. */
    std::int32_t filledBytes() const;
    /** Both totals for a buffer holding `filled` bytes; only while no transfer runs. */
    void setTotals(std::int32_t filled);

    std::unique_ptr<std::uint8_t[]> m_storage;
    std::int32_t m_length;
    std::int32_t m_readPosition = 0;
    std::int32_t m_writePosition = 0;
    /** Bytes committed by the writer and by the reader since the buffer was last emptied,
        modulo 2^32: the fill count is written - read. */
    std::atomic<std::uint32_t> m_writtenTotal{0};
    std::atomic<std::uint32_t> m_readTotal{0};
    bool m_mirror;
};

// The transfer calls run on every block of the audio path: defined here so that they inline.

inline std::int32_t VLCircularBuffer::filledBytes() const
{
    // The reader's total first: the writer's, read after it, is at least as new, so the
    // difference is never negative; a reader total that is already old can only make it
    // larger, which the length bounds.
    const std::uint32_t read = m_readTotal.load(std::memory_order_acquire);
    const std::uint32_t written = m_writtenTotal.load(std::memory_order_acquire);
    const auto filled = static_cast<std::int32_t>(written - read);
    return filled < 0 ? 0 : (filled > m_length ? m_length : filled);
}

inline std::int32_t VLCircularBuffer::advance(std::int32_t position, std::int32_t n) const
{
    // Both commits clamp n to 0..length and positions stay below the length, so one
    // subtraction wraps it: no division on every block.
    std::int64_t next = static_cast<std::int64_t>(position) + n;
    if (next >= m_length)
        next -= m_length;
    return static_cast<std::int32_t>(next < m_length ? next : next % m_length);
}

inline std::uint8_t* VLCircularBuffer::getReadPointer(std::int32_t& count)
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

inline void VLCircularBuffer::commitRead(std::int32_t n)
{
    if (m_length <= 0)
        return;
    n = std::max(0, std::min(n, filledBytes()));
    m_readTotal.store(m_readTotal.load(std::memory_order_relaxed) + static_cast<std::uint32_t>(n),
                      std::memory_order_release);
    m_readPosition = advance(m_readPosition, n);
}

inline std::uint8_t* VLCircularBuffer::getWritePointer(std::int32_t& count)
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

inline void VLCircularBuffer::commitWrite(std::int32_t n)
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

inline std::int32_t VLCircularBuffer::getFillCount() const
{
    return filledBytes();
}

inline std::int32_t VLCircularBuffer::getFreeCount() const
{
    return m_length - filledBytes();
}

} // namespace velmora
