/*
 * Drives a patch renderer through a rig that supplies the engine, the control values and the audio
 * blocks. The usual path is to load a patch into a layer, start a voice by trigger or note, then
 * render blocks and look at voice records, output samples and listener calls. Layers 0 to 2 take
 * patches, while layer 3 holds the old patch during a cross-fade. A load into a sounding part
 * stays unfinished until a block has been rendered and switchToLoadedPatch is called again, and
 * many tests turn on that order. Calls that change activation or render directly are made under
 * the engine lock.
 */
#include "engine/VLPatchRenderer.h"

#include "dsp/VLDcFilter.h"
#include "dsp/VLPcmAnalyzer.h"
#include "engine/VLPartMix.h"
#include "engine/VLPolyPatch.h"
#include "engine/VLPolyPatch_proxy.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PartRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

using Part = VLPatchRenderer;

/** Records what a patch-change listener was told. */
struct ListenerLog
{
    // Grows in step with partIds, one entry per notification, so the size is also the number of
    // calls.
    std::vector<std::int64_t> proxyIds;
    std::vector<std::int64_t> partIds;
    Part* part = nullptr;
    /** Run inside the listener, while the switch is in progress. */
    std::function<void()> during;

    // Has to be spelled out because the other constructor suppresses the implicit one. Tests use
    // it when they register the log later or more than once.
    ListenerLog() = default;
    /** A log that listens to the part's patch changes from the start. */
    explicit ListenerLog(Part& listened) { listened.addPatchChangeListener(&call, this); }

    // Static, so it can be registered as a plain function pointer with the log as context. The ids
    // are stored before the hook runs, so the hook already finds them in the log.
    static void call(void* context, std::int64_t partId, std::int64_t proxyId, std::int32_t)
    {
        auto* self = static_cast<ListenerLog*>(context);
        self->partIds.push_back(partId);
        self->proxyIds.push_back(proxyId);
        if (self->during)
            self->during();
    }
};

/** Records every block a data tap received. */
struct TapLog
{
    // Holds copies of the samples, because the part writes its output blocks anew with each
    // render.
    std::vector<std::vector<double>> blocks;
    std::vector<std::int32_t> byteCounts;
    std::int64_t partId = 0;

    static void call(void* context, std::int64_t partId, const void*, const void*,
                     const double* samples, std::int32_t byteCount)
    {
        auto* self = static_cast<TapLog*>(context);
        self->partId = partId;
        self->byteCounts.push_back(byteCount);
        // The tap is given bytes, not frames: 2048 bytes divided by 8 are 256 doubles.
        self->blocks.emplace_back(samples, samples + byteCount / 8);
    }
};

// Lists voice indices in record order. Records and voices are numbered separately: the first note
// on a two-voice part has record 0 but voice 1.
std::vector<std::int32_t> recordVoices(const Part& part)
{
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < part.getActiveVoiceCount(); ++i)
        indices.push_back(part.getVoiceRecord(i)->getVoiceIndex());
    return indices;
}

// ---------------------------------------------------------------------------------------------
// Voices and notes

TEST(PartVoicesTest, FreeRunningVoiceIsStartedOnceAndRetriggeredByNotes)
{
    PartRig rig;
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), Part::kResultDone);
    rig.renderBlock();
    EXPECT_EQ(rig.outputEnergy(), 0.0) << "nothing sounds before the trigger";

    part.triggerVoice();
    ASSERT_EQ(part.getActiveVoiceCount(), 1);
    EXPECT_EQ(part.getVoiceRecord(0)->getState(), VLRendererPartDesc::kStatePlaying);
    EXPECT_EQ(part.getVoiceRecord(0)->getNote(), 0);
    // A second trigger must not start another voice while the free-running one plays.
    part.triggerVoice();
    EXPECT_EQ(part.getActiveVoiceCount(), 1);
    rig.renderBlock();
    EXPECT_GT(rig.outputEnergy(), 0.0);

    std::int32_t note = -1;
    double velocity = -1.0;
    // In this mode the note goes to the voice that is already running, so its record takes note 60
    // and no new record appears.
    part.noteOn(60, 0.8);
    EXPECT_EQ(part.getMonoNote(0, &note, &velocity), 1);
    EXPECT_EQ(note, 60);
    // The velocity passes through a float on its way, so what comes back is the double nearest to
    // 0.8f and not 0.8 itself.
    EXPECT_EQ(velocity, static_cast<double>(0.8f));
    // A note-off for a key other than the sounding one changes nothing; only the matching one
    // below resets note and velocity.
    part.noteOff(61, 0.3);
    EXPECT_EQ(part.getVoiceRecord(0)->getNote(), 60);
    part.noteOff(60, 0.3);
    EXPECT_EQ(part.getVoiceRecord(0)->getNote(), 0);
    EXPECT_EQ(part.getVoiceRecord(0)->getVelocity(), 0.0);
    EXPECT_EQ(part.getActiveVoiceCount(), 1) << "the free-running voice is never released";

    // The call reports success here but stores no note, so callers have to give the variable a
    // value beforehand.
    note = -7;
    EXPECT_EQ(part.getMonoNote(1, &note, &velocity), 1);
    EXPECT_EQ(note, -7);
    EXPECT_EQ(part.handleEvent(nullptr), 21);
}

