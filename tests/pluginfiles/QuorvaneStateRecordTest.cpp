/*
 * Pins down the 320-byte state record: the bytes a new one holds, the offset each setter writes
 * to, how raw blocks are copied in, and what sanitise() does with values out of range. Setters can
 * store values that are out of range, and sanitise() corrects them later, so the range tests
 * write, sanitise and then read. Two tables carry most of the cases, one matching setters to
 * expected bytes and one matching written values to sanitised ones. The byte tests compare whole
 * records against a hand-built image of a new record, so a stray write anywhere fails them.
 */
#include "plugin/files/QuorvaneStateRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <functional>
#include <vector>

namespace velmora
{
namespace
{

/** One field's values before and after sanitise(). */
template <typename T> struct SanitiseCase
{
    // Shown in the failure trace together with the written value.
    const char* field;
    // Setter and getter are wrapped in functions so that one loop serves plain fields and indexed
    // ones such as parameter 15.
    std::function<void(QuorvaneStateRecord&, T)> write;
    std::function<T(const QuorvaneStateRecord&)> read;
    // Pairs of the value written and the value expected after sanitise().
    std::vector<std::pair<T, T>> values;
};

// Takes a new record for each pair, so no value can carry over from the one before.
template <typename T> void expectSanitised(const std::vector<SanitiseCase<T>>& cases)
{
    for (const SanitiseCase<T>& c : cases)
        for (const auto& [written, expected] : c.values)
        {
            SCOPED_TRACE(testing::Message() << c.field << " " << written);
            QuorvaneStateRecord record;
            c.write(record, written);
            record.sanitise();
            EXPECT_EQ(c.read(record), expected);
        }
}

using Bytes = QuorvaneStateRecord::Bytes;

// Built from literal offsets, not through the record's own setters or constants, so that the
// constructor and the layout are checked against something independent.
Bytes freshBytes()
{
    Bytes bytes{};
    // Slot index -1 at 48, output volume 1.0 at 24 (0x3FF0000000000000, little-endian),
    // preset index -1 at 316.
    for (std::size_t i = 48; i < 52; ++i)
        bytes[i] = 0xFF;
    for (std::size_t i = 316; i < 320; ++i)
        bytes[i] = 0xFF;
    // The volume's two non-zero bytes are its highest, so in little-endian order they come last:
    // 24 + 6 = 30 and 24 + 7 = 31.
    bytes[30] = 0xF0;
    bytes[31] = 0x3F;
    return bytes;
}

// Checks the defaults twice, as raw bytes and through the getters, so an offset that is wrong in
// both constructor and getter cannot hide.
TEST(QuorvaneStateRecord, NewRecordIsZeroButSlotAndPresetMinusOneAndFullVolume)
{
    const QuorvaneStateRecord record;
    EXPECT_EQ(record.bytes(), freshBytes());
    EXPECT_EQ(record.getSlotIndex(), -1);
    EXPECT_EQ(record.getPresetIndex(), -1);
    EXPECT_EQ(record.getOutputVolume(), 1.0);
    EXPECT_TRUE(record.hasNoBank());
}

// One setter call and the bytes it must leave behind. An empty expected list means that the call
// may change nothing.
struct FieldCase
{
    const char* name;
    std::function<void(QuorvaneStateRecord&)> write;
    std::size_t offset;
    std::vector<std::uint8_t> expected;
};

// Adds nothing of its own; TEST_P needs a fixture type that carries the parameter.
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
    // Lays the expected bytes over the image of a new record; comparing all 320 bytes then also
    // catches a write that spills into a neighbour.
    for (std::size_t i = 0; i < field.expected.size(); ++i)
        expected[field.offset + i] = field.expected[i];
    EXPECT_EQ(record.bytes(), expected);
}

const std::vector<std::uint8_t> halfDouble{0, 0, 0, 0, 0, 0, 0xE0, 0x3F};    // 0.5
const std::vector<std::uint8_t> quarterDouble{0, 0, 0, 0, 0, 0, 0xD0, 0x3F}; // 0.25

// The indexed cases fix the start and stride of the arrays. Parameter values begin at 56 with 8
// bytes each, so number 15 is at 56 + 15 * 8 = 176. Controllers follow at 184 with 4 bytes each,
// so number 3 is at 196. Channels follow at 248, so number 15 is at 308. The last argument turns
// each case name into a test name, so names have to be unique and free of spaces.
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
                      // Sixteen different bytes, so a reordering of the identity's bytes would be
                      // seen.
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
                      // Indexes just past either end must be ignored. Without a check they would
                      // hit a neighbouring array: parameter 16 would land at 184 on controller 0,
                      // and channel -1 at 244 on controller 15.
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
    // 80 bytes longer than a record; the surplus has to be cut off.
    std::vector<std::uint8_t> source(400);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7 + 1);

    QuorvaneStateRecord record;
    record.copyFrom(source.data(), source.size());
    EXPECT_TRUE(std::equal(record.bytes().begin(), record.bytes().end(), source.begin()));
    // Bytes the system never writes come back as they were restored.
    EXPECT_EQ(record.bytes()[52], source[52]);

    // The same record is used again while still full, so zeros after byte 100 prove that a short
    // block clears the old content.
    record.copyFrom(source.data(), 100);
    for (std::size_t i = 0; i < QuorvaneStateRecord::size; ++i)
        ASSERT_EQ(record.bytes()[i], i < 100 ? source[i] : 0) << "byte " << i;
    // Fields beyond a short block read as 0, not as the -1 that a new record has for its preset
    // index.
    EXPECT_EQ(record.getMidiController(0), 0);
    EXPECT_EQ(record.getMidiChannel(15), 0);
    EXPECT_EQ(record.getViewMode(), 0);
    EXPECT_EQ(record.getPresetIndex(), 0);

    // A size of 0 is accepted with or without a pointer and gives a record of zeros, so its slot
    // is 0 and not the default -1.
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
    // k / 16.0 is exact in binary, which allows comparing with EXPECT_EQ. Controllers rise with k
    // while channels fall, so swapped arrays or a wrong index would not go unnoticed.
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
    // Reading outside the sixteen parameters gives a neutral answer: 0.0 for a value, -1 for a
    // controller.
    EXPECT_EQ(copy.getParameterValue(16), 0.0);
    EXPECT_EQ(copy.getMidiController(-1), -1);
}

