// The main window between threads: an audio thread renders and takes host MIDI while the
// message thread moves sliders and loads patches and a host thread sets parameters.

#include "engine/VLPatchAccessorProxy.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ReferencePatches.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// ThreadSanitizer brings its own operator new: the counting one cannot be linked there.
#if defined(__SANITIZE_THREAD__)
#define QV_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef QV_COUNT_ALLOCATIONS
#define QV_COUNT_ALLOCATIONS 1
#endif

namespace velmora::test
{
namespace
{

constexpr int kFrames = 256;

/** One host block as the processor hands it over, with the block's controller bytes. */
struct HostBlock
{
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    std::vector<float> spare = std::vector<float>(kFrames);
    float peak = 0.0f;
    bool finite = true;

    void run(QuorvaneMainComponent& main, const std::uint8_t* midi, int midiBytes)
    {
        std::fill(left.begin(), left.end(), 0.25f);
        std::fill(right.begin(), right.end(), -0.25f);
        main.getInstance().blocks().addMidiBytes(midiBytes);
        if (midiBytes > 0)
        {
            main.getInstance().blocks().handleMidi(midi, midiBytes);
        }
        const float* inputs[] = {left.data(), right.data(), spare.data(), spare.data()};
        float* outputs[] = {left.data(), right.data()};
        main.getInstance().blocks().pushInput(inputs, 4, kFrames);
        main.getInstance().blocks().renderOutput(outputs, 2, kFrames);
        for (float x : left)
        {
            finite = finite && std::isfinite(x);
            peak = std::max(peak, std::abs(x));
        }
    }
};

TEST(MainWindowThreadsTest, ControlValueChangesReachTheWindowWithoutAllocating)
{
    MainWindowRig rig;
    rig.make();
    rig.show();
    QuorvaneMainComponent& main = *rig.main;
    main.getInstance().prepare(hostConfig(48000.0, kFrames));
    const PatchLayout entry{{0, 1, 2, 3}, {"a", "b", "c", "d"}, {}, false};
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch(entry))));

    HostBlock block;
    block.run(main, nullptr, 0);
    // Controllers 0 to 3 on channel 1 drive parameters 0 to 3 (the default mappings): the
    // values move and their listener runs inside this block.
    const std::uint8_t midi[] = {0xB0, 0, 127, 0xB0, 1, 64, 0xB0, 2, 0, 0xB0, 3, 32};
    {
#if QV_COUNT_ALLOCATIONS
        AllocationCounter counter;
#endif
        block.run(main, midi, static_cast<int>(sizeof midi));
        block.run(main, nullptr, 0);
#if QV_COUNT_ALLOCATIONS
        EXPECT_EQ(counter.allocations(), 0u);
#endif
    }
    EXPECT_TRUE(renderUntil(
        main, [&]
        { return std::abs(main.knobs().getParameterSlider(1).getValue() - 64 / 127.0) < 1e-6; }));
    EXPECT_NEAR(main.knobs().getParameterSlider(0).getValue(), 1.0, 1e-6);
    EXPECT_NEAR(main.knobs().getParameterSlider(3).getValue(), 32 / 127.0, 1e-6);
}

