#pragma once

#include "foundation/VLChunkIds.h"
#include "foundation/VLObject.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** The first four bytes of every chunk in the current layout: the bytes "FRLV". */
constexpr std::uint32_t kChunkMagic = 0x564C5246u;
/** Size of a chunk without children and payload: 24 header bytes and the 4-byte trailer. */
constexpr std::int32_t kEmptyChunkSize = 28;
/** Trees nested deeper than this many levels (the outermost chunk is level 1) are refused by
    the parser, so that hostile input cannot exhaust the stack. */
constexpr std::int32_t kMaxChunkDepth = 64;
/** The checksum is kept below this modulus, 2^27 - 1. */
constexpr std::uint32_t kChunkChecksumModulus = 134217727u;

/** One step of the chunk checksum: takes the byte at `position` into the running value `sum`
    (which starts at 0) and returns the new running value, always below
    kChunkChecksumModulus. The byte counts as a signed 8-bit value times 2^(position mod 8);
    position mod 32767 is added as well. Other checksums (the bank file's container) use the
    same step with their own position counting. */
std::uint32_t chunkChecksumStep(std::uint32_t sum, std::uint8_t byte, std::uint64_t position);

/** The checksum of a byte range, positions counted from 0 at its first byte: 692 for "abc", 0
    for an empty range. A null pointer or a length <= 0 gives 0. Any thread. */
std::uint32_t chunkChecksum(const void* bytes, std::int64_t length);

/** One node of a chunk tree, the form in which every persistent object is stored: a
    four-character id, an ordered list of child chunks and a payload of bytes.

    Children are shared, not copied, when added (one chunk may sit in several trees); the
    payload is owned and fixed at construction. A tree is built with the constructors and
    addChild, serialised into one buffer of chunkSize() bytes with writeChunk, and read back
    with the parsing constructor.

    Serialised layout (integers little-endian): "FRLV", the bytes 1, 4, 0, a checksum flag,
    the id, the total size S, the payload length L, the child count N, the N children, the
    payload, and a 4-byte trailer that holds the checksum of the S - 4 bytes before it when
    the flag is 1, otherwise zero. Only the outermost chunk can carry a checksum. An older
    layout without the magic is still read (never written).

    Errors: parsing never throws; a malformed, truncated, too deeply nested or (when
    verification is asked for) wrongly checksummed range gives an invalid, empty chunk (id 0,
    nothing inside), which isValid() reports. Every offset and size is checked against the
    available bytes before it is used, so any byte string is safe to parse.

    Threads: none of its own; a tree is built, written or parsed by one thread at a time. */
class VLRiffPacker : public VLObject
{
public:
    /** An empty chunk: no children, no payload, valid. */
    explicit VLRiffPacker(std::int32_t chunkId);
    /** A leaf holding its own copy of `length` bytes; a length <= 0 or null bytes give a
        chunk without payload. */
    VLRiffPacker(std::int32_t chunkId, const void* bytes, std::int32_t length);
    /** Parses one chunk and its subtree from the start of a range of `available` bytes; the
        chunk copies everything it needs, so the range may be released afterwards. With
        verifyChecksum the outermost chunk's checksum must match. Extra bytes after the chunk
        are ignored. Test isValid() afterwards. */
    VLRiffPacker(const void* bytes, std::int64_t available, bool verifyChecksum);
    /** A deep copy (children copied, not shared) with a new object id, inactive. */
    VLRiffPacker(const VLRiffPacker& other);
    VLRiffPacker& operator=(const VLRiffPacker&) = delete;
    ~VLRiffPacker() override;

    /** A deep copy, as the copy constructor; the caller owns it. */
    VLRiffPacker* clone() const override;
    /** "VLRiffPacker". */
    const char* getClassName() const override;
    /** 0xC0000E. */
    std::int32_t getTypeId() const override;
    /** Does nothing: a chunk has no active state, so it always reports inactive. */
    void setActive(bool active) override;

    /** The chunk id. */
    std::int32_t getChunkId() const { return chunkId; }
    /** Renames the chunk in place (a shared chunk changes in every tree that holds it). */
    void setChunkId(std::int32_t id) { chunkId = id; }

    /** False only after a failed parse. */
    bool isValid() const { return valid; }

    std::int32_t childCount() const { return children.size(); }
    /** The child at index i; empty when i is outside 0..childCount()-1. */
    VLSmartPtr<VLRiffPacker> childAt(std::int32_t i) const;
    /** The n-th child (from 0) whose id equals `id`; empty when there is none. */
    VLSmartPtr<VLRiffPacker> findChild(std::int32_t id, std::int32_t n = 0) const;
    /** The number of children whose id equals `id`. */
    std::int32_t countChildren(std::int32_t id) const;
    /** The first direct child with the id; failing that, the first answer of each child's
        findDescendant in order; empty when none. */
    VLSmartPtr<VLRiffPacker> findDescendant(std::int32_t id) const;

