/*
 * Checks an output operator that scales a mono input and up to three panned groups by level and
 * volume, sums them per channel, sends each sum through a compressor that delays it by 32 samples,
 * and adds the result into the caller's blocks. Expected blocks are computed beside the operator
 * and compared exactly, so helper state such as a delay tail must advance once per rendered block.
 * Activation prepares the compressors and starts the level at 0, so tests that need full level at
 * once call noteOn after setActive. Stored attributes and working values are separate states and
 * are checked separately.
 */
#include "network/operators/VLOpOutput.h"

#include "dsp/VLCompressor.h"
#include "dsp/VLSurroundMixer.h"
#include "foundation/VLException.h"
#include "network/VLOperatorKinds.h"
#include "network/VLRenderEngineAttributes.h"
#include "network/operators/VLOperatorRegistry.h"
#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/OperatorTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::routingtest;

namespace
{

constexpr std::int32_t kFrames = 256;
constexpr std::int32_t kDelay = 32; // the compressor's look-ahead
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The float 0.05 widened to double, which is slightly above the double 0.05; the latter therefore
// lies below the permitted range.
const double kTimeMin = static_cast<double>(0.05f);

using Block = std::vector<double>;

// Returns a copy and not a view, so a block taken before a call can be compared with the one after
// it. The const_cast lets a const operator be passed; the block is read and not written.
VLOpOutput::Attributes blockOf(const VLOpOutput& op)
{
    VLOpOutput::Attributes block;
    std::memcpy(&block, const_cast<VLOpOutput&>(op).getAttributeBlock(), sizeof block);
    return block;
}

/** Renders blocks through an Output and keeps what it added into the part's channels. */
class OutputRig
{
public:
    // The pointers are collected once the blocks have their final size. They stay valid because
    // the rig does not resize a block afterwards.
    OutputRig(VLOpOutput& output, std::int32_t inputs, std::int32_t channels)
        : op(output), inputBlocks(static_cast<std::size_t>(inputs), Block(kFrames, 0.0)),
          channelBlocks(static_cast<std::size_t>(channels), Block(kFrames, 0.0))
    {
        for (const Block& b : inputBlocks)
            inputPointers.push_back(b.data());
        for (Block& b : channelBlocks)
            channelPointers.push_back(b.data());
    }

    // Write samples through this reference but do not resize or replace the block: inputPointers
    // still refers to its present storage.
    Block& input(std::int32_t i) { return inputBlocks[static_cast<std::size_t>(i)]; }
    const Block& channel(std::int32_t c) const
    {
        return channelBlocks[static_cast<std::size_t>(c)];
    }

    /** One block; the part's channels start from `base` (the other layers' mix). */
    void render(double base = 0.0)
    {
        // Refilled on each call, so channel() shows the last block alone and nothing builds up
        // over several renders.
        for (Block& b : channelBlocks)
            std::fill(b.begin(), b.end(), base);
        op.process(static_cast<std::int32_t>(inputPointers.size()), inputPointers.data(),
                   static_cast<std::int32_t>(channelPointers.size()), channelPointers.data(),
                   kFrames, nullptr);
    }

private:
    VLOpOutput& op;
    std::vector<Block> inputBlocks;
    std::vector<Block> channelBlocks;
    std::vector<const double*> inputPointers;
    std::vector<double*> channelPointers;
};

/** What the compressor hands on below its threshold: the stream 32 samples late. */
class Delay32
{
public:
    // Push each rendered block once and in order. The last 32 samples are held back and open the
    // next result: output 5 is tail[5], output 40 is block[8].
    Block push(const Block& block)
    {
        Block out(kFrames);
        for (std::int32_t f = 0; f < kFrames; ++f)
            out[f] = f < kDelay ? tail[f] : block[f - kDelay];
        // Saved after the loop has read the old tail. The other way round, the result would open
        // with the end of the current block.
        std::copy(block.end() - kDelay, block.end(), tail.begin());
        return out;
    }

private:
    // Zeros before the first push match a newly prepared compressor, whose first 32 samples are
    // silent.
    Block tail = Block(kDelay, 0.0);
};

using FreshOutput = FreshOperatorTest<VLOpOutput>;

TEST_F(FreshOutput, IdentityAndParameterTable)
{
    // The description keeps its two blanks after the first sentence.
    test::expectKindIdentity(op, {0xB70006, "VLOpOutput", "Output",
                                  "A signal output for a patch.  Signal directed to this "
                                  "operator is what will be mixed and heard/seen.",
                                  40});

    const VLParameterType real = VLParameterType::real;
    // Ranges are given as minimum and width, not as minimum and maximum. The times end at 0.05 +
    // 9.95 = 10, the threshold at 0.1 + 0.89 = 0.99.
    ASSERT_NO_FATAL_FAILURE(expectParameterTable(
        op,
        {{"Rise time in seconds", "The time in seconds for this output to rise to full volume.",
          real, 0.05000000074505806, 9.949999999254942},
         {"Release time in seconds", "The time in seconds for this output to decay to zero.", real,
          0.05000000074505806, 9.949999999254942},
         {"Pre-compressed volume", "Volume scaling factor before compression and mixdown.", real,
          0.0010000000474974513, 0.9989999999525025},
         {"Compressor Roll-off", "Length of time for peak ducking to smooth out.", real, 0.0, 4.0},
         {"Compressor threshold", "Threshold at which compression becomes active.", real, 0.1,
          0.8900000095367432}}));
    // The five parameters are real ones, so integer, bool and choice queries give fixed neutral
    // answers: an empty range, -1 choices, 0 and false.
    for (std::int32_t p = 0; p < 5; ++p)
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(op.getIntRange(p).getMinimum(), -1);
        EXPECT_EQ(op.getIntRange(p).getWidth(), 0);
        EXPECT_EQ(op.getChoiceCount(p), -1);
        EXPECT_EQ(op.getIntValue(p), 0);
        EXPECT_FALSE(op.getBoolValue(p));
    }
    // Index 5 is one past the last parameter and reads as an empty range and 0.
    EXPECT_EQ(op.getRealRange(5).getWidth(), 0.0);
    EXPECT_EQ(op.getRealValue(5), 0.0);
}

