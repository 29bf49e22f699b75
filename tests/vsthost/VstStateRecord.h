#pragma once

// The plug-in's 320-byte state record as a host hands it over, built field by field for the
// host's cases.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora::test
{

/** The slot of the factory's Drone in the fixture tool's bank (its patch of its own is in 0). */
constexpr std::int32_t fixtureDroneSlot = 1;

/** Writes the value at its byte offset of the record, in the byte order the plug-in stores. */
template <typename Value>
void putRecordField(std::vector<std::uint8_t>& record, std::size_t offset, const Value& value)
{
    std::memcpy(record.data() + offset, &value, sizeof(value));
}

/** The record of the patch in `slot` of the bank whose identity is the 16 bytes at `bankUuid`:
    no compressor setting (the patch's own), full volume, every parameter at 0 and on no
    controller, no preset selected. */
inline std::vector<std::uint8_t> slotRecord(const std::uint8_t* bankUuid, std::int32_t slot = 0)
{
    std::vector<std::uint8_t> record(320, 0);
    putRecordField(record, 24, 1.0);
    std::memcpy(record.data() + 32, bankUuid, 16);
    putRecordField(record, 48, slot);
    for (std::size_t k = 0; k < 16; ++k)
    {
        putRecordField(record, 184 + 4 * k, std::int32_t{-1});
        putRecordField(record, 248 + 4 * k, std::int32_t{-1});
    }
    putRecordField(record, 316, std::int32_t{-1});
    return record;
}

} // namespace velmora::test