TEST(PartVoicesTest, PolyphonicNotesTakeVoicesFromTheStackAndAreReleased)
{
    PartRig rig(2);
    Part& part = *rig.part;
    part.setMode(2);
    part.noteOn(60, 1.0);
    part.noteOn(62, 1.0);
    part.noteOn(64, 1.0);
    // Free voices come off a stack with the highest index on top: note 60 gets voice 1, note 62
    // gets voice 0, and note 64 finds none left. No playing voice is stolen for it.
    EXPECT_EQ(recordVoices(part), (std::vector<std::int32_t>{1, 0})) << "third note dropped";

    part.stopAllVoices();
    EXPECT_EQ(part.getFreeVoiceCount(), 2);
    part.noteOn(60, 1.0);
    // The same key twice takes two voices. One note-off releases just one of them, here the later
    // record, and the first goes on playing.
    part.noteOn(60, 0.5);
    part.noteOff(60, 0.0);
    ASSERT_EQ(part.getActiveVoiceCount(), 2);
    EXPECT_EQ(part.getVoiceRecord(0)->getState(), VLRendererPartDesc::kStatePlaying);
    EXPECT_EQ(part.getVoiceRecord(1)->getState(), VLRendererPartDesc::kStateReleased);

    // The empty voices report finished in the first block; freed in the next one, the freed
    // voice is the top of the stack again.
    const std::int32_t releasedVoice = part.getVoiceRecord(1)->getVoiceIndex();
    rig.renderBlock();
    EXPECT_EQ(part.getVoiceRecord(1)->getState(), VLRendererPartDesc::kStateFinished);
    // A finished voice keeps its record for one more block; only this render returns it to the
    // stack.
    rig.renderBlock();
    ASSERT_EQ(part.getActiveVoiceCount(), 1);
    part.noteOn(70, 1.0);
    EXPECT_EQ(part.getVoiceRecord(1)->getVoiceIndex(), releasedVoice);

    part.setMode(3);
    EXPECT_EQ(part.getActiveVoiceCount(), 0) << "a mode change drops the records";
    // In mode 3 the note needs no note-off: one block after it starts, the record is already in
    // the released state.
    part.noteOn(50, 1.0);
    EXPECT_EQ(part.getVoiceRecord(0)->getState(), VLRendererPartDesc::kStatePlaying);
    rig.renderBlock();
    EXPECT_EQ(part.getVoiceRecord(0)->getState(), VLRendererPartDesc::kStateReleased);
}

TEST(PartVoicesTest, ARecycledVoiceLeavesItsEmptyLayersStoppedSoLoadsGoOn)
{
    PartRig rig(4);
    Part& part = *rig.part;
    part.setMode(2);
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 1)), Part::kResultDone);
    part.noteOn(60, 1.0);
    part.noteOn(62, 1.0);
    // Releases the second voice while the first keeps sounding, so the part is never idle and the
    // later load has to deal with a live voice.
    part.noteOff(62, 0.0);
    const std::int32_t recycled = part.getVoiceRecord(1)->getVoiceIndex();
    // The limit of 64 blocks makes a voice that never finishes fail the assertion below instead of
    // hanging the test.
    for (int block = 0; block < 64 && part.getActiveVoiceCount() > 1; ++block)
        rig.renderBlock();
    ASSERT_EQ(part.getActiveVoiceCount(), 1) << "the released voice was never recycled";
    // The patch is in layer 0 only, so layers 1 to 3 of the recycled voice are empty. They must
    // read as stopped, since a layer left in another state could hold up the next load.
    for (std::int32_t layer = 1; layer <= 3; ++layer)
        EXPECT_EQ(part.getVoice(recycled)->getLayerState(layer), PS_STOPPED) << layer;

    // The load switches at once (one voice still sounds: after a one-block fade).
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 3)), Part::kResultDone);
    part.noteOn(64, 1.0);
    ASSERT_EQ(part.getActiveVoiceCount(), 2);
    EXPECT_EQ(part.getVoiceRecord(1)->getVoiceIndex(), recycled);
    const VLPolyPatch* voice = part.getVoice(recycled);
    // passPatch(engine, n) gives a layer n + 2 operators, so the 5 here can only come from the
    // patch loaded with 3, not from the old one with 3 operators. The recycled voice must have
    // received the new patch although it was not playing.
    EXPECT_EQ(voice->getNodeCount(0), 5) << "the new patch";
    EXPECT_EQ(voice->getLayerState(0), PS_RUNNING);
    rig.renderBlock();
    EXPECT_GT(rig.outputEnergy(), 0.0);
}

/** A tap that only counts and keeps the last sample: it allocates nothing itself. */
TEST(PartVoicesTest, NotesTriggerAndTappedRenderingAllocateNothing)
{
    PartRig rig(4);
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 1)), Part::kResultDone);
    CountingTap tap;
    ASSERT_EQ(part.addDataTap(&CountingTap::call, &tap), 1);
    part.setMetering(true);

    // Created after the load, the tap registration and the metering switch, which may allocate.
    // From here on stand only calls that must be usable on the audio thread.
    AllocationCounter counter;
    part.triggerVoice();
    rig.renderBlock();
    part.setMode(2);
    // Six notes on four voices also take the path where no voice is free, which must not allocate
    // either.
    for (std::int32_t note = 60; note < 66; ++note)
        part.noteOn(note, 0.7);
    for (std::int32_t block = 0; block < 4; ++block)
    {
        rig.renderBlock();
        part.noteOff(60 + block, 0.0);
    }
    part.stopAllVoices();
    part.setMode(1);
    part.triggerVoice();
    rig.renderBlock();
    EXPECT_EQ(counter.allocations(), 0u);
    // One block after the trigger, four in the loop and one after the return to mode 1 make 6
    // calls.
    EXPECT_EQ(tap.calls, 6);
    EXPECT_EQ(tap.last, rig.outputs[0].back());
}

