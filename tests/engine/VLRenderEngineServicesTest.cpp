/*
 * Runs a whole render engine through the calls a shell makes: creating a part, posting triggers
 * and patch loads, moving controls, reading levels and opening patch accessors. The two patch
 * builders make small chains that are saved as chunks, and ShellEngine brings up an engine with
 * one sounding part for each test. Posted work finishes later, so most tests render blocks until a
 * condition holds before they read the result; the last test waits for its loads without
 * rendering. Many checks compare plain integer results, where 1 is the usual success and posted
 * work that is accepted answers 6.
 */
#include "dsp/VLDcFilter.h"
#include "engine/VLControlManager.h"
#include "engine/VLMidiManager.h"
#include "engine/VLParameterManager.h"
#include "engine/VLPatchAccessorProxy.h"
#include "engine/VLRenderEngine.h"
#include "engine/VLRenderEngineApi.h"
#include "engine/VLRendererManager.h"
#include "foundation/VLEventManager.h"
#include "network/operators/VLOpPassThrough.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/RandomSamples.h"
#include "tests/support/ReferencePatches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora
{
namespace
{

/** Input channel 0 through two pass-throughs, the first scaled by patch parameter 0 and the
    second by parameter 1, into the Output operator. */
VLSmartPtr<VLRiffPacker> twoParameterPatch()
{
    // The voice and its engine attributes serve only to build the patch and end with this
    // function; what leaves it is the saved layer.
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    voice.addNode(0, new VLOpInput(&engine));
    auto* first = new VLOpPassThrough(&engine);
    first->setInputControlMap(0, 0);
    auto* second = new VLOpPassThrough(&engine);
    second->setInputControlMap(0, 1);
    voice.addNode(0, first);
    voice.addNode(0, second);
    voice.addNode(0, new VLOpOutput(&engine));
    // Node indices follow the order of the addNode calls: the Input is 0, the pass-throughs 1 and
    // 2, the Output 3. Adding a node in between would shift the indices used here.
    voice.connect(0, 0, 0, 1, 0, false);
    voice.connect(0, 1, 0, 2, 0, false);
    voice.connect(0, 2, 0, 3, 0, false);
    return voice.saveLayerPatch(0);
}

/** Input channel 0 through `passes` pass-throughs into the Output: passes + 2 operators, so a
    loaded patch is known by its operator count. */
VLSmartPtr<VLRiffPacker> chainPatch(std::int32_t passes)
{
    VLRenderEngineAttributes engine;
    registerOperatorKinds(engine);
    VLPolyPatch voice(&engine);
    voice.addNode(0, new VLOpInput(&engine));
    for (std::int32_t i = 0; i < passes; ++i)
        voice.addNode(0, new VLOpPassThrough(&engine));
    voice.addNode(0, new VLOpOutput(&engine));
    // The bound is inclusive because passes + 2 nodes need passes + 1 connections. With passes at
    // 0 the single connection runs from the Input straight to the Output.
    for (std::int32_t i = 0; i <= passes; ++i)
        voice.connect(0, i, 0, i + 1, 0, false);
    return voice.saveLayerPatch(0);
}

/** A running engine at 48 kHz with the shell's part: made by createPart, mapped to the
    defaults, its voice started by a posted trigger and its volume at 1.0. */
struct ShellEngine
{
    // The order matters: the part id comes from createPart, and each later call that names the
    // part depends on it. The checks are EXPECT and not ASSERT because a failing ASSERT returns
    // from its function with a value expression, which a constructor does not allow.
    ShellEngine()
    {
        EXPECT_EQ(engine.configureAudio(test::planarFloatConfig(48000.0, 256)), 1);
        engine.setActive(true);
        EXPECT_EQ(engine.createPart(&partId), 1);
        EXPECT_EQ(engine.mapPartDefaults(partId), 1);
        EXPECT_EQ(engine.addPatchChangeListener(partId, &test::PatchChanges::record, &changes), 1);
        EXPECT_EQ(engine.postTriggerPart(partId), 6);
        std::uint16_t volume = 0;
        EXPECT_EQ(engineGetPartVolumeValueId(&engine, partId, &volume), 1);
        EXPECT_EQ(engine.setControlValue(volume, 1.0), 1);
        // The trigger is served at the start of a block: render until it was, so that a
        // later patch switch always meets a sounding voice, whatever the threads' timing.
        EXPECT_TRUE(test::renderUntil(
            engine, [&] { return engine.getRendererManager()->getActiveVoiceCount(partId) == 1; }));
    }

    std::uint16_t parameterId(std::int32_t parameter)
    {
        // The id starts at 0, so a lookup that writes nothing yields 0, a value the tests do not
        // accept as a control value id.
        std::uint16_t id = 0;
        bool used = false;
        engineGetPartParameterInfo(&engine, partId, parameter, &id, &used);
        return id;
    }

    // Declared before the engine and so destroyed after it: the engine holds this object's address
    // as its listener context and may still use it while it shuts down.
    test::PatchChanges changes;
    VLRenderEngine engine;
    std::int64_t partId = 0;
};

TEST(VLRenderEngineServices, ShellRoadFromPatchLoadToControlledOutput)
{
    ShellEngine rig;
    VLRendererManager* parts = rig.engine.getRendererManager();
    EXPECT_EQ(parts->getPartMaxPolyphony(rig.partId), 1);
    EXPECT_EQ(parts->getPartMode(rig.partId), VLPatchRenderer::kModeFreeRunning);
    ASSERT_TRUE(test::loadThroughPost(rig.engine, rig.partId, twoParameterPatch(), rig.changes));
    // The switch to the new patch keeps the single voice sounding; the part allows no second one.
    EXPECT_EQ(parts->getActiveVoiceCount(rig.partId), 1);

    // The patch uses parameters 0 and 1 only.
    for (std::int32_t p = 0; p < 3; ++p)
    {
        // Both outputs are reset on each pass, so a value left from the previous parameter cannot
        // satisfy the checks.
        std::uint16_t id = 0;
        bool used = false;
        EXPECT_EQ(engineGetPartParameterInfo(&rig.engine, rig.partId, p, &id, &used), 1);
        EXPECT_NE(id, 0);
        EXPECT_EQ(used, p < 2) << p;
    }

    // Controller 0 on channel 3 moves parameter 0, host parameter 1 moves parameter 1.
    const std::uint8_t midi[] = {0xB3, 0x00, 100};
    // Status 0xB3 is a control change on channel 3, counted from 0, and its value 100 should
    // arrive as 100/127, about 0.787.
    EXPECT_EQ(rig.engine.processMidiData(midi, sizeof midi), 7);
    EXPECT_EQ(engineSetHostParameter(&rig.engine, 1, 0.5), 1);
    double value = 0.0;
    // The host parameter reads back at once, before any block is rendered; the control value it
    // drives is read only after the blocks below.
    EXPECT_EQ(engineGetHostParameter(&rig.engine, 1, &value), 1);
    EXPECT_EQ(value, 0.5);
    // The values are applied, the operators' ramps have settled, and the new Output's level
    // has finished its 0.05 s rise from the switch.
    const int settleBlocks = static_cast<int>(std::ceil(0.05 * 48000.0 / 256.0)) + 2;
    int blocks = 0;
    ASSERT_TRUE(test::renderUntil(rig.engine, [&] { return ++blocks > settleBlocks; }));
    // The division is done in float and then widened, so the expected value carries float
    // rounding, well within the 1e-7 tolerance.
    const double p0 = static_cast<double>(100.0f / 127.0f);
    ASSERT_EQ(engineGetControlValue(&rig.engine, rig.parameterId(0), &value), 1);
    EXPECT_NEAR(value, p0, 1e-7);
    ASSERT_EQ(engineGetControlValue(&rig.engine, rig.parameterId(1), &value), 1);
    EXPECT_NEAR(value, 0.5, 1e-7);

    // The output is the input delayed by the latency, scaled by both parameters and the
    // Output's volume, through the part's DC filter (whose state is silent so far).
    const std::int32_t latency = rig.engine.getLatencyFrames();
    // The latency is one block of 256 frames, one more frame and the look-ahead. The expected
    // signal below is shifted by exactly this amount, so a wrong value here would spoil every
    // later comparison.
    ASSERT_EQ(latency, 256 + 1 + test::kOutputLookAheadFrames);
    constexpr std::int32_t kTotal = 6000;
    const std::vector<float> input = test::uniformNoise(kTotal, 3, -0.4f, 0.4f);
    std::vector<float> output(kTotal);
    std::vector<float> left(100), right(100);
    float* table[2] = {left.data(), right.data()};
    // Blocks of 100 frames do not divide the configured 256, so the engine has to carry samples
    // over between calls. The 6000 frames take 60 calls.
    for (std::int32_t done = 0; done < kTotal; done += 100)
    {
        // The same table is passed as input and output, so each call overwrites the buffers and
        // both channels need fresh input before the next one.
        std::copy_n(input.begin() + done, 100, left.begin());
        std::copy_n(input.begin() + done, 100, right.begin());
        std::int32_t written = 0;
        ASSERT_EQ(rig.engine.processBlock(table, 2, table, 100, written), 6);
        std::copy_n(left.begin(), 100, output.begin() + done);
    }
    double volume = 0.0;
    // The volume is read back from the part rather than assumed, because it is one of the three
    // factors of the expected gain, with p0 and 0.5.
    ASSERT_EQ(rig.engine.getPartPreCompressionVolume(rig.partId, &volume), 1);
    const double gain = p0 * 0.5 * volume;
    std::vector<double> want(kTotal, 0.0);
    // Frames before the latency keep their initial 0.0, so the comparison also requires the output
    // to be silent until the first input frame arrives.
    for (std::int32_t t = latency; t < kTotal; ++t)
        want[t] = input[t - latency] * gain;
    VLDcFilter filter;
    filter.setActive(true);
    // The expected signal is filtered in one run of 6000 frames, while the engine worked in
    // blocks. The two agree within 1e-6 only if the part's filter carries its state from block to
    // block.
    filter.process(want.data(), kTotal);
    for (std::int32_t t = 0; t < kTotal; ++t)
        ASSERT_NEAR(output[t], want[t], 1e-6) << "frame " << t;
}

TEST(VLRenderEngineServices, TwoLoadsPostedBackToBackRunInOrder)
{
    ShellEngine rig;
    int blocks = 0;
    ASSERT_TRUE(test::renderUntil(rig.engine, [&] { return ++blocks > 1; }));
    // Both byte vectors are prepared before the first post, so that nothing but the call itself
    // lies between the two posts.
    const std::vector<std::uint8_t> first = test::chunkBytes(test::inputToOutputPatch());
    const std::vector<std::uint8_t> second = test::chunkBytes(test::referencePatch());
    for (const auto* bytes : {&first, &second})
        ASSERT_EQ(rig.engine.postPatchLoad(bytes->data(), static_cast<std::int32_t>(bytes->size()),
                                           rig.partId, 0.25, nullptr),
                  6);
    ASSERT_TRUE(test::renderUntil(rig.engine, [&] { return rig.changes.count.load() >= 2; }));
    VLString name;
    std::int32_t operators = 0;
    ASSERT_TRUE(rig.engine.getRendererManager()->getPartLayerInfo(rig.partId, 0, name, operators));
    EXPECT_EQ(operators, 5); // the later choice (the reference patch)
    // The wait ends at two or more changes; this asks for exactly two, one for each load, so
    // neither was dropped or reported twice.
    EXPECT_EQ(rig.changes.count.load(), 2);
}

// Restores in quick succession, as a host replays a project's states: the part ends with the
// patch posted last, every round, however the posts fall between the event thread's passes.
TEST(VLRenderEngineServices, LoadsPostedInQuickSuccessionEndWithTheLastOne)
{
    ShellEngine rig;
    // Zero, one and two passes give 2, 3 and 4 operators, so the count alone tells which patch
    // ended up in the part.
    const std::vector<std::uint8_t> patches[] = {test::chunkBytes(chainPatch(0)),
                                                 test::chunkBytes(chainPatch(1)),
                                                 test::chunkBytes(chainPatch(2))};
    const VLEventManager& events = *rig.engine.getEventManager();
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        int last = 0;
        for (int slot : {0, 1, 0, 1, 2})
        {
            // The round rotates the sequence: round 0 posts patches 0, 1, 0, 1, 2 and round 1
            // posts 1, 2, 1, 2, 0. Over six rounds each patch comes last twice, and no post
            // repeats the one before it.
            last = (slot + round) % 3;
            const std::vector<std::uint8_t>& bytes = patches[last];
            ASSERT_EQ(rig.engine.postPatchLoad(bytes.data(),
                                               static_cast<std::int32_t>(bytes.size()), rig.partId,
                                               0.25, nullptr),
                      6);
            // About 30 ms of blocks between two posts.
            int blocks = 0;
            ASSERT_TRUE(test::renderUntil(rig.engine, [&] { return ++blocks > 12; }));
        }
        // Waits until the event manager has no events out; reading the part earlier could catch a
        // patch from the middle of the sequence.
        ASSERT_TRUE(test::renderUntil(rig.engine, [&] { return !events.hasEventsOut(); }));
        VLString name;
        std::int32_t operators = 0;
        ASSERT_TRUE(
            rig.engine.getRendererManager()->getPartLayerInfo(rig.partId, 0, name, operators));
        EXPECT_EQ(operators, last + 2);
    }
}

// Covers refusals at the posting calls, the conversion of fade times to blocks, and the limit on
// parts.
TEST(VLRenderEngineServices, PostsRefuseWhatTheyCannotDeliver)
{
    ShellEngine rig;
    const std::uint8_t byte = 0;
    EXPECT_EQ(rig.engine.postPatchLoad(nullptr, 10, rig.partId, 0.25, nullptr), 14);
    EXPECT_EQ(rig.engine.postPatchLoad(&byte, 0, rig.partId, 0.25, nullptr), 14);
    // An absent part is answered with 9 by a patch load but with 12 by a trigger, so a caller
    // cannot test both for one code.
    EXPECT_EQ(rig.engine.postPatchLoad(&byte, 1, rig.partId + 1, 0.25, nullptr), 9);
    EXPECT_EQ(rig.engine.postTriggerPart(rig.partId + 1), 12);
    EXPECT_EQ(rig.engine.postResetAllParts(), 1);

    struct Case
    {
        double seconds;
        double rate;
        std::int32_t blocks;
    };
    // Partial blocks round up: 0.25 s at 44100 Hz is about 43.07 blocks of 256 and gives 44, and
    // at 48000 Hz 46.875 gives 47. An exact block stays 1, while zero, negative and NaN times give
    // no fade blocks.
    for (const Case& c :
         {Case{0.25, 44100.0, 44}, Case{0.25, 48000.0, 47}, Case{0.0, 48000.0, 0},
          Case{-1.0, 48000.0, 0}, Case{256.0 / 48000.0, 48000.0, 1}, Case{NAN, 48000.0, 0}})
        EXPECT_EQ(VLRendererManager::fadeBlocksFor(c.seconds, c.rate), c.blocks) << c.seconds;

    // Sixteen parts at most.
    for (int i = 1; i < 16; ++i)
    {
        // The rig already made one part, so the loop starts at 1 and adds the other fifteen.
        std::int64_t id = 0;
        ASSERT_EQ(rig.engine.createPart(&id), 1);
    }
    std::int64_t id = 0;
    // A refused creation leaves the id at 0 and the part count at 16.
    EXPECT_EQ(rig.engine.createPart(&id), 22);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(rig.engine.getRendererManager()->getPartCount(), 16);
    // All parts are taken here, yet a null pointer still answers 11 and not 22, so it is the
    // argument error that gets reported.
    EXPECT_EQ(rig.engine.createPart(nullptr), 11);
}

TEST(VLRenderEngineServices, RangeChecksCoverBothEnds)
{
    ShellEngine rig;
    VLRenderEngine& e = rig.engine;
    const std::uint16_t id = rig.parameterId(0);
    double level = 0.0;
    // This turns on the engine's metering only; the table below still expects 19 for the part's
    // own level.
    e.setMeteringEnabled(true);
    struct Case
    {
        const char* what;
        std::int32_t result;
        std::int32_t want;
    };
    // Braced initializers are evaluated from left to right, so all calls run in the order of the
    // rows while the table is built, and the loop afterwards only compares results. Rows that
    // succeed change the mappings for those after them.
    const Case cases[] = {
        {"host parameter -1", engineSetHostParameter(&e, -1, 0.5), 13},
        {"host parameter 32", engineSetHostParameter(&e, 32, 0.5), 13},
        {"get host parameter -1", engineGetHostParameter(&e, -1, &level), 13},
        {"host parameter 31", engineSetHostParameter(&e, 31, 0.5), 1},
        {"cc channel -1", e.midiMapAddCCToControlValue(id, -1, 7), 13},
        {"cc channel 16", e.midiMapAddCCToControlValue(id, 16, 7), 13},
        {"cc controller -1", e.midiMapAddCCToControlValue(id, 0, -1), 13},
        {"cc controller 256", e.midiMapAddCCToControlValue(id, 0, 256), 13},
        {"cc controller 255", e.midiMapAddCCToControlValue(id, 15, 255), 1},
        {"set cc channel -1", engineSetMidiControlToValue(&e, id, -1, 7), 13},
        {"set cc controller -2", engineSetMidiControlToValue(&e, id, 0, -2), 13},
        {"set cc", engineSetMidiControlToValue(&e, id, 2, 7), 1},
        {"keys channel -1", e.mapKeyRangeToPart(-1, 0, 10, rig.partId), 13},
        {"keys low -1", e.mapKeyRangeToPart(0, -1, 10, rig.partId), 13},
        {"keys high 128", e.mapKeyRangeToPart(0, 0, 128, rig.partId), 13},
        {"keys absent part", e.mapKeyRangeToPart(0, 0, 10, rig.partId + 1), 12},
        {"input level channel -1", e.getSignalLevel(0, -1, &level), 13},
        {"input level channel 8", e.getSignalLevel(0, 8, &level), 13},
        {"part level, meters off", e.getSignalLevel(rig.partId, 0, &level), 19},
        {"absent part level", e.getSignalLevel(rig.partId + 1, 0, &level), 12},
        {"level null out", e.getSignalLevel(0, 0, nullptr), 11},
        {"unmap unused value", e.unmapControlValue(300), 12},
        {"defaults absent part", e.mapPartDefaults(rig.partId + 1), 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.want) << c.what;
    std::int32_t channel = -1, controller = -1;
    // The pair found comes from the "cc controller 255" row, although the later "set cc" row also
    // succeeded with channel 2 and controller 7.
    EXPECT_EQ(engineFindMidiMapping(&e, id, &channel, &controller), 1);
    EXPECT_EQ(channel, 15);
    EXPECT_EQ(controller, 255);
}

TEST(VLRenderEngineServices, FreeControlValueIdsTakeNoValueAndNoListener)
{
    ShellEngine rig;
    VLControlManager& controls = *rig.engine.getControlManager();
    const std::uint16_t free = controls.findFreeControlValue();
    ASSERT_NE(free, 0);
    // Taken before the refused calls, so that the comparison after them shows that none left a
    // pending change behind.
    const std::int32_t pending = controls.getPendingTotal();
    // The lambda captures nothing and so converts to a plain function pointer; adding and removing
    // pass the same listener and context.
    const auto listener = [](void*, std::int32_t, const double*, std::int32_t) {};
    int context = 0;
    EXPECT_EQ(rig.engine.setControlValue(free, 0.9), 12);
    EXPECT_EQ(rig.engine.addControlListener(free, listener, &context), 12);
    EXPECT_EQ(rig.engine.removeControlListener(free, listener, &context), 12);
    EXPECT_EQ(controls.getPendingTotal(), pending);

    // The slot's next owner starts clean: not from the refused value, without a listener.
    VLControlValue* value = controls.acquireControlValue(free);
    ASSERT_NE(value, nullptr);
    EXPECT_NE(value->getFixedValue(), static_cast<std::int32_t>(0.9 * VLControlValue::kFixedScale));
    EXPECT_FALSE(controls.removeControlListener(free, listener, &context));
    EXPECT_EQ(rig.engine.setControlValue(free, 0.9), 1);
    EXPECT_EQ(rig.engine.addControlListener(free, listener, &context), 1);
    EXPECT_EQ(rig.engine.removeControlListener(free, listener, &context), 1);
    // The id was taken directly from the manager, so the test gives it back itself.
    controls.releaseControlValue(free);
}

TEST(VLRenderEngineServices, KeyLearnMapsOneBasedKeysAndRefusesPastTheTop)
{
    ShellEngine rig;
    VLMidiManager* midi = rig.engine.getMidiManager();
    // The defaults already map the part's keys, so they are cleared first; otherwise key 60 would
    // be found mapped whatever was learned.
    midi->unmapKeyValue(rig.partId);
    // Status 0x82 is a note-off on channel 2. Note 60 in the data becomes key 61 in the map, so
    // note 127 would need key 128 and is refused with 13.
    const std::uint8_t release60[] = {0x82, 60, 0};
    EXPECT_EQ(rig.engine.mapMidiKeyRangeFromData(rig.partId, release60, 3), 1);
    EXPECT_TRUE(midi->isKeyMapped(rig.partId, 2, 61));
    EXPECT_FALSE(midi->isKeyMapped(rig.partId, 2, 60));
    const std::uint8_t release127[] = {0x82, 127, 0};
    EXPECT_EQ(rig.engine.mapMidiKeyRangeFromData(rig.partId, release127, 3), 13);
    // A control change holds no note to learn from, which gives 2 rather than the range error 13.
    const std::uint8_t noNotes[] = {0xB0, 7, 1};
    EXPECT_EQ(rig.engine.mapMidiKeyRangeFromData(rig.partId, noNotes, 3), 2);
    // A reversed range maps its low key alone.
    EXPECT_EQ(rig.engine.mapKeyRangeToPart(4, 60, 50, rig.partId), 1);
    EXPECT_TRUE(midi->isKeyMapped(rig.partId, 4, 60));
    EXPECT_FALSE(midi->isKeyMapped(rig.partId, 4, 59));
    EXPECT_FALSE(midi->isKeyMapped(rig.partId, 4, 61));
}

TEST(VLRenderEngineServices, InputLevelIsReadOnceAndCleared)
{
    ShellEngine rig;
    rig.engine.setMeteringEnabled(true);
    std::vector<float> left(256, 0.0f), right(256, 0.0f);
    // A single sample of 0.5 in an otherwise silent block, so the level read later must be that
    // peak.
    left[10] = 0.5f;
    float* table[2] = {left.data(), right.data()};
    std::int32_t written = 0;
    rig.engine.processBlock(table, 2, table, 256, written);
    // The block is rendered from that input once the primed frames have gone out.
    std::fill(left.begin(), left.end(), 0.0f);
    rig.engine.processBlock(table, 2, table, 256, written);
    double level = -1.0;
    EXPECT_EQ(rig.engine.getSignalLevel(0, 0, &level), 1);
    EXPECT_NEAR(level, 0.5, 1e-9);
    // The first read took the peak and cleared it. The second still succeeds but reports 0.0, so
    // two readers of one level would take peaks from each other.
    EXPECT_EQ(rig.engine.getSignalLevel(0, 0, &level), 1);
    EXPECT_EQ(level, 0.0);
    EXPECT_EQ(rig.engine.getSignalLevel(rig.engine.getId(), 0, &level), 1);
    rig.engine.setMeteringEnabled(false);
    // A marker that no level can equal: with metering off the input query still answers 1 but
    // leaves the caller's variable untouched, whereas the query by engine id answers 19.
    level = -1.0;
    EXPECT_EQ(rig.engine.getSignalLevel(0, 0, &level), 1);
    EXPECT_EQ(level, -1.0);
    EXPECT_EQ(rig.engine.getSignalLevel(rig.engine.getId(), 0, &level), 19);
}

TEST(VLRenderEngineServices, AccessorOutlivesTheRemovalOfItsPart)
{
    ShellEngine rig;
    ASSERT_TRUE(test::loadThroughPost(rig.engine, rig.partId, twoParameterPatch(), rig.changes));
    // The listener recorded this id when the load was reported; accessors are opened and closed by
    // it, not by the part id.
    const std::int64_t proxyId = rig.changes.lastProxy.load();
    VLPatchAccessorProxy* accessor = nullptr;
    EXPECT_EQ(rig.engine.openPatchAccessor(proxyId + 12345, &accessor), 12);
    EXPECT_EQ(rig.engine.openPatchAccessor(proxyId, nullptr), 11);
    rig.engine.closePatchAccessor(proxyId + 12345); // nothing open: nothing happens
    ASSERT_EQ(rig.engine.openPatchAccessor(proxyId, &accessor), 1);
    ASSERT_EQ(accessorGetOperatorCount(accessor), 4);
    std::int64_t outputId = 0;
    ASSERT_EQ(accessorGetOperatorId(accessor, 3, &outputId), 1);
    // Index 4 is one past the last of the four operators. The refused call must leave outputId
    // alone, since the next lookup still uses it.
    EXPECT_EQ(accessorGetOperatorId(accessor, 4, &outputId), 12);
    std::int32_t ordinal = 0;
    EXPECT_EQ(accessorGetOperatorKind(accessor, outputId, &ordinal), 1);
    EXPECT_EQ(ordinal, operatorKindOrdinal(0xB70006));
    EXPECT_EQ(accessorGetOperatorKind(accessor, 1, &ordinal), 12);
    EXPECT_EQ(ordinal, 1);
    const char* text = nullptr;
    std::int32_t length = -1;
    EXPECT_EQ(accessorGetParameterName(accessor, 0, &text, nullptr), 11);
    // A parameter index out of range is a success with null text and length 0, so a caller must
    // look at the text as well as the result.
    EXPECT_EQ(accessorGetParameterName(accessor, 99, &text, &length), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(accessorGetParameterName(nullptr, 0, &text, &length), 19);

    // The part goes (event 13 on the event thread) while the accessor is open: the view stays
    // readable until it is closed.
    VLEvent* event = rig.engine.getEventManager()->allocEvent();
    ASSERT_NE(event, nullptr);
    // The event must be filled in before it is posted: the message id selects the removal and
    // argument 0 names the part. After the post the test does not touch the event again.
    event->setMessageId(13);
    event->setQueuePolicy(kQueuePolicyOrdered);
    event->setLongArg(0, rig.partId);
    rig.engine.getEventManager()->postEvents(kWorkerThreadCategory, 1, &event);
    ASSERT_TRUE(test::renderUntil(
        rig.engine, [&] { return rig.engine.getRendererManager()->getPartCount() == 0; }));
    EXPECT_EQ(accessorGetOperatorCount(accessor), 4);
    EXPECT_EQ(accessorGetOperatorKind(accessor, outputId, &ordinal), 1);
    // Removing the part does not close the accessor; it counts as open until closePatchAccessor is
    // called with its proxy id.
    EXPECT_EQ(rig.engine.getOpenAccessorCount(), 1);
    rig.engine.closePatchAccessor(proxyId);
    EXPECT_EQ(rig.engine.getOpenAccessorCount(), 0);
}

TEST(VLRenderEngineServices, AccessorsLeftOpenAreClosedWithTheEngine)
{
    // Held by pointer so that the test can destroy the engine at a chosen point, while the
    // accessors are still open.
    auto rig = std::make_unique<ShellEngine>();
    ASSERT_TRUE(test::loadThroughPost(rig->engine, rig->partId, twoParameterPatch(), rig->changes));
    VLPatchAccessorProxy* accessor = nullptr;
    ASSERT_EQ(rig->engine.openPatchAccessor(rig->changes.lastProxy.load(), &accessor), 1);
    // The same proxy is opened a second time and neither opening is closed, so the engine's
    // shutdown has to deal with both.
    ASSERT_EQ(rig->engine.openPatchAccessor(rig->changes.lastProxy.load(), &accessor), 1);
    rig.reset(); // the sanitizers see a leak or a stale proxy
}

TEST(VLRenderEngineServices, DefaultsMapEveryChannelAndTheHostSlots)
{
    ShellEngine rig;
    const std::uint16_t id5 = rig.parameterId(5);
    VLMidiManager* midi = rig.engine.getMidiManager();
    // Samples of the default mapping: controller 5 on channel 9 reaches parameter 5, and the
    // highest key on the last channel reaches the part.
    EXPECT_TRUE(midi->isCCMapped(id5, 9, 5));
    EXPECT_TRUE(midi->isKeyMapped(rig.partId, 15, 127));
    EXPECT_TRUE(rig.engine.getParameterManager()->isParameterMapped(id5, 5));
    const std::uint8_t cc[] = {0xB9, 5, 127};
    rig.engine.processMidiData(cc, 3);
    int blocks = 0;
    test::renderUntil(rig.engine, [&] { return ++blocks > 1; });
    double value = 0.0;
    EXPECT_EQ(engineGetControlValue(&rig.engine, id5, &value), 1);
    EXPECT_NEAR(value, 1.0, 1e-7);
    EXPECT_EQ(engineSetHostParameter(&rig.engine, 5, 0.25), 1);
    // The counter runs on from 2, where the first wait ended, so this wait ends at 4 and gives the
    // new host value two more passes.
    test::renderUntil(rig.engine, [&] { return ++blocks > 3; });
    EXPECT_EQ(engineGetControlValue(&rig.engine, id5, &value), 1);
    EXPECT_NEAR(value, 0.25, 1e-7);
    // Controllers and keys are unmapped separately: this call goes by control value id, while the
    // part's keys are removed by part id below.
    EXPECT_EQ(rig.engine.unmapControlValue(id5), 1);
    EXPECT_FALSE(midi->isCCMapped(id5, 9, 5));
    EXPECT_EQ(rig.engine.unmapPartKeys(rig.partId), 1);
    EXPECT_FALSE(midi->isKeyMapped(rig.partId, 15, 127));
    std::int32_t engineId = 0;
    EXPECT_EQ(engineGetControlValueId(&rig.engine, &engineId), 7);
    EXPECT_EQ(engineId, rig.engine.getEngineControlValueId());
}

// A shell that must not let its host render before a restored patch plays waits for the load it
// posted: when the wait ends, the part holds the patch, though no block has rendered since. A
// load behind a switch whose old patch still fades out is taken up once that fade ends, which a
// host that renders nothing meanwhile does not hold up for good.
TEST(VLRenderEngineServices, AWaitForAPostedLoadEndsOnceThePatchIsIn)
{
    ShellEngine rig;
    // Reads the operator count of layer 0 afresh on each call; the count stays 0 if the part gives
    // no layer information.
    const auto operators = [&]
    {
        VLString name;
        std::int32_t count = 0;
        rig.engine.getRendererManager()->getPartLayerInfo(rig.partId, 0, name, count);
        return count;
    };
    const auto post = [&](std::int32_t passes)
    {
        // The bytes are gone when this lambda returns, before the wait begins, so the test also
        // relies on the load not needing the caller's buffer after the post.
        const std::vector<std::uint8_t> bytes = test::chunkBytes(chainPatch(passes));
        // The serial identifies this one load for waitForPatchLoad; the other tests leave the
        // argument out because they watch the change listener or the events instead.
        std::int64_t serial = 0;
        EXPECT_EQ(rig.engine.postPatchLoad(bytes.data(), static_cast<std::int32_t>(bytes.size()),
                                           rig.partId, 0.25, nullptr, &serial),
                  6);
        return serial;
    };
    // The first switch fades out an empty layer, which ends without a block.
    for (std::int32_t passes : {0, 1})
    {
        ASSERT_TRUE(rig.engine.waitForPatchLoad(post(passes), 20000)) << passes;
        EXPECT_EQ(operators(), passes + 2);
    }
    // The patch being replaced comes from the second load, so unlike the first switch this one may
    // have to wait for a fade. Two passes must give 4 operators.
    const std::int64_t third = post(2);
    ASSERT_TRUE(rig.engine.waitForPatchLoad(third, 20000));
    EXPECT_EQ(operators(), 4);
}

} // namespace
} // namespace velmora
