/*
 * Reads an operator's stored attributes and version from its chunk, and converts numbers to and
 * from little-endian bytes. The integer helpers use shifts, so the host's byte order does not
 * matter, and the double helpers go through the 64-bit ones. readAttributeBlock copies bytes
 * unconverted.
 */
#include "network/VLOperatorChunk.h"

#include <cstring>

namespace velmora
{

bool readAttributeBlock(const VLRiffPacker* chunk, void* record, std::int32_t size)
{
    // A negative size must be refused before the cast to size_t below, where it would become a
    // huge count.
    if (chunk == nullptr || size < 0 || (size > 0 && record == nullptr))
        return false;
    VLSmartPtr<VLRiffPacker> attributes = chunk->findChild(kChunkIdAttributes);
    if (attributes.isNull() || attributes->getPayloadLength() < size)
        return false;
    if (size > 0)
        std::memcpy(record, attributes->getPayload(), static_cast<std::size_t>(size));
    return true;
}

VLVersionRecord readOperatorVersion(const VLRiffPacker* chunk)
{
    VLVersionRecord version;
    if (chunk != nullptr)
        version.readFrom(*chunk);
    return version;
}

std::int32_t loadInt32LE(const std::uint8_t* bytes)
{
    std::uint32_t value = 0;
    // Starts at the most significant byte: 01 02 00 00 gives 0, 0, 2, then 2 * 256 + 1 = 513.
    for (int k = 3; k >= 0; --k)
        value = (value << 8) | bytes[k];
    return static_cast<std::int32_t>(value);
}

std::int64_t loadInt64LE(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (int k = 7; k >= 0; --k)
        value = (value << 8) | bytes[k];
    return static_cast<std::int64_t>(value);
}

double loadDoubleLE(const std::uint8_t* bytes)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(loadInt64LE(bytes));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void storeInt32LE(std::uint8_t* bytes, std::int32_t value)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k, bits >>= 8)
        bytes[k] = static_cast<std::uint8_t>(bits & 0xFFu);
}

void storeInt64LE(std::uint8_t* bytes, std::int64_t value)
{
    // Unsigned, so that the right shifts bring in zeros for negative values too.
    std::uint64_t bits = static_cast<std::uint64_t>(value);
    for (int k = 0; k < 8; ++k, bits >>= 8)
        bytes[k] = static_cast<std::uint8_t>(bits & 0xFFu);
}

void storeDoubleLE(std::uint8_t* bytes, double value)
{
    // Copies the bit pattern, not the number, so fractions and the sign of -0.0 survive.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeInt64LE(bytes, static_cast<std::int64_t>(bits));
}

} // namespace velmora
