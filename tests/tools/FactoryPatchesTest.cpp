// The factory patches in a bare voice: each loads from its stored bytes, and every one that needs no key sounds by
// itself (with a tone at the inputs for the effects), so a patch that the plug-in test finds
// silent is told apart from the plug-in around it.

#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/ChunkBytes.h"
#include "tools/QuorvaneFactoryPatches.h"

#include <gtest/gtest.h>

#include <cmath>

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
