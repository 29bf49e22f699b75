/*
 * Stores and fetches the record's fields as little-endian bytes at fixed offsets, and repairs
 * values that came from outside. The typed accessors go through readDouble, writeDouble, readInt
 * and writeInt, which share two byte helpers; the byte array is the only state. Nothing is checked
 * while copying in, so copyFrom must be followed by sanitise() before the values of a foreign
 * record are used.
 */
#include "plugin/files/QuorvaneStateRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{
// Guards the offset arithmetic of the indexed accessors. Without it, value 16 would land at 56 + 8
// * 16 = 184, the first MIDI controller, and a negative index would turn into a huge offset.
bool isParameter(int k) noexcept
{
    return k >= 0 && k < QuorvaneStateRecord::numParameters;
}

// Needs count <= 8, as a shift of 64 or more is undefined. Bytes 2C 01 00 00 give 0x2C + (0x01 <<
// 8) = 300.
std::uint64_t readLittleEndian(const std::uint8_t* bytes, std::size_t count) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

void writeLittleEndian(std::uint8_t* bytes, std::uint64_t value, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace

QuorvaneStateRecord::QuorvaneStateRecord()
{
    // The array starts zeroed, and 0 would name a real slot.
    setSlotIndex(-1);
    setOutputVolume(1.0);
    // The preset list is shared by every instance: a new one has chosen none of it.
    setPresetIndex(-1);
}

void QuorvaneStateRecord::copyFrom(const void* source, std::size_t length) noexcept
{
    // Clearing first keeps old bytes from surviving behind a short source; the source must
    // therefore not point into this record. With 20 bytes given, the output volume at offset 24
    // reads 0, not the constructor's 1.0.
    data.fill(0);
    if (source != nullptr && length > 0)
        std::memcpy(data.data(), source, std::min(length, size));
}

namespace
{
/** NaN takes the fallback; anything else, infinities included, is clamped. */
double sane(double value, double minimum, double maximum, double fallback) noexcept
{
    // Tested before the clamp, because comparisons with NaN are false and std::clamp would hand it
    // back.
    if (std::isnan(value))
        return fallback;
    return std::clamp(value, minimum, maximum);
}

bool isViewMode(std::int32_t mode) noexcept
{
    return (mode >= 0 && mode <= 5) || mode == 7;
}
} // namespace

void QuorvaneStateRecord::sanitise() noexcept
{
    // The maximum is the single-precision 0.99 widened to double, slightly above 0.99, so a
    // threshold stored from that float passes unchanged.
    setThreshold(sane(getThreshold(), 0.0, thresholdMaximum, 0.0));
    setRollOff(sane(getRollOff(), 0.0, rollOffMaximum, 0.0));
    setPreCompressionVolume(sane(getPreCompressionVolume(), 0.0, 1.0, 0.0));
    setOutputVolume(sane(getOutputVolume(), 0.0, 1.0, 1.0));
    if (getSlotIndex() < -1 || getSlotIndex() >= slotCount)
        setSlotIndex(-1);
    for (int k = 0; k < numParameters; ++k)
    {
        setParameterValue(k, sane(getParameterValue(k), 0.0, 1.0, 0.0));
        const std::int32_t controller = getMidiController(k);
        const std::int32_t channel = getMidiChannel(k);
        // The pair is judged together so that no half mapping remains: controller 7 with channel
        // 16 becomes -1 and -1. An unmapped pair also enters here and is rewritten with the same
        // values.
        if (controller < 0 || controller > midiControllerMaximum || channel < 0 ||
            channel > midiChannelMaximum)
        {
            setMidiController(k, -1);
            setMidiChannel(k, -1);
        }
    }
    if (!isViewMode(getViewMode()))
        setViewMode(0);
    if (getPresetIndex() < -1)
        setPresetIndex(-1);
}

QuorvaneStateRecord::CompressorSetting
QuorvaneStateRecord::compressorSetting(double threshold, double rollOff,
                                       double preCompression) noexcept
{
    CompressorSetting setting;
    if (threshold != 0.0)
        setting.threshold = threshold;
    if (preCompression != 0.0)
        setting.preCompression = preCompression;
    // Decided last because it depends on the two fields above. (0.5, 0, 0) sets threshold 0.5 and
    // roll-off 0; (0, 2, 0) sets roll-off alone; (0, 0, 0) sets nothing. NaN differs from 0 and
    // would count as set, hence sanitise() beforehand.
    if (rollOff != 0.0 || setting.threshold || setting.preCompression)
        setting.rollOff = rollOff;
    return setting;
}

QuorvaneStateRecord::Uuid QuorvaneStateRecord::getBankUuid() const noexcept
{
    Uuid uuid{};
    std::memcpy(uuid.data(), data.data() + bankUuidOffset, bankUuidSize);
    return uuid;
}

void QuorvaneStateRecord::setBankUuid(const Uuid& uuid) noexcept
{
    std::memcpy(data.data() + bankUuidOffset, uuid.data(), bankUuidSize);
}

bool QuorvaneStateRecord::hasNoBank() const noexcept
{
    const Uuid uuid = getBankUuid();
    return std::all_of(uuid.begin(), uuid.end(), [](std::uint8_t byte) { return byte == 0; });
}

double QuorvaneStateRecord::getParameterValue(int k) const noexcept
{
    return isParameter(k) ? readDouble(parameterValuesOffset + 8 * static_cast<std::size_t>(k))
                          : 0.0;
}

void QuorvaneStateRecord::setParameterValue(int k, double value) noexcept
{
    if (isParameter(k))
        writeDouble(parameterValuesOffset + 8 * static_cast<std::size_t>(k), value);
}

std::int32_t QuorvaneStateRecord::getMidiController(int k) const noexcept
{
    return isParameter(k) ? readInt(midiControllersOffset + 4 * static_cast<std::size_t>(k)) : -1;
}

void QuorvaneStateRecord::setMidiController(int k, std::int32_t controller) noexcept
{
    if (isParameter(k))
        writeInt(midiControllersOffset + 4 * static_cast<std::size_t>(k), controller);
}

std::int32_t QuorvaneStateRecord::getMidiChannel(int k) const noexcept
{
    return isParameter(k) ? readInt(midiChannelsOffset + 4 * static_cast<std::size_t>(k)) : -1;
}

void QuorvaneStateRecord::setMidiChannel(int k, std::int32_t channel) noexcept
{
    if (isParameter(k))
        writeInt(midiChannelsOffset + 4 * static_cast<std::size_t>(k), channel);
}

double QuorvaneStateRecord::readDouble(std::size_t offset) const noexcept
{
    const std::uint64_t bits = readLittleEndian(data.data() + offset, 8);
    double value = 0.0;
    // Copies the bit pattern rather than casting pointers, which would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void QuorvaneStateRecord::writeDouble(std::size_t offset, double value) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    writeLittleEndian(data.data() + offset, bits, 8);
}

std::int32_t QuorvaneStateRecord::readInt(std::size_t offset) const noexcept
{
    const auto bits = static_cast<std::uint32_t>(readLittleEndian(data.data() + offset, 4));
    std::int32_t value = 0;
    // Keeps the sign: stored bytes FF FF FF FF become 0xFFFFFFFF and read as -1.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void QuorvaneStateRecord::writeInt(std::size_t offset, std::int32_t value) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    writeLittleEndian(data.data() + offset, bits, 4);
}

} // namespace velmora
