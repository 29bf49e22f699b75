// The main window's engine side: builds and releases, listeners, the host block, meters and
// MIDI learn.

#include "banks/VLBankFileManager.h"
#include "engine/VLControlManager.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/ReferencePatches.h"
#include "tests/widgets/WidgetEvents.h"
#include "tools/QuorvaneFactoryPatches.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSignalMeterComponent.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

TEST(MainWindowEngineTest, NothingHappensBeforeTheFirstBuild)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    EXPECT_FALSE(main.getInstance().engine().hasEngine());
    main.knobs().getParameterSlider(0).setValue(0.7, juce::sendNotificationSync);
    main.knobs().getOutputVolumeSlider().setValue(0.3, juce::sendNotificationSync);
    main.knobs().showMovedParameters();
    main.getInstance().refreshAfterPatchChange();
    for (std::int64_t source : {std::int64_t{0}, QuorvaneMainComponent::outputMeterSource})
        EXPECT_EQ(QuorvaneMainComponent::signalLevelCallback(&main, source, 0, 0), 0.0);
    EXPECT_EQ(QuorvaneMainComponent::signalLevelCallback(nullptr, 0, 0, 0), 0.0);
    EXPECT_EQ(main.getInstance().parameters().parameterName(0), "");
    EXPECT_EQ(main.getReceiverCount(), 0);
    EXPECT_EQ(main.getLearnEngine(), nullptr);

    // Silence without an engine, also for a block the engine could not take.
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* outputs[] = {left.data(), right.data()};
    main.getInstance().blocks().renderOutput(outputs, 2, 64);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0f);
}

TEST(MainWindowEngineTest, MidiActivityIsBytesSinceTheLastPoll)
{
    MainWindowRig rig;
    rig.make();
    const struct
    {
        int bytes;
        double level;
    } cases[] = {{1000, 1.2}, {25, 0.5}, {0, 0.0}, {60, 1.2}};
    for (const auto& c : cases)
    {
        rig.main->getInstance().blocks().addMidiBytes(c.bytes);
        EXPECT_DOUBLE_EQ(QuorvaneMainComponent::midiActivityLevelCallback(rig.main.get()), c.level)
            << c.bytes;
    }
}

TEST(MainWindowEngineTest, RebuildsLeaveOneEngineOneListenerPerValueAndOneLearnRecordPerSlider)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    main.getInstance().prepare(hostConfig(44100.0, 512));
    VLRenderEngine* first = main.getInstance().engine().engine();
    ASSERT_NE(first, nullptr);
    main.getInstance().prepare(hostConfig(48000.0, 256));
    ASSERT_NE(main.getInstance().engine().engine(), nullptr);
    EXPECT_EQ(main.getInstance().engine().engine()->getAudioConfig().engineRate, 48000.0);

    // Exactly one listener per value: it comes off once, and then is gone.
    VLControlManager& controls = *main.getInstance().engine().engine()->getControlManager();
    ASSERT_EQ(main.getReceiverCount(), QuorvaneMainComponent::numParameterSliders);
    for (int k = 0; k < QuorvaneMainComponent::numParameterSliders; ++k)
    {
        const std::uint16_t id = main.getReceiver(k).controlValueId;
        ASSERT_NE(id, 0) << k;
        const auto listener = &QuorvaneEngineHost::controlValueChangedCallback;
        EXPECT_TRUE(controls.removeControlListener(id, listener, &main.getInstance().engine()))
            << k;
        EXPECT_FALSE(controls.removeControlListener(id, listener, &main.getInstance().engine()))
            << k;
        controls.addControlListener(id, listener, &main.getInstance().engine());
    }
    EXPECT_NE(main.getLearnEngine(), nullptr);

    // One patch-changed listener: a load refreshes the window once.
    const PatchLayout entry{{0}, {"Level"}, {}, false};
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch(entry))));
    renderUntil(
        main, [] { return false; }, 300);
    EXPECT_EQ(main.getInstance().getPatchRefreshCount(), 1);

    // A later build keeps the instance: the patch, its host names and the value the slider
    // set, which the slider still shows.
    main.knobs().getParameterSlider(0).setValue(0.4, juce::sendNotificationSync);
    main.getInstance().prepare(hostConfig());
    EXPECT_EQ(main.getInstance().parameters().parameterName(0), "Level");
    EXPECT_NEAR(main.knobs().getParameterSlider(0).getValue(), 0.4, 1e-9);
    EXPECT_NEAR(main.getInstance().parameters().getPatchParameter(0), 0.4, 1e-9);

    main.getInstance().release();
    EXPECT_FALSE(main.getInstance().engine().hasEngine());
    EXPECT_EQ(main.getLearnEngine(), nullptr);
    main.getInstance().release();
}