// ---------------------------------------------------------------------------------------------
// Control bindings

TEST(PartControlsTest, ActivationTakesTwentyThreeNamedValuesAndReleasesThem)
{
    PartRig rig;
    Part& part = *rig.part;
    VLControlManager& controls = rig.harness.controls;
    // The rig's part is already active and has taken ids in a fixed order: activator 1, volume 2,
    // pitch 3, parameters 4 to 19, layer fades 20 to 23. That is 1 + 1 + 1 + 16 + 4 = 23 values.
    EXPECT_EQ(part.getActivatorValueId(), 1);
    EXPECT_EQ(part.getVolumeValueId(), 2);
    EXPECT_EQ(part.getPitchValueId(), 3);
    ASSERT_EQ(part.getParameterCount(), 16);
    for (std::int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(part.getParameterValueId(i), 4 + i);
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(part.getLayerFadeValueId(i), 20 + i);
    // Id 0 stands for "not bound" and is also the answer for an index outside the table, so
    // callers cannot tell the two apart.
    EXPECT_EQ(part.getParameterValueId(16), 0);
    EXPECT_EQ(part.getLayerFadeValueId(-1), 0);

    EXPECT_STREQ(part.getActivatorValue()->getName().cStr(), "Patch Activator");
    EXPECT_STREQ(part.getVolumeValue()->getName().cStr(), "Volume");
    EXPECT_STREQ(part.getPitchValue()->getName().cStr(), "Pitch");
    EXPECT_STREQ(part.getParameterValues()->itemAt(0)->getName().cStr(), "Parameter 0");
    EXPECT_STREQ(part.getParameterValues()->itemAt(15)->getName().cStr(), "Parameter 15");
    EXPECT_STREQ(part.getLayerFadeValues()->itemAt(3)->getName().cStr(), "Layer Fade 3");

    // The pitch starts at its centre (no bend), so a keyboard patch plays at its own pitch.
    rig.renderBlock();
    // Read after a block, since values set on activation are pending until then, and with a
    // tolerance because the stored value is not exactly 0.5.
    EXPECT_NEAR(controls.getControlValue(3), 0.5, 1e-9);

    {
        // The lock covers only the switch; the checks after it run without it.
        VLScopedLock lock(rig.engine().getEngineLock());
        part.setActive(false);
    }
    EXPECT_EQ(part.getVolumeValueId(), 0);
    for (std::uint16_t id = 1; id <= 23; ++id)
        EXPECT_FALSE(controls.isControlValueInUse(id)) << id;
    {
        VLScopedLock lock(rig.engine().getEngineLock());
        part.setActive(true);
    }
    // With the earlier ids free again, activation gives the same numbers as the first time.
    EXPECT_EQ(part.getActivatorValueId(), 1);
    EXPECT_EQ(part.getLayerFadeValueId(3), 23);
}

TEST(PartControlsTest, ActivationWithFewFreeValuesLeavesTheLastSlotsUnbound)
{
    PartRig rig;
    // Twenty values are three short of the 23 needed. Parameters end at id 19, the first layer
    // fade gets 20, and the other three stay at 0 without making the activation fail.
    ControlHarness small(20);
    // A second part on the rig's engine with its own control manager. It is declared after that
    // manager, so it is destroyed before it.
    Part part(nullptr, &rig.engine(), &small.controls, 1);
    VLScopedLock lock(rig.engine().getEngineLock());
    part.setActive(true);
    EXPECT_EQ(part.getParameterValueId(15), 19);
    EXPECT_EQ(part.getLayerFadeValueId(0), 20);
    for (std::int32_t i = 1; i < 4; ++i)
        EXPECT_EQ(part.getLayerFadeValueId(i), 0) << i;
    part.setActive(false);
}

TEST(PartControlsTest, BindingParametersVolumeAndLayerFades)
{
    PartRig rig;
    Part& part = *rig.part;
    VLControlManager& controls = rig.harness.controls;
    VLScopedLock lock(rig.engine().getEngineLock());

    // Parameter 3 already holds id 7, being 4 + 3. Taking it again without a release would raise
    // the use count to 2, and the value would never become free.
    part.bindParameterValue(3, 7);
    EXPECT_EQ(controls.getUseCount(7), 1) << "binding the bound id again changes nothing";
    // Binding 0 means unbinding: the slot reads 0 and the old id goes back to the control manager.
    part.bindParameterValue(3, 0);
    EXPECT_EQ(part.getParameterValueId(3), 0);
    EXPECT_FALSE(controls.isControlValueInUse(7));
    part.bindParameterValue(3, 100);
    EXPECT_EQ(part.getParameterValueId(3), 100);
    EXPECT_EQ(controls.getUseCount(100), 1);
    // Only parameters 0 to 15 exist. The call must not take id 101 before it sees that the index
    // is too high, or the use would be left behind.
    part.bindParameterValue(16, 101);
    EXPECT_EQ(controls.getUseCount(101), 0);

    // A layer fade bound again is released first and taken again.
    part.bindLayerFadeValue(1, 21);
    EXPECT_EQ(controls.getUseCount(21), 1);
    // Layer fades, unlike parameters, accept an index past the four bound on activation.
    part.bindLayerFadeValue(5, 102);
    EXPECT_EQ(part.getLayerFadeValueId(5), 102);

    // Unbinding returns null and frees id 2, so the result has to be checked before use.
    EXPECT_EQ(part.bindVolumeValue(0), nullptr);
    EXPECT_FALSE(controls.isControlValueInUse(2));
    EXPECT_NE(part.bindVolumeValue(110), nullptr);
    EXPECT_EQ(part.getVolumeValueId(), 110);
}

// ---------------------------------------------------------------------------------------------
// Meters and data taps

TEST(PartMeterTest, ReadingsReturnThePeakGatheredUpToThePreviousReading)
{
    PartRig rig;
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), Part::kResultDone);
    part.triggerVoice();
    double level = -1.0;
    // Without metering there is no level to give, and the result is 19 even for a valid channel.
    // With metering on, a channel outside 0 and 1 gives 13.
    EXPECT_EQ(part.getSignalLevel(0, &level), 19);
    EXPECT_EQ(part.setMetering(true), 1);
    EXPECT_EQ(part.getSignalLevel(2, &level), 13);
    EXPECT_EQ(part.getSignalLevel(-1, &level), 13);

    double highest = 0.0;
    for (std::int32_t block = 0; block < 3; ++block)
    {
        rig.inputs[0].assign(kInternalBlockFrames, 0.0);
        // The amplitude rises from 0.2 over 0.3 to 0.4, so the blocks have different peaks and the
        // meter must keep the highest over all three.
        for (std::int32_t f = 0; f < kInternalBlockFrames; ++f)
            rig.inputs[0][f] = (0.2 + 0.1 * block) * std::sin(0.2 * f);
        rig.renderBlock();
        highest = std::max(highest, VLPcmAnalyzer::peakLevel(rig.outputs[0].data(), 256));
    }
    ASSERT_GT(highest, 0.0);
    // Each reading returns what was gathered before the reading ahead of it. The first therefore
    // gives 0.0 although three blocks have been rendered, and closes that period; the second
    // returns its peak.
    EXPECT_EQ(part.getSignalLevel(0, &level), 1);
    EXPECT_EQ(level, 0.0);
    EXPECT_EQ(part.getSignalLevel(0, &level), 1);
    EXPECT_EQ(level, highest);
    EXPECT_EQ(part.getSignalLevel(0, &level), 1);
    EXPECT_EQ(level, highest) << "no block since the previous reading: the same level again";
    EXPECT_EQ(part.getSignalLevel(0, &level), 1);
    EXPECT_EQ(level, highest);
}