TEST_F(FreshOutput, DefaultBlockAndWorkingValues)
{
    const VLOpOutput::Attributes block = blockOf(op);
    EXPECT_EQ(block.riseTime, kTimeMin);
    EXPECT_EQ(block.releaseTime, kTimeMin);
    EXPECT_EQ(block.groupCount, 1);
    // Volume, roll-off and threshold are stored as fractions of 2147483647 over the width of their
    // range. The default volume is one step short of the top: 0.001 + 0.999 x
    // 2147483646/2147483647 gives the 0.9999999995 expected below.
    EXPECT_EQ(block.volume, 2147483646);
    EXPECT_EQ(block.reserved, -1);
    // About 0.95 of full scale, times the width 4, gives the roll-off of 3.8. The threshold's 0.4
    // of full scale gives 0.1 + 0.89 x 0.4 = 0.456.
    EXPECT_EQ(block.rollOff, 2040109440u);
    EXPECT_EQ(block.threshold, 858993409u);
    EXPECT_EQ(block.flag, 1);
    EXPECT_EQ(block.padding[0] | block.padding[1] | block.padding[2], 0);

    EXPECT_EQ(op.getPreCompressionVolume(), 0.9999999995348043);
    EXPECT_EQ(op.getCompressorRollOff(), 3.799999954085797);
    EXPECT_EQ(op.getCompressorThreshold(), 0.4559999831756577);
    // Parameter values are read back from the stored fields, not the working values.
    EXPECT_EQ(op.getRealValue(0), kTimeMin);
    EXPECT_EQ(op.getRealValue(2), 0.9999999995348043);
    EXPECT_EQ(op.getRealValue(3), 3.799999954085797);
    // Differs from the working threshold above in the last digits, so under an exact comparison
    // the two literals are not interchangeable.
    EXPECT_EQ(op.getRealValue(4), 0.4559999831756575);

    // One mono input plus four inputs for the single default group.
    EXPECT_EQ(op.getPortCount(1), 5);
    EXPECT_EQ(op.getPortCount(2), 0);
    EXPECT_EQ(op.getLevel(), 0.0);
    EXPECT_EQ(op.getPreparedChannelCount(), 0);
}

TEST_F(FreshOutput, PortNamesFollowTheGroups)
{
    // Six inputs are rounded up to two whole groups: 1 + 2 x 4 = 9.
    ASSERT_TRUE(op.setPortCount(1, 6));
    const char* expected[] = {
        "Mono Mix Input", "CH 0 Panned Mix Input", "CH 0 Left-Right Pan Pos", "CH 0 Unused",
        "CH 0 Unused",    "CH 1 Panned Mix Input", "CH 1 Left-Right Pan Pos", "CH 1 Unused",
        "CH 1 Unused"};
    ASSERT_EQ(op.getPortCount(1), 9);
    for (std::int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(portNameText(op.getPortName(1, i)), expected[i]);
    }
    EXPECT_EQ(portNameText(op.getPortName(1, 9)), "<none>");
    EXPECT_EQ(portNameText(op.getPortName(1, -1)), "<none>");
    EXPECT_EQ(portNameText(op.getPortName(2, 0)), "<none>");
}

TEST_F(FreshOutput, PortCountGrowsByWholeGroups)
{
    // Counts round up to the mono input plus whole groups of four: 6 gives 9 and 2 gives 5, while
    // 14 and 16 would need a fourth group and fail. 7 and 9 return false too, because they amount
    // to the nine inputs already there. 0 removes the groups but keeps the mono input. The steps
    // share one operator, so each starts from the count the previous one left.
    const std::vector<PortCountStep> steps = {
        {1, 6, true, 9},   {1, 14, false, 9}, {1, 16, false, 9}, {2, 1, false, 9},
        {1, -3, false, 9}, {1, 9, false, 9},  {1, 7, false, 9},  {1, 13, true, 13},
        {1, 0, true, 1},   {1, 1, false, 1},  {1, 2, true, 5},
    };
    expectPortCountSteps(op, steps, 0,
                         [&](const PortCountStep& s)
                         { EXPECT_EQ(blockOf(op).groupCount, (s.inputsAfter - 1) / 4); });
    ASSERT_TRUE(op.setPortCount(1, 13));
    EXPECT_TRUE(op.canAddPorts(1)); // although no fourth group can be added
    EXPECT_FALSE(op.canAddPorts(2));
}

TEST_F(FreshOutput, RealSettersCheckTheHalfOpenRanges)
{
    const VLOpOutput::Attributes before = blockOf(op);
    struct Refusal
    {
        std::int32_t parameter;
        double value;
        std::int32_t result;
    };
    // The upper ends themselves are refused: 1.0 for the volume, 10.0 for the rise time and 4.0
    // for the roll-off. 0.05 fails as a rise time because the minimum is the slightly larger float
    // value. Indexes 5 and -1 give another result code, since there is no such parameter.
    const Refusal refusals[] = {
        {2, 1.0, kResultValueOutOfRange},  {2, 0.0, kResultValueOutOfRange},
        {0, 10.0, kResultValueOutOfRange}, {0, 0.05, kResultValueOutOfRange},
        {4, kNaN, kResultValueOutOfRange}, {3, 4.0, kResultValueOutOfRange},
        {5, 0.0, kResultBadParameter},     {-1, 0.5, kResultBadParameter},
    };
    for (const Refusal& r : refusals)
    {
        EXPECT_EQ(op.setRealValue(r.parameter, r.value), r.result) << r.parameter << " " << r.value;
    }
    // The kind has no integer or bool parameters.
    EXPECT_EQ(op.setIntValue(0, 1), kResultBadParameter);
    EXPECT_EQ(op.setBoolValue(0, true), kResultBadParameter);
    EXPECT_EQ(op.setChoiceIndex(0, 0), kResultBadParameter);
    // Comparing the whole block also catches a refused call that altered a field it was not meant
    // for.
    EXPECT_EQ(std::memcmp(&before, op.getAttributeBlock(), sizeof before), 0);

    EXPECT_EQ(op.setRealValue(2, 0.5), kResultSuccess);
    // (0.5 - 0.001) / 0.999 x 2147483647 is about 1072667006.8, and the fraction is dropped. One
    // storage step is worth about 4.7e-10, hence the tolerance of 1e-9 for the value read back.
    EXPECT_EQ(blockOf(op).volume, 1072667006);
    EXPECT_NEAR(op.getRealValue(2), 0.5, 1e-9);
    // A successful set also updates the working value, which equals the stored field with its
    // rounding and not the argument.
    EXPECT_EQ(op.getPreCompressionVolume(), op.getRealValue(2));
    EXPECT_EQ(op.setRealValue(0, 2.5), kResultSuccess);
    EXPECT_EQ(op.getRealValue(0), 2.5);
    EXPECT_EQ(op.setRealValue(3, 0.0), kResultSuccess);
    EXPECT_EQ(op.getCompressorRollOff(), 0.0);
    EXPECT_EQ(op.setRealValue(4, 0.1), kResultSuccess);
    // The minimum belongs to the range, unlike the upper end.
    EXPECT_EQ(op.getCompressorThreshold(), 0.1);
}

