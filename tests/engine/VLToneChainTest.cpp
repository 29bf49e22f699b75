#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatchInfo.h"
#include "network/VLOperatorFactory.h"
#include "network/operators/VLOpBiquad.h"
#include "network/operators/VLOpConstantPcm.h"
#include "network/operators/VLOpOscillator.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpPassThrough.h"
#include "network/operators/VLOpSum.h"
#include "network/operators/VLToneChain.h"
#include "tests/engine/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{

// Kinds that render exactly as their bases but are not of exactly those kinds, so that no
// tone chain takes them in: the separate rendering a chain must sound exactly like.
class SeparateOscillator : public VLOpOscillator
{
public:
    using VLOpOscillator::VLOpOscillator;
    VLObject* clone() const override { return new SeparateOscillator(*this); }
};

class SeparateBiquad : public VLOpBiquad
{
public:
    using VLOpBiquad::VLOpBiquad;
    VLObject* clone() const override { return new SeparateBiquad(*this); }
};

struct ChainShape
{
    const char* name;
    /** The oscillator feeds the biquad through the pass-through (else directly). */
    bool scaled = true;
    /** The pass-through's gain follows parameter kGainControl. */
    bool boundGain = false;
    /** The oscillator's block also goes straight to the sum. */
    bool secondReader = false;
    /** The sum feeds the oscillator's frequency back (read one block late). */
    bool feedback = false;
};

constexpr std::int32_t kGainControl = 3;
constexpr std::int32_t kOscillatorNode = 1;
constexpr std::int32_t kScaleNode = 2;
constexpr std::int32_t kFilterNode = 3;
constexpr std::int32_t kOutputNode = 5;

/** Node 0 a constant of 1.0 into the oscillator's frequency (1, scale 440) and the biquad's
    settings (3, low-pass, 1140 Hz, Q 0.67); the oscillator into the pass-through (2, scale
    0.5) into the biquad's signal input; the biquad through a sum (4) into the Output (5). */
VLSmartPtr<VLRiffPacker> chainPatch(const ChainShape& shape)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    auto* oscillator = new VLOpOscillator(&engine);
    oscillator->setInputScale(0, 440.0);
    auto* scale = new VLOpPassThrough(&engine);
    scale->setInputScale(0, 0.5);
    if (shape.boundGain)
        scale->setInputControlMap(0, kGainControl);
    auto* filter = new VLOpBiquad(&engine);
    filter->setChoiceIndex(0, 0);
    filter->setInputScale(0, 1140.0);
    filter->setInputScale(1, 0.67);
    auto* sum = new VLOpSum(&engine);
    sum->setPortCount(VLNetNode::kInputPort, 2);
    voice.addNode(0, new VLOpConstantPcm(&engine));
    voice.addNode(0, oscillator);
    voice.addNode(0, scale);
    voice.addNode(0, filter);
    voice.addNode(0, sum);
    voice.addNode(0, new VLOpOutput(&engine));
    voice.connect(0, 0, 0, kOscillatorNode, 0, false);
    voice.connect(0, 0, 0, kFilterNode, 0, false);
    voice.connect(0, 0, 0, kFilterNode, 1, false);
    if (shape.scaled)
    {
        voice.connect(0, kOscillatorNode, 0, kScaleNode, 0, false);
        voice.connect(0, kScaleNode, 0, kFilterNode, VLOpBiquad::kSignalInput, false);
    }
    else
    {
        voice.connect(0, kOscillatorNode, 0, kFilterNode, VLOpBiquad::kSignalInput, false);
    }
    voice.connect(0, kFilterNode, 0, 4, 0, false);
    if (shape.secondReader)
        voice.connect(0, kOscillatorNode, 0, 4, 1, false);
    if (shape.feedback)
        voice.connect(0, 4, 0, kOscillatorNode, 0, false);
    voice.connect(0, 4, 0, kOutputNode, 0, false);
    return voice.saveLayerPatch(0);
}

const ChainShape kShapes[] = {
    {"through a pass-through", true, false, false, false},
    {"straight into the biquad", false, false, false, false},
    {"with a ramping gain", true, true, false, false},
    {"with a second reader of the tone", true, false, true, false},
    {"with a frequency fed back", true, false, false, true},
};

/** The descriptors of the layer's list, in order, as the voice binds them. */
std::vector<VLOpExecDesc*> boundOrder(VoiceRig& rig)
{
    std::vector<VLOpExecDesc*> order;
    const VLSmartPtr<VLNetworkInfo> list = rig.voice.getExecutionList(0);
    for (std::int32_t n = 0; n < list->getDescriptorCount(); ++n)
    {
        auto* descriptor = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(n));
        if (descriptor != nullptr && descriptor->getOperator() != nullptr)
            order.push_back(descriptor);
    }
    return order;
}