// Every control shows what the engine runs with: from the first paint (the output at unity,
// not the knob's minimum), after a later build and after values moved while the window was
// closed.
TEST(MainWindowEngineTest, TheWindowShowsTheEnginesValues)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    EXPECT_EQ(main.knobs().getOutputVolumeSlider().getValue(), 1.0) << "before any engine";
    main.getInstance().prepare(hostConfig());
    EXPECT_EQ(main.knobs().getOutputVolumeSlider().getValue(), 1.0);
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch({{0, 1}, {"A", "B"}, {}, false}))));

    main.knobs().getOutputVolumeSlider().setValue(0.3, juce::sendNotificationSync);
    main.getButton(QuorvaneMainComponent::muteOutputButton)
        .setToggleState(true, juce::sendNotificationSync);
    main.getInstance().prepare(hostConfig(44100.0, 128));
    EXPECT_NEAR(main.knobs().getOutputVolumeSlider().getValue(), 0.3, 1e-9);
    EXPECT_TRUE(main.getButton(QuorvaneMainComponent::muteOutputButton).getToggleState());
    EXPECT_TRUE(main.getInstance().engine().engine()->isOutputMuted());

    // A host moves parameter 1 while the window is closed; the window shows it when it opens.
    main.getInstance().parameters().setPatchParameter(1, 0.6);
    renderUntil(
        main, [] { return false; }, 100);
    EXPECT_NE(main.knobs().getParameterSlider(1).getValue(), 0.6)
        << "nothing drains for a closed window";
    rig.show();
    EXPECT_NEAR(main.knobs().getParameterSlider(1).getValue(), 0.6, 1e-9);
}

// An instance whose window is closed runs no timer of the window's, and still does what the
// host needs: a patch load reaches the host map and the names.
TEST(MainWindowEngineTest, WindowTimersRunOnlyWhileItShows)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(false);
    GuiSession::pump(50);
    // Everything of the window's that runs by itself: all of it runs, or none.
    const auto expectRunning = [&main](bool running, const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(main.pump().isDrainTimerRunning(), running);
        EXPECT_EQ(main.pump().isWindowWatched(), running);
        EXPECT_EQ(main.pump().hasTooltipWindow(), running);
        EXPECT_FALSE(main.keyboard().getKeyboard().isWatchingKeys())
            << "a key is redrawn when it changes";
        if (main.display().getDisplay() != nullptr)
        {
            EXPECT_EQ(main.display().getDisplay()->isTicking(), running);
        }
        // The window watch polls for the meters, only while the window shows.
        for (VLSignalMeterComponent* meter :
             {&main.pump().getInputMeter(0), &main.pump().getInputMeter(1),
              &main.pump().getOutputMeter(0), &main.pump().getOutputMeter(1),
              &main.pump().getMidiMeter()})
        {
            EXPECT_FALSE(meter->isPolling());
        }
    };
    expectRunning(false, "never shown");
    // A view chosen (or restored) while the window is closed: the display waits, still.
    main.setViewMode(7);
    ASSERT_NE(main.display().getDisplay(), nullptr);
    expectRunning(false, "a view chosen");

    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch({{2}, {"", "", "Tone"}, {}, false}))));
    EXPECT_EQ(main.getInstance().parameters().hostMapEntry(0), 2);
    EXPECT_EQ(main.getInstance().parameters().parameterName(0), "Tone");
    expectRunning(false, "the switch has finished");

    rig.show();
    expectRunning(true, "shown");
    main.setVisible(false);
    expectRunning(false, "hidden");

    // As an editor borrows the window: open, close (the window leaves its parent), open again.
    main.removeFromDesktop();
    juce::Component editor;
    editor.setSize(main.getWidth(), main.getHeight());
    editor.addToDesktop(0);
    editor.setVisible(true);
    for (int round = 0; round < 2; ++round)
    {
        editor.addAndMakeVisible(main);
        expectRunning(true, "in an editor");
        editor.removeChildComponent(&main);
        expectRunning(false, "out of the editor");
    }
}