TEST(VLOpOutputTest, StoredBlockIsFolded)
{
    VLRenderEngineAttributes engine;
    struct Case
    {
        double rise;
        std::int32_t groups;
        double expectedRise;
        std::int32_t expectedGroups;
    };
    // Times fold by the width 9.95: 12.0 becomes 2.05 and -1.0 becomes 8.95. 10.0 stays, so a
    // stored value may sit on the upper end that the setter refuses. Group counts fold by 3 into 0
    // to 3, which turns both 5 and -1 into 2. NaN and the smallest integer go to the minimum,
    // 1e300 to the maximum.
    const Case cases[] = {
        {12.0, 5, 2.050000000745058, 2},
        {10.0, -1, 10.0, 2},
        {-1.0, 3, 8.949999999254942, 3},
        {kNaN, std::numeric_limits<std::int32_t>::min(), kTimeMin, 0},
        {1e300, 0, 10.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rise " << c.rise << ", groups " << c.groups);
        // Starting from the defaults keeps the fields that are not under test at valid values.
        VLOpOutput::Attributes block = VLOpOutput::defaultAttributes();
        block.riseTime = c.rise;
        block.releaseTime = c.rise;
        block.groupCount = c.groups;
        VLOpOutput op(&engine,
                      OperatorChunkBuilder(kOpTypeOutput).attr(recordBytes(block)).build());
        EXPECT_EQ(op.getRealValue(0), c.expectedRise);
        EXPECT_EQ(op.getRealValue(1), c.expectedRise);
        EXPECT_EQ(blockOf(op).groupCount, c.expectedGroups);
        EXPECT_EQ(op.getPortCount(1), 4 * c.expectedGroups + 1);
    }

    // Applying no block clears it before folding.
    VLOpOutput op(&engine);
    op.applyAttributes(nullptr);
    // A cleared time of 0.0 lies below the range and folds up by the width, to 9.95 and not to the
    // minimum. Volume, roll-off and threshold do end at their minimum, since a stored 0 is the
    // bottom of their range.
    EXPECT_EQ(op.getRealValue(0), 9.949999999254942);
    EXPECT_EQ(blockOf(op).groupCount, 0);
    EXPECT_EQ(op.getPortCount(1), 1);
    EXPECT_EQ(op.getPreCompressionVolume(), 0.0010000000474974513);
    EXPECT_EQ(op.getCompressorRollOff(), 0.0);
    EXPECT_EQ(op.getCompressorThreshold(), 0.1);
}

TEST(VLOpOutputTest, LoadingFollowsTheVersionRecord)
{
    VLRenderEngineAttributes engine;
    VLOpOutput::Attributes current = VLOpOutput::defaultAttributes();
    current.riseTime = 1.25;
    current.groupCount = 3;
    // The old record has 24 bytes, with the group count at offset 0 and the rise time at 16; the
    // bytes between them stay zero here.
    std::uint8_t old[24] = {};
    storeInt32LE(old, 2);
    storeDoubleLE(old + 16, 1.5);
    const std::vector<std::uint8_t> oldRecord(old, old + 24);
    std::vector<std::uint8_t> longer = recordBytes(current);
    longer.insert(longer.end(), {1, 2, 3, 4});

    // What a loaded operator holds: the block as stored, the old record read, or the defaults.
    struct Loaded
    {
        double rise;
        std::int32_t groups;
        double volume;
        double threshold;
    };
    const double defaultVolume = 0.9999999995348043;
    const double defaultThreshold = 0.4559999831756577;
    const Loaded stored{1.25, 3, defaultVolume, defaultThreshold};
    // An old record does not leave the remaining values at today's defaults: the volume becomes
    // exactly 1.0 and the threshold 0.1 + 0.89 x 0.7 = 0.723.
    const Loaded fromOldRecord{1.5, 2, 1.0, 0.7229999963562004};
    const Loaded untouched{kTimeMin, 1, defaultVolume, defaultThreshold};
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> attr;
        std::int32_t version[3]; // {-1}: no record
        Loaded expected;
    };
    // The version picks the reader: before 0.9.3 the payload is ignored, from 0.9.3 to 1.0.0 it is
    // read as the old record, and from 1.0.1 as the current block. The size is a lower bound: four
    // extra bytes do no harm, but 39 bytes for the 40-byte block or 20 for the 24-byte record
    // leave the defaults in place.
    const Case cases[] = {
        {"current block", recordBytes(current), {1, 4, 0}, stored},
        {"no record counts as 1.4.0", recordBytes(current), {-1}, stored},
        {"1.0.1", recordBytes(current), {1, 0, 1}, stored},
        {"longer payload", longer, {1, 4, 0}, stored},
        {"old record at 1.0.0", oldRecord, {1, 0, 0}, fromOldRecord},
        {"old record at 0.9.3", oldRecord, {0, 9, 3}, fromOldRecord},
        {"before 0.9.3 the block stays default", recordBytes(current), {0, 9, 2}, untouched},
        {"short payload", std::vector<std::uint8_t>(39, 0), {1, 4, 0}, untouched},
        {"empty payload", {}, {1, 4, 0}, untouched},
        {"short old record", std::vector<std::uint8_t>(20, 0), {1, 0, 0}, untouched},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OperatorChunkBuilder builder(kOpTypeOutput);
        builder.attr(c.attr).objectId(77);
        // The initializer {-1} sets the other two numbers to zero, so the first one alone tells
        // whether a record is wanted.
        if (c.version[0] >= 0)
            builder.version(c.version[0], c.version[1], c.version[2]);
        VLOpOutput op(&engine, builder.build());
        EXPECT_EQ(op.getId(), 77);
        EXPECT_EQ(op.getRealValue(0), c.expected.rise);
        EXPECT_EQ(blockOf(op).groupCount, c.expected.groups);
        EXPECT_EQ(op.getPortCount(1), 4 * c.expected.groups + 1);
        EXPECT_EQ(op.getPreCompressionVolume(), c.expected.volume);
        // The same roll-off is expected for each of the three outcomes, so it is not a field of
        // Loaded.
        EXPECT_EQ(op.getCompressorRollOff(), 3.799999954085797);
        EXPECT_EQ(op.getCompressorThreshold(), c.expected.threshold);
    }

    // The other old layout: time at 8, groups at 16.
    VLOpOutput op(&engine);
    std::uint8_t alt[24] = {};
    storeDoubleLE(alt + 8, 0.75);
    storeInt32LE(alt + 16, 3);
    op.upgradeAttributesAlt(alt);
    // This layout's time is checked through the release time, while the old record above is
    // checked through the rise time.
    EXPECT_EQ(op.getRealValue(1), 0.75);
    EXPECT_EQ(blockOf(op).groupCount, 3);
    EXPECT_EQ(blockOf(op).reserved, 0x7FFFFFFF);
    EXPECT_EQ(blockOf(op).flag, 1);
    // A null record acts like a cleared one: the time 0.0 folds up to 9.95 and no group remains.
    op.upgradeAttributes(nullptr);
    EXPECT_EQ(op.getRealValue(0), 9.949999999254942);
    EXPECT_EQ(blockOf(op).groupCount, 0);
}