TEST(ToneChainTest, FindsOnlyChainsItMayRunAsOne)
{
    struct Case
    {
        ChainShape shape;
        bool separateKinds;
        std::size_t chains;
        bool scaled;
    };
    const Case cases[] = {
        {kShapes[0], false, 1, true},
        {kShapes[1], false, 1, false},
        {kShapes[2], false, 1, true},
        {kShapes[3], false, 0, false}, // the tone block has two readers
        {kShapes[4], false, 1, true},
        {kShapes[0], true, 0, false}, // kinds derived from the chain's
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape.name);
        SCOPED_TRACE(c.separateKinds ? "separate kinds" : "exact kinds");
        VoiceRig rig;
        if (c.separateKinds)
            rig.engine.registerOperatorClass(kOpTypeBiquad,
                                             new VLOperatorClassFactory<SeparateBiquad>());
        ASSERT_EQ(rig.voice.loadPatchRiff(chainPatch(c.shape), 0), 1);
        rig.startLayer(0, kOutputNode);
        const std::vector<VLOpExecDesc*> order = boundOrder(rig);
        const std::vector<VLToneChain::Link> links = VLToneChain::find(order);
        ASSERT_EQ(links.size(), c.chains);
        if (c.chains == 0)
            continue;
        EXPECT_EQ(order[links[0].oscillator]->getNodeIndex(), kOscillatorNode);
        EXPECT_EQ(order[links[0].filter]->getNodeIndex(), kFilterNode);
        if (c.scaled)
            EXPECT_EQ(order[links[0].scale]->getNodeIndex(), kScaleNode);
        else
            EXPECT_EQ(links[0].scale, VLToneChain::kNone);
    }
}

TEST(ToneChainTest, AStepMovedPastMustNotFeedTheChain)
{
    // A list set from outside that runs the oscillator before the constant feeding its
    // frequency: run where the biquad stands, the oscillator would read the constant's new
    // block instead of the one it reads in its own place.
    VoiceRig rig;
    rig.voice.addNode(0, new VLOpConstantPcm(&rig.engine));
    rig.voice.addNode(0, new VLOpOscillator(&rig.engine));
    rig.voice.addNode(0, new VLOpBiquad(&rig.engine));
    // The list runs its descriptors in the reverse order of their adding.
    VLSmartPtr<VLNetworkInfo> list(new VLPolyPatchInfo());
    VLNodeExecDesc* filter = list->addNodeDescriptor();
    filter->setNodeIndex(2);
    for (std::int32_t input = 0; input < VLOpBiquad::kSignalInput; ++input)
        filter->setSource(input, -1, 0);
    filter->setSource(VLOpBiquad::kSignalInput, 1, 0);
    filter->appendOutputBufferId(2);
    VLNodeExecDesc* constant = list->addNodeDescriptor();
    constant->setNodeIndex(0);
    constant->appendOutputBufferId(0);
    VLNodeExecDesc* tone = list->addNodeDescriptor();
    tone->setNodeIndex(1);
    tone->setSource(0, 0, 0);
    tone->appendOutputBufferId(1);
    list->addOutputCount(3);
    rig.voice.setExecutionList(0, list);
    rig.voice.setActive(true);
    rig.voice.prepareLayer(0);
    std::vector<VLOpExecDesc*> order = boundOrder(rig);
    ASSERT_EQ(order.size(), 3u);
    ASSERT_EQ(order[0]->getNodeIndex(), 1);
    EXPECT_TRUE(VLToneChain::find(order).empty());
    // The same list with the constant first is a chain.
    std::swap(order[0], order[1]);
    EXPECT_EQ(VLToneChain::find(order).size(), 1u);
}

