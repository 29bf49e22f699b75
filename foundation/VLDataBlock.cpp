/*
 * Collects bytes in one owned buffer and queues whatever does not fit, so that a run of appends
 * costs one regrowth instead of many. Appends first try the free room in the buffer and otherwise
 * leave a pending piece; the operations that expose or change the bytes join those pieces first.
 * Joining may replace the buffer, so an address handed out earlier can become invalid. Reading and
 * copy construction see the joined bytes only, while assignment reproduces the pending pieces too.
 */
#include "foundation/VLDataBlock.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace velmora
{

namespace
{

// Zero-initialised, so that bytes exposed by growing the size are never indeterminate.
std::uint8_t* allocateBytes(std::int32_t n)
{
    return n > 0 ? new std::uint8_t[static_cast<std::size_t>(n)]() : nullptr;
}

std::uint8_t* copyBytes(const void* source, std::int32_t n)
{
    std::uint8_t* copy = allocateBytes(n);
    // A length of 0 or less gave no allocation, so there is nothing to copy into.
    if (copy != nullptr)
    {
        std::memcpy(copy, source, static_cast<std::size_t>(n));
    }
    return copy;
}

} // namespace

VLDataBlock::VLDataBlock() = default;

VLDataBlock::VLDataBlock(const void* bytes, std::int32_t length)
{
    if (bytes != nullptr && length > 0)
    {
        data = copyBytes(bytes, length);
        size = capacity = length;
    }
}

VLDataBlock::VLDataBlock(std::int32_t initialCapacity)
{
    if (initialCapacity > 0)
    {
        data = allocateBytes(initialCapacity);
        capacity = initialCapacity;
    }
}

VLDataBlock::VLDataBlock(const VLDataBlock& other) : VLObject()
{
    if (other.size > 0)
    {
        data = copyBytes(other.data, other.size);
        size = capacity = other.size;
    }
}

VLDataBlock& VLDataBlock::operator=(const VLDataBlock& other)
{
    // Self-assignment has to stop here, because the clear below would free the bytes about to be
    // copied.
    if (&other == this)
    {
        return *this;
    }
    clear(true);
    if (other.capacity > 0)
    {
        // The whole capacity is copied, so bytes beyond the size come along as well.
        data = copyBytes(other.data, other.capacity);
        capacity = other.capacity;
        size = other.size;
    }
    for (const VLAppendedDataBlock& piece : other.pending)
    {
        VLAppendedDataBlock copy;
        copy.borrowed = piece.borrowed;
        copy.length = piece.length;
        if (piece.owned != nullptr)
        {
            // The target needs its own copy, as both blocks free their owned pieces and a shared
            // one would be freed twice.
            copy.owned = copyBytes(piece.owned, piece.length);
            copy.ownedFlag = true;
        }
        pending.append(copy);
    }
    pendingLength = other.pendingLength;
    return *this;
}

VLDataBlock::~VLDataBlock()
{
    clear(true);
}

VLDataBlock* VLDataBlock::clone() const
{
    return new VLDataBlock(*this);
}

const char* VLDataBlock::getClassName() const
{
    return "VLDataBlock";
}

std::int32_t VLDataBlock::getTypeId() const
{
    return 0xC00003;
}

std::uint8_t* VLDataBlock::takeDirectly(std::int32_t length)
{
    // Summed in 64 bits so the test itself cannot overflow, and made before any change. It also
    // keeps the int32 sums in addPiece and consolidate in range.
    if (static_cast<std::int64_t>(size) + pendingLength + length >
        std::numeric_limits<std::int32_t>::max())
    {
        throw std::bad_alloc();
    }
    // Once a piece is waiting, even a short append must queue behind it or the bytes would change
    // order. With capacity 8 and size 5, three more bytes go straight in; a further one has to
    // wait.
    if (!pending.isEmpty() || capacity - size < length)
    {
        return nullptr;
    }
    std::uint8_t* start = data + size;
    size += length;
    return start;
}

void VLDataBlock::addPiece(const VLAppendedDataBlock& piece)
{
    pending.append(piece);
    pendingLength += piece.length;
}

bool VLDataBlock::appendedDirectly(const void* bytes, std::int32_t length)
{
    if (bytes == nullptr || length <= 0)
    {
        return true;
    }
    if (std::uint8_t* start = takeDirectly(length))
    {
        std::memcpy(start, bytes, static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

void VLDataBlock::appendReference(const void* bytes, std::int32_t length)
{
    if (appendedDirectly(bytes, length))
    {
        return;
    }
    VLAppendedDataBlock piece;
    piece.borrowed = static_cast<const std::uint8_t*>(bytes);
    piece.length = length;
    addPiece(piece);
}

void VLDataBlock::append(const void* bytes, std::int32_t length)
{
    if (appendedDirectly(bytes, length))
    {
        return;
    }
    VLAppendedDataBlock piece;
    piece.owned = copyBytes(bytes, length);
    piece.ownedFlag = true;
    piece.length = length;
    addPiece(piece);
}

void VLDataBlock::appendZeros(std::int32_t length)
{
    if (length <= 0)
    {
        return;
    }
    if (std::uint8_t* start = takeDirectly(length))
    {
        // Room past the size can hold old bytes, for example after clear(false), so it is zeroed
        // here even though new buffers start zeroed.
        std::memset(start, 0, static_cast<std::size_t>(length));
        return;
    }
    VLAppendedDataBlock piece;
    piece.owned = allocateBytes(length);
    piece.ownedFlag = true;
    piece.length = length;
    addPiece(piece);
}

void VLDataBlock::consolidate()
{
    if (pending.isEmpty())
    {
        return;
    }
    // With size 8 and pending pieces of 1 and 4 bytes this is 13, which becomes the new capacity,
    // so the next append waits again.
    const std::int32_t needed = size + pendingLength;
    if (capacity < needed)
    {
        std::uint8_t* grown = allocateBytes(needed);
        if (size > 0)
        {
            std::memcpy(grown, data, static_cast<std::size_t>(size));
        }
        delete[] data;
        data = grown;
        capacity = needed;
    }
    for (VLAppendedDataBlock& piece : pending)
    {
        const std::uint8_t* bytes = piece.borrowed != nullptr ? piece.borrowed : piece.owned;
        std::memcpy(data + size, bytes, static_cast<std::size_t>(piece.length));
        size += piece.length;
    }
    // Done after the bytes are in the buffer; it also resets pendingLength, which getTotalSize
    // would otherwise count on top of the grown size.
    freePieces();
}

void VLDataBlock::freePieces()
{
    for (VLAppendedDataBlock& piece : pending)
    {
        // Borrowed bytes belong to the caller and are left alone.
        if (piece.ownedFlag)
        {
            delete[] piece.owned;
        }
    }
    pending.clear();
    pendingLength = 0;
}

std::uint8_t* VLDataBlock::setSize(std::int32_t n)
{
    // Joining can raise the capacity, so it has to come before n is compared with it.
    consolidate();
    if (n == 0)
    {
        n = capacity;
    }
    if (n < 0 || n > capacity)
    {
        return nullptr;
    }
    // Growing the size writes nothing: the newly included bytes are whatever the buffer holds,
    // zeros from allocation or earlier contents.
    size = n;
    return data;
}

std::uint8_t* VLDataBlock::pointerAt(std::int32_t index, std::int32_t elementSize,
                                     std::int32_t* count)
{
    consolidate();
    if (index < 0 || elementSize <= 0)
    {
        if (count != nullptr)
        {
            *count = 0;
        }
        return nullptr;
    }
    const std::int64_t offset = static_cast<std::int64_t>(index) * elementSize;
    if (count != nullptr)
    {
        // Counts whole elements only: with size 10 and 4-byte elements, index 1 leaves 6 bytes and
        // gives 1, while index 2 leaves 2 bytes and gives 0, hence null. An index far past the end
        // stores a negative count.
        const std::int64_t left = (size - offset) / elementSize;
        *count = static_cast<std::int32_t>(
            std::max<std::int64_t>(left, std::numeric_limits<std::int32_t>::min()));
        return left > 0 ? data + offset : nullptr;
    }
    // Checks just the first byte against the capacity; the caller must make sure that the rest of
    // the element fits.
    return offset < capacity ? data + offset : nullptr;
}

std::int32_t VLDataBlock::getTotalSize() const
{
    return size + pendingLength;
}

std::int32_t VLDataBlock::getCapacity() const
{
    return capacity;
}

void VLDataBlock::read(void* destination, std::int32_t index, std::int32_t count,
                       std::int32_t elementSize) const
{
    if (destination == nullptr || size <= 0 || index < 0 || count <= 0 || elementSize <= 0)
    {
        return;
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    std::int64_t remaining = static_cast<std::int64_t>(count) * elementSize;
    // The size is above 0 here, so the remainder is defined. With size 8, two 2-byte elements from
    // index 3 start at offset 6: bytes 6 and 7 are copied, then 0 and 1.
    std::int64_t offset = (static_cast<std::int64_t>(index) * elementSize) % size;
    while (remaining > 0)
    {
        const std::int64_t run = std::min<std::int64_t>(size - offset, remaining);
        std::memcpy(out, data + offset, static_cast<std::size_t>(run));
        out += run;
        remaining -= run;
        offset = 0;
    }
}

void VLDataBlock::write(const void* source, std::int32_t index, std::int32_t count,
                        std::int32_t elementSize)
{
    consolidate();
    if (source == nullptr || size <= 0 || index < 0 || count <= 0 || elementSize <= 0)
    {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(source);
    std::int64_t remaining = static_cast<std::int64_t>(count) * elementSize;
    std::int64_t offset = (static_cast<std::int64_t>(index) * elementSize) % size;
    while (remaining > 0)
    {
        const std::int64_t run = std::min<std::int64_t>(size - offset, remaining);
        std::memcpy(data + offset, in, static_cast<std::size_t>(run));
        in += run;
        remaining -= run;
        // Later passes start at the front. Writing the bytes 1 to 6 at index 0 into a size of 4
        // leaves 5, 6, 3, 4.
        offset = 0;
    }
}

std::int32_t VLDataBlock::zeroFill()
{
    consolidate();
    if (capacity > 0)
    {
        std::memset(data, 0, static_cast<std::size_t>(capacity));
    }
    size = capacity;
    return capacity;
}

void VLDataBlock::clear(bool freeBuffer)
{
    freePieces();
    size = 0;
    if (freeBuffer)
    {
        delete[] data;
        // Pointer and capacity are reset together, so that later appends do not write into freed
        // memory and a second clear frees nothing.
        data = nullptr;
        capacity = 0;
    }
}

std::int32_t VLDataBlock::truncate(std::int32_t n)
{
    consolidate();
    // The limit is the capacity, not the size, so this can also lengthen the block: with size 3
    // and capacity 8, n = 5 makes the size 5, while n = 8 changes nothing.
    if (n >= 0 && n < capacity)
    {
        size = n;
        return n;
    }
    return size;
}

} // namespace velmora
