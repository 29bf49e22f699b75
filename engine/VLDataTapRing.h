#pragma once

#include "dsp/VLCircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora
{

/** The hand-over of sample blocks from the audio thread to a display's timer: a plain
    (not mirrored) byte ring, an accepting flag and a count of the threads inside it.

    The writer (the audio thread, through a part's data tap) copies one block per call into the
    span that runs from the write position to the end of the ring, limited to the free space;
    what does not fit is dropped, so a block never wraps and the writer never waits or loops.
    The reader (a display's timer on the message thread) takes one contiguous span per drain,
    the filled bytes up to the end of the ring, hands it to a consumer in place and consumes it.

    The ring is interval x 705600 / 1000 bytes long (32-bit integer arithmetic): 70,560 bytes
    for 100 ms, 8,467 for 12 ms. Such a length is not a multiple of 8, and a caller may write
    any byte count, so a span need not start on a double boundary: the reader then copies the
    span into an aligned scratch buffer first, and consumers must expect doubles that are not
    numbers (bytes of two different samples read as one) and skip them.

    Teardown guard: the writer counts itself in before it looks at the accepting flag and out
    after its copy; stopAccepting clears the flag and then waits (sleeping 9 ms between looks)
    until the count is zero, after which no writer touches the ring until accepting is switched
    on again. Flag and count are sequentially consistent, so either the writer sees the flag
    cleared or the waiting side sees the writer counted in.

    Threads: write on any one thread at a time (the audio thread); drain on one other thread
    (the message thread); setAccepting, stopAccepting and reset on the reader's thread, never on
    the writer's. write and drain allocate nothing and take no lock. */
class VLDataTapRing
{
public:
    /** The reader's consumer: (context, samples, byte count). The samples are byte count / 8
        whole doubles in the order written; trailing bytes of a partial double are ignored. */
    using Consumer = void (*)(void* context, const double* samples, std::int32_t byteCount);

    /** Sleep between two looks at the writer count while waiting for it to drop to zero. */
    static constexpr std::int32_t kWaitPollMilliseconds = 9;

    /** Ring length for the given interval in milliseconds (negative counts as 0). */
    static std::int32_t lengthForInterval(std::int32_t intervalMilliseconds);

    /** Not accepting, writer count 0, a ring of lengthForInterval bytes without storage. */
    explicit VLDataTapRing(std::int32_t intervalMilliseconds);
    /** Stops accepting (waiting for writers) and releases the storage. */
    ~VLDataTapRing();

    VLDataTapRing(const VLDataTapRing&) = delete;
    VLDataTapRing& operator=(const VLDataTapRing&) = delete;

    /** Writer: while accepting and with storage, copies min(bytes, span to the ring's end,
        free space) bytes and commits them; the rest is dropped. Returns the bytes stored.
        Null data or a count of 0 or less stores nothing. Lock-free, allocation-free. */
    std::int32_t write(const void* data, std::int32_t bytes) noexcept;

    /** Reader: takes the filled bytes up to the ring's end (the part that wrapped to the start
        waits for the next drain), calls the consumer with them (also with 0 bytes, and with a
        null pointer when there is no storage) and consumes them. Returns the bytes handed on.
        Allocation-free. */
    std::int32_t drain(Consumer consumer, void* context);

    /** Sets the accepting flag; clearing it waits as stopAccepting does. */
    void setAccepting(bool on);
    /** Clears the accepting flag, then waits until no writer or reader is inside. */
    void stopAccepting();
    bool isAccepting() const { return m_accepting.load(); }

    /** Waits until the writer count is zero (9 ms sleeps between looks). */
    void waitUntilIdle() const;

    /** stopAccepting, then gives the ring storage of its whole length (allocate true) or
        releases it (false); either way positions and fill count are zero and any storage is
        zeroed. */
    void reset(bool allocate);

    std::int32_t getLength() const { return m_ring.getLength(); }
    bool hasStorage() const { return m_ring.hasStorage(); }
    std::int32_t getFillCount() const { return m_ring.getFillCount(); }
    /** Threads inside write or drain right now. Any thread. */
    std::int32_t getWriterCount() const { return m_writerCount.load(); }
    /** The ring itself, for inspection by tests and owners (positions, counts). */
    const VLCircularBuffer& getRing() const { return m_ring; }

private:
    VLCircularBuffer m_ring;
    std::unique_ptr<double[]> m_alignedScratch;
    std::atomic<std::int32_t> m_writerCount{0};
    std::atomic<bool> m_accepting{false};
};

} // namespace velmora