TEST(VLOpOutputTest, LoadedInputSettingsAndEvolFlagSurvive)
{
    VLRenderEngineAttributes engine;
    VLOpOutput::Attributes block = VLOpOutput::defaultAttributes();
    block.groupCount = 2;
    // Stored as 0 while the chunk's evol value is 1; after loading, the evol value has to be the
    // one found in the block.
    block.flag = 0;
    OperatorChunkBuilder builder(kOpTypeOutput);
    builder.attr(recordBytes(block)).evol(1);
    // Eleven input records for an operator whose two groups give nine inputs. The two surplus
    // records must not enlarge the control map. Map entries run from -1 for input 0 to 7 for input
    // 8.
    for (std::int32_t i = 0; i < 11; ++i)
        builder.input(0.5 + i, i - 1);
    VLOpOutput op(&engine, builder.build());
    EXPECT_EQ(op.getEvolFlag(), 1);
    EXPECT_EQ(blockOf(op).flag, 1);
    ASSERT_EQ(op.getPortCount(1), 9);
    for (std::int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(op.getInputScale(i), 0.5 + i);
        EXPECT_EQ(op.getInputControlMap(i), i - 1);
    }
    EXPECT_EQ(op.getControlMapSize(), 9);

    // Round trip through the registry.
    registerOperatorKinds(engine);
    // The engine can build this kind because it was registered just before. The reparsed chunk
    // must give the same id, the same 40 attribute bytes and the same input settings, checked here
    // on the last input's scale.
    std::unique_ptr<VLOperator> loaded(engine.createOperator(reparse(op.packOperator())));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getId(), op.getId());
    EXPECT_EQ(std::memcmp(loaded->getAttributeBlock(), op.getAttributeBlock(), 40), 0);
    EXPECT_EQ(loaded->getInputScale(8), 8.5);
}

TEST(VLOpOutputTest, LevelRisesFallsAndEndsTheNote)
{
    VLRenderEngineAttributes engine;
    engine.configure(48000.0, 1.0, 2, 2);
    VLOpOutput op(&engine);
    ASSERT_EQ(op.setRealValue(0, 0.5), kResultSuccess);
    op.setActive(true);
    // The level moves by one step per block. Half a second at 48000 Hz is 24000 samples, so a
    // block of 256 adds about 0.0107.
    EXPECT_EQ(op.getRiseStep(), 256.0 / 24000.0);
    EXPECT_EQ(op.getReleaseStep(), 256.0 / (48000.0 * kTimeMin));
    OutputRig rig(op, 5, 2);
    std::int32_t blocks = 0;
    // The limit of 1000 ends the loop if the level fails to reach 1; the count below then reports
    // it.
    while (op.getLevel() < 1.0 && blocks < 1000)
    {
        rig.render();
        ++blocks;
    }
    // 24000 / 256 = 93.75, so the 94th block completes the rise.
    EXPECT_EQ(blocks, 94);
    EXPECT_FALSE(op.isFinished());

    // After the release the level falls by the release step, down to exactly 0.
    op.releaseNote();
    EXPECT_TRUE(op.isReleased());
    EXPECT_EQ(op.getReleaseCount(), 1);
    double previous = op.getLevel();
    // With about 0.107 per block the fall takes ten blocks. The remaining ones check that the
    // level stays at 0 and does not go negative.
    for (std::int32_t b = 0; b < 40; ++b)
    {
        rig.render();
        EXPECT_GE(op.getLevel(), 0.0);
        if (previous > 0.0)
        {
            EXPECT_EQ(op.getLevel(), std::max(previous - op.getReleaseStep(), 0.0));
        }
        previous = op.getLevel();
    }
    EXPECT_EQ(op.getLevel(), 0.0);
    EXPECT_TRUE(op.isFinished());

    // A note sets the level to 1 at once, but the fall goes on.
    op.noteOn(60, 1.0);
    EXPECT_EQ(op.getLevel(), 1.0);
    rig.render();
    EXPECT_EQ(op.getLevel(), 1.0 - op.getReleaseStep());

    // A reset forgets the release; activation starts again from 0.
    op.reset();
    EXPECT_EQ(op.getReleaseCount(), 0);
    EXPECT_FALSE(op.isFinished());
    op.setActive(true);
    EXPECT_EQ(op.getLevel(), 0.0);
    EXPECT_FALSE(op.isReleased());
}

