// A part whose one voice ends in a biquad feeding the Output runs its DC filters inside the
// biquad's loop when the renderer manager mixes it (VLPolyPatch::renderStreaming). The mix
// must hold the bits it holds when the filters run after the voice, as they do for a part
// rendered on its own, and so must the part's blocks where a meter reads them (unread, they
// may be left unwritten): the same part is rendered both ways, block by block, while the
// limiter acts, the filter glides, a new patch rises in and a released note falls.

#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/PartRig.h"
#include "tests/support/ReferencePatches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** The engine's input into a low-pass biquad whose corner a 3 Hz sine moves every block, so
    that its coefficients never stop gliding; into the Output. */
VLSmartPtr<VLRiffPacker> sweptInputPatch()
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    auto* one = new VLOpConstantPcm(&engine);
    auto* sweep = new VLOpOscillator(&engine);
    sweep->setInputScale(0, 3.0);
    auto* filter = new VLOpBiquad(&engine);
    filter->setChoiceIndex(0, 0); // low-pass
    filter->setInputScale(0, 2000.0);
    filter->setInputScale(1, 2.0);
    voice.addNode(0, one);
    voice.addNode(0, sweep);
    voice.addNode(0, new VLOpInput(&engine));
    voice.addNode(0, filter);
    voice.addNode(0, new VLOpOutput(&engine));
    voice.connect(0, 0, 0, 1, 0, false); // 1.0 -> sweep frequency
    voice.connect(0, 1, 0, 3, 0, false); // sweep -> centre frequency
    voice.connect(0, 0, 0, 3, 1, false); // 1.0 -> Q
    voice.connect(0, 2, 0, 3, 3, false); // input -> filter
    voice.connect(0, 3, 0, 4, 0, false); // filtered -> mono mix
    return voice.saveLayerPatch(0);
}

/** One part rendered on its own and one mixed as the renderer manager mixes it, driven
    alike. */
struct PartPair
{
    explicit PartPair(bool metered = false) : metered(metered)
    {
        mixed.part->setMetering(metered);
        for (std::int32_t c = 0; c < 2; ++c)
        {
            sums[c].assign(kInternalBlockFrames, 0.0);
            sumPointers[c] = sums[c].data();
        }
    }

    void both(const std::function<void(PartRig&)>& step)
    {
        step(alone);
        step(mixed);
    }

    /** Renders a block both ways and compares every bit: the mix (1 x the block, written as
        into a cleared block) and, metered, the blocks. */
    void renderAndCompare(std::int32_t block)
    {
        alone.renderBlock();
        mixed.renderMixedBlock(sumPointers);
        for (std::int32_t c = 0; c < 2; ++c)
        {
            for (std::int32_t i = 0; i < kInternalBlockFrames; ++i)
            {
                const double want = alone.outputs[c][static_cast<std::size_t>(i)];
                const double got = mixed.outputs[c][static_cast<std::size_t>(i)];
                const double sum = sums[c][static_cast<std::size_t>(i)];
                const double wantSum = 0.0 + 1.0 * want;
                ASSERT_TRUE(!metered || std::memcmp(&got, &want, sizeof got) == 0)
                    << "block " << block << " channel " << c << " frame " << i << ": " << got
                    << " instead of " << want;
                ASSERT_EQ(std::memcmp(&sum, &wantSum, sizeof sum), 0)
                    << "block " << block << " channel " << c << " frame " << i << " of the mix";
            }
        }
    }

    bool metered;
    PartRig alone;
    PartRig mixed;
    std::vector<double> sums[2];
    double* sumPointers[2] = {};
};

struct Scenario
{
    const char* name;
    std::function<void(PartPair&)> play;
};

} // namespace

TEST(StreamedVoiceTest, MixedPartRendersTheBitsOfAPartOnItsOwn)
{
    const auto renderBlocks = [](PartPair& pair, std::int32_t count)
    {
        for (std::int32_t b = 0; b < count && !::testing::Test::HasFatalFailure(); ++b)
            pair.renderAndCompare(b);
    };
    const Scenario scenarios[] = {
        {"a steady tone through the filter",
         [&](PartPair& pair)
         {
             pair.both([](PartRig& rig) { rig.loadAndFinish(0, referencePatch()); });
             pair.both([](PartRig& rig) { rig.part->triggerVoice(); });
             renderBlocks(pair, 40);
         }},
        {"the limiter pulling a loud tone down and letting go",
         [&](PartPair& pair)
         {
             pair.both([](PartRig& rig) { rig.loadAndFinish(0, referencePatch(440.0, 0.2)); });
             pair.both([](PartRig& rig) { rig.part->triggerVoice(); });
             renderBlocks(pair, 30);
             pair.both([](PartRig& rig) { rig.loadAndFinish(0, referencePatch(60.0)); });
             renderBlocks(pair, 30);
         }},
        {"a gliding filter on the input, and a patch rising in over a playing one",
         [&](PartPair& pair)
         {
             pair.both([](PartRig& rig) { rig.loadAndFinish(0, sweptInputPatch()); });
             pair.both([](PartRig& rig) { rig.part->triggerVoice(); });
             renderBlocks(pair, 30);
             pair.both([](PartRig& rig) { rig.loadAndFinish(0, referencePatch()); });
             renderBlocks(pair, 30);
         }},
        {"a released note falling away",
         [&](PartPair& pair)
         {
             pair.both([](PartRig& rig) { rig.loadAndFinish(0, referencePatch()); });
             pair.both([](PartRig& rig) { rig.part->setMode(2); });
             pair.both([](PartRig& rig) { rig.part->noteOn(60, 1.0); });
             renderBlocks(pair, 12);
             pair.both([](PartRig& rig) { rig.part->noteOff(60, 0.0); });
             renderBlocks(pair, 40);
         }},
    };
    for (const Scenario& scenario : scenarios)
        for (const bool metered : {true, false})
        {
            SCOPED_TRACE(testing::Message() << scenario.name << (metered ? ", metered" : ""));
            PartPair pair(metered);
            scenario.play(pair);
            if (::testing::Test::HasFatalFailure())
                return;
            // Both ways were taken: the mixed part ran its filters inside its voice for most
            // blocks (not the first after a start, whose filters begin cleared).
            EXPECT_EQ(pair.alone.part->getStreamedBlockCount(), 0u);
            EXPECT_GT(pair.mixed.part->getStreamedBlockCount(), 20u);
        }
}

TEST(StreamedVoiceTest, StreamedBlocksAllocateNothing)
{
    PartPair pair;
    pair.both([](PartRig& rig) { rig.loadAndFinish(0, referencePatch(440.0, 0.2)); });
    pair.both([](PartRig& rig) { rig.part->triggerVoice(); });
    pair.mixed.renderMixedBlock(pair.sumPointers);
    AllocationCounter counter;
    for (std::int32_t b = 0; b < 8; ++b)
        pair.mixed.renderMixedBlock(pair.sumPointers);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GE(pair.mixed.part->getStreamedBlockCount(), 8u);
}