    /** Appends the child (shared, not copied). Returns false and leaves the tree unchanged for
        an empty pointer and for a child that would close a cycle (this chunk itself, or a
        chunk that has this one among its descendants): a cyclic tree could never be sized or
        written. */
    bool addChild(VLSmartPtr<VLRiffPacker> child);

    /** The payload bytes; null when the length is 0. */
    const std::uint8_t* getPayload() const { return payloadLength > 0 ? payload.get() : nullptr; }
    std::int32_t getPayloadLength() const { return payloadLength; }

    /** The serialised size S in the current layout: 24 + the children's sizes + L + 4. -1 when
        the tree is too large for the format's 31-bit sizes (possible only for trees that share
        children many times over). */
    std::int32_t chunkSize() const;
    /** The size in the older layout: 12, plus L when there is a payload, plus the children's
        older sizes (-1 when too large, as chunkSize). */
    std::int32_t legacySize() const;
    /** Writes the tree into a caller's buffer of chunkSize() bytes; with withChecksum the
        trailer of this chunk holds the checksum of everything before it (children always get
        flag 0 and a zero trailer). False, with nothing written, only for a null buffer or a
        tree too large for the format. */
    bool writeChunk(void* buffer, bool withChecksum) const;

private:
    bool parse(const std::uint8_t* bytes, std::int64_t available, bool verifyChecksum,
               std::int32_t depth, std::int64_t& budget);
    bool parseCurrent(const std::uint8_t* bytes, std::int64_t available, bool verifyChecksum,
                      std::int32_t depth, std::int64_t& budget);
    bool parseLegacy(const std::uint8_t* bytes, std::int64_t available, bool verifyChecksum,
                     std::int32_t depth, std::int64_t& budget);
    /** Parses one child, appends it and adds its stored size (current or legacy form) to
        consumed; false when it does not parse or ends past size. */
    bool parseChild(const std::uint8_t* bytes, std::int64_t available, std::int32_t depth,
                    std::int64_t& budget, bool legacy, std::int64_t size, std::int64_t& consumed);
    void setPayload(const std::uint8_t* bytes, std::int64_t length);
    void makeInvalid();
    bool reaches(const VLRiffPacker* target) const;
    std::int64_t computeSize() const;
    std::int64_t computeLegacySize() const;
    std::uint32_t writeAt(std::uint8_t* out, bool withChecksum) const;

    std::int32_t chunkId = 0;
    VLVector<VLSmartPtr<VLRiffPacker>> children;
    std::unique_ptr<std::uint8_t[]> payload;
    std::int32_t payloadLength = 0;
    bool valid = true;
};

/** The comparison value of a version a.b.c: ((a × 100 + b) × 10 + c) × 100 in unsigned 32-bit
    arithmetic (1.4.0 gives 104000). */
constexpr std::uint32_t versionValue(std::int32_t major, std::int32_t minor, std::int32_t revision)
{
    return ((static_cast<std::uint32_t>(major) * 100u + static_cast<std::uint32_t>(minor)) * 10u +
            static_cast<std::uint32_t>(revision)) *
           100u;
}

/** The version this system writes and the newest its form readers know: 1.4.0 (104000). */
constexpr std::uint32_t kCurrentVersionValue = versionValue(1, 4, 0);

/** The version record of a form, stored as a leaf "ver " whose payload is the four numbers as
    little-endian int32. The default value, 1.4.0.1, is what every writer of the system writes
    and what operator loaders assume when a form has no record. */
struct VLVersionRecord
{
    std::int32_t majorNumber = 1;
    std::int32_t minorNumber = 4;
    std::int32_t revisionNumber = 0;
    std::int32_t fourthNumber = 1;

    /** versionValue of the first three numbers; the fourth takes no part. */
    std::uint32_t value() const { return versionValue(majorNumber, minorNumber, revisionNumber); }

    /** A new leaf "ver " with the 16 bytes of the record. */
    VLSmartPtr<VLRiffPacker> toRiff() const;

    /** Reads the first "ver " child of a form's chunk. False, leaving the record unchanged,
        when there is none or its payload is shorter than 16 bytes. */
    bool readFrom(const VLRiffPacker& form);
};

/** Negative, zero or positive as a's value is below, equal to or above b's. */
int compareVersions(const VLVersionRecord& a, const VLVersionRecord& b);

/** Adds the system's version record (1.4.0.1) as a child of a form's chunk. */
void addVersionRecord(VLRiffPacker& form);

/** The rule of the engine's form readers: true when the form has no record, or one whose
    value is at most kCurrentVersionValue; false for a newer record. */
bool isVersionReadable(const VLRiffPacker& form);

} // namespace velmora
