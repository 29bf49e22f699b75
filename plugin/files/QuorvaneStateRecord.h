#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora
{

/** The plug-in's whole persistent state: a fixed record of 320 bytes that the host stores as
    the plug-in's (and its one program's) chunk and that a preset file holds.

    Layout, little-endian, no header and no version field:

    | offset | size | field                                                     |
    |--------|------|-----------------------------------------------------------|
    | 0      | 8    | double: compressor activation threshold                   |
    | 8      | 8    | double: compressor roll-off time, seconds                 |
    | 16     | 8    | double: pre-compression volume                            |
    | 24     | 8    | double: output volume (the part's "Volume" value)         |
    | 32     | 16   | bytes: identity of the bank of the loaded patch, 0 = none |
    | 48     | 4    | int32: slot of the loaded patch in that bank, -1 = none   |
    | 52     | 4    | bytes: never written here; kept as last restored          |
    | 56     | 128  | 16 doubles: the patch parameter values                    |
    | 184    | 64   | 16 int32: MIDI controller mapped to each parameter, -1    |
    | 248    | 64   | 16 int32: MIDI channel (0..15) of that mapping, -1        |
    | 312    | 4    | int32: display view mode                                  |
    | 316    | 4    | int32: index of the selected preset                       |

    Fields are encoded byte by byte, so the record reads the same on any host byte order.
    Values are stored and returned as they are; a record that came from outside (a host's
    chunk, a preset file) may hold any bytes, so its user calls sanitise() before anything
    reads it.

    A plain value type without JUCE, so that the parsers' fuzz tree can link it. Not
    synchronised: its owner guards it. */
class QuorvaneStateRecord
{
public:
    static constexpr std::size_t size = 320;
    static constexpr int numParameters = 16;

    static constexpr std::size_t thresholdOffset = 0;
    static constexpr std::size_t rollOffOffset = 8;
    static constexpr std::size_t preCompressionOffset = 16;
    static constexpr std::size_t outputVolumeOffset = 24;
    static constexpr std::size_t bankUuidOffset = 32;
    static constexpr std::size_t bankUuidSize = 16;
    static constexpr std::size_t slotIndexOffset = 48;
    static constexpr std::size_t parameterValuesOffset = 56;
    static constexpr std::size_t midiControllersOffset = 184;
    static constexpr std::size_t midiChannelsOffset = 248;
    static constexpr std::size_t viewModeOffset = 312;
    static constexpr std::size_t presetIndexOffset = 316;

    /** The ranges sanitise() keeps fields in. */
    static constexpr double thresholdMaximum = static_cast<double>(0.99f);
    static constexpr double rollOffMaximum = 4.0;
    static constexpr std::int32_t slotCount = 64;
    static constexpr std::int32_t midiChannelMaximum = 15;
    static constexpr std::int32_t midiControllerMaximum = 255;

    using Bytes = std::array<std::uint8_t, size>;
    using Uuid = std::array<std::uint8_t, bankUuidSize>;

    /** The record of a new instance: all zero but the slot index (-1), the output volume
        (1.0) and the preset index (-1). */
    QuorvaneStateRecord();

    /** Replaces the whole record by the first min(length, 320) bytes and zeroes the rest; a
        null pointer or a length of 0 gives an all-zero record. */
    void copyFrom(const void* data, std::size_t length) noexcept;

    /** Brings every field into what the window and the engine can take: a non-finite or
        out-of-range value becomes its field's default or is clamped to its range.

        | field              | range                  | non-finite / out of range          |
        |--------------------|------------------------|------------------------------------|
        | threshold          | 0 .. 0.99 (single)     | NaN -> 0; else clamped             |
        | roll-off           | 0 .. 4 seconds         | NaN -> 0; else clamped             |
        | pre-compression    | 0 .. 1                 | NaN -> 0; else clamped             |
        | output volume      | 0 .. 1                 | NaN -> 1; else clamped             |
        | bank identity      | any 16 bytes           | kept                               |
        | slot index         | -1 .. 63               | -> -1                              |
        | bytes 52..55       | any                    | kept                               |
        | parameter values   | 0 .. 1                 | NaN -> 0; else clamped             |
        | controller/channel | 0..255 / 0..15, or -1  | either outside -> both -1 (none)   |
        | view mode          | 0 .. 5 or 7            | -> 0 (no display)                  |
        | preset index       | -1 or more             | below -1 -> -1 (none)              |

        Zero stays zero in the compressor fields (a new instance holds it, and it sets nothing:
        getCompressorSetting), so a record this system wrote is unchanged. An
        infinity counts as out of range and is clamped. The preset index is checked against
        the list where the list is known. */
    void sanitise() noexcept;

    const Bytes& bytes() const noexcept { return data; }
    const std::uint8_t* getData() const noexcept { return data.data(); }

    double getThreshold() const noexcept { return readDouble(thresholdOffset); }
    void setThreshold(double value) noexcept { writeDouble(thresholdOffset, value); }
    double getRollOff() const noexcept { return readDouble(rollOffOffset); }
    void setRollOff(double value) noexcept { writeDouble(rollOffOffset, value); }
    double getPreCompressionVolume() const noexcept { return readDouble(preCompressionOffset); }
    void setPreCompressionVolume(double v) noexcept { writeDouble(preCompressionOffset, v); }
    double getOutputVolume() const noexcept { return readDouble(outputVolumeOffset); }
    void setOutputVolume(double value) noexcept { writeDouble(outputVolumeOffset, value); }

    /** The compressor settings a record carries, field by field; a field without a value
        leaves the playing patch's own. */
    struct CompressorSetting
    {
        std::optional<double> threshold;
        std::optional<double> rollOff;
        std::optional<double> preCompression;

        bool operator==(const CompressorSetting& other) const noexcept
        {
            return threshold == other.threshold && rollOff == other.rollOff &&
                   preCompression == other.preCompression;
        }
    };

    /** The three compressor values a part plays with. */
    struct CompressorValues
    {
        double threshold = 0.0;
        double rollOff = 0.0;
        double preCompression = 0.0;

        /** These values with the fields the setting carries put in their place. */
        CompressorValues with(const CompressorSetting& setting) const noexcept
        {
            return {setting.threshold.value_or(threshold), setting.rollOff.value_or(rollOff),
                    setting.preCompression.value_or(preCompression)};
        }
        bool operator==(const CompressorValues& other) const noexcept
        {
            return threshold == other.threshold && rollOff == other.rollOff &&
                   preCompression == other.preCompression;
        }
    };

    /** What three stored compressor fields set. A threshold or a pre-compression volume of 0
        sets nothing: both lie above 0 once anything has set them (a new instance writes 0).
        A roll-off of 0 is a setting of its own beside a threshold or a pre-compression volume
        that is set, and sets nothing alone. */
    static CompressorSetting compressorSetting(double threshold, double rollOff,
                                               double preCompression) noexcept;
    /** The setting of this record's three compressor fields. */
    CompressorSetting getCompressorSetting() const noexcept
    {
        return compressorSetting(getThreshold(), getRollOff(), getPreCompressionVolume());
    }

    Uuid getBankUuid() const noexcept;
    void setBankUuid(const Uuid& uuid) noexcept;
    /** True when the bank identity is all zero (no patch). */
    bool hasNoBank() const noexcept;
    std::int32_t getSlotIndex() const noexcept { return readInt(slotIndexOffset); }
    void setSlotIndex(std::int32_t slot) noexcept { writeInt(slotIndexOffset, slot); }

    // Parameter k in 0..15; an index outside reads 0 / -1 and writes nothing.
    double getParameterValue(int k) const noexcept;
    void setParameterValue(int k, double value) noexcept;
    std::int32_t getMidiController(int k) const noexcept;
    void setMidiController(int k, std::int32_t controller) noexcept;
    std::int32_t getMidiChannel(int k) const noexcept;
    void setMidiChannel(int k, std::int32_t channel) noexcept;

    std::int32_t getViewMode() const noexcept { return readInt(viewModeOffset); }
    void setViewMode(std::int32_t mode) noexcept { writeInt(viewModeOffset, mode); }
    std::int32_t getPresetIndex() const noexcept { return readInt(presetIndexOffset); }
    void setPresetIndex(std::int32_t index) noexcept { writeInt(presetIndexOffset, index); }

    bool operator==(const QuorvaneStateRecord& other) const noexcept { return data == other.data; }
    bool operator!=(const QuorvaneStateRecord& other) const noexcept { return !(*this == other); }

private:
    double readDouble(std::size_t offset) const noexcept;
    void writeDouble(std::size_t offset, double value) noexcept;
    std::int32_t readInt(std::size_t offset) const noexcept;
    void writeInt(std::size_t offset, std::int32_t value) noexcept;

    Bytes data{};
};

} // namespace velmora
