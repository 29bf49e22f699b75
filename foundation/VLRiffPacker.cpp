/*
 * Turns trees of chunks into flat byte buffers and back, and stores version records as one kind of
 * leaf in such trees. Writing first sizes the whole tree, then recurses with each child written
 * straight into its parent's buffer before the parent's header is filled in. Reading goes through
 * parse, which picks a layout from the first word; the two layout readers hand child positions to
 * parseChild, which calls parse again one level deeper. One work budget is shared by reference
 * over that recursion, and a failure at any level travels up to the parsing constructor, which
 * empties the outermost chunk. The recursive walks rely on the tree having no cycles, which
 * addChild enforces.
 */
#include "foundation/VLRiffPacker.h"

#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace velmora
{

namespace
{

// Six 4-byte words: magic, four single bytes, id, total size, payload length and child count.
constexpr std::int64_t kHeaderSize = 24;
constexpr std::int64_t kTrailerSize = 4;
// Three words: id, size and child count. The checksum word of a verified root is not included.
constexpr std::int64_t kLegacyHeaderSize = 12;
// Covers what is read before a size field has been checked: the current layout's size word and a
// verified legacy root's count word both end at byte 16.
constexpr std::int64_t kMinimumParseBytes = 16;
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();
// Sizes of shared subtrees are summed with saturation at this value, far above any size the
// format can hold, so that the sums never overflow.
constexpr std::int64_t kSizeCap = std::int64_t{1} << 62;

// Assembles the value byte by byte, so the result depends neither on the host's byte order nor on
// the alignment of p. Each byte is widened before its shift, so a high p[3] is never shifted into
// a sign bit.
std::uint32_t readU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t readI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(readU32(p));
}

void writeU32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

// Expects both values in 0..kSizeCap. The comparison is made by subtraction because adding two
// capped values would give 2^63, which a signed 64-bit integer cannot hold.
std::int64_t addCapped(std::int64_t a, std::int64_t b)
{
    return (a >= kSizeCap - b) ? kSizeCap : a + b;
}

std::uint32_t checksumRange(const std::uint8_t* bytes, std::int64_t length)
{
    std::uint32_t sum = 0;
    for (std::int64_t p = 0; p < length; ++p)
    {
        sum = chunkChecksumStep(sum, bytes[p], static_cast<std::uint64_t>(p));
    }
    return sum;
}

} // namespace

std::uint32_t chunkChecksumStep(std::uint32_t sum, std::uint8_t byte, std::uint64_t position)
{
    // The signed byte scaled by at most 2^7 fits easily; the sum wraps in 32 bits before the
    // reduction, as stored files expect.
    const std::int32_t scaled = static_cast<std::int8_t>(byte) * (1 << (position % 8u));
    // For "abc" the running value goes 97 × 1 + 0 = 97, then 97 + 98 × 2 + 1 = 294, then 294 + 99
    // × 4 + 2 = 692. A byte of 0xFF at position 0 counts as -1, wraps to 2^32 - 1 and reduces to
    // 31.
    const std::uint32_t t =
        sum + static_cast<std::uint32_t>(scaled) + static_cast<std::uint32_t>(position % 32767u);
    return t % kChunkChecksumModulus;
}

std::uint32_t chunkChecksum(const void* bytes, std::int64_t length)
{
    if (bytes == nullptr || length <= 0)
    {
        return 0;
    }
    return checksumRange(static_cast<const std::uint8_t*>(bytes), length);
}

VLRiffPacker::VLRiffPacker(std::int32_t id) : chunkId(id) {}

VLRiffPacker::VLRiffPacker(std::int32_t id, const void* bytes, std::int32_t length) : chunkId(id)
{
    if (bytes != nullptr && length > 0)
    {
        setPayload(static_cast<const std::uint8_t*>(bytes), length);
    }
}