// A restored record reaches the sliders, the engine and the next save: every field comes out
// of sanitise() as something they can take, and a record this system wrote comes out as it
// went in.
TEST(QuorvaneStateRecord, SanitiseBringsEveryFieldIntoItsRange)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The limit is the float 0.99f widened to double, which is not the same number as the double
    // 0.99; the exact comparison needs this one.
    const double maxThreshold = static_cast<double>(0.99f);
    // Infinities and numbers too large or too small go to the nearest end of the range, so a
    // roll-off of 4.5 becomes 4.0. A NaN has no nearest end and gets a fixed value: 1.0 for the
    // output volume, 0.0 for the others. The type is written out because it cannot be deduced from
    // a braced list.
    expectSanitised<double>({
        {"threshold", [](auto& r, double v) { r.setThreshold(v); },
         [](auto& r) { return r.getThreshold(); },
         {{nan, 0.0}, {-nan, 0.0}, {inf, maxThreshold}, {-inf, 0.0}, {-0.5, 0.0}, {0.0, 0.0},
          {0.5, 0.5}, {0.995, maxThreshold}, {1e300, maxThreshold}}},
        {"rollOff", [](auto& r, double v) { r.setRollOff(v); },
         [](auto& r) { return r.getRollOff(); },
         {{nan, 0.0}, {inf, 4.0}, {-1.0, 0.0}, {2.0, 2.0}, {4.5, 4.0}}},
        {"preCompression", [](auto& r, double v) { r.setPreCompressionVolume(v); },
         [](auto& r) { return r.getPreCompressionVolume(); },
         {{nan, 0.0}, {inf, 1.0}, {-inf, 0.0}, {0.25, 0.25}, {7.0, 1.0}}},
        {"outputVolume", [](auto& r, double v) { r.setOutputVolume(v); },
         [](auto& r) { return r.getOutputVolume(); },
         {{nan, 1.0}, {inf, 1.0}, {-inf, 0.0}, {0.75, 0.75}, {1.5, 1.0}, {-0.1, 0.0}}},
        {"parameter 0", [](auto& r, double v) { r.setParameterValue(0, v); },
         [](auto& r) { return r.getParameterValue(0); },
         {{nan, 0.0}, {inf, 1.0}, {-2.0, 0.0}, {0.3, 0.3}}},
        {"parameter 15", [](auto& r, double v) { r.setParameterValue(15, v); },
         [](auto& r) { return r.getParameterValue(15); },
         {{nan, 0.0}, {-inf, 0.0}, {1.0, 1.0}, {1.0000001, 1.0}}},
    });

    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // Integers out of range are reset, not clamped: slot 64 becomes -1, not 63. The view modes
    // have a gap, with 5 and 7 kept but 6 turned into 0. The preset index has no upper limit here,
    // since the largest integer passes unchanged.
    expectSanitised<std::int32_t>({
        {"slot", [](auto& r, std::int32_t v) { r.setSlotIndex(v); },
         [](auto& r) { return r.getSlotIndex(); },
         {{-1, -1}, {0, 0}, {63, 63}, {64, -1}, {-2, -1}, {lowest, -1}, {highest, -1}}},
        {"view", [](auto& r, std::int32_t v) { r.setViewMode(v); },
         [](auto& r) { return r.getViewMode(); },
         {{0, 0}, {5, 5}, {6, 0}, {7, 7}, {8, 0}, {-1, 0}, {lowest, 0}}},
        {"preset", [](auto& r, std::int32_t v) { r.setPresetIndex(v); },
         [](auto& r) { return r.getPresetIndex(); },
         {{-1, -1}, {0, 0}, {highest, highest}, {-2, -1}, {lowest, -1}}},
    });

    // A mapping is a pair: when either half cannot be mapped, the parameter has none.
    struct MappingCase
    {
        std::int32_t controller, channel, expectedController, expectedChannel;
    };
    // Controllers 0 to 255 and channels 0 to 15 pass. In {256, 3} the channel is valid by itself
    // but is still set to -1 along with its controller.
    for (const MappingCase& c : std::vector<MappingCase>{{0, 0, 0, 0},
                                                         {255, 15, 255, 15},
                                                         {-1, -1, -1, -1},
                                                         {7, -1, -1, -1},
                                                         {-1, 7, -1, -1},
                                                         {256, 3, -1, -1},
                                                         {3, 16, -1, -1},
                                                         {lowest, highest, -1, -1}})
    {
        SCOPED_TRACE(testing::Message() << c.controller << "/" << c.channel);
        QuorvaneStateRecord record;
        record.setMidiController(9, c.controller);
        record.setMidiChannel(9, c.channel);
        record.sanitise();
        EXPECT_EQ(record.getMidiController(9), c.expectedController);
        EXPECT_EQ(record.getMidiChannel(9), c.expectedChannel);
    }

    // The bank identity and the bytes the system never writes are kept; a record of sane
    // fields, the new one included, is unchanged.
    std::vector<std::uint8_t> source(QuorvaneStateRecord::size, 0);
    // Fills the bank identity (32 to 47), the slot (48 to 51) and the four unused bytes (52 to 55)
    // with non-zero values. The zeros elsewhere are already within range for their fields.
    for (std::size_t i = 32; i < 56; ++i)
        source[i] = static_cast<std::uint8_t>(0x90 + i);
    QuorvaneStateRecord record;
    record.copyFrom(source.data(), source.size());
    // The fill left the slot far out of range, and sanitise() would change it; 5 is valid, so the
    // whole record can be compared.
    record.setSlotIndex(5);
    const QuorvaneStateRecord before = record;
    record.sanitise();
    EXPECT_EQ(record, before);
    QuorvaneStateRecord fresh;
    fresh.sanitise();
    EXPECT_EQ(fresh.bytes(), freshBytes());
}

