/*
 * Checks an operator that hands one engine input channel on to its single output. The tests build
 * it bare, starting on channel 0, or through loadInput from a crafted chunk, and compare the two
 * ways a channel gets in: setters refuse a value outside the range, while loading folds it into
 * the range. The engine is shared state, because an active operator is counted there as a reader
 * of its channel.
 */
#include "network/operators/VLOpInput.h"

#include "foundation/VLException.h"
#include "network/VLOperatorFactory.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorTestSupport.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::routingtest;

namespace
{

constexpr std::int32_t kFrames = 256;

struct InputAttributes
{
    std::int32_t channel;
};

std::unique_ptr<VLOpInput> loadInput(VLRenderEngineAttributes& engine,
                                     std::vector<std::uint8_t> attr)
{
    // Calls the chunk constructor directly instead of createOperator, so callers can use an engine
    // on which no operator kinds were registered.
    return std::make_unique<VLOpInput>(
        &engine, OperatorChunkBuilder(kOpTypeInput).attr(std::move(attr)).build());
}

TEST(VLOpInputTest, IdentityPortsAndParameter)
{
    VLRenderEngineAttributes engine;
    VLOpInput input(&engine);
    test::expectKindIdentity(
        input, {0xB7000C, "VLOpInput", "Input", "Input audio signal from OS-routed sources.", 4});
    test::expectFixedPorts(input, {}, {"Signal from Input"});
    EXPECT_EQ(input.getChannel(), 0);

    EXPECT_EQ(input.getParameterCount(), 1);
    EXPECT_STREQ(input.getParameterName(0), "Input Channel");
    EXPECT_STREQ(input.getParameterDescription(0),
                 "The input channel from which signal originates.");
    EXPECT_EQ(input.getParameterType(0), VLParameterType::integer);
    EXPECT_EQ(input.getParameterName(1), nullptr);
    EXPECT_EQ(input.getParameterType(1), VLParameterType::none);
    // Parameter 1 does not exist, which shows as minimum -1 with width 0. Parameter 0 exists but
    // is an integer, so the real and choice getters below answer zero for it.
    EXPECT_EQ(input.getIntRange(1).getMinimum(), -1);
    EXPECT_EQ(input.getIntRange(1).getWidth(), 0);
    EXPECT_EQ(input.getRealRange(0).getWidth(), 0.0);
    EXPECT_EQ(input.getChoiceCount(0), 0);
    EXPECT_EQ(input.getRealValue(0), 0.0);
}

TEST(VLOpInputTest, ChannelRangeFollowsTheEngineInputChannels)
{
    struct Case
    {
        std::int32_t engineInputs;
        std::int64_t width;
    };
    // The range is half open, so width 2 means channels 0 and 1. With nine inputs the width stops
    // at 7, although the load test further down keeps a stored channel 8 on such an engine: range
    // and folding do not share one limit.
    for (const Case c : {Case{2, 2}, Case{4, 4}, Case{9, 7}, Case{0, 0}})
    {
        SCOPED_TRACE(c.engineInputs);
        VLRenderEngineAttributes engine;
        engine.configure(44100.0, 1.0, 2, c.engineInputs);
        VLOpInput input(&engine);
        EXPECT_EQ(input.getIntRange(0).getMinimum(), 0);
        EXPECT_EQ(input.getIntRange(0).getWidth(), c.width);
    }
}

// The engine converts only the input channels someone reads: an active Input counts as a
// reader of its channel, follows a channel change and stops counting when deactivated or
// destroyed; a copy counts only once it is activated itself.
TEST(VLOpInputTest, ActiveOperatorCountsAsAReaderOfItsChannel)
{
    VLRenderEngineAttributes engine;
    engine.configure(44100.0, 1.0, 2, 4);
    auto reads = [&](std::int32_t channel) { return engine.isInputChannelRead(channel); };
    {
        VLOpInput input(&engine);
        EXPECT_FALSE(reads(0));
        input.setActive(true);
        input.setActive(true); // counted once
        EXPECT_TRUE(reads(0));
        ASSERT_EQ(input.setIntValue(0, 2), 1);
        EXPECT_FALSE(reads(0));
        EXPECT_TRUE(reads(2));

        std::unique_ptr<VLOpInput> copy = test::cloneAs(input);
        ASSERT_NE(copy, nullptr);
        // The copy exists but is inactive, so deactivating the original must leave channel 2
        // without a reader. Had the copy inherited the count, the next check would still see one.
        input.setActive(false);
        EXPECT_FALSE(reads(2));
        copy->setActive(true);
        EXPECT_TRUE(reads(2));
        copy.reset();
        EXPECT_FALSE(reads(2));

        ASSERT_EQ(input.setIntValue(0, 1), 1); // inactive: nothing counted
        EXPECT_FALSE(reads(1));
        // Left active on channel 1, so that the end of the scope destroys an operator that is
        // still counted.
        input.setActive(true);
    }
    for (std::int32_t c = 0; c < 4; ++c)
        EXPECT_FALSE(reads(c)) << c; // the destructor stopped counting
    EXPECT_FALSE(reads(-1));
    EXPECT_FALSE(reads(8));
}

TEST(VLOpInputTest, SettersTakeOnlyChannelsInsideTheRange)
{
    VLRenderEngineAttributes engine; // two input channels
    VLOpInput input(&engine);
    EXPECT_EQ(input.setIntValue(0, 1), kResultSuccess);
    EXPECT_EQ(input.getIntValue(0), 1);
    // On a two-channel engine 2 is the first channel past the end. The read after the refusals
    // still gives 1, so a refused call leaves the old value in place.
    for (const std::int32_t refused : {2, -1, INT_MIN, INT_MAX})
    {
        EXPECT_EQ(input.setIntValue(0, refused), kResultBadParameter) << refused;
    }
    EXPECT_EQ(input.setIntValue(1, 0), kResultBadParameter);
    EXPECT_EQ(input.setIntValue(-1, 0), kResultBadParameter);
    EXPECT_EQ(input.setRealValue(0, 0.0), kResultBadParameter);
    EXPECT_EQ(input.setBoolValue(0, true), kResultBadParameter);
    EXPECT_EQ(input.setChoiceIndex(0, 0), kResultBadParameter);
    EXPECT_EQ(input.getIntValue(0), 1);
    EXPECT_EQ(input.getIntValue(1), 0);
}

TEST(VLOpInputTest, LoadedChannelIsFoldedIntoTheEngineChannels)
{
    struct Case
    {
        std::int32_t engineInputs;
        std::int32_t stored;
        std::int32_t expected;
    };
    // Values from 0 to n - 1 are kept; others are folded with a period of n - 1, not n. With four
    // channels 4 becomes 4 - 3 = 1 and -1 becomes -1 + 3 = 2. With two channels the period is 1,
    // so 5 ends at 0.
    const Case cases[] = {
        {2, 5, 0},
        {2, 1, 1},
        {4, -1, 2},
        {4, 4, 1},
        {4, 3, 3},
        {1, 3, 0},
        {9, 8, 8},
        {2, INT_MIN, 0},
        {2, INT_MAX, 0},
        // Without input channels the channel stays 0, never -1.
        {0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.engineInputs << " channels, stored " << c.stored);
        VLRenderEngineAttributes engine;
        engine.configure(44100.0, 1.0, 2, c.engineInputs);
        EXPECT_EQ(loadInput(engine, recordBytes(InputAttributes{c.stored}))->getChannel(),
                  c.expected);
    }
}

TEST(VLOpInputTest, ShortPayloadIsNoBlockAndLongerOneGivesItsFirstBytes)
{
    VLRenderEngineAttributes engine;
    engine.configure(44100.0, 1.0, 2, 4);
    EXPECT_EQ(loadInput(engine, {})->getChannel(), 0);
    // Three bytes cannot fill the four-byte record, so they are ignored as a whole; a partial read
    // would have given 3.
    EXPECT_EQ(loadInput(engine, {3, 0, 0})->getChannel(), 0);
    EXPECT_EQ(loadInput(engine, {3, 0, 0, 0, 9, 9, 9, 9})->getChannel(), 3);
}

TEST(VLOpInputTest, ChunkRoundTripKeepsChannelAndIdentity)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLOpInput input(&engine);
    ASSERT_EQ(input.setIntValue(0, 1), kResultSuccess);
    VLSmartPtr<VLRiffPacker> chunk = reparse(input.packOperator());
    const VLSmartPtr<VLRiffPacker> attr = chunk->findChild(kChunkIdAttributes);
    ASSERT_FALSE(attr.isNull());
    ASSERT_EQ(attr->getPayloadLength(), 4);
    EXPECT_EQ(loadInt32LE(attr->getPayload()), 1);