VLRiffPacker::VLRiffPacker(const void* bytes, std::int64_t available, bool verifyChecksum)
{
    // Every node parsed is charged 12 bytes plus its payload. A tree that parses consumes at
    // most its own size this way, so the budget refuses nothing valid; it only bounds the work
    // that overlapping hostile layouts could otherwise multiply.
    std::int64_t budget = available;
    if (bytes == nullptr ||
        !parse(static_cast<const std::uint8_t*>(bytes), available, verifyChecksum, 1, budget))
    {
        makeInvalid();
    }
}

// Copies recursively through this same constructor. A child that occurs twice in the source
// becomes two separate copies, so sharing inside the tree is not preserved.
VLRiffPacker::VLRiffPacker(const VLRiffPacker& other) : VLObject(), chunkId(other.chunkId)
{
    if (other.payloadLength > 0)
    {
        setPayload(other.payload.get(), other.payloadLength);
    }
    for (const VLSmartPtr<VLRiffPacker>& child : other.children)
    {
        children.append(VLSmartPtr<VLRiffPacker>(new VLRiffPacker(*child)));
    }
}

VLRiffPacker::~VLRiffPacker() = default;

VLRiffPacker* VLRiffPacker::clone() const
{
    return new VLRiffPacker(*this);
}

const char* VLRiffPacker::getClassName() const
{
    return "VLRiffPacker";
}

std::int32_t VLRiffPacker::getTypeId() const
{
    return 0xC0000E;
}

void VLRiffPacker::setActive(bool) {}

VLSmartPtr<VLRiffPacker> VLRiffPacker::childAt(std::int32_t i) const
{
    if (i < 0 || i >= children.size())
    {
        return VLSmartPtr<VLRiffPacker>();
    }
    return children.itemAt(i);
}

VLSmartPtr<VLRiffPacker> VLRiffPacker::findChild(std::int32_t id, std::int32_t n) const
{
    if (n < 0)
    {
        return VLSmartPtr<VLRiffPacker>();
    }
    for (const VLSmartPtr<VLRiffPacker>& child : children)
    {
        // The decrement runs only when the id matches, so n counts matches and not positions. With
        // ids A, B, A and n = 1, the first A lowers n to 0 and the second A is returned.
        if (child->chunkId == id && n-- == 0)
        {
            return child;
        }
    }
    return VLSmartPtr<VLRiffPacker>();
}

std::int32_t VLRiffPacker::countChildren(std::int32_t id) const
{
    std::int32_t count = 0;
    for (const VLSmartPtr<VLRiffPacker>& child : children)
    {
        if (child->chunkId == id)
        {
            ++count;
        }
    }
    return count;
}

VLSmartPtr<VLRiffPacker> VLRiffPacker::findDescendant(std::int32_t id) const
{
    VLSmartPtr<VLRiffPacker> found = findChild(id, 0);
    // Direct children are tested before any subtree is entered, so with children X (holding an A)
    // and A, a search for A gives the direct one and not the nested one. This chunk's own id is
    // not tested.
    for (std::int32_t i = 0; found.isNull() && i < children.size(); ++i)
    {
        found = children.itemAt(i)->findDescendant(id);
    }
    return found;
}

bool VLRiffPacker::addChild(VLSmartPtr<VLRiffPacker> child)
{
    // The null test must come first, as the last test dereferences the child. The identity test is
    // separate because reaches compares only the nodes below its starting point. Adding the same
    // child twice is allowed.
    if (child.isNull() || child.get() == this || child->reaches(this))
    {
        return false;
    }
    children.append(child);
    return true;
}

bool VLRiffPacker::reaches(const VLRiffPacker* target) const
{
    // Most chunks added to a tree are leaves, which reach nothing: they need no walk and none
    // of its allocations.
    if (children.isEmpty())
        return false;
    // Iterative, with a visited set: shared subtrees are walked once and deep trees cannot
    // exhaust the stack.
    std::vector<const VLRiffPacker*> pending{this};
    std::unordered_set<const VLRiffPacker*> visited{this};
    while (!pending.empty())
    {
        const VLRiffPacker* node = pending.back();
        pending.pop_back();
        for (const VLSmartPtr<VLRiffPacker>& child : node->children)
        {
            // Only presence matters, so the walk stops at the first edge that leads to the target.
            if (child.get() == target)
            {
                return true;
            }
            if (visited.insert(child.get()).second)
            {
                pending.push_back(child.get());
            }
        }
    }
    return false;
}