// The record of the reported hang: eight bytes holding a NaN at offset 0 (and at 8, 16, 24).
TEST(QuorvaneStateRecord, SanitiseLeavesNoNaNOfAShortChunk)
{
    // The quiet NaN 0x7FF8000000000000 in little-endian order.
    const std::uint8_t nanBytes[] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
    // The four settings, then the first and the last parameter value.
    for (std::size_t offset : {0u, 8u, 16u, 24u, 56u, 176u})
    {
        // The block ends right after the NaN, for example at 184 bytes for offset 176, so the rest
        // of the record comes from the zero fill.
        std::vector<std::uint8_t> chunk(offset + 8, 0);
        std::copy(std::begin(nanBytes), std::end(nanBytes), chunk.begin() + offset);
        QuorvaneStateRecord record;
        record.copyFrom(chunk.data(), chunk.size());
        record.sanitise();
        for (double value : {record.getThreshold(), record.getRollOff(),
                             record.getPreCompressionVolume(), record.getOutputVolume()})
            EXPECT_TRUE(std::isfinite(value)) << offset;
        for (int k = 0; k < QuorvaneStateRecord::numParameters; ++k)
            EXPECT_TRUE(std::isfinite(record.getParameterValue(k))) << offset << " " << k;
    }
}

// A compressor field of 0 sets nothing, so the patch keeps its own value; a roll-off of 0 is a
// setting beside a threshold or a pre-compression volume.
TEST(QuorvaneStateRecord, ZeroCompressorFieldsSetNothing)
{
    using Setting = QuorvaneStateRecord::CompressorSetting;
    // An empty optional means "leave the patch's value alone". The same roll-off of 0.0 is
    // therefore empty when all three fields are 0, but a real 0.0 as soon as one of the other two
    // is set.
    const struct
    {
        double threshold, rollOff, preCompression;
        Setting expected;
    } cases[] = {
        {0.0, 0.0, 0.0, {}},
        {0.5, 2.0, 0.25, {0.5, 2.0, 0.25}},
        {0.5, 0.0, 0.25, {0.5, 0.0, 0.25}},
        {0.5, 0.0, 0.0, {0.5, 0.0, std::nullopt}},
        {0.0, 0.0, 0.25, {std::nullopt, 0.0, 0.25}},
        {0.0, 1.5, 0.0, {std::nullopt, 1.5, std::nullopt}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.threshold << " " << c.rollOff << " " << c.preCompression);
        QuorvaneStateRecord record;
        record.setThreshold(c.threshold);
        record.setRollOff(c.rollOff);
        record.setPreCompressionVolume(c.preCompression);
        EXPECT_TRUE(record.getCompressorSetting() == c.expected);
    }
    // What a new instance writes, and a NaN that sanitise() makes 0, set nothing.
    EXPECT_TRUE(QuorvaneStateRecord().getCompressorSetting() == Setting{});
    // The order matters: sanitise() first turns the NaN into 0.0, and only that 0 counts as not
    // set.
    QuorvaneStateRecord damaged;
    damaged.setPreCompressionVolume(std::numeric_limits<double>::quiet_NaN());
    damaged.sanitise();
    EXPECT_TRUE(damaged.getCompressorSetting() == Setting{});
}

} // namespace
} // namespace velmora