TEST(PartFilterTest, AStoppedVoiceLeavesTheDcTailToDieAwayThenTheIdlePartIsExactSilence)
{
    PartRig rig;
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), Part::kResultDone);
    part.triggerVoice();
    // Eight blocks of a constant 0.5 charge the DC filter, so dropping to no input leaves a tail
    // that can be measured.
    for (std::int32_t block = 0; block < 8; ++block)
    {
        rig.inputs[0].assign(kInternalBlockFrames, 0.5);
        rig.renderBlock();
    }
    part.stopAllVoices();
    ASSERT_EQ(part.getActiveVoiceCount(), 0);

    // No voice adds anything now, but the filter still holds the step: its output decays by
    // the pole with every sample, on both channels.
    const double pole = VLDcFilter().getCoefficient();
    rig.renderBlock();
    for (const std::vector<double>& channel : rig.outputs)
    {
        // Sample 0 still carries the drop itself, so the decay rule is checked from sample 1. This
        // line makes sure there is a tail at all, since a silent channel would satisfy the rule
        // too.
        EXPECT_GT(std::fabs(channel[0]), 0.01);
        for (std::int32_t f = 1; f < kInternalBlockFrames; ++f)
            ASSERT_EQ(channel[f], (0.0 - 0.0 + channel[f - 1]) * pole) << f;
    }
    // Once the tail is below the smallest normal number the state is cleared, and the idle
    // part gives exact +0 from then on.
    for (std::int32_t block = 0; block < 600; ++block)
        rig.renderBlock();
    // Negative zero compares equal to zero, so the sign bit is tested on its own.
    for (const std::vector<double>& channel : rig.outputs)
        for (double sample : channel)
            ASSERT_FALSE(std::signbit(sample) || sample != 0.0);
}

