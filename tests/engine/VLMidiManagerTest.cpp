/*
 * Feeds hand-written MIDI bytes and saved-map chunks to a VLMidiManager and compares what comes
 * out with values worked by hand. The tests follow the data: bytes become tokens, tokens update
 * held-key counts and mapped control values, and the same token stream also serves controller and
 * key learning. Mapping tables are then filled, queried, pruned, saved as a "midm" chunk and
 * loaded again. A shared fixture supplies the control harness, and tables of named cases drive the
 * tokenizer, learn and load checks. Channels count from 0 throughout, while held and learned keys
 * are one higher than the MIDI key byte.
 */
#include "engine/VLMidiManager.h"

#include "engine/VLControlManager.h"
#include "foundation/VLEvent.h"
#include "foundation/VLException.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/ControlHarness.h"
#include "tests/support/HandChunk.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace velmora
{
namespace
{

using test::Bytes;
using test::handChunk;
using Token = std::tuple<int, int, int, int>; // status, channel, data1, data2

// Flattens the event list into tuples that compare with ==, in list order, so a case checks both
// content and sequence. The status is kept without its channel: bytes 93 3C 64 give {0x90, 3,
// 0x3C, 0x64}.
std::vector<Token> tokens(const VLMidiManager::EventList& list)
{
    std::vector<Token> out;
    for (auto* node = list.firstNode(); node != nullptr; node = node->next)
    {
        // These two fields have the same value for each token, so they are checked here instead of
        // being repeated in the expected tuples. EXPECT rather than ASSERT lets the walk go on to
        // the end of the list.
        EXPECT_EQ(node->value.reserved, 0);
        EXPECT_EQ(node->value.size, 3);
        out.emplace_back(node->value.status, node->value.channel, node->value.data1,
                         node->value.data2);
    }
    return out;
}

// Gives each test a fresh manager wired to its own harness. After acquire(20) the tests treat ids
// up to 20 as in use and 300 as one that is not, which pruning and saving depend on.
class MidiFixture : public ::testing::Test
{
protected:
    void SetUp() override { harness.acquire(20); }

    // Must stay declared before midi: midi's initialiser takes addresses inside harness, and
    // reverse destruction order keeps harness alive until midi is gone.
    test::ControlHarness harness;
    VLMidiManager midi{&harness.events, &harness.controls};
};

struct TokenCase
{
    const char* name;
    Bytes bytes;
    // True once a complete channel message was met, even of a kind that yields no token. C0 05
    // gives true with an empty list, whereas F8 F8 or a lone C0 gives false.
    bool result;
    std::vector<Token> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of a dump of the struct.
void PrintTo(const TokenCase& c, std::ostream* out)
{
    *out << c.name;
}

class Tokenizer : public MidiFixture, public ::testing::WithParamInterface<TokenCase>
{
};

TEST_P(Tokenizer, MakesTheTokensOfTheBytes)
{
    const TokenCase& c = GetParam();
    VLMidiManager::EventList list;
    EXPECT_EQ(
        midi.tokenizeMidiData(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()), list),
        c.result);
    EXPECT_EQ(tokens(list), c.expected);
}

// A token replaces a pending one when status, channel and first data byte agree: B0 07 40 then B0
// 07 50 leaves just value 0x50. Note on and note off differ in status, so both remain, but a note
// on with velocity 0 replaces the earlier note on for that key. A note or controller message
// broken by a status byte is dropped and reading resumes at that status: 90 3C | B0 07 20 gives
// one controller token.
INSTANTIATE_TEST_SUITE_P(
    Streams, Tokenizer,
    ::testing::Values(
        TokenCase{"NewerControllerValueReplacesThePendingOne",
                  {0xB0, 0x07, 0x40, 0xB0, 0x07, 0x50},
                  true,
                  {{0xB0, 0, 7, 0x50}}},
        TokenCase{"NoteOnAndOffStayApart",
                  {0x93, 0x3C, 0x64, 0x83, 0x3C, 0x00},
                  true,
                  {{0x90, 3, 0x3C, 0x64}, {0x80, 3, 0x3C, 0}}},
        TokenCase{"NoteOnWithVelocityZeroStaysANoteOn",
                  {0x90, 0x3C, 0x64, 0x90, 0x3C, 0x00},
                  true,
                  {{0x90, 0, 0x3C, 0}}},
        TokenCase{"OtherChannelMessagesAreSkippedByLength",
                  {0xC0, 0x05, 0xA1, 0x01, 0x02, 0xE2, 0x00, 0x40, 0xD3, 0x10, 0xB0, 0x01, 0x7F},
                  true,
                  {{0xB0, 0, 1, 0x7F}}},
        TokenCase{"SystemAndStrayDataBytesGoOneAtATime",
                  {0xF8, 0x05, 0xBF, 0x02, 0x03, 0xFE, 0x7F},
                  true,
                  {{0xB0, 15, 2, 3}}},
        TokenCase{"OnlyProgramChangeStillAnswersTrue", {0xC0, 0x05}, true, {}},
        TokenCase{"NothingButClockBytes", {0xF8, 0xF8}, false, {}},
        TokenCase{"MessageCutAtTheEndIsNotRead",
                  {0xB0, 0x07, 0x40, 0x90, 0x3C},
                  true,
                  {{0xB0, 0, 7, 0x40}}},
        TokenCase{"StatusInADataPositionStartsTheNextMessage",
                  {0x90, 0x3C, 0xB0, 0x07, 0x20},
                  true,
                  {{0xB0, 0, 7, 0x20}}},
        TokenCase{"CutProgramChangeIsNotSkippedAsOne", {0xC0}, false, {}},
        // Skipped kinds take their length even when a data byte looks like a
        // status: C0 90 | 3C | 64 and E0 B0 07 | 40 | B0 08 41.
        TokenCase{"ProgramChangeTakesTwoBytesWhateverTheyHold", {0xC0, 0x90, 0x3C, 0x64}, true, {}},
        TokenCase{"PitchBendTakesThreeBytesWhateverTheyHold",
                  {0xE0, 0xB0, 0x07, 0x40, 0xB0, 0x08, 0x41},
                  true,
                  {{0xB0, 0, 8, 0x41}}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.name; });

// Pins the log text word for word. Key byte 0x3C is 60 but is logged as 61, and the second value
// for controller 7 on channel 1 is logged as filtered because it meets a pending token for the
// same controller.
TEST_F(MidiFixture, TokenizerLogsEachStep)
{
    const Bytes bytes = {0x90, 0x3C, 0x64, 0xB1, 0x07, 0x40, 0xB1, 0x07, 0x41};
    VLMidiManager::EventList list;
    test::LogCapture log;
    midi.tokenizeMidiData(bytes.data(), 9, list);
    const std::string at = "[MIDI] velmora::VLMidiManager::tokenizeMidiData ";
    EXPECT_EQ(log.text(), at + "received 9 raw midi bytes\n" + at +
                              "token NOTE_ON 61 vel 100, chan 0\n" + at + "event token posted\n" +
                              at + "token CC 7 val 64 chan 1\n" + at + "event token posted\n" + at +
                              "token CC 7 val 65 chan 1\n" + at + "event token filtered\n");
}

TEST_F(MidiFixture, HeldKeysCountOneBased)
{
    const Bytes on = {0x90, 0x3C, 0x64};
    midi.processMidiDataBuffer(on.data(), 3);
    // Key byte 0x3C (60) is counted at index 0x3D (61), so the count index is the MIDI key plus
    // one.
    EXPECT_EQ(midi.channelAt(0).heldKeyCounts[0x3D], 1);
    EXPECT_EQ(midi.channelAt(0).heldKeyTotal, 1);
    EXPECT_EQ(midi.heldKeyRange(0).getMinimum(), 61);
    EXPECT_EQ(midi.heldKeyRange(0).getWidth(), 0);

    // Presses 64 and 127, then releases 127. The total goes 1, 2, 3, 2, and the remaining keys 61
    // and 65 (one-based) give a range of width 4.
    const Bytes more = {0x90, 0x40, 0x64, 0x90, 0x7F, 0x64, 0x80, 0x7F, 0x00};
    midi.processMidiDataBuffer(more.data(), 9);
    EXPECT_EQ(midi.channelAt(0).heldKeyTotal, 2); // key 127 only counted on the total
    EXPECT_EQ(midi.heldKeyRange(0).getMinimum(), 61);
    EXPECT_EQ(midi.heldKeyRange(0).getWidth(), 4);
    // A minimum of -1 means no range: the answer is the same for a channel with no key held and
    // for a channel number outside the table.
    EXPECT_EQ(midi.heldKeyRange(1).getMinimum(), -1);
    EXPECT_EQ(midi.heldKeyRange(-1).getMinimum(), -1);
    midi.reset();
    EXPECT_EQ(midi.channelAt(0).heldKeyTotal, 0);
    EXPECT_EQ(midi.heldKeyRange(0).getMinimum(), -1);
}

TEST_F(MidiFixture, ControllersSetEveryEnabledMappedValue)
{
    // Two ids share controller 7 on channel 2, so one message has to set both. Ids 5 and 6 are
    // mapped as well, so their staying at 0.0 is not for want of a mapping.
    midi.addMidiControlToValueId(2, 7, 3);
    midi.addMidiControlToValueId(2, 7, 4);
    midi.addMidiControlToValueId(2, 123, 5);
    midi.addMidiControlToValueId(2, 8, 6);
    midi.enableMappedControlValueId(6, false);

    test::LogCapture log;
    const Bytes bytes = {0xC0, 0x05, 0xB2, 0x07, 0x40, 0xB2, 0x7B, 0x7F, 0xB2, 0x08, 0x7F};
    EXPECT_TRUE(midi.processMidiDataBuffer(bytes.data(), 11));
    // Tokens are consumed within the call; none is left pending for a later one.
    EXPECT_EQ(midi.pendingEventCount(), 0);
    harness.runAudioBlock();
    // 64 / 127 in single precision is 0.5039370059967041, stored as a fixed-point word.
    EXPECT_EQ(harness.controls.getControlValue(3),
              static_cast<std::int32_t>(0.5039370059967041 * 2147483647.0) / 2147483647.0);
    EXPECT_EQ(harness.controls.getControlValue(4), harness.controls.getControlValue(3));
    EXPECT_EQ(harness.controls.getControlValue(5), 0.0); // controller 123 changes nothing
    EXPECT_EQ(harness.controls.getControlValue(6), 0.0); // disabled
    const std::string at = "[MIDI] velmora::VLMidiManager::processMidiDataBuffer ";
    EXPECT_NE(log.text().find(at + "about to loop through var handlers for CC change...\n" + at +
                              "   ...CC change handler list not null.\n" + at +
                              "      ...setting var index 3 to val 0.503937\n"),
              std::string::npos);
}

TEST_F(MidiFixture, FullBlockOfMessagesAllocatesNothing)
{
    for (int cc = 0; cc < 16; ++cc)
        midi.addMidiControlToValueId(0, cc, static_cast<std::uint16_t>(cc + 1));
    Bytes block;
    // Stops after 85 messages, 255 bytes, and the 0xF8 pushed afterwards fills the block to 256.
    // Data byte i is different in each message, so no token replaces a pending one, and it stays
    // at 84 or below, which keeps it a valid data byte.
    for (int i = 0; block.size() + 3 <= 256; ++i)
    {
        // 85 distinct controllers and keys on several channels: the most tokens a block holds.
        const int kind = i % 3;
        const std::uint8_t status = static_cast<std::uint8_t>((kind == 0   ? 0xB0
                                                               : kind == 1 ? 0x90
                                                                           : 0x80) |
                                                              (i % 16));
        block.insert(block.end(), {status, static_cast<std::uint8_t>(i), 0x40});
    }
    block.push_back(0xF8);
    // This first pass runs before the counter exists, so allocations made on first use are not
    // counted; the identical second pass must then manage with none.
    midi.processMidiDataBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    test::AllocationCounter counter;
    midi.processMidiDataBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    harness.runAudioBlock();
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(MidiFixture, MappingTables)
{
    midi.setMidiControlToValueId(0, 7, 1);
    midi.addMidiControlToValueId(0, 7, 2);
    midi.addMidiControlToValueId(3, 1, 1);
    EXPECT_TRUE(midi.isCCMapped(1, 0, 7));
    // Start values that no successful lookup could return, so the checks below prove that both
    // outputs were written.
    std::int32_t channel = -5, controller = -5;
    EXPECT_TRUE(midi.findMappingForValueId(1, channel, controller));
    // Id 1 is mapped at both (0, 7) and (3, 1), and the lookup reports the second of them.
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(controller, 1);
    // Removes the id wherever it is mapped, not just at the place the lookup reported; id 2 stays
    // behind in the list for (0, 7).
    midi.unmapControlValueId(1);
    EXPECT_FALSE(midi.findMappingForValueId(1, channel, controller));
    EXPECT_EQ(midi.channelAt(0).controllerLists[7].size(), 1);
    EXPECT_TRUE(midi.isCCMapped(2, 0, 7));

    // Key ranges include their upper end, so key 127 is mapped too.
    midi.addKeyRangeMapping(4, VLIRange(0, 127), 77);
    for (int key : {0, 64, 127})
        EXPECT_TRUE(midi.isKeyMapped(77, 4, key)) << key;
    std::uint16_t ids[16];
    for (int i = 0; i < 16; ++i)
        ids[i] = static_cast<std::uint16_t>(i + 1);
    // Unlike key ranges, this range stops before its upper end: 0 to 16 takes the 16 ids for
    // controllers 0 to 15. Controller 15 gets ids[15], which is 16, and controller 16 stays empty.
    // The array must therefore hold as many ids as the range is wide.
    midi.addMidiCCtoControlValueRange(9, VLIRange(0, 16), ids);
    EXPECT_TRUE(midi.isCCMapped(16, 9, 15));
    EXPECT_EQ(midi.channelAt(9).controllerLists[16].size(), 0);
    midi.unmapKeyValue(77);
    EXPECT_FALSE(midi.isKeyMapped(77, 4, 64));

    // Indices outside the tables, negative ones included, are refused.
    for (auto [c, n] : {std::pair{-1, 0}, {16, 0}, {0, -1}, {0, 256}})
    {
        EXPECT_FALSE(midi.addMidiControlToValueId(c, n, 1));
        EXPECT_FALSE(midi.setMidiControlToValueId(c, n, 1));
        EXPECT_FALSE(midi.isCCMapped(1, c, n));
        // Here the refusal comes back as result code 13 rather than false.
        EXPECT_EQ(midi.mapControllerToValue(1, c, n), 13);
    }
    EXPECT_FALSE(midi.addKeyMapping(0, 128, 1));
    EXPECT_FALSE(midi.addKeyMapping(0, -1, 1));
    // A range that runs off the table is not rolled back: the call answers false, yet the keys
    // before 128 keep their mapping.
    EXPECT_FALSE(midi.addKeyRangeMapping(0, VLIRange(120, 130), 1));
    EXPECT_TRUE(midi.isKeyMapped(1, 0, 127)); // stopped at the first refused key
    // A key beyond 32 bits is refused, not taken as the key it wraps to.
    const std::int64_t wrapsToFive = (std::int64_t{1} << 32) + 5;
    EXPECT_FALSE(midi.setKeyRangeMapping(0, VLIRange(wrapsToFive, wrapsToFive), 2));
    EXPECT_FALSE(midi.isKeyMapped(2, 0, 5));

    midi.addMidiControlToValueId(1, 1, 300); // not in use
    VLEvent prune;
    // Message 2 drops mappings whose id is not in use. Id 300 goes, while id 2, which the harness
    // acquired, keeps its place.
    prune.setMessageId(2);
    midi.handleEvent(&prune);
    EXPECT_EQ(midi.channelAt(1).controllerLists[1].size(), 0);
    EXPECT_TRUE(midi.isCCMapped(2, 0, 7));
}

// ---- learn ----

struct LearnCase
{
    const char* name;
    Bytes bytes;
    // 1 when a controller was mapped, 6 when nothing was.
    std::int32_t result;
    std::int32_t channel;
    std::int32_t controller;
    // Offset just past the last message of the learned controller's run, from which the next learn
    // can continue.
    std::int32_t bytesUsed;
};

void PrintTo(const LearnCase& c, std::ostream* out)
{
    *out << c.name;
}

class ControllerLearn : public MidiFixture, public ::testing::WithParamInterface<LearnCase>
{
};

TEST_P(ControllerLearn, MapsTheFirstControllerAndReportsTheBytesConsumed)
{
    const LearnCase& c = GetParam();
    // The 9s tell untouched outputs from written ones: refused bytes leave them at 9, while
    // readable bytes without a controller set channel and controller to -1.
    std::int32_t marker = 9, channel = 9, controller = 9, used = 9;
    EXPECT_EQ(midi.mapControllerFromData(5, c.bytes.data(),
                                         static_cast<std::int32_t>(c.bytes.size()), &marker,
                                         &channel, &controller, &used),
              c.result);
    EXPECT_EQ(channel, c.channel);
    EXPECT_EQ(controller, c.controller);
    EXPECT_EQ(used, c.bytesUsed);
    if (c.result == 1)
    {
        EXPECT_EQ(marker, 0);
        EXPECT_TRUE(midi.isCCMapped(5, c.channel, c.controller));
    }
    // Learning must not count notes as held, even though some cases contain a note on for channel
    // 0.
    EXPECT_EQ(midi.channelAt(0).heldKeyTotal, 0);
}

// The run lasts until a different controller arrives, and other bytes in between belong to it. In
// SkippedBytesCountAsUsed the sizes 1 + 3 + 3 + 2 + 3 give 12, stopping before controller 8.
// Controller 0x7B (123) is never learned, but its 3 bytes count, hence 6 in the first case.
INSTANTIATE_TEST_SUITE_P(
    Streams, ControllerLearn,
    ::testing::Values(
        LearnCase{"AllNotesOffIsPassedOver", {0xB0, 0x7B, 0x00, 0xB2, 0x07, 0x10}, 1, 2, 7, 6},
        LearnCase{"SkippedBytesCountAsUsed",
                  {0xF8, 0x90, 0x3C, 0x64, 0xB1, 0x07, 0x10, 0xC0, 0x01, 0xB1, 0x07, 0x20, 0xB1,
                   0x08, 0x30},
                  1,
                  1,
                  7,
                  12},
        LearnCase{"AnotherControllerEndsTheRun",
                  {0xB0, 0x01, 0x10, 0xB0, 0x02, 0x10, 0xB0, 0x01, 0x10},
                  1,
                  0,
                  1,
                  3},
        LearnCase{"NoControllerMapsNothing", {0x90, 0x3C, 0x64}, 6, -1, -1, 3},
        LearnCase{"RefusedBytesLeaveTheOutputs", {0xF8}, 6, 9, 9, 9}),
    [](const ::testing::TestParamInfo<LearnCase>& info) { return info.param.name; });

TEST_F(MidiFixture, SecondArmedControlLearnsFromTheRest)
{
    const Bytes bytes = {0xB0, 0x01, 0x10, 0xF8, 0xB0, 0x01, 0x11, 0xB0, 0x02, 0x10};
    std::int32_t used = 0, channel = 0, controller = 0;
    ASSERT_EQ(
        midi.mapControllerFromData(5, bytes.data(), 10, nullptr, &channel, &controller, &used), 1);
    // The repeat of controller 1 after the clock byte belongs to the first learn: 3 + 1 + 3 = 7.
    // The second call thus starts at B0 02 10 and cannot pick controller 1 again.
    EXPECT_EQ(used, 7);
    ASSERT_EQ(midi.mapControllerFromData(6, bytes.data() + used, 10 - used, nullptr, &channel,
                                         &controller, &used),
              1);
    EXPECT_EQ(controller, 2);
    EXPECT_FALSE(midi.isCCMapped(6, 0, 1));
}

TEST_F(MidiFixture, KeyLearnNamesOneBasedKeys)
{
    std::int32_t channel = -1, low = -1, high = -1;
    const Bytes off = {0x85, 0x3C, 0x00};
    // A note off settles the learn with a single key, so low and high are both 61.
    EXPECT_EQ(midi.findKeyRangeFromData(off.data(), 3, channel, low, high), 1);
    EXPECT_EQ(channel, 5);
    EXPECT_EQ(low, 61);
    EXPECT_EQ(high, 61);
    const Bytes chord = {0x90, 0x30, 0x64, 0x90, 0x34, 0x64};
    // Two different keys down settle it without any release: 0x30 and 0x34 become 0x31 and 0x35.
    EXPECT_EQ(midi.findKeyRangeFromData(chord.data(), 6, channel, low, high), 1);
    EXPECT_EQ(low, 0x31);
    EXPECT_EQ(high, 0x35);
    // Clears held keys, so the single note on below has no partner. Result 2 then means that no
    // range is settled yet.
    midi.reset();
    const Bytes single = {0x90, 0x30, 0x64};
    EXPECT_EQ(midi.findKeyRangeFromData(single.data(), 3, channel, low, high), 2);
    const Bytes none = {0xB0, 0x01, 0x02};
    EXPECT_EQ(midi.findKeyRangeFromData(none.data(), 3, channel, low, high), 2);
}

// ---- the "midm" form ----

Bytes record(std::int32_t channel, std::int32_t index, std::int64_t value, std::uint8_t enabled,
             std::uint16_t id)
{
    // Builds 24 little-endian bytes: channel, index, 8-byte value, then 8 bytes whose use depends
    // on the kind. A nonzero enabled marks a key record and goes in byte 16; with 0, bytes 16 and
    // 17 hold the id, so id 20 becomes 14 00.
    Bytes out;
    test::appendLE(out, static_cast<std::uint32_t>(channel), 4);
    test::appendLE(out, static_cast<std::uint32_t>(index), 4);
    test::appendLE(out, static_cast<std::uint64_t>(value), 8);
    out.push_back(enabled != 0 ? enabled : static_cast<std::uint8_t>(id & 0xFF));
    out.push_back(enabled != 0 ? 0 : static_cast<std::uint8_t>(id >> 8));
    out.insert(out.end(), 6, 0);
    return out;
}

Bytes keyh(std::int32_t channel, std::int32_t key, std::int64_t part)
{
    return handChunk("keyh", record(channel, key, part, 1, 0));
}

Bytes cnth(std::int32_t channel, std::int32_t controller, std::uint16_t id)
{
    return handChunk("cnth", record(channel, controller, 0, 0, id));
}

TEST_F(MidiFixture, SavedMapHasTheHandWorkedLayoutAndRoundTrips)
{
    // Eight different bytes, so a wrong byte order or a truncated value shows up in the
    // comparison.
    const std::int64_t part = 0x0102030405060708;
    midi.addKeyMapping(3, 60, part);
    midi.addKeyMapping(0, 1, part);
    midi.addMidiControlToValueId(15, 255, 20);
    midi.addMidiControlToValueId(1, 7, 300); // not in use: not written
    midi.addMidiControlToValueId(1, 7, 2);
    midi.enableMappedControlValueId(2, false); // not stored

    // Records are ordered by channel and then index, not by when they were added: key (0, 1) comes
    // before (3, 60) although it was mapped second.
    const Bytes expected = handChunk("midm", {},
                                     {test::handVersion(),
                                      handChunk("kmap", {}, {keyh(0, 1, part), keyh(3, 60, part)}),
                                      handChunk("cmap", {}, {cnth(1, 7, 2), cnth(15, 255, 20)})});
    const Bytes written = test::serialise(midi.saveMidiMap());
    EXPECT_EQ(written, expected);

    VLMidiManager loaded(nullptr, &harness.controls);
    loaded.addMidiControlToValueId(0, 0, 1); // replaced
    {
        test::LogCapture log; // a restored map is appended quietly
        EXPECT_EQ(loaded.loadMidiMap(test::parse(written)), 1);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(test::serialise(loaded.saveMidiMap()), expected);
    EXPECT_FALSE(loaded.isCCMapped(1, 0, 0));
    // Id 2 was disabled before saving, but as that flag is not in the form, the loaded entry comes
    // back enabled.
    EXPECT_TRUE(loaded.channelAt(1).controllerLists[7].firstNode()->value.enabled);
}

struct MidmCase
{
    const char* name;
    Bytes form;
    std::int32_t result;
    std::int32_t controllerEntries; // in all tables after the load
};

void PrintTo(const MidmCase& c, std::ostream* out)
{
    *out << c.name;
}

class MidmLoad : public MidiFixture, public ::testing::WithParamInterface<MidmCase>
{
};

TEST_P(MidmLoad, RestoresOnlyUsableRecords)
{
    const MidmCase& c = GetParam();
    // A mapping present beforehand shows whether the load cleared the tables: it survives the
    // wrong root (1 entry) and is gone after the newer version (0 entries).
    midi.addMidiControlToValueId(0, 0, 1);
    EXPECT_EQ(midi.loadMidiMap(test::parse(c.form)), c.result);
    std::int32_t entries = 0;
    for (int ch = 0; ch < 16; ++ch)
        for (int n = 0; n < 256; ++n)
            entries += midi.channelAt(ch).controllerLists[n].size();
    EXPECT_EQ(entries, c.controllerEntries);
}

// A wrong root is refused with 16 before anything is touched, whereas a newer version answers 1
// and leaves the tables empty. In the last case just cnth(0, 1, 2) survives: the others lie
// outside 16 channels or 256 controllers, or carry 23 bytes where a record needs 24.
INSTANTIATE_TEST_SUITE_P(
    Forms, MidmLoad,
    ::testing::Values(
        MidmCase{"OtherRootChangesNothing", handChunk("pmgr", {}, {test::handVersion()}), 16, 1},
        MidmCase{"NewerVersionLoadsEmpty",
                 handChunk("midm", {},
                           {handChunk("ver ", test::int32s({1, 5, 0, 1})),
                            handChunk("cmap", {}, {cnth(0, 1, 2)})}),
                 1, 0},
        MidmCase{"RecordsOutsideTheTablesOrShortAreSkipped",
                 handChunk(
                     "midm", {},
                     {test::handVersion(), handChunk("kmap", {}, {keyh(0, 128, 1), keyh(-1, 0, 1)}),
                      handChunk("cmap", {},
                                {cnth(16, 1, 2), cnth(-1, 1, 2), cnth(0, 256, 2), cnth(0, -1, 2),
                                 handChunk("cnth", Bytes(23, 0)), cnth(0, 1, 2)})}),
                 1, 1}),
    [](const ::testing::TestParamInfo<MidmCase>& info) { return info.param.name; });

// A large map loads whole: every key record lands in its list. How its time grows with the
// record count (one walk, not a walk per record) is measured by BM_LoadMidiMap.
TEST_F(MidiFixture, ALargeMapLoadsEveryKeyRecord)
{
    constexpr std::int32_t kRecords = 24000;
    VLMidiManager source(nullptr, &harness.controls);
    // As 16 divides 128, the records fall into 128 lists of 187 or 188 entries each. The value i +
    // 1 differs for each record, so no two entries are duplicates.
    for (std::int32_t i = 0; i < kRecords; ++i)
        source.addKeyMapping(i % 16, i % 128, i + 1);
    ASSERT_EQ(midi.loadMidiMap(source.saveMidiMap()), 1);
    std::int32_t entries = 0;
    for (int ch = 0; ch < 16; ++ch)
        for (int key = 0; key < 128; ++key)
            entries += midi.channelAt(ch).keyLists[key].size();
    EXPECT_EQ(entries, kRecords);
}

TEST_F(MidiFixture, LoadEventNeedsAChunk)
{
    VLEvent event;
    event.setMessageId(7);
    // Message 7 asks for a map load, and without a payload it throws instead of loading an empty
    // map.
    EXPECT_THROW(midi.handleEvent(&event), VLException);
    midi.addMidiControlToValueId(2, 2, 2);
    event.setPayload(midi.saveMidiMap().upcast<VLObject>());
    // Cleared after the map was saved into the payload, so the mapping found at the end can only
    // come from the load.
    midi.clearAllMappings();
    EXPECT_EQ(midi.handleEvent(&event), 1);
    EXPECT_TRUE(midi.isCCMapped(2, 2, 2));
}

} // namespace
} // namespace velmora