// A host sends blocks all the time, whether or not anything sounds. While nothing the window
// shows moves (silence, no value moved), the drain rests and nothing asks the message thread
// for a turn: blocks alone change nothing on screen. A level the meters show moves them without
// making the drain busy; a value the audio thread moves has it busy again.
TEST(MainWindowEngineTest, TheWindowRestsWhileBlocksOfSilenceArrive)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(true);
    // The sum of two parameters, both 0: silence until a parameter moves.
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch({{0, 1}, {"A", "B"}, {}, false}))));
    PacedHostAudio audio(main);
    const auto resting = [&]
    { return !main.pump().isDrainTimerRunning() && main.pump().isDrainWatching(); };
    ASSERT_TRUE(GuiSession::pumpUntil(resting))
        << "the drain's timer still runs while blocks of silence arrive";

    const int drains = main.pump().getDrainCount();
    const long blocks = audio.blocks.load();
    ASSERT_TRUE(GuiSession::pumpUntil([&] { return audio.blocks.load() > blocks + 100; }));
    EXPECT_EQ(main.pump().getDrainCount(), drains)
        << "blocks of silence had the message thread drain for nothing";
    EXPECT_TRUE(resting());

    // Input, which the input meters show whatever the patch, then silence again: each level
    // reaches both meters, a drift of a row too, even when it comes just after the meters were
    // redrawn, within what the redraw pace and one poll allow, and the drain rests all along.
    // The bound leaves the message thread's turn a margin a loaded machine needs, and still
    // fails a meter that waits for a slower timer of its own. A loaded machine may be late now
    // and then: the round is made again, up to five times, and one in time passes.
    constexpr double followMilliseconds = QuorvaneWindowPump::meterRedrawMilliseconds +
                                          QuorvaneWindowPump::meterPollMilliseconds + 60.0;
    bool followedInTime = false;
    for (int round = 1; round <= 5 && !followedInTime; ++round)
    {
        SCOPED_TRACE(round);
        followedInTime = true;
        for (const float level : {0.5f, 0.51f, 0.25f, 0.0f})
        {
            SCOPED_TRACE(level);
            const double start = juce::Time::getMillisecondCounterHiRes();
            audio.level.store(level);
            const auto shows = [&]
            {
                return std::abs(main.pump().getInputMeter(0).getShown() - level) < 1e-6 &&
                       std::abs(main.pump().getInputMeter(1).getShown() - level) < 1e-6;
            };
            ASSERT_TRUE(GuiSession::pumpUntil(shows)) << "the input meters do not follow";
            const double took = juce::Time::getMillisecondCounterHiRes() - start;
            std::printf("[ figures  ] the input meters showed %.2f %.0f ms after it came in\n",
                        static_cast<double>(level), took);
            followedInTime = followedInTime && took <= followMilliseconds;
            EXPECT_TRUE(resting()) << "a level on the meters had the drain busy";
        }
    }
    EXPECT_TRUE(followedInTime) << "the input meters took longer than " << followMilliseconds
                                << " ms to show a level in every round";

    // The audio thread moves a value (a host's parameter): the knob follows, and the drain is
    // busy again.
    main.getInstance().parameters().setPatchParameter(1, 0.6);
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&]
        {
            return std::abs(main.knobs().getParameterSlider(1).getValue() - 0.6) < 1e-9 &&
                   main.pump().getDrainInterval() == QuorvaneWindowPump::drainIntervalMilliseconds;
        }))
        << "the knob did not follow, or the drain stayed at rest";
}