TEST(PartFilterTest, MixingInsideTheFilterLoopGivesTheBitsOfMixingAfterwards)
{
    // Two parts in the same state: one renders and is then mixed a channel at a time, the
    // other mixes as it filters. Sounding, the DC tail after the voice stops, and the idle
    // part; steady and moving gains; written over and added to, into blocks holding -0, NaN
    // and ordinary values; every channel mixed, or only the first.
    struct MixCase
    {
        // Gain at the start and at the end of a block; equal values give a steady gain. With one
        // channel, the second block must stay as it was filled.
        double from, to;
        bool adding;
        std::int32_t channels;
    };
    const MixCase cases[] = {{1.0, 1.0, false, 2}, {0.25, 0.75, false, 2}, {0.5, 0.5, true, 2},
                             {0.8, -0.3, true, 2}, {0.7, 0.2, false, 1}};
    for (const MixCase& mixCase : cases)
    {
        SCOPED_TRACE(mixCase.from);
        // Fresh rigs for each case, so no filter state carries over. Both get the same patch and
        // trigger, and from then on must go through the same steps in the same order, or their
        // bits would differ for reasons other than mixing.
        PartRig apart, fused;
        for (PartRig* rig : {&apart, &fused})
        {
            ASSERT_EQ(rig->loadAndFinish(0, passPatch(rig->engine(), 1)), Part::kResultDone);
            rig->part->triggerVoice();
        }
        std::vector<double> expected[2], mixedIn[2];
        // Blocks 0 to 5 sound, the voice stops before block 6, and the remaining 694 blocks let
        // the tail run out and the part go idle.
        for (std::int32_t block = 0; block < 700; ++block)
        {
            if (block == 6)
            {
                apart.part->stopAllVoices();
                fused.part->stopAllVoices();
            }
            for (std::int32_t c = 0; c < 2; ++c)
            {
                expected[c].assign(kInternalBlockFrames, 0.0);
                // The test for 3 comes first: f = 21 gives -0, f = 7 gives NaN, f = 8 gives 0.08.
                // The values show whether a block was overwritten or added to, and whether signs
                // of zero survive.
                for (std::int32_t f = 0; f < kInternalBlockFrames; ++f)
                    expected[c][static_cast<std::size_t>(f)] =
                        f % 3 == 0 ? -0.0 : (f % 7 == 0 ? std::nan("") : 0.01 * f);
                mixedIn[c] = expected[c];
            }
            double* expectedBlocks[2] = {expected[0].data(), expected[1].data()};
            double* mixedBlocks[2] = {mixedIn[0].data(), mixedIn[1].data()};
            VLPartMix mix;
            mix.channels = mixCase.channels;
            mix.from = mixCase.from;
            mix.to = mixCase.to;
            mix.adding = mixCase.adding;

            // The reference path: the part renders into its own blocks first, then each channel is
            // mixed in a separate pass.
            apart.renderBlock();
            mix.blocks = expectedBlocks;
            for (std::int32_t c = 0; c < mix.channels; ++c)
                mix.mixChannel(c, apart.outputPointers[c], kInternalBlockFrames);
            {
                // Calls renderMixing directly in place of renderBlock, so the lock and the audio
                // block for the control values are handled here. The control values have to move
                // before the part renders, as they do in the other rig.
                VLScopedLock lock(fused.engine().getEngineLock());
                fused.harness.runAudioBlock();
                mix.blocks = mixedBlocks;
                fused.part->renderMixing(2, fused.inputPointers, 2, fused.outputPointers,
                                         kInternalBlockFrames, mix);
            }
            for (std::int32_t c = 0; c < 2; ++c)
            {
                // The part's own blocks must also match: mixing while filtering may not leave
                // gains in them. Bytes are compared because NaN never equals itself and -0 equals
                // +0.
                ASSERT_EQ(0, std::memcmp(fused.outputs[c].data(), apart.outputs[c].data(),
                                         kInternalBlockFrames * sizeof(double)))
                    << "part block, channel " << c << ", block " << block;
                ASSERT_EQ(0, std::memcmp(mixedIn[c].data(), expected[c].data(),
                                         kInternalBlockFrames * sizeof(double)))
                    << "mixed block, channel " << c << ", block " << block;
            }
        }
        // Confirms that 700 blocks were enough for the tail to end, so the silent path was
        // compared as well.
        EXPECT_EQ(fused.outputEnergy(), 0.0); // the idle part was reached
    }
}

