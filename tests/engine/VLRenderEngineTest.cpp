#include "engine/VLRenderEngine.h"
#include "dsp/VLDcFilter.h"
#include "dsp/VLWaveforms.h"
#include "engine/VLControlManager.h"
#include "engine/VLEventThread.h"
#include "engine/VLPatchRenderer.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLEventManager.h"
#include "network/operators/VLOpOutput.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Eventually.h"
#include "tests/support/RandomSamples.h"
#include "tests/support/ReferencePatches.h"
#include "tests/support/TestSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace velmora
{
namespace
{

using test::planarFloatConfig;

/** Host-side planar float buffers of two channels. */
struct HostBlock
{
    explicit HostBlock(std::int32_t frames)
        : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames))
    {
        table[0] = left.data();
        table[1] = right.data();
    }
    std::vector<float> left;
    std::vector<float> right;
    float* table[2] = {};
};

/** Sends 256 frames of input, from block `block` on, on both channels through processBlock;
    the output replaces them in host. */
void playBlock(VLRenderEngine& engine, HostBlock& host, const std::vector<float>& input,
               std::int32_t block)
{
    std::copy_n(input.begin() + block * 256, 256, host.left.begin());
    std::copy_n(input.begin() + block * 256, 256, host.right.begin());
    std::int32_t written = 0;
    engine.processBlock(host.table, 2, host.table, 256, written);
}

TEST(VLRenderEngine, RefusesBadConfigurations)
{
    const VLAudioConfig good = planarFloatConfig(48000.0, 512);
    struct Case
    {
        const char* what;
        VLAudioConfig config;
    };
    auto with = [&](auto change)
    {
        VLAudioConfig config = good;
        change(config);
        return config;
    };
    const Case cases[] = {
        {"input format 1", with([](VLAudioConfig& c) { c.inputFormat = 1; })},
        {"input format 3", with([](VLAudioConfig& c) { c.inputFormat = 3; })},
        {"output format 7", with([](VLAudioConfig& c) { c.outputFormat = 7; })},
        {"input layout 0", with([](VLAudioConfig& c) { c.inputLayout = 0; })},
        {"output layout 3", with([](VLAudioConfig& c) { c.outputLayout = 3; })},
        {"3 inputs", with([](VLAudioConfig& c) { c.inputChannels = 3; })},
        {"9 outputs", with([](VLAudioConfig& c) { c.outputChannels = 9; })},
        {"no output", with([](VLAudioConfig& c) { c.outputChannels = 0; })},
        {"negative inputs", with([](VLAudioConfig& c) { c.inputChannels = -1; })},
        {"zero rate", with([](VLAudioConfig& c) { c.engineRate = 0.0; })},
        {"NaN rate",
         with([](VLAudioConfig& c) { c.hostRate = std::numeric_limits<double>::quiet_NaN(); })},
        {"huge block", with([](VLAudioConfig& c) { c.blockFrames = 1 << 30; })},
    };
    for (const Case& each : cases)
    {
        VLRenderEngine engine;
        EXPECT_EQ(engine.configureAudio(each.config), 11) << each.what;
    }
    VLRenderEngine engine;
    EXPECT_EQ(engine.configureAudio(good), 1);
    // Output format 1 (unsigned 8-bit) is fine for output.
    EXPECT_EQ(engine.configureAudio(with([](VLAudioConfig& c) { c.outputFormat = 1; })), 1);
}

TEST(VLRenderEngine, InactiveOrStoppedEngineLeavesBuffersAloneAndTakesNoInput)
{
    VLRenderEngine engine;
    HostBlock block(64);
    std::fill(block.left.begin(), block.left.end(), 0.25f);
    std::int32_t written = -7;
    EXPECT_EQ(engine.renderOutput(block.table, 64, written), 19);
    EXPECT_EQ(written, -7);
    EXPECT_EQ(block.left[10], 0.25f);

    std::int32_t left = 0;
    EXPECT_EQ(engine.pushInput(block.table, 2, 64, left), 1);
    EXPECT_EQ(left, 64);
    EXPECT_FALSE(engine.isRunning());
}

TEST(VLRenderEngine, PushInputReadsOnlyTheChannelPointersPassed)
{
    // One channel pointer as the last word before a page that cannot be read: a look at a
    // second pointer faults.
    const test::os::GuardedBytes guarded(sizeof(float*));
    ASSERT_NE(guarded.data(), nullptr);
    auto** table = static_cast<float**>(guarded.data());
    std::vector<float> samples(64, 0.5f);
    *table = samples.data();

    VLRenderEngine engine;
    ASSERT_EQ(engine.configureAudio(planarFloatConfig(48000.0, 64)), 1);
    engine.setActive(true);
    std::int32_t left = -1;
    EXPECT_EQ(engine.pushInput(table, 1, 64, left), 1);
    EXPECT_EQ(left, 0);
    HostBlock out(64);
    std::int32_t written = 0;
    EXPECT_EQ(engine.processBlock(table, 1, out.table, 64, written), 6);
    EXPECT_EQ(written, 64);
    engine.setActive(false);
}

