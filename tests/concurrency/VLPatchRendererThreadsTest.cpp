#include "engine/VLPatchRenderer.h"

#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatch_proxy.h"
#include "tests/support/Eventually.h"
#include "tests/support/PartRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace velmora::test
{
namespace
{

/** What the main window does when a patch changed: it opens the new proxy and closes the
    one it held. */
struct Window
{
    VLPatchRenderer* part = nullptr;
    std::int64_t held = 0;
    std::atomic<std::int64_t> published{0};
    std::atomic<std::int32_t> told{0};

    static void patchChanged(void* context, std::int64_t, std::int64_t proxyId, std::int32_t)
    {
        auto* self = static_cast<Window*>(context);
        if (self->part->acquireProxy(proxyId) != nullptr)
        {
            if (self->held != 0)
                self->part->releaseProxy(self->held);
            self->held = proxyId;
            self->published.store(proxyId);
        }
        self->told.fetch_add(1);
    }
};

// The audio thread renders the part block after block while the event thread loads patches
// and drives their switches, and the message thread opens and closes proxies, adds and
// removes data taps and reads the meters. Every load ends, the window is told once per load,
// and an open proxy stays readable however many builds happen meanwhile.
TEST(VLPatchRendererThreads, LoadsSwitchesProxiesAndTapsWhileTheAudioThreadRenders)
{
    PartRig rig;
    VLPatchRenderer& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    part.triggerVoice();
    part.setMetering(true);
    Window window;
    window.part = &part;
    part.addPatchChangeListener(&Window::patchChanged, &window);

    std::atomic<bool> done{false};
    std::atomic<std::int32_t> rendered{0};
    std::thread audio(
        [&]
        {
            while (!done.load())
            {
                rig.renderBlock();
                rendered.fetch_add(1);
            }
        });

    constexpr std::int32_t kLoads = 40;
    std::int32_t finished = 0;
    std::thread events(
        [&]
        {
            for (std::int32_t i = 0; i < kLoads; ++i)
            {
                std::int32_t result = part.loadPatch(0, passPatch(rig.engine(), i % 3));
                while (result == VLPatchRenderer::kResultSwitching ||
                       result == VLPatchRenderer::kResultBusy)
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    result = part.getLoadTarget() >= 0
                                 ? part.switchToLoadedPatch(1, true)
                                 : part.loadPatch(0, passPatch(rig.engine(), i % 3));
                }
                if (result == VLPatchRenderer::kResultDone)
                    ++finished;
                if (i % 8 == 0)
                    part.clearLayer(1, true);
            }
        });

    std::atomic<std::int32_t> readProxies{0};
    std::thread message(
        [&]
        {
            while (!done.load())
            {
                const std::int64_t id = window.published.load();
                if (VLPolyPatch_proxy* proxy = part.acquireProxy(id))
                {
                    if (proxy->getNodeCount(0) >= 2)
                        ++readProxies;
                    part.releaseProxy(id);
                }
                // A display's tap, deleted right after it is removed.
                auto* display = new CountingTap();
                part.addDataTap(&CountingTap::call, display);
                std::this_thread::yield();
                EXPECT_EQ(part.removeDataTap(&CountingTap::call, display), 1);
                delete display;
                double level = 0.0;
                part.getSignalLevel(0, &level);
                part.isLayerRunning(3);
                part.isParameterUsed(0);
            }
        });

    events.join();
    // The audio and message threads have had their turns, however a busy machine shared them.
    EXPECT_TRUE(eventually([&] { return rendered.load() >= 8 && readProxies.load() > 0; }));
    done.store(true);
    audio.join();
    message.join();

    EXPECT_EQ(finished, kLoads);
    EXPECT_EQ(window.told.load(), kLoads);
    EXPECT_GT(readProxies.load(), 0);
    EXPECT_EQ(part.getLoadTarget(), -1);
    EXPECT_FALSE(part.isLayerRunning(3));
    EXPECT_EQ(part.getLayerOperatorCount(0), 2 + (kLoads - 1) % 3);
}

// The audio thread resets the part (as a part-reset event does) between blocks while the event
// thread loads patches into the spare layer: the reset must leave the layer being filled alone,
// and every load still ends with the new patch in place.
TEST(VLPatchRendererThreads, ResetWhileALoadFillsTheSpareLayer)
{
    PartRig rig;
    VLPatchRenderer& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    part.triggerVoice();

    std::atomic<bool> done{false};
    std::atomic<std::int32_t> resets{0};
    std::thread audio(
        [&]
        {
            while (!done.load())
            {
                {
                    VLScopedLock lock(rig.engine().getEngineLock());
                    part.reset();
                }
                resets.fetch_add(1);
                rig.renderBlock();
            }
        });

    constexpr std::int32_t kLoads = 30;
    std::int32_t finished = 0;
    for (std::int32_t i = 0; i < kLoads; ++i)
    {
        const std::int32_t passes = 8 + i % 5;
        std::int32_t result = part.loadPatch(0, passPatch(rig.engine(), passes));
        while (result == VLPatchRenderer::kResultSwitching ||
               result == VLPatchRenderer::kResultBusy)
        {
            std::this_thread::yield();
            result = part.getLoadTarget() >= 0 ? part.switchToLoadedPatch(1, true)
                                               : part.loadPatch(0, passPatch(rig.engine(), passes));
        }
        if (result == VLPatchRenderer::kResultDone &&
            part.getVoice(0)->getNodeCount(0) == passes + 2)
            ++finished;
    }
    while (resets.load() < 8)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(finished, kLoads);
}

// A polyphonic part: the audio thread plays and releases notes between its blocks (as the
// note events do, under the engine lock), so voices are released, finished and recycled, while
// the event thread loads patches into the spare layer. Releases and the finished test never
// look into the layer being filled, recycling never restarts an empty layer, and every load
// ends within its deadline.
TEST(VLPatchRendererThreads, PolyphonicNotesWhileLoadsFillTheSpareLayer)
{
    PartRig rig(4);
    VLPatchRenderer& part = *rig.part;
    part.setMode(2);
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);

    std::atomic<bool> done{false};
    std::atomic<std::int32_t> recycled{0};
    std::thread audio(
        [&]
        {
            for (std::int32_t block = 0; !done.load(); ++block)
            {
                VLScopedLock lock(rig.engine().getEngineLock());
                part.noteOn(60 + block % 12, 1.0);
                part.noteOff(60 + (block + 11) % 12, 0.0);
                const std::int32_t before = part.getActiveVoiceCount();
                rig.renderBlock();
                if (part.getActiveVoiceCount() < before)
                    recycled.fetch_add(1);
            }
        });

    constexpr std::int32_t kLoads = 30;
    std::int32_t finished = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::int32_t i = 0; i < kLoads; ++i)
    {
        const std::int32_t passes = 1 + i % 4;
        std::int32_t result = part.loadPatch(0, passPatch(rig.engine(), passes));
        while ((result == VLPatchRenderer::kResultSwitching ||
                result == VLPatchRenderer::kResultBusy) &&
               std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            result = part.getLoadTarget() >= 0 ? part.switchToLoadedPatch(1, true)
                                               : part.loadPatch(0, passPatch(rig.engine(), passes));
        }
        if (result == VLPatchRenderer::kResultDone && part.getLayerOperatorCount(0) == passes + 2)
            ++finished;
    }
    while (recycled.load() < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(finished, kLoads);
    EXPECT_GE(recycled.load(), 8);
    EXPECT_FALSE(part.isLayerRunning(3));
}

} // namespace
} // namespace velmora::test