TEST(PartTapTest, TapsOfChannelZeroSeeEveryBlockWhileListenersAreEnabled)
{
    PartRig rig;
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), Part::kResultDone);
    part.triggerVoice();
    TapLog first;
    TapLog second;
    // Taps are told apart by function and context together: the same function with another log is
    // a second tap, the same pair again is accepted but not doubled.
    EXPECT_EQ(part.addDataTap(&TapLog::call, &first), 1);
    EXPECT_EQ(part.addDataTap(&TapLog::call, &first), 1);
    EXPECT_EQ(part.addDataTap(&TapLog::call, &second), 1);
    rig.renderBlock();
    rig.renderBlock();
    ASSERT_EQ(first.blocks.size(), 2u) << "a pair added twice is called once";
    EXPECT_EQ(first.byteCounts[1], 2048);
    EXPECT_EQ(first.partId, part.getId());
    // Only the latest block can be compared, because the rig's output buffers have been
    // overwritten since the first one.
    EXPECT_EQ(first.blocks[1], rig.outputs[0]);
    EXPECT_EQ(second.blocks.size(), 2u);

    EXPECT_EQ(part.removeDataTap(&TapLog::call, &first), 1);
    // Removing a pair that is no longer there gives 6. The one removal before was enough although
    // it had been added twice.
    EXPECT_EQ(part.removeDataTap(&TapLog::call, &first), 6);
    // Switching monitoring off pauses the taps without forgetting them: the second tap gets its
    // next block as soon as it is on again.
    part.setMonitoring(false);
    rig.renderBlock();
    EXPECT_EQ(second.blocks.size(), 2u);
    part.setMonitoring(true);
    rig.renderBlock();
    EXPECT_EQ(second.blocks.size(), 3u);
    EXPECT_EQ(first.blocks.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Patch loading and cross-fade

TEST(PartLoadTest, LayersOutsideTheUsableOnesAreRefused)
{
    PartRig rig;
    // Layer 3 exists but is kept for the old patch during a cross-fade, so loads into it are
    // refused like those with a negative index.
    for (std::int32_t layer : {3, 4, -1, -2147483647 - 1})
    {
        EXPECT_EQ(rig.part->loadPatch(layer, passPatch(rig.engine(), 0)), 8) << layer;
        EXPECT_EQ(rig.part->beginLoad(layer), 8) << layer;
    }
    EXPECT_EQ(rig.part->clearLayer(3, false), 8);
    // A target of -1 means no load is under way. A refused call must not leave one behind, or the
    // load below would be turned away.
    EXPECT_EQ(rig.part->getLoadTarget(), -1);
    EXPECT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
}

TEST(PartLoadTest, SilentPartSwitchesWithinTheLoadAndNotifiesOnce)
{
    PartRig rig;
    Part& part = *rig.part;
    ListenerLog log(part);
    // With no voice sounding there is nothing to fade, so loadPatch completes the switch itself
    // and returns 1, with no block rendered.
    EXPECT_EQ(part.loadPatch(1, passPatch(rig.engine(), 2)), 1);
    EXPECT_TRUE(log.proxyIds.empty()) << "the listener follows layer 0 only";
    EXPECT_EQ(part.getLayerOperatorCount(1), 4);
    EXPECT_TRUE(part.isLayerLoaded(1));
    EXPECT_FALSE(part.isLayerLoaded(0));
    EXPECT_EQ(part.loadPatch(0, passPatch(rig.engine(), 0)), 1);
    ASSERT_EQ(log.proxyIds.size(), 1u);
    EXPECT_EQ(log.partIds[0], part.getId());
    EXPECT_NE(log.proxyIds[0], 0);
    EXPECT_EQ(part.getLoadedLayerCount(), 2);
    EXPECT_FALSE(part.isLayerRunning(3));
    EXPECT_EQ(part.getLayerOperatorCount(3), 0);
    EXPECT_EQ(part.getLoadTarget(), -1);
    // With no switch waiting the answer is 19, which lets a caller tell "nothing to do" from "not
    // yet" (2) and "done" (1).
    EXPECT_EQ(part.switchToLoadedPatch(1, true), 19);
}

TEST(PartLoadTest, LoadWhileAVoicePlaysCrossFadesOverOneBlock)
{
    PartRig rig;
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    part.triggerVoice();
    rig.renderBlock();
    const double before = rig.outputEnergy();
    ASSERT_GT(before, 0.0);

    // Registered after the first load, so the log counts only the notification of the cross-fade.
    ListenerLog log(part);
    // The 2 means the load has begun but waits for the fade. Until it is finished, a load into any
    // usable layer is turned away with 20, even one that is not fading.
    ASSERT_EQ(part.loadPatch(0, passPatch(rig.engine(), 1)), 2);
    EXPECT_EQ(part.loadPatch(1, passPatch(rig.engine(), 1)), 20);
    EXPECT_EQ(part.getLayerOperatorCount(0), 3) << "the new patch holds the target layer";
    EXPECT_TRUE(part.isLayerRunning(0));
    EXPECT_TRUE(part.isLayerRunning(3)) << "the old patch fades in the spare layer";
    // No block has been rendered since the load, so the fade cannot be over and the call changes
    // nothing.
    EXPECT_EQ(part.switchToLoadedPatch(1, true), 2);
    EXPECT_TRUE(log.proxyIds.empty());

    // This single block carries the whole fade and stops layer 3. The listener is told only when
    // switchToLoadedPatch runs after it, so rendering itself sends no notification.
    rig.renderBlock();
    EXPECT_GT(rig.outputEnergy(), 0.0);
    EXPECT_FALSE(part.isLayerRunning(3));
    EXPECT_EQ(part.switchToLoadedPatch(1, true), 1);
    ASSERT_EQ(log.proxyIds.size(), 1u);
    // The id from the notification is only a handle; the proxy must be acquired before use and
    // released once for each acquire. Its 3 nodes show that it describes the new patch.
    VLPolyPatch_proxy* proxy = part.acquireProxy(log.proxyIds[0]);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getNodeCount(0), 3);
    EXPECT_EQ(part.getLayerOperatorCount(3), 0);
    EXPECT_EQ(part.switchToLoadedPatch(1, true), 19);
    rig.renderBlock();
    EXPECT_GT(rig.outputEnergy(), 0.0);
    EXPECT_TRUE(part.releaseProxy(log.proxyIds[0]));
}

TEST(PartLoadTest, APatchNoVoiceCanLoadEmptiesTheLayerAndIsReported)
{
    PartRig rig;
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    part.triggerVoice();
    ListenerLog log(part);
    LogCapture capture;
    // The load still ends with 1: the failure shows in the log and in the empty layer, not in the
    // result. The listener is told as well, because the old patch of layer 0 is gone.
    EXPECT_EQ(rig.loadAndFinish(0, garbagePayload()), 1);
    EXPECT_NE(capture.text().find("[LOAD] VLPatchRenderer::loadPatch"), std::string::npos);
    EXPECT_EQ(log.proxyIds.size(), 1u);
    EXPECT_EQ(part.getLayerOperatorCount(0), 0);
    // The failed load must not leave a target or a fade behind that would block this one.
    EXPECT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 1)), 1);
    EXPECT_EQ(part.getLayerOperatorCount(0), 3);
}