    // Loading restores the stored id, whereas the clone at the end gets a new one: a loaded
    // operator is the same object again, a copy is another.
    std::unique_ptr<VLOperator> loaded(engine.createOperator(chunk));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getTypeId(), kOpTypeInput);
    EXPECT_EQ(loaded->getId(), input.getId());
    EXPECT_EQ(loaded->getIntValue(0), 1);

    // Without "attr" the chunk is not read: channel 0 and a new id.
    std::unique_ptr<VLOperator> bare(
        engine.createOperator(OperatorChunkBuilder(kOpTypeInput).objectId(42).build()));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getIntValue(0), 0);
    EXPECT_NE(bare->getId(), 42);

    std::unique_ptr<VLObject> copy(input.clone());
    EXPECT_EQ(static_cast<VLOpInput*>(copy.get())->getChannel(), 1);
    EXPECT_NE(copy->getId(), input.getId());
}

TEST(VLOpInputTest, ProcessCopiesItsChannel)
{
    VLRenderEngineAttributes engine;
    engine.configure(44100.0, 1.0, 2, 3);
    VLOpInput input(&engine);
    ASSERT_EQ(input.setIntValue(0, 2), kResultSuccess);

    std::vector<std::vector<double>> channels(3, std::vector<double>(kFrames));
    // Channel 2 runs from 2000 to 2255 and no sample value occurs in two channels. The fill value
    // -7.0 occurs in none, which separates an untouched output from a silent one.
    for (std::int32_t c = 0; c < 3; ++c)
        for (std::int32_t f = 0; f < kFrames; ++f)
            channels[c][f] = c * 1000.0 + f;
    const double* blocks[3] = {channels[0].data(), channels[1].data(), channels[2].data()};
    std::vector<double> out(kFrames, -7.0);
    double* outputs[1] = {out.data()};

    input.process(3, blocks, 1, outputs, kFrames, nullptr);
    EXPECT_EQ(out, channels[2]);

    // No channels handed over: the output is left as it is.
    std::fill(out.begin(), out.end(), -7.0);
    input.process(0, blocks, 1, outputs, kFrames, nullptr);
    EXPECT_EQ(out, std::vector<double>(kFrames, -7.0));

    // Fewer channels than the one chosen: silence instead of a read past the channels.
    input.process(2, blocks, 1, outputs, kFrames, nullptr);
    // blocks still holds three valid pointers, so ignoring the count of 2 would quietly copy 2000
    // onwards. The zeros also show that the output is written here, unlike in the call without
    // channels.
    EXPECT_EQ(out, std::vector<double>(kFrames, 0.0));
}

} // namespace