// A shared child is counted at every place it occurs, just as writeAt writes it out each time. A
// leaf with 16 payload bytes takes 24 + 16 + 4 = 44, and a parent holding only that leaf takes 24
// + 44 + 4 = 72.
std::int64_t VLRiffPacker::computeSize() const
{
    std::int64_t size = kHeaderSize + payloadLength + kTrailerSize;
    for (const VLSmartPtr<VLRiffPacker>& child : children)
    {
        size = addCapped(size, child->computeSize());
    }
    return size;
}

std::int64_t VLRiffPacker::computeLegacySize() const
{
    std::int64_t size = kLegacyHeaderSize + (payloadLength > 0 ? payloadLength : 0);
    for (const VLSmartPtr<VLRiffPacker>& child : children)
    {
        size = addCapped(size, child->computeLegacySize());
    }
    return size;
}

std::int32_t VLRiffPacker::chunkSize() const
{
    const std::int64_t size = computeSize();
    // The comparison is made in 64 bits before narrowing, so a saturated sum also ends as -1.
    return size > kMaxSize ? -1 : static_cast<std::int32_t>(size);
}

std::int32_t VLRiffPacker::legacySize() const
{
    const std::int64_t size = computeLegacySize();
    return size > kMaxSize ? -1 : static_cast<std::int32_t>(size);
}

bool VLRiffPacker::writeChunk(void* buffer, bool withChecksum) const
{
    // writeAt makes no checks of its own. This limit also keeps its 32-bit offsets from wrapping.
    if (buffer == nullptr || computeSize() > kMaxSize)
    {
        return false;
    }
    writeAt(static_cast<std::uint8_t*>(buffer), withChecksum);
    return true;
}

// Returns the number of bytes written, which the parent uses to place its next child. With one
// 44-byte child and no payload, the child starts at 24, position ends at 68, the size field holds
// 72 and the trailer goes to offset 68.
std::uint32_t VLRiffPacker::writeAt(std::uint8_t* out, bool withChecksum) const
{
    // Children first: the header's size field is known once they are written.
    std::uint32_t position = static_cast<std::uint32_t>(kHeaderSize);
    for (const VLSmartPtr<VLRiffPacker>& child : children)
    {
        position += child->writeAt(out + position, false);
    }
    if (payloadLength > 0)
    {
        std::memcpy(out + position, payload.get(), static_cast<std::size_t>(payloadLength));
        position += static_cast<std::uint32_t>(payloadLength);
    }
    const std::uint32_t size = position + static_cast<std::uint32_t>(kTrailerSize);

    writeU32(out, kChunkMagic);
    out[4] = 1;
    out[5] = 4;
    out[6] = 0;
    out[7] = withChecksum ? 1 : 0;
    writeU32(out + 8, static_cast<std::uint32_t>(chunkId));
    writeU32(out + 12, size);
    writeU32(out + 16, static_cast<std::uint32_t>(payloadLength));
    writeU32(out + 20, static_cast<std::uint32_t>(children.size()));
    // Must come last: the checksum covers the header too, including the flag and the size just
    // stored.
    writeU32(out + position, withChecksum ? checksumRange(out, position) : 0u);
    return size;
}

// Expects length to be above 0 and within 32 signed bits. The old buffer is released before the
// copy, so bytes must not point into it.
void VLRiffPacker::setPayload(const std::uint8_t* bytes, std::int64_t length)
{
    payload.reset(new std::uint8_t[static_cast<std::size_t>(length)]);
    std::memcpy(payload.get(), bytes, static_cast<std::size_t>(length));
    payloadLength = static_cast<std::int32_t>(length);
}

