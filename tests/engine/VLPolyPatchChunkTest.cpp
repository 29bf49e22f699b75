// The layer patch form "ptch": writing a layer, reading it back byte for byte, and every way a
// stored patch can be damaged.

#include "network/VLControlValue.h"
#include "engine/VLPolyPatch.h"
#include "foundation/VLDataBlock.h"
#include "foundation/VLString.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpSum.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/ChunkBytes.h"
#include "tests/support/HandChunk.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Passes the text's length along with its characters. An empty text still makes a chunk, so a
// blank entry keeps its place and "Cutoff" stays at index 3.
VLSmartPtr<VLRiffPacker> stringChunk(std::int32_t id, const std::string& text)
{
    VLString s;
    s.assign(text.data(), static_cast<std::int32_t>(text.size()));
    return s.toRiff(id);
}

/** Input -> Sum (input 1 fed back from itself) -> Output, with two parameter texts. */
VLSmartPtr<VLRiffPacker> feedbackPatch(VLRenderEngineAttributes& engine)
{
    auto* sum = new VLOpSum(&engine);
    // Routes are folded into the port count on loading. With one input, the feedback route's input
    // 1 would land on input 0.
    sum->setPortCount(VLNetNode::kInputPort, 2);
    sum->setInputScale(1, 0.25);
    // Binds input 0 to parameter 3, the one that is named below and that the render test raises.
    sum->setInputControlMap(0, 3);
    VLSmartPtr<VLRiffPacker> names(new VLRiffPacker(makeChunkId("vana")));
    VLSmartPtr<VLRiffPacker> descriptions(new VLRiffPacker(makeChunkId("vade")));
    // A saved layer writes sixteen names and sixteen descriptions, so the patch needs as many for
    // the byte comparison to hold.
    for (int i = 0; i < 16; ++i)
    {
        names->addChild(stringChunk(makeChunkId("name"), i == 3 ? "Cutoff" : ""));
        descriptions->addChild(stringChunk(makeChunkId("desc"), i == 3 ? "Filter cutoff" : ""));
    }
    // Route sources count from the operator's own index: for the Sum at 1, -1 means node 0 and 0
    // means itself; for the Output at 2, -1 means node 1.
    return patchOf({names, descriptions, operatorWithRoutes(new VLOpInput(&engine), {}),
                    operatorWithRoutes(sum, {routeChunk(-1, 0, 0), routeChunk(0, 0, 1)}),
                    operatorWithRoutes(new VLOpOutput(&engine), {routeChunk(-1, 0, 0)})});
}

TEST(LayerPatchFormTest, LoadsRendersAndWritesBackByteForByte)
{
    VoiceRig rig;
    const std::vector<std::uint8_t> stored = serialise(feedbackPatch(rig.engine));
    VLSmartPtr<VLObject> bytes(
        new VLDataBlock(stored.data(), static_cast<std::int32_t>(stored.size())));
    // A load returns 1 when it succeeds and 14 when it is refused.
    ASSERT_EQ(rig.voice.loadLayer(bytes, 1), 1);
    EXPECT_TRUE(rig.voice.isLayerLoaded(1));
    // The Sum brings two routes, the Output one and the Input none.
    EXPECT_EQ(rig.voice.getNodeCount(1), 3);
    EXPECT_EQ(rig.voice.getRouteCount(1), 3);
    EXPECT_EQ(rig.voice.findOutputOperator(1), 2);
    EXPECT_TRUE(rig.voice.getParameterName(1, 3)->equals("Cutoff"));
    EXPECT_TRUE(rig.voice.getParameterDescription(1, 3)->equals("Filter cutoff"));
    // An index below sixteen without a text gives an empty string; index 16, one past the end,
    // gives a null pointer.
    EXPECT_EQ(rig.voice.getParameterName(1, 0)->length(), 0);
    EXPECT_TRUE(rig.voice.getParameterName(1, 16).isNull());
    auto* sum = dynamic_cast<VLOperator*>(rig.voice.getNode(1, 1));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->getControlValues(), rig.parameters.vector());
    EXPECT_EQ(sum->getInputControlMap(0), 3);

    rig.parameters.set(3, 1.0);
    rig.startLayer(1, 2);
    rig.voice.noteOn(60, 1.0);
    rig.fillInputs([](std::int32_t, std::int32_t f) { return 0.25 * std::sin(0.05 * f); });
    // Adds magnitudes, since the positive and negative halves of a sine could cancel in a plain
    // sum.
    double energy = 0.0;
    for (int block = 0; block < 3; ++block)
    {
        rig.renderBlock();
        for (double v : rig.outputs[0])
            energy += std::abs(v);
    }
    EXPECT_GT(energy, 0.0);

    // Saving after rendering also shows that the parameter value and the blocks played leave no
    // trace in the stored bytes.
    const VLSmartPtr<VLRiffPacker> written = rig.voice.saveLayerPatch(1);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(serialise(written), stored);
}