TEST(MainWindowThreadsTest, AudioRendersWhileTheWindowMovesSlidersAndLoadsPatches)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    main.getInstance().prepare(hostConfig(48000.0, kFrames));
    const juce::MemoryBlock patches[] = {
        slotBytes(parameterPatch({{0, 1, 2, 3, 4, 5}, {"a", "b"}, {"x"}, true})),
        slotBytes(referencePatch()),
        slotBytes(parameterPatch({{7, 9}, {}, {}, false})),
    };

    std::atomic<bool> stop{false};
    HostBlock audioBlock;
    std::thread audio(
        [&]
        {
            std::uint8_t midi[] = {0xB0, 0, 0, 0xB1, 5, 0};
            for (int n = 0; !stop.load(); ++n)
            {
                midi[2] = static_cast<std::uint8_t>(n % 128);
                midi[5] = static_cast<std::uint8_t>((n * 7) % 128);
                audioBlock.run(main, midi, n % 3 == 0 ? 6 : 0);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    std::thread host(
        [&]
        {
            for (int n = 0; !stop.load(); ++n)
            {
                main.getInstance().parameters().setPatchParameter(n % 16, (n % 100) / 100.0);
                (void)main.getInstance().parameters().getPatchParameter(n % 16);
                (void)main.getInstance().parameters().parameterName(n % 16);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    // A number of turns, not a time: a busy machine makes each turn slower, never fewer.
    int loads = 0;
    for (int turn = 0; turn < 250; ++turn)
    {
        for (int k = 0; k < QuorvaneMainComponent::numParameterSliders; k += 3)
            main.knobs().getParameterSlider(k).setValue((turn % 10) / 10.0,
                                                        juce::sendNotificationSync);
        main.knobs().getOutputVolumeSlider().setValue(0.5 + (turn % 2) * 0.25,
                                                      juce::sendNotificationSync);
        if (turn % 25 == 0)
            loads += main.getInstance().loadPatchData(patches[(turn / 25) % 3]) ? 1 : 0;
        if (turn % 40 == 0)
            main.setMappingMode(turn % 80 == 0 ? QuorvaneMainComponent::modeControllers
                                               : QuorvaneMainComponent::modeOff);
        (void)QuorvaneMainComponent::signalLevelCallback(&main, 0, turn % 2, 0);
        GuiSession::pump(5);
    }
    // A switch takes the audio thread's blocks, which a busy machine may have starved so far.
    EXPECT_TRUE(
        GuiSession::pumpUntil([&] { return main.getInstance().getPatchRefreshCount() > 0; }));
    stop.store(true);
    audio.join();
    host.join();
    main.setMappingMode(QuorvaneMainComponent::modeOff);

    EXPECT_GT(loads, 2);
    EXPECT_TRUE(audioBlock.finite);
    for (int k = 0; k < QuorvaneMainComponent::numParameterSliders; ++k)
    {
        const double v = main.knobs().getParameterSlider(k).getValue();
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << k;
    }
}

// A host asks for a name while the event thread swaps the patch accessor. Each round the swap
// holds the accessor lock while the host is on its way in, then closes the accessor the host
// found: the host must take the window's accessor only once it holds the lock, never a
// pointer read before it waited.
TEST(MainWindowThreadsTest, HostNamesStayValidWhileTheAccessorIsSwapped)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    main.getInstance().prepare(hostConfig(48000.0, kFrames));
    const PatchLayout entry{{0, 1}, {"first", "second"}, {}, false};
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch(entry))));
    std::int64_t proxyId = 0;
    {
        const juce::ScopedLock lock(main.getInstance().engine().openPatch().lock());
        ASSERT_NE(main.getInstance().engine().openPatch().accessor(), nullptr);
        proxyId = main.getInstance().engine().openPatch().accessor()->proxyId;
    }
    ASSERT_EQ(main.getInstance().parameters().parameterName(1), "second");

    constexpr int rounds = 200;
    std::atomic<int> asked{0};
    std::atomic<int> entered{0};
    std::atomic<int> answered{0};
    std::atomic<bool> wrongName{false};
    std::thread host(
        [&]
        {
            for (int round = 1; round <= rounds; ++round)
            {
                while (asked.load() < round)
                    std::this_thread::yield();
                entered.store(round);
                const juce::String name = main.getInstance().parameters().parameterName(1);
                if (name.isNotEmpty() && name != "second")
                    wrongName.store(true);
                answered.store(round);
            }
        });
    const auto waitFor = [](const std::atomic<int>& counter, int round)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (counter.load() < round)
        {
            if (juce::Time::getMillisecondCounter() - start > 10000)
                return false;
            std::this_thread::yield();
        }
        return true;
    };

    int round = 1;
    for (; round <= rounds; ++round)
    {
        {
            const juce::ScopedLock lock(main.getInstance().engine().openPatch().lock());
            QuorvaneEngineHost::patchChangedCallback(&main.getInstance().engine(), 0, proxyId, 0);
            const bool opened = main.getInstance().engine().openPatch().accessor() != nullptr;
            asked.store(round);
            if (!opened || !waitFor(entered, round))
                break;
            // Time for the host to reach the lock, which it then waits for.
            for (int spin = 0; spin < 200; ++spin)
                std::this_thread::yield();
            // A patch without a view: the accessor closes and none replaces it.
            QuorvaneEngineHost::patchChangedCallback(&main.getInstance().engine(), 0, 0, 0);
        }
        if (!waitFor(answered, round))
            break;
    }
    asked.store(rounds);
    host.join();

    EXPECT_EQ(round, rounds + 1);
    EXPECT_FALSE(wrongName.load());
    QuorvaneEngineHost::patchChangedCallback(&main.getInstance().engine(), 0, proxyId, 0);
    EXPECT_EQ(main.getInstance().parameters().parameterName(1), "second");
}

} // namespace
} // namespace velmora::test
