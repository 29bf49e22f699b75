#include "engine/VLControlManager.h"
#include "engine/VLEventThread.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLEventManager.h"
#include "foundation/VLLocker.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ReferencePatches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{

/** An engine with one playing part whose patch loads go through the engine's patch-load
    post, as the shell sends them: the event thread loads the patch into the spare layer and
    finishes the switch pass by pass, while the audio thread renders the cross-fade. */
struct LoadingEngine
{
    LoadingEngine() : patch(test::chunkBytes(test::inputToOutputPatch()))
    {
        engine.configureAudio(VLAudioConfig{48000.0, 48000.0, 256, 2, 2, 6, 2, 2, 6});
        engine.createPart(&partId);
        engine.addPatchChangeListener(partId, &test::PatchChanges::record, &changes);
        engine.setActive(true);
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        engine.getRendererManager()->triggerPart(partId);
    }
    ~LoadingEngine()
    {
        // The engine stops its event thread first; the listener's record outlives that stop.
        engine.setActive(false);
    }

    /** True when the load was queued. */
    bool post()
    {
        return engine.postPatchLoad(patch.data(), static_cast<std::int32_t>(patch.size()), partId,
                                    0.25, nullptr) == 6;
    }

    test::PatchChanges changes;
    VLRenderEngine engine;
    std::int64_t partId = 0;
    std::vector<std::uint8_t> patch;
};

/** Aborts the test program when a scope takes longer than the limit: a hang fails loudly. */
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : thread(
              [this, seconds]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!done.wait_for(lock, std::chrono::seconds(seconds),
                                     [this] { return finished; }))
                  {
                      std::fprintf(stderr, "watchdog: engine lifecycle hung\n");
                      std::abort();
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

TEST(VLRenderEngineConcurrency, LifecycleCallsWhilePatchLoadsAreInFlightNeverHang)
{
    Watchdog watchdog(120);
    std::mt19937 random(5);
    std::vector<float> left(300, 0.1f), right(300, -0.1f);
    float* channels[2] = {left.data(), right.data()};
    int loads = 0;
    for (int round = 0; round < 6; ++round)
    {
        auto rig = std::make_unique<LoadingEngine>();
        for (int step = 0; step < 40; ++step)
        {
            rig->post();
            const int blocks = static_cast<int>(random() % 6);
            for (int b = 0; b < blocks; ++b)
            {
                std::int32_t written = 0;
                rig->engine.processBlock(channels, 2, channels,
                                         1 + static_cast<int>(random() % 300), written);
            }
            switch (random() % 6)
            {
            case 0:
                rig->engine.configureAudio(VLAudioConfig{
                    48000.0, 48000.0, 64 + static_cast<int>(random() % 1024), 2, 2, 6, 2, 2, 6});
                break;
            case 1:
                rig->engine.setRunning(false);
                rig->engine.setRunning(true);
                break;
            case 2:
                rig->engine.setActive(false);
                rig->engine.setActive(true);
                {
                    VLScopedLock guard(rig->engine.getAttributes().getEngineLock());
                    rig->engine.getRendererManager()->triggerPart(rig->partId);
                }
                break;
            case 3:
                rig->engine.reset();
                break;
            default:
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 4));
                break;
            }
        }
        // Lifecycle calls flush queued work, so loads often do not get to finish; that the
        // event thread was inside them while the engine changed is the point. Once the churn
        // stops, a load goes through again.
        const int before = rig->changes.count.load();
        ASSERT_TRUE(rig->post());
        EXPECT_TRUE(
            test::renderUntil(rig->engine, [&] { return rig->changes.count.load() > before; }));
        loads += rig->changes.count.load();
        // Destroyed with loads still queued or switching.
        rig->post();
        rig->post();
        rig.reset();
    }
    EXPECT_GE(loads, 6);
}

TEST(VLRenderEngineConcurrency, RenderingWhileTheEventThreadSwitchesPatches)
{
    Watchdog watchdog(60);
    LoadingEngine rig;
    std::vector<float> left(128, 0.1f), right(128, 0.1f);
    float* channels[2] = {left.data(), right.data()};
    // A second and a half of churn, and at least three switches: a busy machine starves the
    // event thread for a while, so the switches may take longer.
    const auto start = std::chrono::steady_clock::now();
    const auto churned = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        return (now - start > std::chrono::milliseconds(1500) && rig.changes.count.load() > 2) ||
               now - start > std::chrono::seconds(20);
    };
    // The message thread meanwhile plays notes and moves the Output settings: both touch what
    // the audio thread renders and go through the engine lock.
    std::atomic<bool> stop{false};
    std::thread messages(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                rig.engine.noteOnAll(60 + i % 12, 0.8);
                rig.engine.setPartCompressorThreshold(rig.partId, 0.5 + 0.01 * (i % 10));
                double value = 0.0;
                rig.engine.getPartPreCompressionVolume(rig.partId, &value);
                rig.engine.noteOffAll(60 + i % 12);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    int posted = 0;
    while (!churned())
    {
        if (rig.changes.count.load() >= posted)
        {
            rig.post();
            ++posted;
        }
        std::int32_t written = 0;
        ASSERT_EQ(rig.engine.processBlock(channels, 2, channels, 128, written), 6);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop.store(true);
    messages.join();
    EXPECT_GT(rig.changes.count.load(), 2);
}

} // namespace
} // namespace velmora
