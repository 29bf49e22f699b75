#pragma once

#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"

#include <cstdint>
#include <type_traits>

namespace velmora
{

// The operator form's chunk ids are named with every other stored id in foundation/VLChunkIds.h.

/** Reads a kind's stored attribute block: the payload of the first "attr" child of an
    operator chunk is copied into `record` of `size` bytes when it holds at least `size`
    bytes (a longer payload gives its first `size` bytes). A missing chunk or child, or a
    payload shorter than the record, counts as no stored block: the record keeps its defaults
    and the answer is false. Never reads past the payload. Any thread; never throws. */
bool readAttributeBlock(const VLRiffPacker* chunk, void* record, std::int32_t size);

/** readAttributeBlock into a plain record: `readAttributeBlock(chunk.get(), attributes)`. */
template <class Record> bool readAttributeBlock(const VLRiffPacker* chunk, Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>, "attribute records are plain bytes");
    return readAttributeBlock(chunk, &record, static_cast<std::int32_t>(sizeof(Record)));
}

/** The version record of an operator chunk, which operator loaders compare to decide which
    stored settings apply: the chunk's first "ver " child, or 1.4.0.1 when it is missing or
    shorter than 16 bytes (also for a null chunk). */
VLVersionRecord readOperatorVersion(const VLRiffPacker* chunk);

/** Little-endian reads of stored values; the caller has checked that the bytes are there. */
std::int32_t loadInt32LE(const std::uint8_t* bytes);
std::int64_t loadInt64LE(const std::uint8_t* bytes);
double loadDoubleLE(const std::uint8_t* bytes);

/** Little-endian writes of values to store. */
void storeInt32LE(std::uint8_t* bytes, std::int32_t value);
void storeInt64LE(std::uint8_t* bytes, std::int64_t value);
void storeDoubleLE(std::uint8_t* bytes, double value);

} // namespace velmora