// A failed parse can leave an id and some children already appended; they are dropped here so that
// no partial tree is visible.
void VLRiffPacker::makeInvalid()
{
    chunkId = 0;
    children.clear();
    payload.reset();
    payloadLength = 0;
    valid = false;
}

bool VLRiffPacker::parse(const std::uint8_t* bytes, std::int64_t available, bool verifyChecksum,
                         std::int32_t depth, std::int64_t& budget)
{
    if (available < kMinimumParseBytes || depth > kMaxChunkDepth)
    {
        return false;
    }
    // Charged for each node in either layout. For a 72-byte form with one 16-byte leaf the budget
    // goes from 72 to 60 for the root, to 48 for the leaf and to 32 for the leaf's payload.
    budget -= kLegacyHeaderSize;
    if (budget < 0)
    {
        return false;
    }
    // A legacy chunk has its id in this place, so the magic is what tells the layouts apart.
    if (readU32(bytes) == kChunkMagic)
    {
        return parseCurrent(bytes, available, verifyChecksum, depth, budget);
    }
    return parseLegacy(bytes, available, verifyChecksum, depth, budget);
}

bool VLRiffPacker::parseChild(const std::uint8_t* bytes, std::int64_t available, std::int32_t depth,
                              std::int64_t& budget, bool legacy, std::int64_t size,
                              std::int64_t& consumed)
{
    VLSmartPtr<VLRiffPacker> child(new VLRiffPacker(0));
    // Verification is off because only the outermost chunk carries a checksum. This is also where
    // the depth grows.
    if (!child->parse(bytes, available, false, depth + 1, budget))
    {
        return false;
    }
    children.append(child);
    // Every child adds at least 28 bytes (12 in the legacy form), so a lying count ends
    // quickly.
    consumed += legacy ? child->computeLegacySize() : child->computeSize();
    return consumed <= size;
}

bool VLRiffPacker::parseCurrent(const std::uint8_t* bytes, std::int64_t available,
                                bool verifyChecksum, std::int32_t depth, std::int64_t& budget)
{
    const std::int64_t size = readU32(bytes + 12);
    // Only 16 bytes are known to exist so far, so this must pass before the length and count words
    // are read. The size is read unsigned into 64 bits, so a field above the 31-bit limit stays
    // positive and is refused.
    if (size < kEmptyChunkSize || size > available || size > kMaxSize)
    {
        return false;
    }
    // The caller's argument decides, not the flag byte at offset 7. A chunk written without a
    // checksum has a zero trailer and fails here unless its sum happens to be 0.
    if (verifyChecksum &&
        readU32(bytes + size - kTrailerSize) != checksumRange(bytes, size - kTrailerSize))
    {
        return false;
    }
    const std::int64_t length = readU32(bytes + 16);
    if (length > size - kEmptyChunkSize)
    {
        return false;
    }
    chunkId = readI32(bytes + 8);

    const std::uint32_t count = readU32(bytes + 20);
    std::int64_t consumed = kHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // The child is offered everything up to the end of the range, which may lie beyond this
        // chunk; the closing test in parseChild keeps it within size. That test also keeps
        // available - consumed from going negative on the next round.
        if (!parseChild(bytes + consumed, available - consumed, depth, budget, false, size,
                        consumed))
        {
            return false;
        }
    }
    // The parts must fill the chunk exactly, with no gap or overlap. This makes the size field of
    // an accepted chunk agree with what its children, payload and fixed parts add up to.
    if (consumed + length + kTrailerSize != size)
    {
        return false;
    }
    // Charged before setPayload, so that nothing is allocated or copied once the budget is spent.
    budget -= length;
    if (budget < 0)
    {
        return false;
    }
    if (length > 0)
    {
        setPayload(bytes + consumed, length);
    }
    return true;
}