TEST_F(FreshOutput, MonoInputIsShapedScaledAndDelayedIntoEveryChannel)
{
    ASSERT_TRUE(op.setPortCount(1, 1)); // mono only
    op.setActive(true);
    OutputRig rig(op, 1, 2);
    // Samples from -0.25 to 0.24 stay below the default threshold of 0.456, so the compressor
    // hands them on late but otherwise unchanged.
    for (std::int32_t f = 0; f < kFrames; ++f)
        rig.input(0)[f] = (f % 50 - 25) / 100.0;

    // First block: the level rises from 0 by one step; the channels are added into, never
    // overwritten, so the other layers' mix (0.5) stays.
    Delay32 delay;
    const double volume = op.getPreCompressionVolume();
    const double step = op.getRiseStep();
    // The gain runs across the block from the old level to the new one, each multiplied by the
    // volume: from 0 to one rise step.
    const std::vector<double> gains = rampGains(kFrames, volume * 0.0, volume * step);
    Block mixed(kFrames);
    for (std::int32_t f = 0; f < kFrames; ++f)
        mixed[f] = 0.0 + gains[f] * rig.input(0)[f];
    Block expected = delay.push(mixed);
    // The base is added after the delay, because what is already in the part's channels does not
    // pass through the compressor.
    for (double& sample : expected)
        sample += 0.5;
    rig.render(0.5);
    EXPECT_EQ(rig.channel(0), expected);
    EXPECT_EQ(rig.channel(1), expected);

    // Full level at once through a note, and a new working volume from the next block.
    op.noteOn(60, 1.0);
    op.setPreCompressionVolume(0.25);
    for (std::int32_t f = 0; f < kFrames; ++f)
        mixed[f] = 0.0 + 0.25 * rig.input(0)[f];
    // The same Delay32 goes on, so the first 32 samples expected here are the end of the first
    // block, scaled by its rising gain and not by 0.25.
    expected = delay.push(mixed);
    rig.render();
    EXPECT_EQ(rig.channel(0), expected);
    EXPECT_EQ(rig.channel(1), expected);
    EXPECT_EQ(op.getRealValue(2), 0.9999999995348043); // the block keeps its value
}

TEST(VLOpOutputTest, PannedGroupFollowsItsBoundGainAndPosition)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(3);
    VLOpOutput op(&engine);
    ASSERT_TRUE(op.setPortCount(1, 9));
    // Group 0 unbound; group 1's gain on control 1 and position on control 2; the mono
    // input's binding is not used.
    bindInputs(op, controls, {{5, 1}, {6, 2}, {0, 0}});
    const double gainA = controls.set(1, 0.2);
    const double posA = controls.set(2, 0.5);
    controls.set(0, 0.0);
    op.setActive(true);
    // Must follow setActive, which puts the level at 0. With the level at 1 the gains below depend
    // on the volume and the controls alone.
    op.noteOn(60, 1.0);
    op.setPreCompressionVolume(0.5);

    OutputRig rig(op, 9, 2);
    // Input 0 is left at zero, so the channels hold the two groups and nothing else. Group g
    // starts at input 1 + 4g, signal first and position second. The amplitudes are small enough to
    // keep the compressors at a plain delay.
    for (std::int32_t f = 0; f < kFrames; ++f)
    {
        rig.input(1)[f] = 0.125 * std::sin(f * 0.1);  // group 0 signal
        rig.input(2)[f] = f / 256.0;                  // group 0 position
        rig.input(5)[f] = 0.0625 * std::cos(f * 0.2); // group 1 signal
        rig.input(6)[f] = 1.0 - f / 512.0;            // group 1 position
    }
    const VLSurroundMixer& mixer = *VLSurroundMixer::getInstance();
    // Left and right carry different sums, so each needs a delay of its own.
    Delay32 left;
    Delay32 right;

    // Renders and checks one block. p0 and p1 are group 1's position scales at the start and end
    // of the block, g0 and g1 its gains. Each call advances the operator and both delays, so a
    // control must be changed between the right two calls. A position x gives the left channel
    // panLaw(1 - x) and the right one panLaw(x). Keep the order of the factors, since the
    // comparison is exact and another order may round differently.
    const auto expectBlock = [&](double p0, double p1, double g0, double g1)
    {
        Block l(kFrames, 0.0);
        Block r(kFrames, 0.0);
        // Group 0: position scale 1 -> 1, gain level x volume.
        const std::vector<double> unitGains = rampGains(kFrames, 0.5, 0.5);
        for (std::int32_t f = 0; f < kFrames; ++f)
        {
            const double x = 1.0 * rig.input(2)[f];
            l[f] += mixer.panLaw(1.0 - x) * rig.input(1)[f] * unitGains[f];
            r[f] += mixer.panLaw(x) * rig.input(1)[f] * unitGains[f];
        }
        const std::vector<double> scales = rampGains(kFrames, p0, p1);
        const std::vector<double> gains = rampGains(kFrames, g0, g1);
        for (std::int32_t f = 0; f < kFrames; ++f)
        {
            const double x = scales[f] * rig.input(6)[f];
            l[f] += mixer.panLaw(1.0 - x) * rig.input(5)[f] * gains[f];
            r[f] += mixer.panLaw(x) * rig.input(5)[f] * gains[f];
        }
        rig.render();
        EXPECT_EQ(rig.channel(0), left.push(l));
        EXPECT_EQ(rig.channel(1), right.push(r));
    };

    // First block after activation: both records ramp up from 0.
    expectBlock(0.0, posA, 0.0 * 1.0 * 0.5, gainA * 1.0 * 0.5);
    // A changed control is approached by a ramp over the next block, starting from the value the
    // last block ended on. The final call changes nothing and therefore expects constant gain and
    // position scale.
    const double gainB = controls.set(1, 0.6);
    const double posB = controls.set(2, 0.25);
    expectBlock(posA, posB, gainA * 1.0 * 0.5, gainB * 1.0 * 0.5);
    expectBlock(posB, posB, gainB * 1.0 * 0.5, gainB * 1.0 * 0.5);
}

