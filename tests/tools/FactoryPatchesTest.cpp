// The factory patches in a bare voice: each loads from its stored bytes, and every one that needs no key sounds by
// itself (with a tone at the inputs for the effects), so a patch that the plug-in test finds
// silent is told apart from the plug-in around it.

#include "network/VLNetRoute.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpSum.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/ChunkBytes.h"
#include "tools/QuorvaneFactoryPatches.h"
#include "tools/VLPatchBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

using namespace velmora;
using namespace velmora::test;

TEST(FactoryPatchesTest, EveryPatchLoadsAndThoseWithoutKeysSoundByThemselves)
{
    const auto& patches = quorvaneFactoryPatches();
    ASSERT_GE(patches.size(), 12u);
    for (const QuorvaneFactoryPatch& patch : patches)
    {
        SCOPED_TRACE(patch.name);
        VoiceRig rig;
        ASSERT_EQ(rig.voice.loadPatchRiff(reparse(patch.build()), 0), 1);
        const std::int32_t output = rig.voice.findOutputOperator(0);
        ASSERT_GE(output, 0);
        rig.startLayer(0, output);
        for (std::int32_t k = 0; k < 16; ++k)
            rig.parameters.set(k, 0.0);
        for (std::int32_t n = 0; n < rig.voice.getNodeCount(0); ++n)
        {
            VLNetNode* node = rig.voice.getNode(0, n);
            for (std::int32_t i = 0; i < node->getControlMapSize(); ++i)
                if (node->getInputControlMap(i) >= 0)
                    printf("%s node %d in %d -> %d\n", patch.name, n, i, node->getInputControlMap(i));
        }
        if (patch.takesNotes)
            continue;
        // As the part starts a patch that runs without keys.
        rig.voice.noteOn(0, 1.0);
        double sum = 0.0;
        long phase = 0;
        for (int block = 0; block < 400; ++block)
        {
            rig.fillInputs([&](std::int32_t, std::int32_t f)
                           { return 0.3 * std::sin(2.0 * M_PI * 220.0 * double(phase + f) / 48000.0); });
            phase += kVoiceFrames;
            rig.renderBlock();
            for (const auto& channel : rig.outputs)
                for (double x : channel)
                {
                    ASSERT_TRUE(std::isfinite(x));
                    sum += x * x;
                }
        }
        EXPECT_GT(sum, 1e-3) << "silent";
    }
}

// The network reads the second of two routes from one source into one node from the source's
// previous block: a patch hears such a source twice, one internal block apart. No factory
// patch, as stored, has two.
TEST(FactoryPatchesTest, NoPatchFeedsOneNodeTwiceFromOneSource)
{
    for (const QuorvaneFactoryPatch& patch : quorvaneFactoryPatches())
    {
        SCOPED_TRACE(patch.name);
        VoiceRig rig;
        ASSERT_EQ(rig.voice.loadPatchRiff(reparse(patch.build()), 0), 1);
        ASSERT_GT(rig.voice.getRouteCount(0), 0);
        std::set<std::pair<std::int32_t, std::int32_t>> fed;
        for (std::int32_t r = 0; r < rig.voice.getRouteCount(0); ++r)
        {
            const VLNetRoute* route = rig.voice.getRoute(0, r);
            ASSERT_NE(route, nullptr);
            EXPECT_TRUE(fed.insert({route->getSourceNode(), route->getDestinationNode()}).second)
                << "node " << route->getSourceNode() << " feeds node "
                << route->getDestinationNode() << " twice";
        }
    }
}

// The builder refuses a second route from a node into a node it already feeds, whichever
// output and input, and a route to a port that is not there; either spoils the patch, which
// then builds to nothing and says which route it was. Routes from one node into several
// others stay free.
TEST(FactoryPatchesTest, BuilderRefusesASecondRouteFromOneSourceIntoOneNode)
{
    enum Node : std::int32_t
    {
        source,
        mix,
        other,
        output
    };
    struct Case
    {
        const char* name;
        Node from;
        std::int32_t output;
        Node to;
        std::int32_t input;
        const char* why;
    };
    const Case cases[] = {
        {"into another input of a node the source feeds", source, 0, mix, 1, "already feeds"},
        {"into the same input again", source, 0, mix, 0, "already feeds"},
        {"into an input the node lacks", other, 0, output, 7, "no such node or port"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLPatchBuilder builder;
        builder.make<VLOpConstantPcm>();
        builder.make<VLOpSum>().setPortCount(VLNetNode::kInputPort, 2);
        builder.make<VLOpSum>();
        builder.make<VLOpOutput>();
        ASSERT_TRUE(builder.connect(source, 0, mix, 0));
        ASSERT_TRUE(builder.connect(source, 0, other, 0));
        ASSERT_TRUE(builder.connect(mix, 0, output, 0));
        ASSERT_FALSE(builder.build().isNull());
        EXPECT_TRUE(builder.fault().empty());

        EXPECT_FALSE(builder.connect(c.from, c.output, c.to, c.input));
        EXPECT_TRUE(builder.build().isNull());
        const std::string route = "route from node " + std::to_string(c.from) + " output " +
                                  std::to_string(c.output) + " into node " + std::to_string(c.to) +
                                  " input " + std::to_string(c.input);
        EXPECT_NE(builder.fault().find(route), std::string::npos) << builder.fault();
        EXPECT_NE(builder.fault().find(c.why), std::string::npos) << builder.fault();
    }
}