// The part's sound reaches the output meters and the display; the display rests once what it
// draws is silence's, and the next sound wakes it.
TEST(MainWindowEngineTest, TheOutputMetersAndTheDisplayFollowTheSound)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(true);
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(inputToOutputPatch())));
    main.setViewMode(3); // the spectrum
    VLDataAnimator* display = main.display().getDisplay();
    ASSERT_NE(display, nullptr);
    PacedHostAudio audio(main);
    ASSERT_TRUE(GuiSession::pumpUntil([&] { return display->isResting(); }))
        << "the display still ticks on silence";
    EXPECT_FALSE(display->isTicking());

    audio.level.store(0.5f);
    EXPECT_TRUE(GuiSession::pumpUntil([&] { return display->isTicking(); }))
        << "sound did not wake the display";
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&]
        {
            return main.pump().getOutputMeter(0).getShown() > 0.1 &&
                   main.pump().getOutputMeter(1).getShown() > 0.1;
        }))
        << "the output meters do not show the sound";

    audio.level.store(0.0f);
    EXPECT_TRUE(GuiSession::pumpUntil([&] { return display->isResting(); }))
        << "the display did not rest once the sound stopped";
    // The part's tail falls far below a row of the bar, where the meters stop following it.
    EXPECT_TRUE(GuiSession::pumpUntil(
        [&]
        {
            return main.pump().getOutputMeter(0).getShown() < 1e-3 &&
                   main.pump().getOutputMeter(1).getShown() < 1e-3;
        }))
        << "the output meters did not fall";
}

// The tooltip window polls the mouse: it rests once the pointer has been still with no tip up,
// and a move of the pointer over the window wakes it.
TEST(MainWindowEngineTest, TheTooltipWindowRestsWhileThePointerIsStill)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(true);
    EXPECT_TRUE(main.pump().hasTooltipWindow());
    EXPECT_TRUE(GuiSession::pumpUntil([&] { return !main.pump().hasTooltipWindow(); }))
        << "the tooltip window still polls with the pointer still";
    ASSERT_TRUE(GuiSession::pumpUntil([&] { return main.pump().isDrainWatching(); }));

    juce::ComponentPeer* peer = main.getPeer();
    ASSERT_NE(peer, nullptr);
    for (const float x : {100.0f, 140.0f})
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {x, 120.0f},
                               juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    EXPECT_TRUE(main.pump().hasTooltipWindow()) << "a move of the pointer did not wake it";
    // The drain's tick lets it rest again, also when the drain itself had come to rest.
    EXPECT_TRUE(GuiSession::pumpUntil([&] { return !main.pump().hasTooltipWindow(); }))
        << "the tooltip window polls on after a move";
}

/** The pixels of a picture brighter than the black behind a display, and the rows they span. */
struct LitPixels
{
    int count = 0;
    int height = 0;
};

LitPixels litPixels(const juce::Image& shot)
{
    LitPixels lit;
    int top = shot.getHeight();
    int bottom = -1;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (shot.getPixelAt(x, y).getBrightness() > 0.3f)
            {
                ++lit.count;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    lit.height = std::max(0, bottom - top + 1);
    return lit;
}

// The self-playing drone, at its own level, shown in every view: each draws it once chosen,
// through the part's tap, the ring and the display's timer (how soon, in the audio's own time,
// is the displays' suite's to check). The window paints black behind a display; the drawing
// must light a good part of the display's height.
TEST(MainWindowEngineTest, EveryViewDrawsThePlayingDrone)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(true);
    const auto& patches = quorvaneFactoryPatches();
    const auto drone = std::find_if(patches.begin(), patches.end(),
                                    [](const auto& p) { return std::string(p.name) == "Drone"; });
    ASSERT_NE(drone, patches.end());
    // Chosen in the librarian, as a user does: the patch brings its own level.
    TempFolder bankFolder;
    VLBankFileManager& manager = main.getInstance().library().bankManager();
    ASSERT_TRUE(manager.addBank(
        0, writeBank(bankFolder.child("drone.vl_skbank"), {slotBytes(drone->build())}, {"Drone"})));
    manager.setBankSelected(0, true);
    manager.deselectAllPatches();
    manager.setPatchSelected(0, true);
    QuorvaneMainComponent::bankPatchLoadCallback(&main);
    ASSERT_TRUE(renderUntil(main, [&] { return main.getInstance().getPatchRefreshCount() > 0; }));
    // Below the patch's name and the VIEW button, which sit over the top of the display.
    const juce::Rectangle<int> area = QuorvaneWindowLayout::displayArea().withTrimmedTop(24);
    struct View
    {
        int mode;
        const char* name;
        int lit;          // pixels the drawing lights at least
        double litHeight; // share of the area's height the lit pixels span at least
    };
    const int most = area.getWidth() * area.getHeight() / 100;
    // The spectrogram adds one column a tick, and a low note lights its lowest rows only.
    const View views[] = {{1, "Scroll Waveform", most, 0.3}, {2, "Phase Lock Waveform", most, 0.2},
                          {3, "Spectrum", most, 0.5},        {4, "Spectrogram", 20, 0.02},
                          {5, "3d Spectrogram", most, 0.2},  {7, "Strange Attractor", most, 0.3}};
    for (const View& view : views)
    {
        SCOPED_TRACE(view.name);
        main.setViewMode(view.mode);
        ASSERT_NE(main.display().getDisplay(), nullptr);
        const int height = static_cast<int>(view.litHeight * area.getHeight());
        // The timer draws what the tap has brought: a busy machine starves either for a while.
        LitPixels lit;
        renderUntil(main,
                    [&]
                    {
                        lit = litPixels(main.createComponentSnapshot(area, true, 1.0f));
                        return lit.count > view.lit && lit.height >= height;
                    });
        EXPECT_GT(lit.count, view.lit);
        EXPECT_GE(lit.height, height);
    }
}