TEST(VLOpOutputTest, CompressorLimitsEachChannelWithTheWorkingSettings)
{
    VLRenderEngineAttributes engine;
    // The third argument is the channel count, which decides how many compressors the activation
    // prepares.
    engine.configure(48000.0, 1.0, 2, 2);
    VLOpOutput op(&engine);
    ASSERT_TRUE(op.setPortCount(1, 1));
    op.setActive(true);
    ASSERT_EQ(op.getPreparedChannelCount(), 2);
    for (std::int32_t c = 0; c < 2; ++c)
    {
        const VLCompressor* compressor = op.getCompressor(c);
        ASSERT_NE(compressor, nullptr);
        EXPECT_EQ(compressor->getThreshold(), op.getCompressorThreshold());
        EXPECT_EQ(compressor->getThresholdScale(), 1.0);
        EXPECT_EQ(compressor->getRollOff(), op.getCompressorRollOff());
        EXPECT_EQ(compressor->getSampleRate(), 48000.0);
    }
    EXPECT_NE(op.getCompressor(0), op.getCompressor(1));
    // An index past the prepared channels gives null.
    EXPECT_EQ(op.getCompressor(2), nullptr);

    // A loud input is limited exactly as a compressor of those settings limits it.
    VLCompressor reference;
    // The reference needs the same settings and then the same blocks in the same order, because
    // its state carries over from one block to the next. Its output already contains the delay, so
    // no Delay32 is used here.
    reference.prepare(true, 48000.0);
    reference.setThresholdScale(1.0);
    reference.setRollOff(op.getCompressorRollOff());
    reference.setThreshold(op.getCompressorThreshold());
    op.noteOn(60, 1.0);
    op.setPreCompressionVolume(1.0);
    OutputRig rig(op, 1, 2);
    for (std::int32_t block = 0; block < 4; ++block)
    {
        Block loud(kFrames);
        // Peaks of 0.9 are about twice the threshold of 0.456.
        for (std::int32_t f = 0; f < kFrames; ++f)
            loud[f] = rig.input(0)[f] = 0.9 * std::sin((block * kFrames + f) * 0.05);
        Block expected(kFrames, 0.0);
        for (std::int32_t f = 0; f < kFrames; ++f)
            expected[f] += 1.0 * loud[f];
        reference.process(expected.data(), kFrames);
        rig.render();
        EXPECT_EQ(rig.channel(0), expected) << "block " << block;
        EXPECT_EQ(rig.channel(1), expected) << "block " << block;
    }
    // Makes sure that limiting took place. Below the threshold both sides would just delay, and
    // the comparisons above would say little.
    EXPECT_GT(op.getCompressor(0)->getRatio(), 1.0);

    // The working setters leave the compressors alone until the next activation or block.
    op.setCompressorThreshold(0.8);
    op.setCompressorRollOff(0.5);
    EXPECT_EQ(op.getCompressor(0)->getThreshold(), 0.4559999831756577);
    // Activating an operator that is already active hands the working settings to its compressors.
    op.setActive(true);
    EXPECT_EQ(op.getCompressor(0)->getThreshold(), 0.8);
    EXPECT_EQ(op.getCompressor(1)->getRollOff(), 0.5);
    // Applying the block replaces the working values 0.8 and 0.5 with the stored ones, and the new
    // threshold reaches the compressors without another activation.
    op.applyAttributes(op.getAttributeBlock());
    EXPECT_EQ(op.getCompressorThreshold(), op.getRealValue(4));
    EXPECT_EQ(op.getCompressor(0)->getThreshold(), op.getRealValue(4));
    EXPECT_EQ(op.getCompressorRollOff(), 3.799999954085797);
}

TEST(VLOpOutputTest, ChannelsLimitedInOnePassMatchTheirOwnCompressorsWhenAGroupJoins)
{
    // A loud mono input reaches both channels alike, through one compressor pass while no
    // group adds anything (silent or unconnected). Once a panned group sounds, each channel
    // goes on from the state the shared pass left, exactly as a compressor of its own would.
    VLRenderEngineAttributes engine;
    engine.configure(48000.0, 1.0, 2, 2);
    VLOpOutput op(&engine);
    ASSERT_EQ(op.getPortCount(1), 5); // the mono input and one panned group
    op.setActive(true);
    op.noteOn(60, 1.0);
    op.setPreCompressionVolume(0.75);
    const double gain = 0.75 * 1.0; // volume x level, unbound group gain 1
    VLCompressor references[2];
    // Each channel has its own reference from the first block on. They show the state that the
    // operator's compressors must have when the two channels begin to differ.
    for (VLCompressor& reference : references)
    {
        reference.prepare(true, 48000.0);
        reference.setThresholdScale(1.0);
        reference.setRollOff(op.getCompressorRollOff());
        reference.setThreshold(op.getCompressorThreshold());
    }
    const double* zeros = engine.getZeroBlock();
    ASSERT_NE(zeros, nullptr);

    struct Phase
    {
        const char* name;
        std::int32_t blocks;
        bool unconnected;  // the group's inputs read the engine's block of zeros
        double groupLevel; // else the group's signal amplitude (0: silent)
    };
    // The order matters, because the compressor state runs on through the 18 blocks: the channels
    // are alike at first, differ while the group sounds, and then get equal input again although
    // their compressors may still hold different states.
    const Phase phases[] = {
        {"unconnected group", 6, true, 0.0},
        {"silent group", 3, false, 0.0},
        {"sounding group", 5, false, 0.4},
        {"silent again", 4, false, 0.0},
    };
    Block mono(kFrames), signal(kFrames), position(kFrames), secondPosition(kFrames, 0.0);
    std::int32_t block = 0;
    for (const Phase& phase : phases)
    {
        for (std::int32_t b = 0; b < phase.blocks; ++b, ++block)
        {
            SCOPED_TRACE(std::string(phase.name) + ", block " + std::to_string(block));
            for (std::int32_t f = 0; f < kFrames; ++f)
            {
                const double t = block * kFrames + f;
                // The slow factor climbs from 1 to 1.5 and returns to about 1 over the 18 blocks,
                // so the load on the compressor keeps changing. Peaks reach about 0.95 x 1.5 x
                // 0.75 = 1.07 against a threshold of 0.456.
                mono[f] = 0.95 * std::sin(t * 0.031) * (1.0 + 0.5 * std::sin(t * 0.0007));
                signal[f] = phase.groupLevel * std::cos(t * 0.05);
                // Moves from 0.2 towards 0.8 within a block, so a sounding group feeds the two
                // channels unequally.
                position[f] = 0.2 + 0.6 * f / kFrames;
            }
            // The fifth input is the group's unused one and reads the block of zeros in each
            // phase.
            const double* inputs[5] = {mono.data(), signal.data(), position.data(),
                                       secondPosition.data(), zeros};
            if (phase.unconnected)
                inputs[1] = inputs[2] = inputs[3] = zeros;

            Block expected[2] = {Block(kFrames, 0.0), Block(kFrames, 0.0)};
            Block mixed[2] = {Block(kFrames), Block(kFrames)};
            // Rebuilds the sum that goes into the compressors: the mono part first, then the group
            // added by mixIntoSums. Start and end values are equal, since neither gain nor
            // position scale moves in this test.
            for (Block& m : mixed)
                for (std::int32_t f = 0; f < kFrames; ++f)
                    m[f] = 0.0 + gain * mono[f];
            double* sums[2] = {mixed[0].data(), mixed[1].data()};
            VLSurroundMixer::getInstance()->mixIntoSums(sums, 2, inputs[1], kFrames, inputs[2], 1.0,
                                                        1.0, inputs[3], gain, gain);
            for (std::int32_t c = 0; c < 2; ++c)
                references[c].processAdding(mixed[c].data(), expected[c].data(), kFrames);

            Block channels[2] = {Block(kFrames, 0.0), Block(kFrames, 0.0)};
            double* outputs[2] = {channels[0].data(), channels[1].data()};
            op.process(5, inputs, 2, outputs, kFrames, nullptr);
            for (std::int32_t c = 0; c < 2; ++c)
            {
                // Compares bits, so even 0.0 against -0.0 fails. ASSERT stops at the first block
                // that differs, because its compressor state feeds the blocks after it.
                ASSERT_EQ(
                    std::memcmp(channels[c].data(), expected[c].data(), kFrames * sizeof(double)),
                    0)
                    << "channel " << c;
                EXPECT_EQ(op.getCompressor(c)->getRatio(), references[c].getRatio());
            }
        }
    }
    EXPECT_GT(references[0].getRatio(), 1.0);
}

