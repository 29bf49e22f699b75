#pragma once

#include "foundation/VLObject.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** An owned byte block with cheap appends, also usable as a ring of elements.

    The block's bytes are the first `size` bytes of its buffer followed by the pending pieces
    in append order. An append that fits the free capacity while nothing is pending is copied
    straight into the buffer; any other append waits as a pending piece, and every later
    append does too, so the bytes keep their order. The pieces are joined into a buffer sized
    exactly to the total (no spare room) the next time the bytes are exposed or overwritten:
    setSize, pointerAt, write, zeroFill and truncate consolidate first; read and the
    size queries do not.

    Ownership: the block owns its buffer and the copies it makes. appendReference borrows the
    caller's bytes until the next consolidation, so they must stay alive and unchanged until
    then; blocks handed to another thread are built with the copying appends only.

    Errors: nothing is reported. Negative indexes, counts, element sizes and lengths are
    ignored (nothing moved, no pointer), reads and writes never leave the buffer, and a block
    that would grow past 2^31 - 1 bytes throws std::bad_alloc like any allocation failure.

    Threads: none of its own; a block belongs to one thread at a time (it crosses threads
    inside an event, whose queue does the locking). Not for the audio thread: appends and
    consolidation allocate. */
class VLDataBlock : public VLObject
{
public:
    /** One pending piece: either the caller's bytes (borrowed) or a copy owned by the block.
        Its destructor frees nothing; the block frees owned copies. */
    class VLAppendedDataBlock
    {
    public:
        virtual ~VLAppendedDataBlock() = default;

        /** The caller's bytes, for a piece appended by reference; else null. */
        const std::uint8_t* borrowed = nullptr;
        /** The block's own copy, for a piece appended by copy or as zeros; else null. */
        std::uint8_t* owned = nullptr;
        std::int32_t length = 0;
        /** True when the block must free `owned`. */
        bool ownedFlag = false;
    };

    /** No buffer; size and capacity 0. */
    VLDataBlock();
    /** A buffer holding a copy of `length` bytes; size = capacity = length. Null bytes or a
        length <= 0 give the empty block. */
    VLDataBlock(const void* bytes, std::int32_t length);
    /** A buffer of `capacity` bytes (zeroed), size 0. */
    explicit VLDataBlock(std::int32_t capacity);
    /** A copy of the source's first size bytes only (its pending pieces are not part of the
        copy); size = capacity = the source's size. New id, inactive. */
    VLDataBlock(const VLDataBlock& other);
    /** Own copies of the source's buffer (same size and capacity) and of its pending pieces
        (owned pieces copied, borrowed ones still referring to the caller's memory). The
        object id stays. */
    VLDataBlock& operator=(const VLDataBlock& other);
    /** Frees everything, as clear (true). */
    ~VLDataBlock() override;

    /** A copy made by the copy constructor; the caller owns it. */
    VLDataBlock* clone() const override;
    /** "VLDataBlock". */
    const char* getClassName() const override;
    /** 0xC00003. */
    std::int32_t getTypeId() const override;

    /** Appends the caller's bytes without copying them when they cannot go straight into the
        buffer: the bytes must then stay alive and unchanged until the next consolidation. */
    virtual void appendReference(const void* bytes, std::int32_t length);
    /** Appends a copy of the bytes (straight into the buffer when possible). */
    virtual void append(const void* bytes, std::int32_t length);
    /** Appends `length` zero bytes. */
    virtual void appendZeros(std::int32_t length);
    /** Consolidates, then size := n (n = 0 means the capacity) and returns the buffer. n
        above the capacity, or negative, returns null and changes nothing. */
    virtual std::uint8_t* setSize(std::int32_t n);
    /** Consolidates and returns the address of element `index` (byte offset index ×
        elementSize). With `count` the number of whole elements from there to the end of the
        size is stored in it, and null is returned when that is 0 or less. Without it the
        address is given while it lies inside the buffer (so a caller may fill the capacity
        before setting the size). Null for a negative index or an element size <= 0. */
    virtual std::uint8_t* pointerAt(std::int32_t index, std::int32_t elementSize,
                                    std::int32_t* count = nullptr);
    /** size + the pending length: every byte appended so far. */
    virtual std::int32_t getTotalSize() const;
    virtual std::int32_t getCapacity() const;
    /** Ring read of count elements starting at element `index`: the byte offset wraps at the
        size, as often as needed. Only consolidated bytes are seen. Nothing moves when the size
        is 0 or there is nothing to move. */
    virtual void read(void* destination, std::int32_t index, std::int32_t count,
                      std::int32_t elementSize) const;
    /** Consolidates, then a ring write as read() moves bytes the other way; a write longer
        than the size wraps over itself and leaves its last bytes on top. */
    virtual void write(const void* source, std::int32_t index, std::int32_t count,
                       std::int32_t elementSize);
    /** Consolidates, zeroes the whole capacity and sets size = capacity; returns it. */
    virtual std::int32_t zeroFill();
    /** Drops the pending pieces and sets the size to 0; with freeBuffer also frees the
        buffer (capacity 0), otherwise keeps it for reuse. */
    virtual void clear(bool freeBuffer);

    /** Joins the pending pieces into the buffer, growing it to exactly the total size. */
    void consolidate();
    /** Consolidates; n below the capacity becomes the size and is returned, otherwise
        nothing changes and the size is returned. */
    std::int32_t truncate(std::int32_t n);

private:
    /** The start of `length` bytes taken at the end of the buffer (the size grows by them)
        when nothing is pending and they fit, or null when they must wait as a piece. Throws
        std::bad_alloc when the total would pass the int32 range. */
    std::uint8_t* takeDirectly(std::int32_t length);
    /** True when an append has nothing left to do: no bytes (null or a length of 0 or less),
        or the bytes copied straight into the buffer; false when they must wait as a piece. */
    bool appendedDirectly(const void* bytes, std::int32_t length);
    void addPiece(const VLAppendedDataBlock& piece);
    void freePieces();

    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    std::int32_t capacity = 0;
    VLVector<VLAppendedDataBlock> pending;
    std::int32_t pendingLength = 0;
};

} // namespace velmora
