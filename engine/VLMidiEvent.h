#pragma once

#include <cstdint>

namespace velmora
{

/** One MIDI token: a note off (0x80), note on (0x90) or controller (0xB0) message of a host
    block, with the channel bits taken out of the status. A plain value, copied into list nodes
    without allocating. */
struct VLMidiEvent
{
    /** 0x80, 0x90 or 0xB0. */
    std::int32_t status = 0;
    /** 0-15. */
    std::int32_t channel = 0;
    /** Always 0. */
    std::int32_t reserved = 0;
    /** Key or controller number, 0-127. */
    std::int32_t data1 = 0;
    /** Velocity or controller value, 0-127. */
    std::int32_t data2 = 0;
    /** The message length in bytes: 3. */
    std::int32_t size = 0;
};

/** One mapping entry: a controller entry names a control-value id (value 0), a key entry a
    part id (valueId 0). Only enabled controller entries are applied. */
struct _vl_midi_map
{
    std::uint16_t valueId = 0;
    std::int64_t value = 0;
    bool enabled = true;
};

} // namespace velmora
