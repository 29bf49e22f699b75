#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatchInfo.h"
#include "network/VLOperatorFactory.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpSum.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

/** A constant that never hands its descriptor on, so it fills its block on every call: the
    general path that a constant keeping fill records must sound exactly like. */
class RefillingConstant : public VLOpConstantPcm
{
public:
    using VLOpConstantPcm::VLOpConstantPcm;
    VLObject* clone() const override { return new RefillingConstant(*this); }
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc*) override
    {
        VLOpConstantPcm::process(inputCount, inputs, outputCount, outputs, frames, nullptr);
    }
};

/** Node 0 a constant of 1.0 into two oscillators: node 1 reads the block the constant has
    just written, node 2 (the second route from the constant) the block it wrote one block
    earlier. Both sound through a sum (3) into the Output (4). */
VLSmartPtr<VLRiffPacker> constantIntoTwoOscillators()
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    auto* direct = new VLOpOscillator(&engine);
    direct->setInputScale(0, 440.0);
    auto* late = new VLOpOscillator(&engine);
    late->setInputScale(0, 660.0);
    auto* sum = new VLOpSum(&engine);
    sum->setPortCount(VLNetNode::kInputPort, 2);
    voice.addNode(0, new VLOpConstantPcm(&engine));
    voice.addNode(0, direct);
    voice.addNode(0, late);
    voice.addNode(0, sum);
    voice.addNode(0, new VLOpOutput(&engine));
    voice.connect(0, 0, 0, 1, 0, false);
    voice.connect(0, 0, 0, 2, 0, false);
    voice.connect(0, 1, 0, 3, 0, false);
    voice.connect(0, 2, 0, 3, 1, false);
    voice.connect(0, 3, 0, 4, 0, false);
    return voice.saveLayerPatch(0);
}

constexpr std::int32_t kOutputNode = 4;

TEST(VoiceFillRecordsTest, RenderLikeAConstantThatFillsEveryBlock)
{
    // The same patch in two voices, one whose constant refills its block on every call; every
    // event that writes or rebinds the constant's blocks, between blocks of several lengths.
    // After each block both voices must hold the same bits in every layer block (both halves
    // of every buffer, frames past the block's end included) and in their outputs.
    const VLSmartPtr<VLRiffPacker> patch = constantIntoTwoOscillators();
    VoiceRig fast;
    VoiceRig general;
    general.engine.registerOperatorClass(kOpTypeConstantPcm,
                                         new VLOperatorClassFactory<RefillingConstant>());
    // Layer 0 until the last two steps move it to slot 1.
    auto start = [&patch](VoiceRig& rig) { rig.reloadLayer(patch, kOutputNode); };
    auto constant = [](VoiceRig& rig)
    { return dynamic_cast<VLOpConstantPcm*>(rig.voice.getNode(0, 0)); };
    auto setValue = [&constant](double value)
    { return [&constant, value](VoiceRig& rig) { constant(rig)->setRealValue(0, value); }; };
    const auto nothing = [](VoiceRig&) {};

const std::vector<VoiceStep> steps = {
        {"loaded", start, {256, 256, 256}},
        {"a new value", setValue(0.5), {256, 256, 256}},
        {"a new value over a short block", setValue(2.0), {100}},
        {"longer blocks read partly filled halves", nothing, {256, 256, 256}},
        {"blocks of one frame and of 255", nothing, {1, 1, 255, 255, 256}},
        {"the old value over a short block", setValue(0.5), {64, 200, 256, 256}},
        {"the constant inactive",
         [&constant](VoiceRig& rig) { constant(rig)->setActive(false); },
         {256, 256, 100, 256}},
        {"the constant active again",
         [&constant](VoiceRig& rig) { constant(rig)->setActive(true); },
         {256, 256, 256}},
        {"the voice reset", [](VoiceRig& rig) { rig.voice.reset(); }, {256, 256, 256}},
        {"the layer's buffers cleared",
         [](VoiceRig& rig) { rig.voice.clearLayerBuffers(0); },
         {256, 256, 256}},
        {"the layer disabled and enabled again",
         [](VoiceRig& rig)
         {
             rig.voice.setPartActive(0, false);
             rig.voice.setPartActive(0, true);
         },
         {256, 256, 256}},
        {"the voice deactivated and activated again",
         [](VoiceRig& rig)
         {
             rig.voice.setActive(false);
             rig.voice.setActive(true);
         },
         {256, 256, 256}},
        {"the patch loaded again", start, {256, 256, 256}},
        {"moved to another layer slot",
         [](VoiceRig& rig) { rig.voice.swapParts(0, 1); },
         {256, 256}},
        {"its buffers cleared in the new slot",
         [](VoiceRig& rig) { rig.voice.clearLayerBuffers(1); },
         {256, 256, 256}},
    };

    renderAlike(fast, general, steps);
    EXPECT_NE(fast.outputs[0][255], 0.0);
}

TEST(VoiceFillRecordsTest, ABufferTwoOperatorsWriteKeepsNoRecord)
{
    // A list set from outside in which a source and then the constant both write buffer 0,
    // which the reader reads: the constant must fill it again on every block, since the
    // source wrote over its value.
    VoiceRig rig;
    auto* source = new MixOperator(&rig.engine, 0xB7000F, 0, 1);
    source->attributes.offset = 3;
    auto* reader = new MixOperator(&rig.engine, 0xB7000F, 1, 0);
    rig.voice.addNode(0, new VLOpConstantPcm(&rig.engine));
    rig.voice.addNode(0, source);
    rig.voice.addNode(0, reader);
    VLSmartPtr<VLNetworkInfo> list(new VLPolyPatchInfo());
    VLNodeExecDesc* read = list->addNodeDescriptor();
    read->setNodeIndex(2);
    read->setSource(0, 0, 0);
    VLNodeExecDesc* fill = list->addNodeDescriptor();
    fill->setNodeIndex(0);
    fill->appendOutputBufferId(0);
    VLNodeExecDesc* overwrite = list->addNodeDescriptor();
    overwrite->setNodeIndex(1);
    overwrite->appendOutputBufferId(0);
    list->addOutputCount(1);
    rig.voice.setExecutionList(0, list);
    rig.voice.setActive(true);
    rig.voice.prepareLayer(0);
    rig.voice.setLayerRunning(0, 0, true);
    for (int block = 0; block < 4; ++block)
    {
        rig.renderBlock();
        ASSERT_EQ(reader->calls, block + 1);
        EXPECT_EQ(reader->lastInputs[0][0], 1.0) << block;
        EXPECT_EQ(reader->lastInputs[0][255], 1.0) << block;
    }
}

} // namespace