TEST(ToneChainTest, SoundsLikeTheOperatorsRunOneAfterTheOther)
{
    // Each shape in two voices, one whose kinds no chain takes in; every event that changes
    // what the chain must do (a new frequency, a gliding filter, a moving gain, a tone outside
    // the table's walk, each operator off and on), between blocks of several lengths. After
    // each block both voices must hold the same bits in every layer block (both halves of
    // every buffer) and in their outputs; with no tap on the oscillators, but for the
    // oscillators' blocks, which a chain writes only for its oscillator's taps.
    const auto oscillatorBlocks = [](VoiceRig& rig)
    {
        std::vector<const double*> blocks;
        for (std::int32_t layer = 0; layer < rig.voice.getLayerSlotCount(); ++layer)
        {
            const VLSmartPtr<VLNetworkInfo> list = rig.voice.getExecutionList(layer);
            for (std::int32_t n = 0; !list.isNull() && n < list->getDescriptorCount(); ++n)
            {
                auto* d = dynamic_cast<VLOpExecDesc*>(list->getDescriptor(n));
                if (d != nullptr && d->getNodeIndex() == kOscillatorNode &&
                    d->getOutputCount() == 1)
                    for (std::int32_t half = 0; half < 2; ++half)
                        blocks.push_back(d->getOutputBlocks(half)[0]);
            }
        }
        return blocks;
    };
    const VLDataTapFunction ignore = [](void*, std::int64_t, const void*, const void*,
                                        const double*, std::int32_t) {};
    for (const ChainShape& shape : kShapes)
        for (const bool tapped : {true, false})
        {
            SCOPED_TRACE(shape.name);
            SCOPED_TRACE(tapped ? "oscillators tapped" : "no taps");
            const VLSmartPtr<VLRiffPacker> patch = chainPatch(shape);
            VoiceRig chained;
            VoiceRig separate;
            separate.engine.registerOperatorClass(kOpTypeOscillator,
                                                  new VLOperatorClassFactory<SeparateOscillator>());
            separate.engine.registerOperatorClass(kOpTypeBiquad,
                                                  new VLOperatorClassFactory<SeparateBiquad>());
            auto start = [&patch, tapped, ignore](VoiceRig& rig)
            {
                rig.reloadLayer(patch, kOutputNode);
                if (tapped)
                    dynamic_cast<VLOperator*>(rig.voice.getNode(0, kOscillatorNode))
                        ->addDataTap(ignore, nullptr);
            };
            auto node = [](VoiceRig& rig, std::int32_t index)
            { return dynamic_cast<VLOperator*>(rig.voice.getNode(0, index)); };
            auto setActive = [&node](std::int32_t index, bool active) {
                return [&node, index, active](VoiceRig& rig)
                { node(rig, index)->setActive(active); };
            };
            auto setScale = [&node](std::int32_t index, std::int32_t input, double scale)
            {
                return [&node, index, input, scale](VoiceRig& rig)
                { node(rig, index)->setInputScale(input, scale); };
            };
            const auto nothing = [](VoiceRig&) {};

            const std::vector<VoiceStep> steps = {
                {"loaded", start, {256, 256, 256, 256}},
                {"short blocks", nothing, {100, 1, 255, 256}},
                {"a new constant: new pitch, the filter glides",
                 [](VoiceRig& rig) {
                     dynamic_cast<VLOpConstantPcm*>(rig.voice.getNode(0, 0))->setRealValue(0, 0.75);
                 },
                 {256, 256, 256}},
                {"a new gain", setScale(kScaleNode, 0, 0.25), {256, 256}},
                {"the bound gain moves",
                 [](VoiceRig& rig) { rig.parameters.set(kGainControl, 0.3); },
                 {256, 256}},
                {"a pitch the table walk does not take",
                 setScale(kOscillatorNode, 0, 60000.0),
                 {256, 256}},
                {"a low pitch again", setScale(kOscillatorNode, 0, 220.0), {256, 256}},
                {"the oscillator off", setActive(kOscillatorNode, false), {256, 256}},
                {"the oscillator on", setActive(kOscillatorNode, true), {256, 256}},
                {"the pass-through off", setActive(kScaleNode, false), {256, 256}},
                {"the pass-through on", setActive(kScaleNode, true), {256, 256}},
                {"the biquad off", setActive(kFilterNode, false), {256, 256}},
                {"the biquad on", setActive(kFilterNode, true), {256, 256, 256}},
                {"the voice reset", [](VoiceRig& rig) { rig.voice.reset(); }, {256, 256}},
                {"the layer's buffers cleared",
                 [](VoiceRig& rig) { rig.voice.clearLayerBuffers(0); },
                 {256, 256}},
                {"the layer disabled and enabled again",
                 [](VoiceRig& rig)
                 {
                     rig.voice.setPartActive(0, false);
                     rig.voice.setPartActive(0, true);
                 },
                 {256, 256}},
                {"the patch loaded again", start, {256, 256}},
                {"moved to another layer slot",
                 [](VoiceRig& rig) { rig.voice.swapParts(0, 1); },
                 {256, 256, 256}},
            };

            if (tapped)
                renderAlike(chained, separate, steps);
            else
                renderAlike(chained, separate, steps, oscillatorBlocks);
            EXPECT_NE(chained.outputs[0][255], 0.0);
        }
}

} // namespace
