/*
 * Checks a waveshaper whose curve is a short list of breakpoints, from storage to rendered
 * samples. Points arrive through the setter or from a chunk, are brought into a normal form and
 * kept as integers up to 32767, and the curve is then played from a lookup table that maps inputs
 * from -1 to 1. The helpers build the stored byte layouts and read the points back, so the loader
 * and the setter are held to the same expected lists. The rendering tests add the input gain,
 * which ramps across a block and is remembered until a reset.
 */
#include "network/operators/VLOpSignalShaper.h"

#include "tests/network/operators/OperatorFixtures.h"
#include "tests/network/operators/SignalOperatorRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Clones.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace
{

using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Expected coordinates are the stored integer times this constant and are compared exactly;
// dividing by 32767 instead could round differently in the last bit.
constexpr double kFraction = 3.051850947599719e-05; // 1 / 32767

// Reads only the first count pairs, x before y, so whatever lies in the block's unused slots does
// not affect a comparison.
Points storedPoints(const VLOpSignalShaper& op)
{
    Points points;
    for (std::int32_t i = 0; i < op.getAttributes().count; ++i)
        points.emplace_back(op.getAttributes().points[2 * i], op.getAttributes().points[2 * i + 1]);
    return points;
}

/** The 132-byte block holding the points. */
std::vector<std::uint8_t> fixedBlock(const Points& points)
{
    // Sixteen pairs of 4-byte integers take 128 bytes and the count follows at 128. Callers must
    // pass at most 16 points, since a seventeenth would run into the count.
    std::vector<std::uint8_t> bytes(132, 0);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        storeInt32LE(bytes.data() + 8 * i, points[i].first);
        storeInt32LE(bytes.data() + 8 * i + 4, points[i].second);
    }
    storeInt32LE(bytes.data() + 128, static_cast<std::int32_t>(points.size()));
    return bytes;
}

/** An older record: 16 (double x, double y) pairs at pairsAt and the count at countAt, padded
    to 264 bytes. */
std::vector<std::uint8_t> doubleRecord(const std::vector<std::pair<double, double>>& points,
                                       std::size_t pairsAt, std::size_t countAt)
{
    // Sixteen pairs of doubles take 256 bytes, leaving 8 for the count and padding. Both layouts
    // used below fit exactly: pairs at 0 with the count at 256, or the count at 0 with pairs from
    // 8 to 264.
    std::vector<std::uint8_t> bytes(264, 0);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        storeDoubleLE(bytes.data() + pairsAt + 16 * i, points[i].first);
        storeDoubleLE(bytes.data() + pairsAt + 16 * i + 8, points[i].second);
    }
    storeInt32LE(bytes.data() + countAt, static_cast<std::int32_t>(points.size()));
    return bytes;
}

const Points kIdentity = {{0, 0}, {32767, 32767}};
// The middle x is 0.5 × 32767 = 16383.5 with the fraction cut off, so a tent given as doubles ends
// up as these same integers.
const Points kTent = {{0, 0}, {16383, 32767}, {32767, 0}};

using FreshSignalShaper = FreshOperatorTest<VLOpSignalShaper>;

TEST_F(FreshSignalShaper, DescribesItsPortsAndItsBreakpointParameter)
{
    expectFixedPorts(op, {"Input (index) Signal"}, {"Distorted Output Signal"});
    EXPECT_FALSE(op.getInputFlag(0));
    EXPECT_EQ(op.getParameterCount(), 1);
    EXPECT_STREQ(op.getParameterName(0), "Breakpoints");
    EXPECT_STREQ(op.getParameterDescription(0), "Segment Breakpoint Editor");
    EXPECT_EQ(op.getParameterType(0), VLParameterType::breakpoints);
    EXPECT_EQ(op.getParameterType(1), VLParameterType::none);
    EXPECT_EQ(op.getChoiceCount(0), 0);
    EXPECT_EQ(op.getIntValue(0), 0);
    EXPECT_EQ(op.getRealValue(0), 0.0);
    EXPECT_EQ(op.getChoiceIndex(0), 0);

    EXPECT_EQ(storedPoints(op), kIdentity);
    const double* points = nullptr;
    ASSERT_EQ(op.getBreakpoints(0, &points), 2);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(std::vector<double>(points, points + 4), (std::vector<double>{0.0, 0.0, 1.0, 1.0}));
    // Start from a valid pointer, so that the null expected next shows the call clears it for an
    // unknown parameter.
    points = op.getPoints();
    EXPECT_EQ(op.getBreakpoints(1, &points), 0);
    EXPECT_EQ(points, nullptr);

    const double pair[2] = {0.5, 0.5};
    EXPECT_EQ(op.setBreakpoints(1, 1, pair), 17);
    EXPECT_EQ(op.setBreakpoints(-1, 1, pair), 17);
    EXPECT_EQ(storedPoints(op), kIdentity);
    expectParameterRefusals(op);
}

