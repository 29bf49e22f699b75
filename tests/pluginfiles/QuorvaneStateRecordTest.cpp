#include "plugin/files/QuorvaneStateRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora
{
namespace
{

using Bytes = QuorvaneStateRecord::Bytes;

Bytes freshBytes()
{
    Bytes bytes{};
    // Slot index -1 at 48, output volume 1.0 at 24 (0x3FF0000000000000, little-endian).
    for (std::size_t i = 48; i < 52; ++i)
        bytes[i] = 0xFF;
    bytes[30] = 0xF0;
    bytes[31] = 0x3F;
    return bytes;
}

TEST(QuorvaneStateRecord, NewRecordIsZeroButSlotMinusOneAndFullVolume)
{
    const QuorvaneStateRecord record;
    EXPECT_EQ(record.bytes(), freshBytes());
    EXPECT_EQ(record.getSlotIndex(), -1);
    EXPECT_EQ(record.getOutputVolume(), 1.0);
    EXPECT_TRUE(record.hasNoBank());
}

struct FieldCase
{
    const char* name;
    std::function<void(QuorvaneStateRecord&)> write;
    std::size_t offset;
    std::vector<std::uint8_t> expected;
};

class QuorvaneStateRecordField : public ::testing::TestWithParam<FieldCase>
{
};

// Each field lands at its offset, little-endian, and touches no other byte.
TEST_P(QuorvaneStateRecordField, WritesExactlyItsBytes)
{
    const FieldCase& field = GetParam();
    QuorvaneStateRecord record;
    field.write(record);
    Bytes expected = freshBytes();
    for (std::size_t i = 0; i < field.expected.size(); ++i)
        expected[field.offset + i] = field.expected[i];
    EXPECT_EQ(record.bytes(), expected);
}

const std::vector<std::uint8_t> halfDouble{0, 0, 0, 0, 0, 0, 0xE0, 0x3F};    // 0.5
const std::vector<std::uint8_t> quarterDouble{0, 0, 0, 0, 0, 0, 0xD0, 0x3F}; // 0.25

INSTANTIATE_TEST_SUITE_P(
    Fields, QuorvaneStateRecordField,
    ::testing::Values(
        FieldCase{"threshold", [](auto& r) { r.setThreshold(0.5); }, 0, halfDouble},
        FieldCase{"rollOff", [](auto& r) { r.setRollOff(0.25); }, 8, quarterDouble},
        FieldCase{"preCompression", [](auto& r) { r.setPreCompressionVolume(0.5); }, 16,
                  halfDouble},
        FieldCase{"outputVolume", [](auto& r) { r.setOutputVolume(0.25); }, 24, quarterDouble},
        FieldCase{"bank",
                  [](auto& r)
                  {
                      QuorvaneStateRecord::Uuid uuid{};
                      for (std::size_t i = 0; i < uuid.size(); ++i)
                          uuid[i] = static_cast<std::uint8_t>(0xA0 + i);
                      r.setBankUuid(uuid);
                  },
                  32,
                  {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC,
                   0xAD, 0xAE, 0xAF}},
        FieldCase{"slot", [](auto& r) { r.setSlotIndex(0x01020304); }, 48, {4, 3, 2, 1}},
        FieldCase{"firstParameter", [](auto& r) { r.setParameterValue(0, 0.5); }, 56, halfDouble},
        FieldCase{"lastParameter", [](auto& r) { r.setParameterValue(15, 0.25); }, 176,
                  quarterDouble},
        FieldCase{"controller", [](auto& r) { r.setMidiController(3, 74); }, 196, {74, 0, 0, 0}},
        FieldCase{"lastChannel",
                  [](auto& r) { r.setMidiChannel(15, -1); },
                  308,
                  {0xFF, 0xFF, 0xFF, 0xFF}},
        FieldCase{"viewMode", [](auto& r) { r.setViewMode(7); }, 312, {7, 0, 0, 0}},
        FieldCase{
            "presetIndex", [](auto& r) { r.setPresetIndex(-2); }, 316, {0xFE, 0xFF, 0xFF, 0xFF}},
        FieldCase{"parameterOutOfRange",
                  [](auto& r)
                  {
                      r.setParameterValue(16, 0.5);
                      r.setParameterValue(-1, 0.5);
                      r.setMidiController(16, 1);
                      r.setMidiChannel(-1, 1);
                  },
                  0,
                  {}}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(QuorvaneStateRecord, CopyInCutsLongBlocksAndZeroFillsShortOnes)
{
    std::vector<std::uint8_t> source(400);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7 + 1);

    QuorvaneStateRecord record;
    record.copyFrom(source.data(), source.size());
    EXPECT_TRUE(std::equal(record.bytes().begin(), record.bytes().end(), source.begin()));
    // Bytes the system never writes come back as they were restored.
    EXPECT_EQ(record.bytes()[52], source[52]);

    record.copyFrom(source.data(), 100);
    for (std::size_t i = 0; i < QuorvaneStateRecord::size; ++i)
        ASSERT_EQ(record.bytes()[i], i < 100 ? source[i] : 0) << "byte " << i;
    EXPECT_EQ(record.getMidiController(0), 0);
    EXPECT_EQ(record.getMidiChannel(15), 0);
    EXPECT_EQ(record.getViewMode(), 0);
    EXPECT_EQ(record.getPresetIndex(), 0);

    for (const void* data :
         {static_cast<const void*>(source.data()), static_cast<const void*>(nullptr)})
    {
        QuorvaneStateRecord empty;
        empty.copyFrom(data, 0);
        EXPECT_EQ(empty.bytes(), Bytes{});
        EXPECT_EQ(empty.getSlotIndex(), 0);
    }
}

TEST(QuorvaneStateRecord, FieldsReadBackWhatWasWritten)
{
    QuorvaneStateRecord record;
    for (int k = 0; k < QuorvaneStateRecord::numParameters; ++k)
    {
        record.setParameterValue(k, k / 16.0);
        record.setMidiController(k, k * 8);
        record.setMidiChannel(k, 15 - k);
    }
    QuorvaneStateRecord copy;
    copy.copyFrom(record.getData(), QuorvaneStateRecord::size);
    EXPECT_EQ(copy, record);
    for (int k = 0; k < QuorvaneStateRecord::numParameters; ++k)
    {
        EXPECT_EQ(copy.getParameterValue(k), k / 16.0);
        EXPECT_EQ(copy.getMidiController(k), k * 8);
        EXPECT_EQ(copy.getMidiChannel(k), 15 - k);
    }
    EXPECT_EQ(copy.getParameterValue(16), 0.0);
    EXPECT_EQ(copy.getMidiController(-1), -1);
}

} // namespace
} // namespace velmora
