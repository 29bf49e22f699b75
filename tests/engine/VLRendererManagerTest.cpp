#include "engine/VLRendererManager.h"
#include "engine/VLControlManager.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "foundation/VLLocker.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ReferencePatches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora
{
namespace
{

/** A running engine whose renderer manager is driven block by block with a constant input. */
class MixerRig : public ::testing::Test
{
protected:
    MixerRig()
    {
        engine.configureAudio(test::planarFloatConfig(48000.0, 256));
        engine.setActive(true);
        for (auto& block : outputs)
            block.assign(256, -1.0);
        // The highest frequency passes the part's DC filter; every block is the same once
        // the filter has settled.
        input.resize(256);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = i % 2 == 0 ? 0.25 : -0.25;
    }

    VLRendererManager& manager() { return *engine.getRendererManager(); }

    std::int64_t playingPart()
    {
        const std::int64_t id = test::createPart(engine);
        EXPECT_EQ(manager().findPart(id)->loadPatch(0, test::inputToOutputPatch()), 1);
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        manager().triggerPart(id);
        return id;
    }

    void setVolume(std::int64_t id, double value)
    {
        engine.getControlManager()->setControlValue(manager().getPartVolumeValueId(id), value);
        engine.getControlManager()->applyPendingChanges();
    }

    void renderBlock()
    {
        const double* inputs[2] = {input.data(), input.data()};
        double* outs[2] = {outputs[0].data(), outputs[1].data()};
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        manager().render(2, inputs, 2, outs, 256, nullptr);
    }

    VLRenderEngine engine;
    std::vector<double> input;
    std::vector<double> outputs[2];
};

TEST_F(MixerRig, NoPartMixesSilence)
{
    renderBlock();
    for (const auto& block : outputs)
        for (double s : block)
            ASSERT_EQ(s, 0.0);
}

TEST_F(MixerRig, GainRampsFromTheLastBlockToTheHeldVolume)
{
    const std::int64_t id = playingPart();
    setVolume(id, 1.0);
    renderBlock();
    EXPECT_EQ(manager().getLastGain(0), 1.0);
    // Several blocks at 1.0 settle the DC filter's contribution; what the part renders is
    // then compared with and without the ramp by rendering its scratch alone.
    for (int i = 0; i < 24; ++i)
        renderBlock();
    const std::vector<double> full = outputs[0];
    setVolume(id, 0.5);
    const double half =
        engine.getControlManager()->getControlValue(manager().getPartVolumeValueId(id));
    renderBlock();
    EXPECT_EQ(manager().getLastGain(0), half);
    // Frame 0 still has gain 1.0, the last frame 0.5 + 0.5 / 256: the ramp's shape shows in
    // the ratio to a steady block (the part's own signal is the same constant every block
    // once settled, up to the DC filter's slow decay).
    VLPatchRenderer* part = manager().findPart(id);
    ASSERT_NE(part->getVolumeValue(), nullptr);
    EXPECT_EQ(part->getVolumeValue()->getCurrentValue(), half);
    EXPECT_NEAR(outputs[0][0] / full[0], 1.0, 1e-9);
    EXPECT_NEAR(outputs[0][255] / full[255], half + (1.0 - half) / 256, 1e-9);
    renderBlock();
    EXPECT_NEAR(outputs[0][0] / full[0], half, 1e-9);
    // The volume was read, never taken: the part is still its only user.
    EXPECT_EQ(engine.getControlManager()->getUseCount(manager().getPartVolumeValueId(id)), 1);
}

// A reset restarts what was heard from silence; a part not mixed yet (a host that resets before
// it renders) has nothing to rise from and starts at its volume, as any part's first block.
TEST_F(MixerRig, AResetRisesFromSilenceOnlyWhatWasHeard)
{
    const std::int64_t id = playingPart();
    setVolume(id, 1.0);
    const auto resetAll = [this]
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        manager().resetAllParts();
    };
    for (const bool heard : {false, true})
    {
        SCOPED_TRACE(heard ? "reset after the part was heard" : "reset before its first block");
        if (heard)
            renderBlock();
        resetAll();
        renderBlock();
        // Halfway through the block a ramp from silence is at half the volume.
        EXPECT_NEAR(std::fabs(outputs[0][128]), heard ? 0.125 : 0.25, 0.01);
    }
}

TEST_F(MixerRig, SlotsAreReusedAndCountedInOrder)
{
    std::int64_t ids[4] = {};
    for (auto& id : ids)
        id = test::createPart(engine);
    EXPECT_EQ(manager().getPartCount(), 4);
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        manager().removePart(ids[0], true);
        manager().removePart(ids[1], true);
        manager().removePart(ids[2], true);
    }
    EXPECT_EQ(manager().getPartIdAt(0), ids[3]);
    EXPECT_EQ(manager().getPartIdAt(1), 0);
    EXPECT_EQ(manager().indexOfPart(ids[3]), 3);
    const std::int64_t fresh = test::createPart(engine);
    EXPECT_EQ(manager().indexOfPart(fresh), 0);
    EXPECT_NE(fresh, ids[0]);
    EXPECT_EQ(manager().getLastGain(0), VLRendererManager::kUnmixedGain);

    // Forwarding with an absent id does nothing.
    EXPECT_EQ(manager().getPartVolumeValueId(12345), 0);
    EXPECT_EQ(manager().loadPartLayer(12345, 0, VLSmartPtr<VLObject>()), 12);
    EXPECT_TRUE(manager().savePartLayer(12345, 0).isNull());
    double* outs[2] = {outputs[0].data(), outputs[1].data()};
    EXPECT_EQ(manager().renderPart(fresh, 0, nullptr, 2, outs, 256, nullptr), 19);
    EXPECT_EQ(manager().renderPart(12345, 0, nullptr, 2, outs, 256, nullptr), 12);
}

TEST_F(MixerRig, SixteenPartsMixTogether)
{
    std::vector<std::int64_t> ids;
    for (int i = 0; i < VLRendererManager::kMaxParts; ++i)
    {
        ids.push_back(playingPart());
        setVolume(ids.back(), 1.0);
    }
    for (int i = 0; i < 24; ++i)
        renderBlock();
    // Sixteen equal parts: sixteen times one part's level.
    const std::vector<double> all = outputs[0];
    {
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        for (int i = 1; i < VLRendererManager::kMaxParts; ++i)
            manager().removePart(ids[static_cast<std::size_t>(i)], true);
    }
    renderBlock();
    EXPECT_NEAR(all[200], 16.0 * outputs[0][200], 1e-9);
}

} // namespace
} // namespace velmora