TEST_F(FreshOutput, WorkingSettersLimitToTheParameterRanges)
{
    struct Case
    {
        double value;
        double volume;
        double rollOff;
        double threshold;
    };
    const double volumeMin = 0.0010000000474974513;
    const double thresholdMax = 0.9900000095367432;
    // Unlike setRealValue, these setters limit the value and do not refuse it: 7.0 becomes 1.0,
    // 4.0 or 0.99 depending on the range, and NaN becomes the minimum. The upper ends can be
    // reached here, so a working volume of exactly 1.0 is possible.
    const Case cases[] = {
        {kNaN, volumeMin, 0.0, 0.1},
        {-1.0, volumeMin, 0.0, 0.1},
        {0.5, 0.5, 0.5, 0.5},
        {1.0, 1.0, 1.0, thresholdMax},
        {7.0, 1.0, 4.0, thresholdMax},
        {std::numeric_limits<double>::infinity(), 1.0, 4.0, thresholdMax},
    };
    const VLOpOutput::Attributes before = blockOf(op);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        op.setPreCompressionVolume(c.value);
        op.setCompressorRollOff(c.value);
        op.setCompressorThreshold(c.value);
        EXPECT_EQ(op.getPreCompressionVolume(), c.volume);
        EXPECT_EQ(op.getCompressorRollOff(), c.rollOff);
        EXPECT_EQ(op.getCompressorThreshold(), c.threshold);
    }
    // The working values live beside the block: after the eighteen calls its bytes must be
    // unchanged.
    EXPECT_EQ(std::memcmp(&before, op.getAttributeBlock(), sizeof before), 0);
}

TEST(VLOpOutputTest, ChannelsAreGuarded)
{
    // More engine channels than an Output serves: eight are prepared and the rest left alone.
    VLRenderEngineAttributes engine;
    engine.configure(44100.0, 1.0, 12, 2);
    VLOpOutput op(&engine);
    ASSERT_TRUE(op.setPortCount(1, 1));
    op.setActive(true);
    EXPECT_EQ(op.getPreparedChannelCount(), VLOpOutput::kMaxChannels);
    op.noteOn(60, 1.0);
    OutputRig wide(op, 1, 12);
    std::fill(wide.input(0).begin(), wide.input(0).end(), 0.25);
    wide.render(-1.0);
    // The first block opens with the 32 silent samples of the delay. The second holds the constant
    // from start to end, so one expected value fits the whole block.
    wide.render(-1.0);
    for (std::int32_t c = 0; c < 12; ++c)
    {
        SCOPED_TRACE(c);
        // 0.25 is below the threshold, so channels 0 to 7 get the base plus input times volume,
        // while channels 8 to 11 keep the base.
        const double expected = c < 8 ? -1.0 + 0.25 * op.getPreCompressionVolume() : -1.0;
        EXPECT_EQ(wide.channel(c), Block(kFrames, expected));
    }

    // Fewer channels in the call than prepared: only those are written.
    OutputRig narrow(op, 1, 1);
    std::fill(narrow.input(0).begin(), narrow.input(0).end(), 0.25);
    // One block is enough here, because the compressor of channel 0 still holds 32 samples of the
    // same 0.25 from the wide renders.
    narrow.render();
    EXPECT_EQ(narrow.channel(0), Block(kFrames, 0.25 * op.getPreCompressionVolume()));

    // Inactive: the part's channels are left as they are.
    op.setActive(false);
    EXPECT_EQ(op.getPreparedChannelCount(), 0);
    EXPECT_EQ(op.getCompressor(0), nullptr);
    wide.render(-1.0);
    for (std::int32_t c = 0; c < 12; ++c)
    {
        EXPECT_EQ(wide.channel(c), Block(kFrames, -1.0));
    }

    // Without engine channels nothing is prepared or written.
    VLRenderEngineAttributes silent;
    silent.configure(44100.0, 1.0, 0, 2);
    VLOpOutput none(&silent);
    none.setActive(true);
    EXPECT_EQ(none.getPreparedChannelCount(), 0);
    OutputRig rig(none, 5, 2);
    rig.render(3.0);
    // The base of 3.0 is still there, so nothing was added or cleared.
    EXPECT_EQ(rig.channel(0), Block(kFrames, 3.0));
}