TEST(MainWindowEngineTest, ControlValueChangesMoveTheSlidersOnceDrained)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(true);
    const PatchLayout entry{{0, 3}, {"A", "B", "C", "D"}, {}, false};
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch(entry))));

    // Host slot 1 drives patch parameter 3: the audio thread applies it at the next block and
    // the window follows.
    ASSERT_EQ(main.getInstance().parameters().hostMapEntry(1), 3);
    main.getInstance().parameters().setPatchParameter(3, 0.75);
    EXPECT_TRUE(renderUntil(
        main,
        [&] { return std::abs(main.knobs().getParameterSlider(3).getValue() - 0.75) < 1e-6; }));

    // Many changes between two turns of the message thread mark the slider once; the value
    // shown is the latest.
    const std::uint16_t id = main.getReceiver(3).controlValueId;
    for (double v : {0.1, 0.2, 0.3, 0.4, 0.5})
    {
        main.getInstance().engine().engine()->setControlValue(id, v);
        QuorvaneEngineHost::controlValueChangedCallback(&main.getInstance().engine(), id, &v, 0);
    }
    main.knobs().showMovedParameters();
    main.knobs().showMovedParameters();
    // Stored values apply at the next block; a marked slider reads what the value holds now.
    EXPECT_TRUE(renderUntil(
        main,
        [&] { return std::abs(main.knobs().getParameterSlider(3).getValue() - 0.5) < 1e-6; }));
}

TEST(MainWindowEngineTest, SlidersDriveTheEngineAndTellTheHost)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    struct Host
    {
        std::vector<std::pair<int, float>> values;
        std::vector<int> gestures;
    } host;
    main.getInstance().parameters().setSetParameterCallback(
        [](void* c, int slot, float v) { static_cast<Host*>(c)->values.emplace_back(slot, v); },
        &host);
    main.getInstance().parameters().setBeginGestureCallback(
        [](void* c, int slot) { static_cast<Host*>(c)->gestures.push_back(slot); }, &host);
    main.getInstance().parameters().setEndGestureCallback(
        [](void* c, int slot) { static_cast<Host*>(c)->gestures.push_back(-1 - slot); }, &host);
    main.getInstance().prepare(hostConfig());
    const PatchLayout entry{{2, 5}, {}, {}, false};
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch(entry))));

    main.knobs().getParameterSlider(5).setValue(0.25, juce::sendNotificationSync);
    main.knobs().sliderDragStarted(&main.knobs().getParameterSlider(5));
    main.knobs().sliderDragEnded(&main.knobs().getParameterSlider(5));
    ASSERT_EQ(host.values.size(), 1u);
    EXPECT_EQ(host.values[0], (std::pair<int, float>{1, 0.25f}));
    EXPECT_EQ(host.gestures, (std::vector<int>{1, -2}));
    const std::uint16_t id = main.getReceiver(5).controlValueId;
    EXPECT_TRUE(renderUntil(
        main,
        [&]
        {
            return std::abs(
                       main.getInstance().engine().engine()->getControlManager()->getControlValue(
                           id) -
                       0.25) < 1e-6;
        }));

    // The compressor sliders keep their values for the next engine.
    main.knobs().getThresholdSlider().setValue(0.5, juce::sendNotificationSync);
    main.knobs().getRollOffSlider().setValue(2.0, juce::sendNotificationSync);
    main.getInstance().prepare(hostConfig());
    EXPECT_EQ(main.knobs().getThresholdSlider().getValue(), 0.5);
    EXPECT_EQ(main.knobs().getRollOffSlider().getValue(), 2.0);
}

