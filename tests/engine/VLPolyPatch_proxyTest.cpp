/*
 * Checks the view that a VLPolyPatch_proxy gives of one layer of a voice. A VoiceRig supplies the
 * voice, patches are loaded into chosen layers, and a proxy built from the voice and a layer index
 * is compared with the live nodes. The second test reads a layer into which nothing was loaded.
 */
#include "engine/VLPolyPatch_proxy.h"
#include "network/VLOperator_proxy.h"
#include "network/operators/VLOpInput.h"
#include "network/operators/VLOpOutput.h"
#include "network/operators/VLOpSum.h"
#include "tests/engine/VoiceTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace
{

TEST(VoiceProxyTest, CopiesTheLayerWithTheLiveObjectIds)
{
    VoiceRig rig;
    auto* sum = new VLOpSum(&rig.engine);
    sum->setPortCount(VLNetNode::kInputPort, 2);
    sum->setInputControlMap(1, 4);
    const VLSmartPtr<VLRiffPacker> patch =
        patchOf({operatorWithRoutes(new VLOpInput(&rig.engine), {}),
                 operatorWithRoutes(sum, {routeChunk(-1, 0, 0), routeChunk(-1, 0, 1)}),
                 operatorWithRoutes(new VLOpOutput(&rig.engine), {routeChunk(-1, 0, 0)})});
    ASSERT_EQ(rig.voice.loadPatchRiff(patch, 3), 1);
    ASSERT_EQ(rig.voice.loadPatchRiff(patch, 0), 1);
    rig.startLayer(0, 2);

    VLPolyPatch_proxy proxy(&rig.voice, 3);
    // The part count is the layer index plus one, so layer 3 gives 4. Parts 0 to 2 stay empty,
    // even part 0, although the voice holds a patch in layer 0.
    EXPECT_EQ(proxy.getPartCount(), 4);
    for (std::int32_t part = 0; part < 3; ++part)
        EXPECT_EQ(proxy.getNodeCount(part), 0);
    ASSERT_EQ(proxy.getNodeCount(3), 3);
    EXPECT_EQ(proxy.getRouteCount(3), 3);
    EXPECT_EQ(proxy.getOutputIndex(), 2);
    for (std::int32_t n = 0; n < 3; ++n)
    {
        EXPECT_EQ(proxy.getNode(3, n)->getId(), rig.voice.getNode(3, n)->getId());
        EXPECT_EQ(proxy.getNode(3, n)->getTypeId(), rig.voice.getNode(3, n)->getTypeId());
    }
    auto* sumProxy = dynamic_cast<VLOperator_proxy*>(proxy.getNode(3, 1));
    ASSERT_NE(sumProxy, nullptr);
    EXPECT_EQ(sumProxy->getInputSourceNode(1), rig.voice.getNode(3, 0)->getId());
    EXPECT_EQ(sumProxy->getInputSourceOutput(1), 0);
    // The sum has ports 0 and 1 only, so port 2 reports no source.
    EXPECT_EQ(sumProxy->getInputSourceOutput(2), -1);
    // Usage is the voice's (running layer 0), not the described spare's own.
    EXPECT_TRUE(proxy.isParameterUsed(4));
    EXPECT_FALSE(proxy.isParameterUsed(0));
    // Parameters run from 0 to 15; index 16 is answered with false and a null name.
    EXPECT_FALSE(proxy.isParameterUsed(16));
    ASSERT_FALSE(proxy.getParameterName(0).isNull());
    EXPECT_TRUE(proxy.getParameterName(16).isNull());
    EXPECT_FALSE(proxy.isInUse());
}

TEST(VoiceProxyTest, EmptyLayerStillHasItsTexts)
{
    VoiceRig rig;
    VLPolyPatch_proxy proxy(&rig.voice, 1);
    EXPECT_EQ(proxy.getPartCount(), 2);
    EXPECT_EQ(proxy.getNodeCount(1), 0);
    EXPECT_EQ(proxy.getRouteCount(1), 0);
    // Node 0 would be a valid index, so a layer without an Output reports -1.
    EXPECT_EQ(proxy.getOutputIndex(), -1);
    for (std::int32_t i = 0; i < 16; ++i)
    {
        ASSERT_FALSE(proxy.getParameterName(i).isNull());
        EXPECT_EQ(proxy.getParameterDescription(i)->length(), 0);
    }
}

} // namespace
