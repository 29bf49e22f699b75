#include "engine/VLControlManager.h"
#include "engine/VLEventThread.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLEventManager.h"
#include "foundation/VLLocker.h"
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

constexpr std::int32_t kLoadMessage = 50;

/** Loads a patch into a part on the event thread the way a patch-load event does: load into
    the spare layer, then finish the switch pass by pass (answering 3 in between), taking the
    part's locks and briefly the engine lock. */
class PatchLoader : public VLEventHandler
{
public:
    PatchLoader(VLRenderEngine& engine, std::int64_t partId)
        : VLEventHandler(nullptr), engine(engine), partId(partId), patch(test::inputToOutputPatch())
    {
    }

    std::int32_t handleEvent(VLEvent* event) override
    {
        if (event->getMessageId() != kLoadMessage)
            return 1;
        calls.fetch_add(1);
        VLPatchRenderer* part = engine.getRendererManager()->findPart(partId);
        if (part == nullptr)
            return 1;
        std::int32_t result;
        if (event->getIntArg(0) == 0)
        {
            result = part->loadPatch(0, patch);
            if (result == VLPatchRenderer::kResultBusy)
                return 3;
        }
        else
        {
            result = part->switchToLoadedPatch(0, true);
        }
        if (result == VLPatchRenderer::kResultSwitching)
        {
            event->setIntArg(0, 1);
            return 3;
        }
        loads.fetch_add(1);
        return 1;
    }

    void post()
    {
        VLEvent* event = engine.getEventManager()->allocEvent();
        if (event == nullptr)
            return;
        event->setMessageId(kLoadMessage);
        event->setQueuePolicy(kQueuePolicyOrdered);
        event->setTargetId(getId());
        engine.getEventManager()->postEvents(kWorkerThreadCategory, 1, &event);
    }

    std::atomic<int> calls{0};
    std::atomic<int> loads{0};

private:
    VLRenderEngine& engine;
    std::int64_t partId;
    VLSmartPtr<VLRiffPacker> patch;
};

/** An engine with one playing part and a loader registered for its event thread. */
struct LoadingEngine
{
    LoadingEngine()
    {
        engine.configureAudio(VLAudioConfig{48000.0, 48000.0, 256, 2, 2, 6, 2, 2, 6});
        {
            VLScopedLock guard(engine.getAttributes().getEngineLock());
            partId = engine.getRendererManager()->createPart(1, true, 0, true);
        }
        loader = std::make_unique<PatchLoader>(engine, partId);
        engine.getEventManager()->registerHandler(loader.get());
        engine.setActive(true);
        VLScopedLock guard(engine.getAttributes().getEngineLock());
        engine.getRendererManager()->triggerPart(partId);
    }
    ~LoadingEngine()
    {
        // The engine stops its event thread first; the loader outlives that stop.
        engine.setActive(false);
    }

    VLRenderEngine engine;
    std::int64_t partId = 0;
    std::unique_ptr<PatchLoader> loader;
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
            rig->loader->post();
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
        // event thread was inside them while the engine changed is the point.
        loads += rig->loader->calls.load();
        // Destroyed with loads still queued or switching.
        rig->loader->post();
        rig.reset();
    }
    EXPECT_GT(loads, 0);
}

TEST(VLRenderEngineConcurrency, RenderingWhileTheEventThreadSwitchesPatches)
{
    Watchdog watchdog(60);
    LoadingEngine rig;
    std::vector<float> left(128, 0.1f), right(128, 0.1f);
    float* channels[2] = {left.data(), right.data()};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int posted = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        if (rig.loader->loads.load() >= posted)
        {
            rig.loader->post();
            ++posted;
        }
        std::int32_t written = 0;
        ASSERT_EQ(rig.engine.processBlock(channels, 2, channels, 128, written), 6);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_GT(rig.loader->loads.load(), 2);
}

} // namespace
} // namespace velmora