TEST(VLOpOutputTest, CloneOwnsItsChannelsAndRecords)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(1);
    auto source = std::make_unique<VLOpOutput>(&engine);
    bindInputs(*source, controls, {{1, 0}});
    source->setActive(true);
    source->setCompressorThreshold(0.3);
    source->noteOn(60, 1.0);
    std::unique_ptr<VLOpOutput> copy = test::cloneAs(*source);
    ASSERT_NE(copy, nullptr);
    // The copy takes over the working values and the level, but neither the active state nor the
    // compressors. It has to be activated before it can render.
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(copy->getPreparedChannelCount(), 0);
    EXPECT_EQ(copy->getCompressorThreshold(), 0.3);
    EXPECT_EQ(copy->getLevel(), 1.0);
    EXPECT_EQ(std::memcmp(copy->getAttributeBlock(), source->getAttributeBlock(), 40), 0);
    EXPECT_NE(copy->getId(), source->getId());
    // This is the smart pointer's reset and not the operator's: the source is destroyed, and
    // anything the copy still shared with it would now dangle.
    source.reset();
    copy->setActive(true);
    EXPECT_EQ(copy->getPreparedChannelCount(), 2);
    OutputRig rig(*copy, 5, 2);
    // No samples are checked; the point is that the copy renders without its source.
    rig.render();
}

TEST(VLOpOutputTest, ProcessAllocatesNothing)
{
    VLRenderEngineAttributes engine;
    ControlValueBank controls(2);
    VLOpOutput op(&engine);
    ASSERT_TRUE(op.setPortCount(1, 13));
    // Binds the gain of group 0 and the position of group 1, so the counted blocks run with bound
    // and unbound inputs. Thirteen inputs are the most the operator accepts.
    bindInputs(op, controls, {{1, 0}, {6, 1}});
    op.setActive(true);
    OutputRig rig(op, 13, 2);
    for (std::int32_t i = 0; i < 13; ++i)
        std::fill(rig.input(i).begin(), rig.input(i).end(), 0.01 * i);
    // Rendered before the counter exists, so memory taken on a first block would not be counted
    // against the later ones.
    rig.render();
    {
        // Counts until the end of this scope. The rig's own render only refills blocks it already
        // has, so an allocation counted here points to the operator.
        AllocationCounter counter;
        for (std::int32_t b = 0; b < 4; ++b)
            rig.render();
        op.releaseNote();
        rig.render();
        EXPECT_EQ(counter.allocations(), 0u);
    }
}

// processReplacing must leave exactly what clearing the blocks and calling process leaves,
// whatever the blocks held: through the shared compressor pass (also when the first channel has
// no block and with lengths the compressor takes in part-blocks), with a panned group (one
// compressor per channel), while the compressor acts, and on blocks past the prepared channels.
TEST(VLOpOutputTest, ReplacingWritesTheBitsOfAddingIntoClearedBlocks)
{
    struct Case
    {
        bool panned;
        bool firstBlockMissing;
        std::int32_t frames;
    };
    for (const Case& test : {Case{false, false, kFrames}, Case{true, false, kFrames},
                             Case{false, true, kFrames}, Case{false, false, 200},
                             Case{true, true, 200}})
    {
        SCOPED_TRACE(testing::Message() << (test.panned ? "panned group, " : "mono only, ")
                                        << (test.firstBlockMissing ? "no first block, " : "")
                                        << test.frames << " frames");
        VLRenderEngineAttributes engine;
        VLOpOutput adding(&engine);
        VLOpOutput replacing(&engine);
        // Both operators get the same setup and later the same inputs, so their levels and
        // compressors stay in step, and a difference can come from the way of writing alone.
        for (VLOpOutput* op : {&adding, &replacing})
        {
            // The panned case skips the call and keeps the default group. For mono the count drops
            // from 5 to 1, which counts as a change and returns true.
            ASSERT_TRUE(test.panned || op->setPortCount(1, 0)); // one group by default, else none
            op->setActive(true);
            op->setPreCompressionVolume(0.5);
        }
        constexpr std::int32_t kChannels = 3; // one more than the engine prepares
        Block inputs[5];
        std::vector<const double*> inputPointers;
        for (Block& b : inputs)
        {
            b.assign(kFrames, 0.0);
            inputPointers.push_back(b.data());
        }
        std::vector<Block> added(kChannels, Block(kFrames)), written(kChannels, Block(kFrames));
        std::vector<double*> addedPointers, writtenPointers;
        for (std::int32_t c = 0; c < kChannels; ++c)
        {
            // A null pointer marks a channel that has no block; the comparison below starts after
            // it.
            const bool missing = test.firstBlockMissing && c == 0;
            addedPointers.push_back(missing ? nullptr : added[c].data());
            writtenPointers.push_back(missing ? nullptr : written[c].data());
        }
        for (std::int32_t block = 0; block < 6; ++block)
        {
            for (std::int32_t f = 0; f < kFrames; ++f)
            {
                // Loud enough in block 3 for the compressor to act.
                const double loud = block == 3 ? 8.0 : 0.25;
                inputs[0][f] = loud * std::sin((block * kFrames + f) * 0.05);
                inputs[1][f] = 0.125 * std::cos(f * 0.1);
                inputs[2][f] = f / 256.0;
            }
            for (std::int32_t c = 0; c < kChannels; ++c)
            {
                std::fill(added[c].begin(), added[c].end(), 0.0);
                // NaN survives an addition, so a sample that is added to or left unwritten shows
                // up in the comparison.
                std::fill(written[c].begin(), written[c].end(), kNaN);
            }
            const auto count = static_cast<std::int32_t>(test.panned ? 5 : 1);
            adding.process(count, inputPointers.data(), kChannels, addedPointers.data(),
                           test.frames, nullptr);
            ASSERT_TRUE(replacing.processReplacing(count, inputPointers.data(), kChannels,
                                                   writtenPointers.data(), test.frames, nullptr));
            // Samples past test.frames are not part of the call and are not compared. Channel 2
            // lies past the prepared channels but is compared too, so processReplacing has to turn
            // its NaN into zeros.
            for (std::int32_t c = test.firstBlockMissing ? 1 : 0; c < kChannels; ++c)
                EXPECT_EQ(0, std::memcmp(added[c].data(), written[c].data(),
                                         sizeof(double) * static_cast<std::size_t>(test.frames)))
                    << "block " << block << ", channel " << c;
        }
        replacing.setActive(false);
        // Filled with NaN again so that a write by the inactive operator would be noticed.
        std::fill(written[1].begin(), written[1].end(), kNaN);
        EXPECT_FALSE(replacing.processReplacing(1, inputPointers.data(), kChannels,
                                                writtenPointers.data(), kFrames, nullptr));
        EXPECT_TRUE(std::isnan(written[1][0])); // the caller clears them
    }
}

} // namespace
