#pragma once

#include "foundation/VLSmartPtr.h"

#include <array>
#include <cstdint>

namespace velmora
{

class VLRiffPacker;

/** A 16-byte identity of a patch or bank, compared and stored byte for byte.

    The default constructor makes a new version-4 random identity: each one comes from its own
    generator seeded from the system's entropy, so identities made by different processes or
    machines do not collide in practice.

    Chunk form: a chunk "uuid" without payload holding one leaf "uuid" whose payload is the 16
    bytes.

    A value type; not synchronised (one thread at a time per value). */
class VLUuid
{
public:
    static constexpr int kByteCount = 16;

    /** A new random (version-4) identity. */
    VLUuid();
    /** An identity fixed elsewhere (a shipped bank's). */
    explicit VLUuid(const std::array<std::uint8_t, kByteCount>& bytes) : data(bytes) {}
    VLUuid(const VLUuid& other) = default;
    VLUuid& operator=(const VLUuid& other) = default;

    /** Sets all 16 bytes to zero. */
    void makeNil();
    /** True when all 16 bytes are zero: a state record's "no bank". */
    bool isNil() const;

    /** True when all 16 bytes equal the other's. */
    bool equals(const VLUuid& other) const;

    /** The 16 bytes. */
    const std::array<std::uint8_t, kByteCount>& bytes() const { return data; }

    /** A new "uuid" chunk holding the leaf "uuid" with the 16 bytes. */
    VLSmartPtr<VLRiffPacker> toRiff() const;

    /** Takes the first 16 payload bytes of the chunk's first "uuid" child. A missing child, a
        payload shorter than 16 bytes or an empty pointer leaves the identity unchanged. The
        chunk's own id is not tested. */
    void fromRiff(const VLSmartPtr<VLRiffPacker>& chunk);

private:
    std::array<std::uint8_t, kByteCount> data;
};

} // namespace velmora