// A freshly started copy of this program: an engine makes a prototype of every operator kind
// when it starts, and playing the reference patch (a sine into a filter) must not have
// computed the wavetables it does not read (most of them need a transcendental function per
// entry).
TEST(VLRenderEngineDeathTest, StartingAndPlayingASinePatchBuildsOnlyTheSineTable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VLRenderEngine engine;
            bool ok = engine.configureAudio(planarFloatConfig(48000.0, 256)) == 1;
            engine.setActive(true);
            const std::int64_t partId = test::createPart(engine);
            VLPatchRenderer* part = engine.getRendererManager()->findPart(partId);
            ok = ok && part != nullptr && part->loadPatch(0, test::referencePatch()) == 1;
            test::startPart(engine, partId);
            HostBlock host(256);
            std::int32_t written = 0;
            engine.processBlock(host.table, 2, host.table, 256, written);
            VLWaveforms* tables = VLWaveforms::getInstance();
            ok = ok && written == 256 && tables->isTableBuilt(0);
            // The gate (table 5) is cheap and handed to the pulse-width prototype's player.
            for (std::int32_t number = 1; number < VLWaveforms::kTableCount; ++number)
                ok = ok && (number == 5 || !tables->isTableBuilt(number));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VLRenderEngine, ActivationCycleRegistersTheRendererAgain)
{
    VLRenderEngine engine;
    VLEventManager* events = engine.getEventManager();
    const std::int64_t id = engine.getRendererManager()->getId();
    engine.setActive(true);
    EXPECT_EQ(engine.getEngineControlValueId(), 1);
    EXPECT_TRUE(engine.getEventThread()->isRunning());
    engine.setActive(false);
    EXPECT_EQ(events->findHandler(id, true), nullptr);
    EXPECT_EQ(engine.getEngineControlValueId(), 0);
    EXPECT_FALSE(engine.getEventThread()->isRunning());
    engine.setActive(true);
    EXPECT_NE(events->findHandler(id, true), nullptr);
    EXPECT_TRUE(engine.getEventThread()->isRunning());
}

/** A running engine with one started part, no patch loaded yet, whose patch changes are
    recorded. */
struct StartedPart
{
    StartedPart(double rate, std::int32_t blockFrames)
    {
        EXPECT_EQ(engine.configureAudio(planarFloatConfig(rate, blockFrames)), 1);
        engine.setActive(true);
        EXPECT_EQ(engine.createPart(&partId), 1);
        EXPECT_EQ(engine.addPatchChangeListener(partId, &test::PatchChanges::record, &changes), 1);
        test::startPart(engine, partId);
    }

    // Outlives the engine, whose event thread calls it.
    test::PatchChanges changes;
    VLRenderEngine engine;
    std::int64_t partId = 0;
};

/** An engine playing the Input-to-Output patch, with the expected output: the part's DC
    filter over the input delayed by the reported latency and scaled by the Output's volume. */
class EngineRig : public StartedPart
{
public:
    EngineRig(double rate, std::int32_t blockFrames) : StartedPart(rate, blockFrames)
    {
        // Loaded the way the shell loads it: posted to the event thread, switched in while
        // the audio thread renders. Coming into the silent voice it plays at full level.
        EXPECT_TRUE(test::loadThroughPost(engine, partId, test::inputToOutputPatch(), changes));
    }

    /** Input samples: random, below the Output compressor's threshold. */
    static std::vector<float> inputSignal(std::int32_t frames, unsigned seed)
    {
        return test::uniformNoise(static_cast<std::size_t>(frames), seed, -0.4f, 0.4f);
    }

    static std::vector<float> expected(const std::vector<float>& input, std::int32_t latency)
    {
        const double volume = VLOpOutput(nullptr).getPreCompressionVolume();
        std::vector<double> delayed(input.size(), 0.0);
        for (std::size_t t = static_cast<std::size_t>(latency); t < input.size(); ++t)
            delayed[t] = static_cast<double>(input[t - static_cast<std::size_t>(latency)]) * volume;
        VLDcFilter filter;
        filter.setActive(true);
        filter.process(delayed.data(), static_cast<std::int32_t>(delayed.size()));
        return std::vector<float>(delayed.begin(), delayed.end());
    }
};

/** (rate, host block size (0: random sizes), in-place processBlock with a 256-frame
    configuration rather than separate calls with the host's largest block). */
using EndToEndCase = std::tuple<double, std::int32_t, bool>;

class EngineEndToEnd : public ::testing::TestWithParam<EndToEndCase>
{
};