TEST(PartLoadTest, ClearingLayers)
{
    PartRig rig;
    Part& part = *rig.part;
    ListenerLog log(part);
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    ASSERT_EQ(rig.loadAndFinish(2, passPatch(rig.engine(), 1)), 1);
    part.triggerVoice();
    // Refused with 4 while a voice record exists, and the patch must stay whole, as the operator
    // count below shows.
    EXPECT_EQ(part.clearLayer(0, true), 4) << "a running layer with a voice record";
    EXPECT_EQ(part.getLayerOperatorCount(0), 2);

    // Once the records are gone the layer can be cleared at once, without rendering a block first.
    part.stopAllVoices();
    log.proxyIds.clear();
    EXPECT_EQ(part.clearLayer(0, true), 1);
    EXPECT_EQ(part.getLayerOperatorCount(0), 0);
    EXPECT_EQ(log.proxyIds.size(), 1u);
    // For clearLayer, -1 stands for all layers, whereas loadPatch refuses it. Layer 0 is already
    // empty by now, and the listener hears nothing more.
    EXPECT_EQ(part.clearLayer(-1, false), 1);
    EXPECT_EQ(part.getLoadedLayerCount(), 0);
    EXPECT_FALSE(part.isLayerRunning(2));
    EXPECT_EQ(log.proxyIds.size(), 1u);
}

TEST(PartLoadTest, LayerNamesAndProxies)
{
    PartRig rig;
    Part& part = *rig.part;
    part.setId(5);
    EXPECT_STREQ(part.getLayerName(2)->cStr(), "Sub patch 5 - Layer 2");

    ListenerLog a;
    ListenerLog b;
    part.addPatchChangeListener(&ListenerLog::call, &a);
    part.addPatchChangeListener(&ListenerLog::call, &b);
    // Registered twice on purpose: as with data taps, the same pair must be called only once.
    part.addPatchChangeListener(&ListenerLog::call, &b);
    ASSERT_EQ(part.loadPatch(0, passPatch(rig.engine(), 0)), 1);
    ASSERT_EQ(a.proxyIds.size(), 1u);
    ASSERT_EQ(b.proxyIds.size(), 1u);
    EXPECT_EQ(a.proxyIds[0], b.proxyIds[0]) << "one proxy per notification";

    // A proxy in use survives later builds, as often as it was acquired; an unused one goes.
    const std::int64_t kept = a.proxyIds[0];
    // Each acquire counts, so this proxy now needs two releases before it may go.
    ASSERT_NE(part.acquireProxy(kept), nullptr);
    ASSERT_NE(part.acquireProxy(kept), nullptr);
    const std::int64_t unused = part.buildProxy(0);
    // One use remains, so the build on the next line removes only the proxy that was never
    // acquired.
    EXPECT_TRUE(part.releaseProxy(kept));
    part.buildProxy(0);
    EXPECT_EQ(part.acquireProxy(unused), nullptr);
    ASSERT_NE(part.acquireProxy(kept), nullptr);
    EXPECT_TRUE(part.releaseProxy(kept));
    EXPECT_TRUE(part.releaseProxy(kept));
    // A release alone deletes nothing; unused proxies are removed when the next one is built. The
    // one built here is the single proxy left at the end.
    part.buildProxy(0);
    EXPECT_EQ(part.acquireProxy(kept), nullptr);
    EXPECT_FALSE(part.releaseProxy(12345));
    EXPECT_EQ(part.getProxyCount(), 1);

    // After this null registration, the first log no longer hears of loads: its size stays at 1
    // although another one completes.
    part.addPatchChangeListener(nullptr, nullptr);
    ASSERT_EQ(part.loadPatch(0, passPatch(rig.engine(), 0)), 1);
    EXPECT_EQ(a.proxyIds.size(), 1u);
}

TEST(PartLoadTest, OutputSettingsReachEveryVoiceAndAreReadFromTheFirst)
{
    PartRig rig(2);
    Part& part = *rig.part;
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    EXPECT_EQ(part.setPreCompressionVolume(0.5), 1);
    EXPECT_EQ(part.setCompressorThreshold(0.6), 1);
    EXPECT_EQ(part.setCompressorRollOff(2.0), 1);
    double value = -1.0;
    EXPECT_EQ(part.getPreCompressionVolume(&value), 1);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(part.getCompressorThreshold(&value), 1);
    EXPECT_EQ(value, 0.6);
    EXPECT_EQ(part.getCompressorRollOff(&value), 1);
    EXPECT_EQ(value, 2.0);
    // The getters above read only the first voice, so the second is asked directly; otherwise a
    // setting that reached one voice would pass unnoticed.
    EXPECT_EQ(part.getVoice(1)->getPreCompressionVolume(), 0.5);
}

// ---------------------------------------------------------------------------------------------
// Interrupted switches: after each the part is idle and the next load goes through.

enum class Interruption
{
    // This case and the next share a branch in the test, since both must abandon the switch on the
    // spot.
    Deactivate,
    VoicesOff,
    DestroyPart,
    SecondLoad,
    ClearOtherLayer,
};

class PartInterruptionTest : public ::testing::TestWithParam<Interruption>
{
};