/** The bytes of a serialised list chunk without payload with one more child appended: the
    size and the child count grow, the child goes after the others. */
std::vector<std::uint8_t> withChild(std::vector<std::uint8_t> chunk,
                                    const std::vector<std::uint8_t>& child)
{
    // Reads a little-endian number, so 2C 01 00 00 gives 300. The top byte is widened to unsigned
    // first, because a byte of 128 or more shifted by 24 does not fit a signed int.
    auto field = [&chunk](std::size_t at)
    {
        return static_cast<std::uint32_t>(chunk[at] | chunk[at + 1] << 8 | chunk[at + 2] << 16 |
                                          static_cast<std::uint32_t>(chunk[at + 3]) << 24);
    };
    auto put = [&chunk](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            chunk[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The header holds the size at byte 12, the payload length at 16 and the child count at 20.
    EXPECT_EQ(field(16), 0u); // no payload to keep after the children
    // The size grows by the child's full length, its own header and trailer included.
    put(12, field(12) + static_cast<std::uint32_t>(child.size()));
    put(20, field(20) + 1);
    // The last four bytes are the chunk's trailer, which must stay at the end, so the child goes
    // in just before it. The trailer's value is carried over as it was.
    chunk.insert(chunk.end() - 4, child.begin(), child.end());
    return chunk;
}

// Compares the writer with chunks assembled by hand, which shows a layout mistake that reader and
// writer share and a round trip would miss. The operators' own records still come from
// packOperator; the hand-made part is what surrounds them.
TEST(LayerPatchFormTest, WrittenPatchHasTheHandWorkedLayout)
{
    // Three operators: 0 fed back from 1, 1 fed from 0, and a two-input Sum fed from 1 on
    // input 1 and from 0 on input 0, in that route order.
    VoiceRig rig;
    auto* sum = new VLOpSum(&rig.engine);
    sum->setPortCount(VLNetNode::kInputPort, 2);
    VLSmartPtr<VLRiffPacker> names(new VLRiffPacker(makeChunkId("vana")));
    names->addChild(stringChunk(makeChunkId("name"), "Gain"));
    // Operator 0 names its source as 0 + 1 = 1, an operator stored after it, so a route may point
    // forward. For the Sum at 2, -1 gives 1 and -2 gives 0.
    ASSERT_EQ(
        rig.voice.loadPatchRiff(
            patchOf({names,
                     operatorWithRoutes(new VLOpPassThrough(&rig.engine), {routeChunk(1, 0, 0)}),
                     operatorWithRoutes(new VLOpPassThrough(&rig.engine), {routeChunk(-1, 0, 0)}),
                     operatorWithRoutes(sum, {routeChunk(-1, 0, 1), routeChunk(-2, 0, 0)})}),
            0),
        1);

    // A route's payload is 24 bytes: eight zero bytes, then relative source, output, input and a
    // zero, four bytes each.
    auto route = [](std::int32_t relative, std::int32_t output, std::int32_t input)
    {
        Bytes payload(8, 0);
        const Bytes fields = int32s({relative, output, input, 0});
        payload.insert(payload.end(), fields.begin(), fields.end());
        return handChunk("rout", payload);
    };
    // Takes the operator's record without routes, which withChild then appends in the order they
    // were loaded.
    auto op = [&rig](std::int32_t node)
    { return serialise(dynamic_cast<VLOperator*>(rig.voice.getNode(0, node))->packOperator()); };
    std::vector<Bytes> nameChunks = {
        handChunk("name", {}, {handChunk("str ", {'G', 'a', 'i', 'n'})})};
    // One name was loaded, yet fifteen bare chunks follow it. An empty name has no "str " child.
    nameChunks.resize(16, handChunk("name", {}));
    // Fixes the order of the children: version, names, descriptions, then the operators by node
    // index. The descriptions are written although the loaded patch had none.
    const Bytes expected =
        handChunk("ptch", {},
                  {handVersion(), handChunk("vana", {}, nameChunks),
                   handChunk("vade", {}, std::vector<Bytes>(16, handChunk("desc", {}))),
                   withChild(op(0), route(1, 0, 0)), withChild(op(1), route(-1, 0, 0)),
                   withChild(withChild(op(2), route(-1, 0, 1)), route(-2, 0, 0))});
    EXPECT_EQ(serialise(rig.voice.saveLayerPatch(0)), expected);
}

// A layer without operators gives a null patch instead of an empty one. Names are shortened on
// loading, while a description of 300 characters is kept whole.
TEST(LayerPatchFormTest, EmptyLayerSavesNothingAndTextsAreCut)
{
    VoiceRig rig;
    EXPECT_TRUE(rig.voice.saveLayerPatch(0).isNull());

    VLSmartPtr<VLRiffPacker> names(new VLRiffPacker(makeChunkId("vana")));
    names->addChild(stringChunk(makeChunkId("name"), "A name of 25 bytes long!!"));
    VLSmartPtr<VLRiffPacker> descriptions(new VLRiffPacker(makeChunkId("vade")));
    descriptions->addChild(stringChunk(makeChunkId("desc"), std::string(300, 'd')));
    const std::int32_t assign = 1;
    ASSERT_EQ(rig.voice.loadPatchRiff(
                  patchOf({names, descriptions, leafChunk(makeChunkId("puse"), &assign, 4),
                           operatorWithRoutes(new VLOpPassThrough(&rig.engine), {})}),
                  0),
              1);
    // The first 18 of the 25 characters remain.
    EXPECT_TRUE(rig.voice.getParameterName(0, 0)->equals("A name of 25 bytes"));
    EXPECT_EQ(rig.voice.getParameterDescription(0, 0)->length(), 300);
    // Parameter 1 had no chunk in the patch and reads as an empty text, not as null.
    EXPECT_EQ(rig.voice.getParameterName(0, 1)->length(), 0);
    EXPECT_EQ(rig.voice.getAutoAssignPending(), 1);
    // "puse" is read, never written.
    const VLSmartPtr<VLRiffPacker> written = rig.voice.saveLayerPatch(0);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written->countChildren(makeChunkId("puse")), 0);
    EXPECT_EQ(written->findChild(makeChunkId("vana"))->countChildren(makeChunkId("name")), 16);
}

// Out-of-range route numbers are brought into range instead of failing the load. For operator 0,
// relative source -1 gives index -1, which folds to 2 among four operators.
TEST(LayerPatchFormTest, RoutesAreFoldedIntoRangeAndASecondOutputBecomesAPassThrough)
{
    VoiceRig rig;
    auto* sum = new VLOpSum(&rig.engine);
    sum->setPortCount(VLNetNode::kInputPort, 4);
    const VLSmartPtr<VLRiffPacker> patch = patchOf({
        // Relative -1 from the first of four operators comes from operator 2; input 5 of a
        // 4-input Sum folds to 2.
        operatorWithRoutes(sum, {routeChunk(-1, 0, 5), routeChunk(INT_MIN, 7, 3)}),
        operatorWithRoutes(new VLOpOutput(&rig.engine), {routeChunk(-1, 0, 0)}),
        operatorWithRoutes(new VLOpInput(&rig.engine), {}),
        operatorWithRoutes(new VLOpOutput(&rig.engine), {routeChunk(-3, 0, 0)}),
    });
    ASSERT_EQ(rig.voice.loadPatchRiff(patch, 0), 1);
    // The first Output in the patch keeps its kind. The later one at index 3 is replaced, but it
    // keeps its place and its incoming route.
    EXPECT_EQ(rig.voice.findOutputOperator(0), 1);
    EXPECT_STREQ(rig.voice.getNode(0, 3)->getClassName(),
                 VLOpPassThrough(&rig.engine).getClassName());
    struct Expected
    {
        std::int32_t source, output, destination, input;
    };
    // The most negative relative source counts as 0; output 7 of a one-output node folds
    // to 0.
    const Expected routes[] = {{2, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 1, 0}, {0, 0, 3, 0}};
    ASSERT_EQ(rig.voice.getRouteCount(0), 4);
    // Routes are numbered by destination operator and, within one operator, in the order of its
    // chunks.
    for (std::int32_t r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        const VLNetRoute* route = rig.voice.getRoute(0, r);
        EXPECT_EQ(route->getSourceNode(), routes[r].source);
        EXPECT_EQ(route->getSourceOutput(), routes[r].output);
        EXPECT_EQ(route->getDestinationNode(), routes[r].destination);
        EXPECT_EQ(route->getDestinationInput(), routes[r].input);
    }
}

TEST(LayerPatchFormTest, FoldIndex)
{
    struct Case
    {
        std::int32_t value, count, expected;
    };
    // Values already in range stay as they are. The others match a non-negative remainder by count
    // - 1, not by count: with four entries 5 gives 2, 6 gives 0 and -4 gives 2. A count of 1,
    // where that divisor would be zero, gives 0, and so does INT_MIN.
    const Case cases[] = {{5, 4, 2},  {-1, 4, 2}, {3, 4, 3},       {0, 4, 0},      {6, 4, 0},
                          {-4, 4, 2}, {9, 1, 0},  {INT_MIN, 4, 0}, {INT_MAX, 4, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(VLPolyPatch::foldIndex(c.value, c.count), c.expected)
            << c.value << " in " << c.count;
    }
}

// Each case first fills the layer with a good patch, so finding it empty afterwards is the work of
// the refused load.
TEST(LayerPatchFormTest, DamagedPatchesFailAndLeaveTheLayerEmpty)
{
    VoiceRig rig;
    VLSmartPtr<VLRiffPacker> noClass(new VLRiffPacker(makeChunkId("op  ")));
    VLSmartPtr<VLRiffPacker> unknownKind(new VLRiffPacker(makeChunkId("op  ")));
    // A kind number for which the rig's engine makes no operator.
    const std::int32_t kind = 0x000A;
    unknownKind->addChild(leafChunk(makeChunkId("clas"), &kind, 4));
    // Ten bytes end before the size field at byte 12 of a chunk header.
    const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 't', 'c'};

    struct Case
    {
        const char* name;
        VLSmartPtr<VLObject> object;
        // An empty message means that the log must stay entirely empty, without even the prefix.
        const char* message;
    };
    const Case cases[] = {
        {"no object", {}, ""},
        {"another root", VLSmartPtr<VLObject>(new VLRiffPacker(makeChunkId("ptcx"))),
         "Error:  Not a well-formed patch.\n"},
        {"operator without class",
         VLSmartPtr<VLObject>(
             patchOf({operatorWithRoutes(new VLOpInput(&rig.engine), {}), noClass})),
         "Error:  Not a well-formed patch.\n"},
        {"unknown kind", VLSmartPtr<VLObject>(patchOf({unknownKind})),
         "Error:  Patch loading error - no operator instance.\n"},
        {"bytes that are no chunk",
         VLSmartPtr<VLObject>(
             new VLDataBlock(garbage.data(), static_cast<std::int32_t>(garbage.size()))),
         ""},
        {"another object type", VLSmartPtr<VLObject>(new VLControlValue()), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rig.voice.loadPatchRiff(feedbackPatch(rig.engine), 2), 1);
        // Created after the good load, so that the captured text belongs to the refused one.
        const test::LogCapture log;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(rig.voice.loadLayer(c.object, 2), 14);
        // The message reaches the diagnostic log, and nothing the host's standard output.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        const std::string logged =
            std::string("[LOAD] velmora::VLPolyPatch::loadPatchRiff ") + c.message;
        EXPECT_EQ(log.text(), c.message[0] == 0 ? std::string() : logged);
        // The null object is refused as well, but what then becomes of the loaded layer is not
        // checked.
        if (!c.object.isNull())
        {
            EXPECT_FALSE(rig.voice.isLayerLoaded(2));
            EXPECT_EQ(rig.voice.getRouteCount(2), 0);
            EXPECT_EQ(rig.voice.findOutputOperator(2), -1);
            // The good patch named parameter 3 "Cutoff"; the texts have to go together with the
            // operators.
            EXPECT_EQ(rig.voice.getParameterName(2, 3)->length(), 0);
        }
    }
}

// The same single-bit changes are made with and without a checksum: they refuse the patch in the
// first form and go unnoticed in the second.
TEST(LayerPatchFormTest, BytesWrittenWithTheirChecksumMustMatchIt)
{
    VoiceRig rig;
    const VLSmartPtr<VLRiffPacker> patch = feedbackPatch(rig.engine);
    struct Case
    {
        const char* name;
        bool withChecksum;
        std::int32_t damagedOffset; // -1: none; -4: the trailer
        std::int32_t result;
    };
    // Offset 60: the fourth number of the version record, the first child's payload, which no
    // reader looks at; only the checksum can tell it was changed.
    const Case cases[] = {
        {"checksum, intact", true, -1, 1},
        {"checksum, a payload byte changed", true, 60, 14},
        {"checksum, trailer changed", true, -4, 14},
        {"no checksum, a payload byte changed", false, 60, 1},
        {"no checksum, trailer changed", false, -4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(patch->chunkSize()));
        patch->writeChunk(bytes.data(), c.withChecksum);
        if (c.damagedOffset != -1)
        {
            // The sign is tested before the cast, since -4 as an unsigned offset would lie far
            // outside the buffer. It selects the first byte of the trailer.
            const std::size_t at = c.damagedOffset < 0 ? bytes.size() - 4
                                                       : static_cast<std::size_t>(c.damagedOffset);
            // Flipping a bit changes the byte whatever it held, which storing a fixed value would
            // not ensure.
            bytes[at] ^= 0x01;
        }
        // Starts from three nodes, so that a refused load shows as a drop to none.
        ASSERT_EQ(rig.voice.loadPatchRiff(feedbackPatch(rig.engine), 2), 1);
        EXPECT_EQ(rig.voice.loadLayer(VLSmartPtr<VLObject>(new VLDataBlock(
                                          bytes.data(), static_cast<std::int32_t>(bytes.size()))),
                                      2),
                  c.result);
        EXPECT_EQ(rig.voice.getNodeCount(2), c.result == 1 ? 3 : 0);
    }
}

// Records that are too short are skipped one by one, and the load still succeeds.
TEST(LayerPatchFormTest, ShortRoutesAndFlagsAreIgnored)
{
    VoiceRig rig;
    // Two of the four bytes a flag takes. Read anyway, they would give 1, so the 0 expected below
    // shows that they were skipped.
    const std::uint8_t two[2] = {1, 0};
    const VLSmartPtr<VLRiffPacker> patch = patchOf(
        {leafChunk(makeChunkId("puse"), two, 2), operatorWithRoutes(new VLOpInput(&rig.engine), {}),
         operatorWithRoutes(new VLOpOutput(&rig.engine), {routeChunk(-1, 0, 0, 23)})});
    ASSERT_EQ(rig.voice.loadPatchRiff(patch, 0), 1);
    // The route was cut to 23 bytes, one less than its full payload.
    EXPECT_EQ(rig.voice.getRouteCount(0), 0);
    EXPECT_EQ(rig.voice.getAutoAssignPending(), 0);
}

} // namespace