TEST(MainWindowEngineTest, MetersReadTheEngineInputAndThePartOutput)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(false);
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(inputToOutputPatch())));

    constexpr int frames = 256;
    std::vector<float> left(frames), right(frames), silent(frames, 0.0f);
    auto render = [&](int blocks)
    {
        for (int block = 0; block < blocks; ++block)
        {
            std::fill(left.begin(), left.end(), 0.5f);
            std::fill(right.begin(), right.end(), 0.25f);
            const float* inputs[] = {left.data(), right.data(), silent.data(), silent.data()};
            float* outputs[] = {left.data(), right.data()};
            main.getInstance().blocks().pushInput(inputs, 4, frames);
            main.getInstance().blocks().renderOutput(outputs, 2, frames);
        }
    };
    render(8);
    // The part reports the peak up to its previous reading.
    QuorvaneMainComponent::signalLevelCallback(&main, QuorvaneMainComponent::outputMeterSource, 0,
                                               0);
    render(2);
    EXPECT_NEAR(QuorvaneMainComponent::signalLevelCallback(&main, 0, 0, 0), 0.5, 1e-6);
    EXPECT_NEAR(QuorvaneMainComponent::signalLevelCallback(&main, 0, 1, 0), 0.25, 1e-6);
    EXPECT_EQ(QuorvaneMainComponent::signalLevelCallback(&main, 0, 0, 0), 0.0) << "read clears";
    EXPECT_GT(QuorvaneMainComponent::signalLevelCallback(
                  &main, QuorvaneMainComponent::outputMeterSource, 0, 0),
              0.0);
}

TEST(MainWindowEngineTest, MidiLearnMapsAControllerToAnArmedSlider)
{
    MainWindowRig rig;
    QuorvaneMainComponent& main = rig.makeWithEngine(true);
    ASSERT_TRUE(rig.loadAndRefresh(slotBytes(parameterPatch({{2}, {"Tone"}, {}, false}))));
    ASSERT_TRUE(main.knobs().getParameterSlider(2).isVisible());

    main.setMappingMode(QuorvaneMainComponent::modeControllers);
    EXPECT_TRUE(main.isLearning());
    main.mouseDown(
        mouseAt(main, main.knobs().getParameterSlider(2).getBounds().getCentre().toFloat()));
    ASSERT_TRUE(main.getReceiver(2).armed);

    // Controller 7 on channel 3 while learning: the slider's value learns it.
    const std::uint8_t learn[] = {0xB2, 7, 10};
    main.getInstance().blocks().learnFromMidi(learn, 3);
    EXPECT_EQ(main.getReceiver(2).channel, 2);
    EXPECT_EQ(main.getReceiver(2).controller, 7);
    main.setMappingMode(QuorvaneMainComponent::modeOff);

    // From now on the controller moves the parameter, and the slider follows.
    const std::uint8_t play[] = {0xB2, 7, 127};
    main.getInstance().blocks().routeToEngine(play, 3);
    EXPECT_TRUE(
        renderUntil(main, [&] { return main.knobs().getParameterSlider(2).getValue() > 0.999; }));

    main.getInstance().release();
    EXPECT_EQ(main.getLearnEngine(), nullptr);
}

} // namespace
} // namespace velmora::test