TEST_P(PartInterruptionTest, NextLoadSucceeds)
{
    PartRig rig;
    ListenerLog log(*rig.part);
    ASSERT_EQ(rig.loadAndFinish(0, passPatch(rig.engine(), 0)), 1);
    ASSERT_EQ(rig.loadAndFinish(1, passPatch(rig.engine(), 0)), 1);
    rig.part->triggerVoice();
    rig.renderBlock();
    // Returns 2 because a voice sounds, so each interruption below falls between the start of the
    // fade and its end.
    ASSERT_EQ(rig.part->loadPatch(0, passPatch(rig.engine(), 1)), 2);
    const std::size_t told = log.proxyIds.size();

    switch (GetParam())
    {
    case Interruption::Deactivate:
    case Interruption::VoicesOff:
    {
        {
            // This inner block ends before the checks, so the lock is free again when
            // switchToLoadedPatch is called.
            VLScopedLock lock(rig.engine().getEngineLock());
            if (GetParam() == Interruption::Deactivate)
                rig.part->setActive(false);
            else
                rig.part->setVoicesActive(false);
        }
        EXPECT_EQ(rig.part->getLoadTarget(), -1);
        EXPECT_FALSE(rig.part->isLayerRunning(3));
        EXPECT_EQ(rig.part->getLayerOperatorCount(3), 0) << "the old patch is gone";
        EXPECT_EQ(rig.part->switchToLoadedPatch(1, true), 19);
        // An abandoned switch must not be announced, since its patch never became the current one.
        EXPECT_EQ(log.proxyIds.size(), told);
        VLScopedLock lock(rig.engine().getEngineLock());
        // Both are switched on again whichever was off, so the two cases leave in the same state.
        rig.part->setActive(true);
        rig.part->setVoicesActive(true);
        break;
    }
    case Interruption::DestroyPart:
    {
        {
            VLScopedLock lock(rig.engine().getEngineLock());
            // Replaces the part in the middle of the fade, under the lock so that no block renders
            // meanwhile. The new part is active but has no patch and no listener.
            rig.part.reset(new Part(nullptr, &rig.engine(), &rig.harness.controls, 1));
            rig.part->setActive(true);
        }
        // Gives the new part a voice, since the final check expects sound from the patch loaded at
        // the end.
        rig.part->triggerVoice();
        break;
    }
    case Interruption::SecondLoad:
        // Both the fading layer and an unused one are refused, and the refusal must leave the
        // running switch as it was.
        EXPECT_EQ(rig.part->loadPatch(0, passPatch(rig.engine(), 2)), 20);
        EXPECT_EQ(rig.part->loadPatch(2, passPatch(rig.engine(), 2)), 20);
        break;
    case Interruption::ClearOtherLayer:
        EXPECT_EQ(rig.part->clearLayer(1, true), 4) << "layer 1 runs with the voice";
        // Layer 1 is stopped here, but the clear succeeds only after the block on the next line;
        // that block also lets the fade of layer 0 run out.
        rig.part->setLayerRunningFromEvent(1, 1, false);
        rig.renderBlock();
        EXPECT_EQ(rig.part->clearLayer(1, true), 1);
        EXPECT_EQ(rig.part->getLayerOperatorCount(1), 0);
        break;
    }
    // The event thread goes on with the interrupted switch, if any is left.
    for (std::int32_t pass = 0; pass < 4 && rig.part->getLoadTarget() >= 0; ++pass)
    {
        // A block has to come before each attempt, because the fade advances only by rendering.
        // The four passes are a limit, so a switch that never ends fails below instead of looping.
        rig.renderBlock();
        rig.part->switchToLoadedPatch(1, true);
    }

    // Uses a patch of 5 operators, a number no earlier patch in this test has, so the count proves
    // that this load took effect.
    const std::int32_t result = rig.loadAndFinish(0, passPatch(rig.engine(), 3));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rig.part->getLayerOperatorCount(0), 5);
    EXPECT_EQ(rig.part->getLoadTarget(), -1);
    EXPECT_FALSE(rig.part->isLayerRunning(3));
    rig.renderBlock();
    EXPECT_GT(rig.outputEnergy(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Faults, PartInterruptionTest,
                         ::testing::Values(Interruption::Deactivate, Interruption::VoicesOff,
                                           Interruption::DestroyPart, Interruption::SecondLoad,
                                           Interruption::ClearOtherLayer));

TEST(PartLoadTest, ClearsFromAnotherThreadDuringALoadPassAreBusy)
{
    PartRig rig;
    Part& part = *rig.part;
    ListenerLog log;
    std::vector<std::int32_t> answers;
    // The listener runs inside the finishing pass; another thread's clear meets it there.
    log.during = [&]()
    {
        // The listener waits here for the other thread, so clearLayer has to answer 3 at once. If
        // it waited for the load pass to end, the two threads would block each other for good.
        answers.push_back(
            std::async(std::launch::async, [&]() { return part.clearLayer(1, false); }).get());
    };
    part.addPatchChangeListener(&ListenerLog::call, &log);
    ASSERT_EQ(part.loadPatch(0, passPatch(rig.engine(), 0)), 1);
    // Exactly one answer also shows that the listener ran once for this load.
    EXPECT_EQ(answers, (std::vector<std::int32_t>{3}));
    log.during = nullptr;
    // The same clear now succeeds: the busy state ended with the load pass and was not left set by
    // the refused call.
    EXPECT_EQ(part.clearLayer(1, false), 1);
    EXPECT_EQ(rig.loadAndFinish(1, passPatch(rig.engine(), 0)), 1);
}

} // namespace
} // namespace velmora::test