TEST_P(EngineEndToEnd, OutputIsTheInputDelayedByTheReportedLatency)
{
    const auto [rate, blockSize, sliced] = GetParam();
    const std::int32_t largest = blockSize > 0 ? blockSize : 700;
    EngineRig rig(rate, sliced ? 256 : largest);
    const std::int32_t latency = rig.engine.getLatencyFrames();
    ASSERT_EQ(latency, 256 + 1 + test::kOutputLookAheadFrames);

    constexpr std::int32_t kTotal = 14000;
    const std::vector<float> input =
        EngineRig::inputSignal(kTotal, 7u + static_cast<unsigned>(largest));
    std::vector<float> output(input.size(), 0.0f);
    std::mt19937 random(99);
    std::uniform_int_distribution<std::int32_t> size(1, largest);
    HostBlock host(largest);
    for (std::int32_t done = 0; done < kTotal;)
    {
        const std::int32_t n = std::min(blockSize > 0 ? blockSize : size(random), kTotal - done);
        std::copy_n(input.begin() + done, n, host.left.begin());
        std::copy_n(input.begin() + done, n, host.right.begin());
        std::int32_t written = 0;
        if (sliced)
        {
            ASSERT_EQ(rig.engine.processBlock(host.table, 2, host.table, n, written), 6);
        }
        else
        {
            std::int32_t left = -1;
            ASSERT_EQ(rig.engine.pushInput(host.table, 2, n, left), 1);
            ASSERT_EQ(left, 0);
            ASSERT_EQ(rig.engine.renderOutput(host.table, n, written), 6);
        }
        ASSERT_EQ(written, n);
        for (std::int32_t i = 0; i < n; ++i)
            ASSERT_EQ(host.left[static_cast<std::size_t>(i)],
                      host.right[static_cast<std::size_t>(i)]);
        std::copy_n(host.left.begin(), n, output.begin() + done);
        done += n;
    }

    const std::vector<float> want = rig.expected(input, latency);
    for (std::int32_t t = 0; t < latency; ++t)
        ASSERT_EQ(output[static_cast<std::size_t>(t)], 0.0f) << "frame " << t;
    for (std::int32_t t = latency; t < kTotal; ++t)
        ASSERT_EQ(output[static_cast<std::size_t>(t)], want[static_cast<std::size_t>(t)])
            << "frame " << t;
    // One frame off in either direction is far off.
    const std::vector<float> early = rig.expected(input, latency - 1);
    const std::vector<float> late = rig.expected(input, latency + 1);
    double earlyError = 0.0;
    double lateError = 0.0;
    for (std::int32_t t = 1000; t < kTotal; ++t)
    {
        earlyError = std::max(earlyError, std::fabs(double(output[t]) - early[t]));
        lateError = std::max(lateError, std::fabs(double(output[t]) - late[t]));
    }
    EXPECT_GT(earlyError, 0.01);
    EXPECT_GT(lateError, 0.01);
}

std::string endToEndName(const ::testing::TestParamInfo<EndToEndCase>& info)
{
    const std::int32_t size = std::get<1>(info.param);
    return std::to_string(static_cast<int>(std::get<0>(info.param))) + "Hz_" +
           (size > 0 ? std::to_string(size) : std::string("random")) + "_" +
           (std::get<2>(info.param) ? "sliced" : "separate");
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, EngineEndToEnd,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(1, 64, 100, 255, 256, 257, 1000, 4096,
                                                              0),
                                            ::testing::Bool()),
                         endToEndName);

