/*
 * Exercises control values and operator taps while one thread plays the audio thread and others
 * store, read, or add and remove callbacks. The callbacks report through atomics passed as their
 * context, and the tests judge the totals once the threads are joined or a removal has returned.
 * Flags end the endless loops, and the objects outlive the threads that use them.
 */
#include "network/VLControlValue.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "network/VLOperator.h"
#include "tests/support/TestOperators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmora;

namespace
{

// Relaxed order is enough, as only the total matters and joining the threads makes it visible to
// the test.
void countingListener(void* context, int, const double*, int)
{
    static_cast<std::atomic<int>*>(context)->fetch_add(1, std::memory_order_relaxed);
}

TEST(VLControlValueThreads, WritersReadersAndTheApplyPassShareOneValue)
{
    VLControlValue value;
    value.setNotifyEnabled(true);
    std::atomic<int> notified{0};
    value.addListener(&countingListener, &notified);

    constexpr int kWriters = 3;
    constexpr int kStores = 2000;
    std::atomic<int> writersDone{0};
    std::atomic<bool> stop{false};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
    {
        threads.emplace_back(
            [&, w]
            {
                // The values run from 0 to 0.999: writer 1 at k = 250 stores 2250 % 1000 / 1000,
                // which is 0.25.
                for (int k = 0; k < kStores; ++k)
                    value.setValue(((w * kStores + k) % 1000) / 1000.0);
                writersDone.fetch_add(1);
            });
    }
    threads.emplace_back([&] { // the audio thread: apply at block start, commit at block end
        // A store can land after the last pass of this loop, so the test makes one more pass after
        // the joins.
        while (writersDone.load() < kWriters)
        {
            value.processValueChange();
            value.commitValue();
        }
        // Set only here, so the reader keeps reading for as long as values are being applied.
        stop.store(true);
    });
    threads.emplace_back([&] { // a reader on another thread, as the main window is
        double sum = 0.0;
        while (!stop.load())
            sum += value.getCurrentValue() + value.getPreviousValue();
        EXPECT_GE(sum, 0.0);
    });
    for (auto& t : threads)
        t.join();

    // Every store was counted, so the last pass applies the word that stands.
    value.processValueChange();
    EXPECT_EQ(value.getPendingCount(), 0);
    // Compared with the fixed-point word rather than a stored decimal, since which store came last
    // depends on timing.
    EXPECT_EQ(value.getCurrentValue(), value.getFixedValue() / VLControlValue::kFixedScale);
    // How many notifications the stores lead to also depends on timing, so only a lower bound
    // holds.
    EXPECT_GE(notified.load(), 1);
}

TEST(VLControlValueThreads, ListenerEditsFromTwoThreadsAtOnceBothComplete)
{
    // Two threads entering the listener guard at the same moment must both get through, also
    // while the audio thread notifies.
    VLControlValue value;
    value.setNotifyEnabled(true);
    std::atomic<bool> stop{false};
    // One context per editor, so each removal names its own registration although both share the
    // function.
    std::atomic<int> contexts[2] = {0, 0};

    std::thread audio(
        [&]
        {
            double x = 0.0;
            while (!stop.load())
            {
                // Alternates between 1 and 0, so each store differs from the one before and gives
                // the pass a change to apply.
                x = x > 0.5 ? 0.0 : 1.0;
                value.setValue(x);
                value.processValueChange();
            }
        });
    std::vector<std::thread> editors;
    for (int e = 0; e < 2; ++e)
    {
        editors.emplace_back(
            [&, e]
            {
                for (int k = 0; k < 200; ++k)
                {
                    value.addListener(&countingListener, &contexts[e]);
                    EXPECT_TRUE(value.removeListener(&countingListener, &contexts[e]));
                }
            });
    }
    for (auto& t : editors)
        t.join();
    stop.store(true);
    audio.join();
    EXPECT_EQ(value.getListenerCount(), 0);
}

// Lives for one round only, so a tap called after the round would touch a dead object. The removed
// flag goes up once both removals have returned; a call that sees it came too late.
struct TapState
{
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    std::atomic<int> calls{0};
};

void stateTap(void* context, std::int64_t, const void*, const void*, const double*, std::int32_t)
{
    auto* state = static_cast<TapState*>(context);
    state->calls.fetch_add(1);
    if (state->removed.load())
        state->callsAfterRemoval.fetch_add(1);
}

// Leaves calls alone, so the wait in the test below is answered by the data tap only.
void levelTap(void* context, std::int64_t, const double*, std::int64_t)
{
    auto* state = static_cast<TapState*>(context);
    if (state->removed.load())
        state->callsAfterRemoval.fetch_add(1);
}

TEST(VLOperatorTapThreads, TapsChangeWhileTheAudioThreadDispatches)
{
    VLRenderEngineAttributes attributes;
    velmora::test::MixOperator op(&attributes, 0xB7000F, 1, 1);
    std::vector<double> in(256, 0.5);
    std::vector<double> out(256, 0.0);
    const double* inputs[1] = {in.data()};
    double* outputs[1] = {out.data()};
    std::atomic<bool> stop{false};

    std::thread audio(
        [&]
        {
            while (!stop.load())
                op.process(1, inputs, 1, outputs, 256, nullptr);
        });
    for (int round = 0; round < 200; ++round)
    {
        TapState state;
        op.setTapsEnabled(round % 2 == 0); // switched while the audio thread renders
        ASSERT_EQ(op.addDataTap(&stateTap, &state), kResultSuccess);
        ASSERT_TRUE(op.addLevelTap(VLNetNode::kInputPort, 0, &levelTap, &state));
        // Every twentieth round waits for a real dispatch, so that removal also meets a tap in
        // use. Those rounds are even, hence ones with taps enabled; the others may remove a tap
        // before its first call.
        while (state.calls.load() == 0 && round % 20 == 0)
            std::this_thread::yield();
        ASSERT_EQ(op.removeDataTap(&stateTap, &state), kResultSuccess);
        ASSERT_TRUE(op.removeLevelTap(VLNetNode::kInputPort, 0, &levelTap, &state));
        state.removed.store(true);
        // Once removal has returned, no dispatch may still reach the tap whose context is
        // about to go away.
        EXPECT_EQ(state.callsAfterRemoval.load(), 0);
    }
    stop.store(true);
    // The audio thread uses op and the buffers by reference, so it must end before they leave
    // scope.
    audio.join();
}

} // namespace