TEST(VLOpSignalShaper, SetBreakpointsBringsThePointsIntoForm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> twenty;
    Points twentyKept;
    for (std::int32_t i = 0; i < 20; ++i)
    {
        twenty.push_back(i / 19.0);
        twenty.push_back(0.5);
        // Only 16 points are kept. The last of them, i = 15, has x 15 / 19, but as the new end of
        // the curve it is moved to 32767.
        if (i < 16)
            twentyKept.emplace_back(i < 15 ? static_cast<std::int32_t>(i / 19.0 * 32767) : 32767,
                                    16383);
    }
    struct Case
    {
        const char* name;
        std::vector<double> values;
        std::int32_t count;
        Points expected;
    };
    // Coordinates are multiplied by 32767, truncated and cut to their low 15 bits: -1.0 becomes
    // -32767 and then 1, while 2.0 becomes 65534 and then 32766. The folded counts both fit a step
    // of 14: 1 + 14 = 15 and -5 + 14 = 9.
    const Case cases[] = {
        {"ends are forced to x 0 and 1", {0.2, 0.3, 0.7, 0.9}, 2, {{0, 9830}, {32767, 29490}}},
        {"in order", {0.0, 0.0, 0.5, 1.0, 1.0, 0.0}, 3, kTent},
        {"equal x: the later point replaces the earlier",
         {0.0, 0.0, 0.5, 0.2, 0.5, 0.8, 1.0, 1.0},
         4,
         {{0, 0}, {16383, 26213}, {32767, 32767}}},
        {"sorted by x",
         {0.0, 0.1, 0.75, 0.5, 0.25, 0.9, 1.0, 0.0},
         4,
         {{0, 3276}, {8191, 29490}, {24575, 16383}, {32767, 0}}},
        {"coordinates wrap to 15 bits; NaN gives 0, huge values saturate",
         {0.0, -1.0, 0.5, nan, 0.6, 1e12, 1.0, 2.0},
         4,
         {{0, 1}, {16383, 0}, {19660, 32767}, {32767, 32766}}},
        {"more than 16 points keep the first 16", twenty, 20, twentyKept},
        // One point folds the count to 15; the block's other points are used as they are
        // (the identity's end point, then zeros), which collapses to two points.
        {"one point", {0.3, 0.6}, 1, {{0, 0}, {32767, 0}}},
        {"a negative count stores nothing and folds to 9", {}, -5, {{0, 0}, {32767, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLRenderEngineAttributes attributes;
        // Each case needs a new operator, because a folded count also takes in points already in
        // the block, here those of the default identity.
        VLOpSignalShaper op(&attributes);
        ASSERT_EQ(op.setBreakpoints(0, c.count, c.values.data()), 1);
        EXPECT_EQ(storedPoints(op), c.expected);
        const double* points = nullptr;
        ASSERT_EQ(op.getBreakpoints(0, &points), static_cast<std::int32_t>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(points[2 * i], c.expected[i].first * kFraction);
            EXPECT_EQ(points[2 * i + 1], c.expected[i].second * kFraction);
        }
    }
}

TEST(VLOpSignalShaper, LoaderReadsTheLayoutOfTheChunksVersion)
{
    const std::vector<std::pair<double, double>> tent = {{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}};
    // The extra bytes are not zero, so reading past the first 132 would show up in the points. The
    // two short variants below are one byte under their full size, which pins the length check to
    // its exact limit.
    std::vector<std::uint8_t> longer = fixedBlock(kTent);
    longer.resize(140, 0xAB);
    std::vector<std::uint8_t> shortBlock = fixedBlock(kTent);
    shortBlock.resize(131);
    std::vector<std::uint8_t> shortRecord = doubleRecord(tent, 0, 256);
    shortRecord.resize(263);
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> version;
        std::vector<std::uint8_t> attr;
        std::vector<std::uint8_t> ownPayload;
        Points expected;
    };
    // The version decides both where the points are and how they are encoded. The cases sit on
    // either side of each change: 0.9.2 against 0.9.3 moves the doubles from the op payload to
    // attr, and 1.2.0 against 1.3.0 switches to the fixed-point block. Data that is missing or too
    // short for the chosen layout gives the identity, not an error.
    const Case cases[] = {
        {"1.3.0: the fixed-point block", {1, 3, 0}, fixedBlock(kTent), {}, kTent},
        {"no record: the fixed-point block", {}, fixedBlock(kTent), {}, kTent},
        {"a longer block: its first 132 bytes", {1, 4, 0}, longer, {}, kTent},
        {"a shorter block: the identity", {1, 4, 0}, shortBlock, {}, kIdentity},
        {"1.2.0: doubles in attr", {1, 2, 0}, doubleRecord(tent, 0, 256), {}, kTent},
        {"0.9.3: doubles in attr", {0, 9, 3}, doubleRecord(tent, 0, 256), {}, kTent},
        {"1.2.0 with a short record: the identity", {1, 2, 0}, shortRecord, {}, kIdentity},
        {"1.2.0 with a fixed-point block: too short", {1, 2, 0}, fixedBlock(kTent), {}, kIdentity},
        {"0.9.2: doubles in the op payload", {0, 9, 2}, {}, doubleRecord(tent, 8, 0), kTent},
        {"0.9.2 without an op payload: the identity", {0, 9, 2}, fixedBlock(kTent), {}, kIdentity},
        {"a negative major wraps to a large version: the fixed-point block",
         {-1, 0, 0},
         fixedBlock(kTent),
         doubleRecord(tent, 8, 0),
         kTent},
        {"above the signed range: still the newest layout",
         {21475, 0, 0},
         fixedBlock(kTent),
         {},
         kTent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLRenderEngineAttributes attributes;
        VLOpSignalShaper op(&attributes,
                            craftChunk(kOpTypeSignalShaper, c.attr, c.version, c.ownPayload));
        EXPECT_EQ(storedPoints(op), c.expected);
        EXPECT_EQ(op.getPortCount(VLNetNode::kInputPort), 1);
        EXPECT_EQ(op.getPortCount(VLNetNode::kOutputPort), 1);
    }
}

TEST_F(FreshSignalShaper, ChunkRoundTripKeepsTheBlockByteForByte)
{
    const double values[] = {0.0, 0.25, 0.4, 0.9, 1.0, 0.1};
    ASSERT_EQ(op.setBreakpoints(0, 3, values), 1);
    // The middle term, 132, is the size of the fixed-point block; changing that layout changes the
    // expected total.
    EXPECT_NE(expectReloadsAlike(op, 196 + 132 + 68), nullptr);
}

TEST(VLOpSignalShaper, MapsSamplesThroughTheCurve)
{
    VLRenderEngineAttributes attributes;
    auto* op = new VLOpSignalShaper(&attributes);
    OperatorRig rig(attributes, op);
    rig.build();
    rig.fillInput(0, 0.5);
    rig.input(0)[1] = -1.0;
    rig.input(0)[2] = 7.0;
    Block out = rig.render();
    // Input 0.5 lies three quarters along the range from -1 to 1, and 0.75 × 4096 = 3072. The
    // curve gives 0.75 there, which maps back to 2 × 0.75 - 1 = 0.5.
    EXPECT_EQ(out[0], 0.5); // the identity, table entry 3072 of 4096
    EXPECT_EQ(out[1], -1.0);
    // The tolerance is needed because a last entry of 4095 / 4096 would map to about 0.9995, not
    // 1.
    EXPECT_NEAR(out[2], 1.0, 1e-3); // beyond the table: its last entry

    // A change of the points while active rebuilds the table at once.
    const double flat[] = {0.0, 0.75, 1.0, 0.75};
    ASSERT_EQ(op->setBreakpoints(0, 2, flat), 1);
    out = rig.render();
    for (double v : out)
        ASSERT_NEAR(v, 2.0 * 24575 * kFraction - 1.0, 1e-12);
}

TEST(VLOpSignalShaper, BoundControlRampsTheInputGainFromItsLastValue)
{
    VLRenderEngineAttributes attributes;
    auto* op = new VLOpSignalShaper(&attributes);
    // If this scale were applied, the ramp below would come out four times smaller.
    op->setInputScale(0, 0.25); // not applied
    OperatorRig rig(attributes, op);
    rig.bindInput(0, 2, 1.0);
    rig.build();
    rig.fillInput(0, 0.5);
    // Through the identity, input 0.5 with the gain ramping from 0 to 1 gives i / 512 exactly.
    Block out = rig.render();
    for (std::int32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], i / 512.0) << i;
    out = rig.render();
    // The second block starts from the gain the first one ended on, so there is no ramp left.
    for (double v : out)
        ASSERT_EQ(v, 0.5);
    rig.subject->reset(); // the remembered gain is 0 again
    out = rig.render();
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[128], 0.25);
}

TEST(VLOpSignalShaper, BindingIsResolvedWhenControlValuesArriveAfterActivation)
{
    VLRenderEngineAttributes attributes;
    ControlValueBank controls(16);
    controls.set(4, 1.0);
    struct Case
    {
        const char* name;
        std::int32_t map;
        double first; // out[0] of the first block: 0 when the gain ramps up from 0
    };
    const Case cases[] = {{"bound", 4, 0.0}, {"unbound: gain 1", -1, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLOpSignalShaper op(&attributes);
        op.setInputControlMap(0, c.map);
        op.setActive(true);
        // The control values come after activation on purpose: the mapping set earlier has to take
        // effect at this point, without another activation.
        op.setControlValues(controls.vector());
        Block in;
        in.fill(0.5);
        Block out;
        const double* inputs[1] = {in.data()};
        double* outputs[1] = {out.data()};
        op.process(1, inputs, 1, outputs, kBlock, nullptr);
        EXPECT_EQ(out[0], c.first);
        // A bound input is still ramping at the last frame, with gain 255 / 256, whereas an
        // unbound one has full gain from the first frame.
        EXPECT_EQ(out[255], c.map >= 0 ? 255 / 512.0 : 0.5);
    }
}

TEST(VLOpSignalShaper, InactiveWritesZerosCloneHasTheSameCurveAndRenderingAllocatesNothing)
{
    VLRenderEngineAttributes attributes;
    auto* op = new VLOpSignalShaper(&attributes);
    const double values[] = {0.0, 1.0, 0.5, 0.0, 1.0, 1.0};
    ASSERT_EQ(op->setBreakpoints(0, 3, values), 1);
    Block in;
    for (std::int32_t i = 0; i < kBlock; ++i)
        in[static_cast<std::size_t>(i)] = (i - 128) / 128.0;
    Block out;
    // Filled with a non-zero value so that the zeros must be written by process, not left over.
    // This call has to come before rig.build(), while the operator is still inactive.
    out.fill(5.0);
    const double* inputs[1] = {in.data()};
    double* outputs[1] = {out.data()};
    op->process(1, inputs, 1, outputs, kBlock, nullptr);
    for (double v : out)
        ASSERT_EQ(v, 0.0);

    std::unique_ptr<VLOpSignalShaper> copy = test::cloneAs(*op);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getId(), op->getId());
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(storedPoints(*copy), storedPoints(*op));

    OperatorRig rig(attributes, op);
    rig.build();
    rig.input(0) = in;
    Block rendered;
    {
        // The counter's scope holds only the render call, so allocations made while building the
        // rig or activating the copy are not counted.
        AllocationCounter counter;
        rendered = rig.render();
        EXPECT_EQ(counter.allocations(), 0u);
    }
    copy->setActive(true);
    copy->process(1, inputs, 1, outputs, kBlock, nullptr);
    // The copy gets the same input and was cloned before the original was activated, so equal
    // output shows that it builds its table from its own points.
    EXPECT_EQ(out, rendered);
    // At -1 the curve is at its top and at 0 close to its bottom, so the outputs are near 1 and
    // -1. This rules out two equal but flat or silent blocks.
    EXPECT_NE(out[0], out[128]); // really the V-shaped curve
}

} // namespace