TEST(VLRenderEngine, ResetPrimesAgainSoTheLatencyStays)
{
    EngineRig rig(48000.0, 256);
    HostBlock host(100);
    std::int32_t written = 0;
    for (int i = 0; i < 7; ++i)
        rig.engine.processBlock(host.table, 2, host.table, 100, written);
    rig.engine.reset();
    // After a reset the output FIFO holds exactly the primed block again: 256 silent frames
    // come out before anything is rendered.
    std::fill(host.left.begin(), host.left.end(), 0.3f);
    std::fill(host.right.begin(), host.right.end(), 0.3f);
    rig.engine.processBlock(host.table, 2, host.table, 100, written);
    rig.engine.processBlock(host.table, 2, host.table, 100, written);
    EXPECT_TRUE(std::all_of(host.left.begin(), host.left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(rig.engine.getLatencyFrames(), 289);
}

// Muting fades the output out within kMuteFadeFrames and then writes exact silence; unmuting
// fades it back in and then plays the input as before, without a backlog of the muted frames.
// Neither way jumps: a sine keeps its own largest step, whichever frame of a host block the
// flag changes at.
TEST(VLRenderEngine, MutingFadesOutAndInWithoutAJumpOrABacklog)
{
    EngineRig rig(48000.0, 256);
    constexpr std::int32_t kBlock = 100;
    constexpr std::int32_t kTotal = 100 * kBlock;
    std::vector<float> input(kTotal);
    for (std::int32_t t = 0; t < kTotal; ++t)
        input[static_cast<std::size_t>(t)] =
            0.4f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * t / 48000.0));
    const std::int32_t latency = rig.engine.getLatencyFrames();
    const std::vector<float> want = EngineRig::expected(input, latency);

    // Host blocks at which the flag flips: muted from 10 to 23, 40 to 47 and 60 to 81.
    const std::vector<std::int32_t> flips = {10, 23, 40, 47, 60, 81};
    std::vector<float> output(kTotal, 0.0f);
    std::vector<std::int32_t> flipFrames;
    flipFrames.reserve(flips.size());
    HostBlock host(kBlock);
    bool muted = false;
    test::AllocationCounter counter;
    for (std::int32_t b = 0; b < kTotal / kBlock; ++b)
    {
        if (std::find(flips.begin(), flips.end(), b) != flips.end())
        {
            muted = !muted;
            rig.engine.setMuteOutput(muted);
            flipFrames.push_back(b * kBlock);
        }
        std::copy_n(input.begin() + b * kBlock, kBlock, host.left.begin());
        std::copy_n(input.begin() + b * kBlock, kBlock, host.right.begin());
        std::int32_t written = 0;
        rig.engine.processBlock(host.table, 2, host.table, kBlock, written);
        ASSERT_TRUE(std::equal(host.left.begin(), host.left.end(), host.right.begin()));
        std::copy_n(host.left.begin(), kBlock, output.begin() + b * kBlock);
    }
    EXPECT_EQ(counter.allocations(), 0u);

    double ownStep = 0.0;
    double largestStep = 0.0;
    for (std::int32_t t = latency + 1000; t < kTotal; ++t)
    {
        const auto at = static_cast<std::size_t>(t);
        ownStep = std::max(ownStep, std::fabs(double(want[at]) - want[at - 1]));
        largestStep = std::max(largestStep, std::fabs(double(output[at]) - output[at - 1]));
    }
    EXPECT_LT(largestStep, 1.1 * ownStep);

    const std::int32_t fade = VLRenderEngine::kMuteFadeFrames;
    for (std::size_t f = 0; f < flipFrames.size(); ++f)
    {
        const std::int32_t from = flipFrames[f] + fade;
        const std::int32_t to = f + 1 < flipFrames.size() ? flipFrames[f + 1] : kTotal;
        for (std::int32_t t = from; t < to; ++t)
        {
            const auto at = static_cast<std::size_t>(t);
            ASSERT_EQ(output[at], f % 2 == 0 ? 0.0f : want[at]) << "frame " << t;
        }
    }
}