bool VLRiffPacker::parseLegacy(const std::uint8_t* bytes, std::int64_t available,
                               bool verifyChecksum, std::int32_t depth, std::int64_t& budget)
{
    // With verification the root carries one more word (the checksum at offset 8), which
    // shifts everything after it by 4 bytes while the size field keeps its meaning.
    const std::int64_t shift = verifyChecksum ? 4 : 0;
    // Read as signed, so a field with the top bit set becomes negative and fails the lower bound.
    const std::int64_t size = readI32(bytes + 4);
    if (size > available || size < kLegacyHeaderSize + shift)
    {
        return false;
    }
    // The summed range begins at offset 12, the count word of a verified root, and checksum
    // positions start from 0 there.
    if (verifyChecksum &&
        readU32(bytes + 8) != checksumRange(bytes + kLegacyHeaderSize, size - kLegacyHeaderSize))
    {
        return false;
    }
    const std::uint32_t count = readU32(bytes + 8 + shift);
    if (count * 4u >= static_cast<std::uint32_t>(size))
    {
        return false;
    }
    chunkId = readI32(bytes);

    // Counts in the terms of the size field, which leaves out the checksum word; shift is added
    // only to find real offsets. In a verified root consumed starts at 12 while the first child is
    // read at 16.
    std::int64_t consumed = kLegacyHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::int64_t position = consumed + shift;
        if (!parseChild(bytes + position, available - position, depth, budget, true, size,
                        consumed))
        {
            return false;
        }
    }
    // This layout has no payload length: whatever the children leave of size is the payload. A
    // size of 28 without children gives 28 - 12 = 16 payload bytes.
    if (consumed < size)
    {
        const std::int64_t length = size - consumed;
        const std::int64_t position = consumed + shift;
        // The earlier test compared size alone with available. With a checksum word the payload
        // ends at size + 4, so a size of 28 needs 32 available bytes.
        if (position + length > available)
        {
            return false;
        }
        budget -= length;
        if (budget < 0)
        {
            return false;
        }
        setPayload(bytes + position, length);
    }
    return true;
}

VLSmartPtr<VLRiffPacker> VLVersionRecord::toRiff() const
{
    std::uint8_t bytes[16];
    writeU32(bytes, static_cast<std::uint32_t>(majorNumber));
    writeU32(bytes + 4, static_cast<std::uint32_t>(minorNumber));
    writeU32(bytes + 8, static_cast<std::uint32_t>(revisionNumber));
    writeU32(bytes + 12, static_cast<std::uint32_t>(fourthNumber));
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(kChunkIdVersion, bytes, 16));
}

bool VLVersionRecord::readFrom(const VLRiffPacker& form)
{
    const VLSmartPtr<VLRiffPacker> chunk = form.findChild(kChunkIdVersion, 0);
    // Both tests come before any assignment, so the record changes completely or not at all. A
    // longer payload is accepted and its extra bytes are ignored.
    if (chunk.isNull() || chunk->getPayloadLength() < 16)
    {
        return false;
    }
    const std::uint8_t* bytes = chunk->getPayload();
    majorNumber = readI32(bytes);
    minorNumber = readI32(bytes + 4);
    revisionNumber = readI32(bytes + 8);
    fourthNumber = readI32(bytes + 12);
    return true;
}

int compareVersions(const VLVersionRecord& a, const VLVersionRecord& b)
{
    const std::uint32_t va = a.value();
    const std::uint32_t vb = b.value();
    return va < vb ? -1 : (va > vb ? 1 : 0);
}

// The result of addChild can be ignored, as a new leaf is neither empty nor able to close a cycle.
// Readers take the first record, so a second call does not change the version they see.
void addVersionRecord(VLRiffPacker& form)
{
    form.addChild(VLVersionRecord().toRiff());
}

bool isVersionReadable(const VLRiffPacker& form)
{
    VLVersionRecord record;
    // The record's value is used only after readFrom has filled it. A record with too short a
    // payload counts as none and is readable; 1.4.1 gives 104100, above 104000, and is not.
    return !record.readFrom(form) || record.value() <= kCurrentVersionValue;
}

} // namespace velmora