TEST(VLRenderEngine, MeteringFollowsTheHostInputEvenWhenInputIsMuted)
{
    EngineRig rig(48000.0, 256);
    HostBlock host(256);
    std::int32_t written = 0;
    std::fill(host.left.begin(), host.left.end(), 0.5f);
    rig.engine.processBlock(host.table, 2, host.table, 256, written);
    EXPECT_EQ(rig.engine.inputPeak(0)->load(), 0); // metering off
    rig.engine.setMeteringEnabled(true);
    rig.engine.setMuteInput(true);
    for (int i = 0; i < 4; ++i)
    {
        std::fill(host.left.begin(), host.left.end(), 0.5f);
        std::fill(host.right.begin(), host.right.end(), 0.0f);
        rig.engine.processBlock(host.table, 2, host.table, 256, written);
    }
    EXPECT_EQ(rig.engine.inputPeak(0)->load(), static_cast<std::int32_t>(0.5 * 2147483647.0));
    // The part heard silence.
    EXPECT_TRUE(std::all_of(host.left.begin(), host.left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_EQ(rig.engine.inputPeak(8), nullptr);
}

// Only the channels a loaded patch reads are converted; one that comes into use keeps its
// timing (the end-to-end cases above check a channel read from the start exactly).
TEST(VLRenderEngine, AnInputChannelComesIntoUseInTime)
{
    StartedPart part(48000.0, 256);
    VLRenderEngine& engine = part.engine;

    HostBlock host(256);
    const std::vector<float> input = EngineRig::inputSignal(256 * 24, 5u);
    auto run = [&](std::int32_t block) { playBlock(engine, host, input, block); };
    for (std::int32_t b = 0; b < 4; ++b)
        run(b); // nothing reads the input yet
    EXPECT_FALSE(engine.getAttributes().isInputChannelRead(0));
    ASSERT_TRUE(
        test::loadThroughPost(engine, part.partId, test::inputToOutputPatch(), part.changes));
    EXPECT_TRUE(engine.getAttributes().isInputChannelRead(0));
    EXPECT_FALSE(engine.getAttributes().isInputChannelRead(1));
    // The input delayed by the latency from the switch on; what the DC filter still remembers
    // of the switch has decayed far below the tolerance by block 23.
    for (std::int32_t b = 4; b < 23; ++b)
        run(b);
    std::vector<float> heard(input.begin(), input.begin() + 24 * 256);
    std::fill(heard.begin(), heard.begin() + 4 * 256, 0.0f);
    const std::vector<float> want = EngineRig::expected(heard, 289);
    run(23);
    double error = 0.0;
    for (std::int32_t i = 0; i < 256; ++i)
        error = std::max(error, std::fabs(double(host.left[static_cast<std::size_t>(i)]) -
                                          want[static_cast<std::size_t>(23 * 256 + i)]));
    EXPECT_LT(error, 1e-3);
    EXPECT_GT(*std::max_element(host.left.begin(), host.left.end()), 0.1f);
}

// An input no operator reads skips its conversion but must fill and drain its FIFO exactly as
// a read one does: the frames a full FIFO refuses, and the room one rendered block frees.
TEST(VLRenderEngine, AnUnreadInputTakesAndRefusesTheFramesAReadOneDoes)
{
    for (const bool read : {false, true})
    {
        SCOPED_TRACE(read ? "input read" : "input unread");
        StartedPart part(48000.0, 256);
        VLRenderEngine& engine = part.engine;
        if (read)
        {
            ASSERT_TRUE(test::loadThroughPost(engine, part.partId, test::inputToOutputPatch(),
                                              part.changes));
        }
        ASSERT_EQ(engine.getAttributes().isInputChannelRead(0), read);

        // One host block in the same state whether a load ran or not: the FIFO then holds the
        // block that waits behind the primed one.
        HostBlock host(600);
        std::int32_t written = 0;
        ASSERT_EQ(engine.processBlock(host.table, 2, host.table, 256, written), 6);

        // Channel 0 only, so that the frames left are its own. The FIFO holds 16 x 256.
        std::int32_t taken = 0;
        std::int32_t left = -1;
        for (std::int32_t push = 0; push < 14; ++push)
        {
            ASSERT_EQ(engine.pushInput(host.table, 1, 300, left), 1);
            taken += 300 - left;
        }
        EXPECT_EQ(taken, 15 * 256);
        EXPECT_EQ(left, 300);
        // Two slices of one rendered block each free 512 frames.
        ASSERT_EQ(engine.renderOutput(host.table, 512, written), 6);
        ASSERT_EQ(engine.pushInput(host.table, 1, 600, left), 1);
        EXPECT_EQ(left, 600 - 512);
    }
}

TEST(VLRenderEngine, RenderingAHostBlockAllocatesNothing)
{
    EngineRig rig(48000.0, 256);
    HostBlock host(4096);
    std::int32_t written = 0;
    rig.engine.processBlock(host.table, 2, host.table, 4096, written);
    rig.engine.setMeteringEnabled(true);
    const std::int32_t sizes[] = {1, 64, 257, 4096, 1000};
    for (std::int32_t n : sizes)
    {
        test::AllocationCounter counter;
        rig.engine.processBlock(host.table, 2, host.table, n, written);
        std::int32_t left = 0;
        rig.engine.pushInput(host.table, 2, std::min(n, 256), left);
        rig.engine.renderOutput(host.table, std::min(n, 256), written);
        EXPECT_EQ(counter.allocations(), 0u) << n << " frames";
    }
}

TEST(VLRenderEngine, InterleavedIntegerFormatsRoundTrip)
{
    test::PatchChanges changes;
    VLRenderEngine engine;
    ASSERT_EQ(engine.configureAudio(VLAudioConfig{48000.0, 48000.0, 256, 2, 1, 4, 2, 1, 4}), 1);
    engine.setActive(true);
    std::int64_t id = 0;
    ASSERT_EQ(engine.createPart(&id), 1);
    ASSERT_EQ(engine.addPatchChangeListener(id, &test::PatchChanges::record, &changes), 1);
    test::startPart(engine, id);
    ASSERT_TRUE(test::loadThroughPost(engine, id, test::inputToOutputPatch(), changes));
    std::vector<std::int16_t> frames(2 * 4000, 0);
    for (std::size_t i = 0; i < frames.size(); i += 2)
        frames[i] = frames[i + 1] = static_cast<std::int16_t>(((i * 37) % 2000) * 6 - 6000);
    const std::vector<std::int16_t> sent = frames;
    std::int32_t written = 0;
    for (std::int32_t done = 0; done < 4000; done += 100)
        ASSERT_EQ(engine.processBlock(frames.data() + 2 * done, 2, frames.data() + 2 * done, 100,
                                      written),
                  6);
    // Output channel 1 matches channel 0 and carries the delayed input (DC filter aside: a
    // loose check that the interleaved stride is right).
    double error = 0.0;
    for (std::size_t t = 1000; t < 4000; ++t)
    {
        EXPECT_EQ(frames[2 * t], frames[2 * t + 1]);
        error = std::max(error, std::fabs(double(frames[2 * t]) - sent[2 * (t - 289)]));
    }
    EXPECT_LT(error, 600.0);
}

// A faulty plug-in upstream sends a few blocks of infinities or NaNs: they come out as silence
// and the Input-to-Output patch plays the following input exactly as if they had been silence.
TEST(VLRenderEngine, NonFiniteInputIsSilenceAndLeavesThePatchPlaying)
{
    const float bad[] = {std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (const float value : bad)
    {
        SCOPED_TRACE(value);
        EngineRig rig(48000.0, 256);
        constexpr std::int32_t kBlocks = 24;
        std::vector<float> input = EngineRig::inputSignal(256 * kBlocks, 11u);
        std::vector<float> silenced = input;
        for (std::int32_t t = 4 * 256; t < 8 * 256; ++t)
        {
            input[static_cast<std::size_t>(t)] = value;
            silenced[static_cast<std::size_t>(t)] = 0.0f;
        }
        const std::vector<float> want = rig.expected(silenced, 289);
        HostBlock host(256);
        for (std::int32_t b = 0; b < kBlocks; ++b)
        {
            playBlock(rig.engine, host, input, b);
            for (std::int32_t i = 0; i < 256; ++i)
                ASSERT_EQ(host.left[static_cast<std::size_t>(i)],
                          want[static_cast<std::size_t>(b * 256 + i)])
                    << "block " << b << " frame " << i;
        }
    }
}

namespace
{
constexpr double kSineRate = 44100.0;

/** A 1 kHz sine at 44.1 kHz, below the limiter of an Output operator's default settings. */
constexpr double kSineAmplitude = 0.4;
std::vector<float> sineInput(std::int32_t frames)
{
    std::vector<float> sine(static_cast<std::size_t>(frames));
    for (std::int32_t t = 0; t < frames; ++t)
        sine[static_cast<std::size_t>(t)] =
            static_cast<float>(kSineAmplitude) *
            static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * t / kSineRate));
    return sine;
}

/** Level in dB of `count` frames from `from`. */
double levelDb(const std::vector<float>& x, std::int32_t from, std::int32_t count)
{
    double energy = 0.0;
    for (std::int32_t t = from; t < from + count; ++t)
        energy += double(x[static_cast<std::size_t>(t)]) * x[static_cast<std::size_t>(t)];
    return 10.0 * std::log10(energy / count + 1e-30);
}

/** The first frame louder than `floor`, -1 when none is. */
std::int32_t firstAbove(const std::vector<float>& x, float floor)
{
    for (std::size_t t = 0; t < x.size(); ++t)
        if (std::fabs(x[t]) > floor)
            return static_cast<std::int32_t>(t);
    return -1;
}

/** Plays the sine through the engine in blocks of 256 from block `first` until `done` holds
    (a few milliseconds apart, so that the event thread can switch a patch meanwhile) and
    then `more` blocks; appends the output of channel 1. False when `done` never held. */
template <class Done>
bool playSine(VLRenderEngine& engine, const std::vector<float>& sine, std::int32_t& block,
              std::vector<float>& heard, Done done, std::int32_t more)
{
    HostBlock host(256);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::int32_t after = 0; after < more;)
    {
        if (static_cast<std::size_t>(block + 1) * 256 > sine.size())
            return false;
        playBlock(engine, host, sine, block++);
        heard.insert(heard.end(), host.left.begin(), host.left.end());
        if (done())
            ++after;
        else if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

// An effect that passes its input (the Input-to-Output patch) sounds at its settled level
// from the first frame it plays, whether it was in the voice when the engine started (a
// host's resume rebuilds the engine with the patch) or comes into the silent running voice
// (a state the host restores): neither the mix nor the Output's level fades it in. A patch
// that takes over from one that sounded still rises as the second half of the cross-fade,
// but for a switch made while no block renders (a patch chosen in a dialog before the
// preview): the preview is a render that starts with it.
TEST(VLRenderEngine, APatchComingAfterSilencePlaysAtFullLevelFromItsFirstFrame)
{
    enum class Road
    {
        inTheVoiceAtTheStart,
        intoTheSilentRunningVoice,
        overASoundingPatch,
        overAPatchThatSoundedWhileNothingRenders,
    };
    struct Case
    {
        const char* what;
        Road road;
        bool rises;
    };
    const Case cases[] = {
        {"in the voice at the start", Road::inTheVoiceAtTheStart, false},
        {"into the silent running voice", Road::intoTheSilentRunningVoice, false},
        {"over a sounding patch", Road::overASoundingPatch, true},
        {"over a patch that sounded, while nothing renders",
         Road::overAPatchThatSoundedWhileNothingRenders, false},
    };
    constexpr std::int32_t kTenMs = static_cast<std::int32_t>(kSineRate / 100);
    const std::vector<float> sine = sineInput(256 * 8000);
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        test::PatchChanges changes;
        VLRenderEngine engine;
        ASSERT_EQ(engine.configureAudio(planarFloatConfig(kSineRate, 256)), 1);
        engine.setActive(true);
        std::int64_t partId = 0;
        ASSERT_EQ(engine.createPart(&partId), 1);
        ASSERT_EQ(engine.addPatchChangeListener(partId, &test::PatchChanges::record, &changes), 1);
        VLPatchRenderer* part = engine.getRendererManager()->findPart(partId);
        if (each.road != Road::intoTheSilentRunningVoice)
        {
            const double volume = each.road == Road::inTheVoiceAtTheStart ? 0.0 : 0.002;
            ASSERT_EQ(part->loadPatch(0, test::inputToOutputPatch(volume)), 1);
        }
        test::startPart(engine, partId);

        std::int32_t block = 0;
        std::vector<float> heard;
        const int loadsBefore = changes.count.load();
        if (each.road != Road::inTheVoiceAtTheStart)
        {
            ASSERT_TRUE(playSine(
                engine, sine, block, heard, [] { return true; }, 8));
            const std::vector<std::uint8_t> bytes = test::chunkBytes(test::inputToOutputPatch());
            ASSERT_EQ(engine.postPatchLoad(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                           partId, 0.25, nullptr),
                      6);
            if (each.road == Road::overAPatchThatSoundedWhileNothingRenders)
            {
                ASSERT_TRUE(test::eventually([&] { return changes.count.load() > loadsBefore; }));
            }
        }
        const bool posted = each.road != Road::inTheVoiceAtTheStart;
        ASSERT_TRUE(playSine(
            engine, sine, block, heard,
            [&] { return !posted || changes.count.load() > loadsBefore; }, 80));

        // The quiet patch stays far below 0.01.
        const std::int32_t start = firstAbove(heard, 0.01f);
        ASSERT_GT(start, 0);
        const std::int32_t settledFrom = start + 10 * kTenMs;
        ASSERT_LT(static_cast<std::size_t>(settledFrom + 4 * kTenMs), heard.size());
        const double first = levelDb(heard, start, kTenMs);
        const double settled = levelDb(heard, settledFrom, 4 * kTenMs);
        EXPECT_NEAR(settled, 20.0 * std::log10(kSineAmplitude / std::sqrt(2.0)), 0.1);
        if (each.rises)
            EXPECT_LT(first, settled - 6.0);
        else
            EXPECT_NEAR(first, settled, 1.0);
    }
}

// With input passing on (the effect), an engine whose part plays no patch, from the start or
// after a patch that could not be loaded, outputs its input unchanged, delayed by the latency
// it reports; without it (the instrument) it is silent.
TEST(VLRenderEngine, WithoutAPatchTheInputPassesOnlyWhenAskedTo)
{
    for (const bool pass : {true, false})
        for (const bool failedLoad : {false, true})
        {
            SCOPED_TRACE(std::string(pass ? "passing" : "not passing") +
                         (failedLoad ? ", after a failed load" : ""));
            StartedPart rig(48000.0, 256);
            rig.engine.setPassInputWhileIdle(pass);
            if (failedLoad)
            {
                const std::vector<std::uint8_t> garbage(64, 0x5a);
                ASSERT_EQ(rig.engine.postPatchLoad(garbage.data(), 64, rig.partId, 0.25, nullptr),
                          6);
                ASSERT_TRUE(
                    test::renderUntil(rig.engine, [&] { return rig.changes.count.load() > 0; }));
                ASSERT_EQ(
                    rig.engine.getRendererManager()->findPart(rig.partId)->getLoadedLayerCount(),
                    0);
            }
            const std::int32_t latency = VLRenderEngine::kHostLatencyFrames;
            const std::vector<float> input = EngineRig::inputSignal(256 * 12, 3u);
            HostBlock host(256);
            test::AllocationCounter counter;
            for (std::int32_t b = 0; b < 12; ++b)
            {
                playBlock(rig.engine, host, input, b);
                for (std::int32_t i = 0; i < 256; ++i)
                {
                    const std::int32_t t = b * 256 + i - latency;
                    const float want = pass && t >= 0 ? input[static_cast<std::size_t>(t)] : 0.0f;
                    ASSERT_EQ(host.left[static_cast<std::size_t>(i)], want) << "frame " << t;
                    ASSERT_EQ(host.right[static_cast<std::size_t>(i)], want) << "frame " << t;
                }
            }
            EXPECT_EQ(counter.allocations(), 0u);
        }
}

// An effect that passes its input while it plays no patch cross-fades into a patch that
// switches in, and back when the patch fades out: the level of a sine holds, and no step is
// larger than the sine's own.
TEST(VLRenderEngine, PassingTheInputCrossFadesWithAPatchComingAndGoing)
{
    StartedPart rig(kSineRate, 256);
    rig.engine.setPassInputWhileIdle(true);
    VLPatchRenderer* part = rig.engine.getRendererManager()->findPart(rig.partId);
    const std::vector<float> sine = sineInput(256 * 8000);
    std::int32_t block = 0;
    std::vector<float> heard;
    ASSERT_TRUE(playSine(
        rig.engine, sine, block, heard, [] { return true; }, 8));
    const std::vector<std::uint8_t> bytes = test::chunkBytes(test::inputToOutputPatch());
    ASSERT_EQ(rig.engine.postPatchLoad(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                       rig.partId, 0.25, nullptr),
              6);
    ASSERT_TRUE(playSine(
        rig.engine, sine, block, heard, [&] { return rig.changes.count.load() > 0; }, 40));
    const auto loaded = static_cast<std::int32_t>(heard.size());
    part->setLayerRunningFromEvent(0, 4, false);
    ASSERT_TRUE(playSine(
        rig.engine, sine, block, heard, [&] { return !part->isPlayingPatch(); }, 40));
    // The patch was heard: its DC filter shifts the sine's phase a little.
    const std::int32_t latency = VLRenderEngine::kHostLatencyFrames;
    bool patchHeard = false;
    double ownStep = 0.0;
    double largestStep = 0.0;
    for (std::int32_t t = latency + 1; t < static_cast<std::int32_t>(heard.size()); ++t)
    {
        const auto at = static_cast<std::size_t>(t);
        patchHeard = patchHeard || std::fabs(heard[at] - sine[at - latency]) > 1e-4f;
        ownStep = std::max(ownStep, std::fabs(double(sine[at]) - sine[at - 1]));
        largestStep = std::max(largestStep, std::fabs(double(heard[at]) - heard[at - 1]));
    }
    EXPECT_TRUE(patchHeard);
    EXPECT_LT(largestStep, 1.05 * ownStep);

    // Up to the patch's fade-out, the level over each 10 ms holds.
    const double settled = 20.0 * std::log10(kSineAmplitude / std::sqrt(2.0));
    for (std::int32_t t = latency; t + 441 <= loaded; t += 441)
        EXPECT_NEAR(levelDb(heard, t, 441), settled, 0.1) << "frame " << t;
    const std::int32_t end = static_cast<std::int32_t>(heard.size()) - 441;
    // The last blocks are the input again, exactly.
    for (std::int32_t t = end; t < end + 441; ++t)
        ASSERT_EQ(heard[static_cast<std::size_t>(t)], sine[static_cast<std::size_t>(t - latency)]);
}

namespace
{
/** Energy of the left channel of each 256-frame host block of the reference-shaped low-pass
    patch, fed a sine of the given frequency, right after a direct load; the Output's limiter
    is set high enough to stay out of the measurement. */
std::vector<double> lowPassBlockEnergies(double sineHz, std::int32_t blocks)
{
    VLRenderEngine engine;
    EXPECT_EQ(engine.configureAudio(planarFloatConfig(48000.0, 256)), 1);
    engine.setActive(true);
    const std::int64_t partId = test::createPart(engine);
    EXPECT_EQ(engine.getRendererManager()->findPart(partId)->loadPatch(
                  0, test::referencePatch(sineHz, 0.98)),
              1);
    test::startPart(engine, partId);
    HostBlock host(256);
    std::vector<double> energies;
    for (std::int32_t b = 0; b < blocks; ++b)
    {
        std::fill(host.left.begin(), host.left.end(), 0.0f);
        std::fill(host.right.begin(), host.right.end(), 0.0f);
        std::int32_t written = 0;
        engine.processBlock(host.table, 2, host.table, 256, written);
        double energy = 0.0;
        for (float v : host.left)
            energy += double(v) * double(v);
        energies.push_back(energy);
    }
    return energies;
}
} // namespace

// One constant source feeds the biquad's frequency and Q: the Q route reads the previous
// block, zeros right after a load. The filter still plays its settled response a few blocks
// after the load (the first ones hold the latency and the level normaliser's start), not
// seconds later.
TEST(VLRenderEngine, ALowPassPatchPlaysItsSettledLevelRightAfterALoad)
{
    // Three blocks hold 16 whole periods of 1 kHz at 48 kHz, so windows of three compare.
    constexpr std::int32_t kWindow = 3;
    constexpr std::int32_t kBlocks = 375; // two seconds, a whole number of windows
    const std::vector<double> energies = lowPassBlockEnergies(1000.0, kBlocks);
    auto windowLevel = [&](std::int32_t first)
    {
        double energy = 0.0;
        for (std::int32_t b = first; b < first + kWindow; ++b)
            energy += energies[static_cast<std::size_t>(b)];
        return 10.0 * std::log10(energy / (kWindow * 256.0));
    };
    const double settled = windowLevel(kBlocks - kWindow);
    ASSERT_GT(settled, -30.0);
    for (std::int32_t first = 6; first <= 12; first += kWindow)
        EXPECT_NEAR(windowLevel(first), settled, 0.05) << "blocks from " << first;
}

} // namespace
} // namespace velmora
