/*
 * Checks the plug-in processor as a host sees it: parameters, audio and MIDI blocks, saved state,
 * the editor's life and the fixed answers. The fixture owns one processor and reaches the main
 * component through it, so a value set on the host's side can be read back on the patch's side,
 * and the other way round. Tests that need a loaded patch call prepareToPlay first and loadPatch
 * after it, since loading is skipped while there is no engine. A listener records the processor's
 * reports in order of arrival.
 */
#include "plugin/QuorvaneAudioProcessor.h"
#include "librarian/VLBankMgrWindow.h"
#include "plugin/QuorvaneAudioProcessorEditor.h"
#include "plugin/QuorvaneMainComponent.h"
#include "plugin/QuorvaneParameter.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{

// Hears what the processor tells its host.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back(index, value);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Changes of other kinds, such as latency or program, are not counted.
        displayUpdates += details.parameterInfoChanged ? 1 : 0;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestures.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        // An end is stored as -1 - index so that it differs from a begin even for slot 0, where a
        // plain minus sign would not: slot 0 ends as -1, slot 1 as -2.
        gestures.push_back(-1 - index);
    }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
    int displayUpdates = 0;
};

class QuorvaneAudioProcessorTest : public ::testing::Test
{
protected:
    // A loaded patch that uses parameters 1, 2 and 4: host slots 0, 1, 2 drive them. Without
    // an engine nothing loads.
    void loadPatch()
    {
        // A plain return and not a failure, so a test may call this before prepareToPlay and go
        // on.
        if (!main().getInstance().engine().hasEngine())
            return;
        // Both text lists are indexed by parameter number, not by host slot: slot 0 drives
        // parameter 1 and so takes "Cutoff" and "Filter cutoff". Parameter 2 is used but has an
        // empty name; "zero" and "three" belong to parameters the patch does not use.
        const test::PatchLayout entry{
            {1, 2, 4}, {"zero", "Cutoff", "", "three", "Drive"}, {"", "Filter cutoff"}, false};
        // Read before the load, so that the wait below ends on a refresh that came after it.
        const int before = main().getInstance().getPatchRefreshCount();
        // A failed ASSERT here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(
            main().getInstance().loadPatchData(test::slotBytes(test::parameterPatch(entry))));
        ASSERT_TRUE(test::renderUntil(
            main(), [&] { return main().getInstance().getPatchRefreshCount() > before; }));
        EXPECT_EQ(main().getInstance().patchFacts().usedParameterCount, 3);
    }

    QuorvaneMainComponent& main() { return *processor.getMainComponent(); }
    juce::AudioProcessorParameter& parameter(int index)
    {
        return *processor.getParameters()[index];
    }

    // Before JUCE connects: a window of the editor's may go on the desktop.
    test::WindowManagerAtoms atoms;
    // Members are built in this order and destroyed in reverse: JUCE is up before the processor is
    // made and stays up until it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    test::ScratchSettings settings;
    QuorvaneAudioProcessor processor;
};

TEST_F(QuorvaneAudioProcessorTest, HostSlotsDriveTheUsedPatchParametersInOrder)
{
    // Before the first prepare nothing is driven, whatever the map says.
    loadPatch();
    processor.setParameter(0, 0.25f);
    EXPECT_EQ(processor.getParameter(0), 0.0f);

    processor.prepareToPlay(48000.0, 512);
    loadPatch();
    // The host map leads from slot to patch parameter, the slot map from parameter to slot, and -1
    // means no partner. Slot 2 gives parameter 4 and parameter 4 gives slot 2, while slot 3 and
    // parameter 3 have none.
    EXPECT_EQ(main().getInstance().parameters().hostMapEntry(0), 1);
    EXPECT_EQ(main().getInstance().parameters().hostMapEntry(2), 4);
    EXPECT_EQ(main().getInstance().parameters().hostMapEntry(3), -1);
    EXPECT_EQ(main().getInstance().parameters().slotMapEntry(4), 2);
    EXPECT_EQ(main().getInstance().parameters().slotMapEntry(3), -1);

    processor.setParameter(0, 0.25f);
    EXPECT_EQ(processor.getParameter(0), 0.25f);
    EXPECT_EQ(main().getInstance().parameters().getPatchParameter(1), 0.25);
    // The same route through JUCE's parameter object in place of the processor's indexed call;
    // both must end at the patch parameter.
    parameter(2).setValue(0.5f);
    EXPECT_EQ(main().getInstance().parameters().getPatchParameter(4), 0.5);

    // Slots past the used parameters, and indices outside 0..15, do nothing and read 0.
    for (int slot : {3, 15, -1, 16})
    {
        processor.setParameter(slot, 0.9f);
        EXPECT_EQ(processor.getParameter(slot), 0.0f) << slot;
        EXPECT_EQ(processor.getParameterName(slot), "") << slot;
    }

    EXPECT_EQ(parameter(0).getName(4), "Cutoff") << "the length limit is not applied";
    EXPECT_EQ(processor.getParameterText(0), "Filter cutoff");
    // A used parameter without a name reads as dashes, unlike an unused slot, whose name is empty.
    EXPECT_EQ(processor.getParameterName(1), "-----");
    EXPECT_EQ(parameter(0).getText(parameter(0).getValue(), 8), "0.25");

    // A later prepare keeps the patch, its names and the values the host set.
    processor.prepareToPlay(44100.0, 256);
    EXPECT_EQ(processor.getParameterName(0), "Cutoff");
    EXPECT_EQ(processor.getParameter(0), 0.25f);
    EXPECT_EQ(processor.getParameter(2), 0.5f);
}

TEST_F(QuorvaneAudioProcessorTest, TextEntryReadsANumberAndNeverZeroesOnOtherText)
{
    processor.prepareToPlay(48000.0, 512);
    loadPatch();
    // The value to fall back on: text without a usable number must give back 0.4, which no
    // readable row below yields.
    processor.setParameter(0, 0.4f);
    // Numbers are clamped to 0..1, so "1.5" gives 1 and "-2" gives 0. Blanks around a number and
    // text after it are ignored, but "nan" and "inf" do not count as numbers.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        {"0.25", 0.25f}, {"  0.75 ", 0.75f}, {".5", 0.5f},  {"1.5", 1.0f},
        {"-2", 0.0f},    {"0.3 dB", 0.3f},   {"", 0.4f},    {"   ", 0.4f},
        {"abc", 0.4f},   {"nan", 0.4f},      {"inf", 0.4f}, {"-", 0.4f},
    };
    // Asking for a value must not set it: the empty text comes after "0.3 dB" and still expects
    // 0.4.
    for (const auto& c : cases)
        EXPECT_EQ(parameter(0).getValueForText(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(QuorvaneAudioProcessorTest, HostCallbacksReachTheHostForRegisteredSlotsOnly)
{
    HostListener host;
    processor.addListener(&host);
    processor.prepareToPlay(48000.0, 512);
    loadPatch();
    EXPECT_EQ(host.displayUpdates, 1) << "a patch refresh asks the host to re-read";

    // Registered slots are 0 to 15, so -1 and 16 lie just outside either end.
    for (int slot : {-1, 16, 1000})
    {
        main().getInstance().parameters().notifySetParameter(slot, 0.5f);
        main().getInstance().parameters().notifyBeginGesture(slot);
        main().getInstance().parameters().notifyEndGesture(slot);
    }
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(host.gestures.empty());

    main().getInstance().parameters().notifyBeginGesture(1);
    main().getInstance().parameters().notifySetParameter(1, 0.125f);
    main().getInstance().parameters().notifyEndGesture(1);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0], (std::pair<int, float>{1, 0.125f}));
    EXPECT_EQ(host.gestures, (std::vector<int>{1, -2}));
    EXPECT_EQ(processor.getParameter(1), 0.125f);
    // The listener is a local that dies before the fixture's processor, which must not keep a
    // pointer to it.
    processor.removeListener(&host);
}

TEST_F(QuorvaneAudioProcessorTest, BlockRendersTheOutputsAndLeavesTheInputOnlyChannels)
{
    EXPECT_EQ(processor.getTotalNumInputChannels(), 4);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    processor.prepareToPlay(48000.0, 64);

    // Inputs and outputs share one buffer: channels 0 and 1 are overwritten with the output, 2 and
    // 3 carry input only. The fill of 0.5 tells a rendered channel from an untouched one, as no
    // patch is loaded and the output is silence.
    juce::AudioBuffer<float> buffer(4, 64);
    for (int channel = 0; channel < 4; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.5f, 64);
    juce::MidiBuffer midi;
    // Each of the three messages is three bytes long, and their positions lie within the 64
    // frames.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 3);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 10);
    midi.addEvent(juce::MidiMessage::pitchWheel(2, 100), 20);
    processor.processBlock(buffer, midi);

    for (int channel = 0; channel < 4; ++channel)
        for (int frame = 0; frame < 64; ++frame)
            ASSERT_EQ(buffer.getSample(channel, frame), channel < 2 ? 0.0f : 0.5f) << channel;
    // Nine bytes since the last poll; the poll clears the count.
    EXPECT_DOUBLE_EQ(QuorvaneMainComponent::midiActivityLevelCallback(&main()), 9 / 50.0);
    EXPECT_EQ(QuorvaneMainComponent::midiActivityLevelCallback(&main()), 0.0);

    juce::AudioProcessor::BusesLayout stereoIn;
    stereoIn.inputBuses.add(juce::AudioChannelSet::stereo());
    stereoIn.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(processor.isBusesLayoutSupported(stereoIn));
}

TEST_F(QuorvaneAudioProcessorTest, AnswersTheHostsFixedQuestions)
{
    EXPECT_EQ(processor.getName(), "Quorvane 1.2");
    EXPECT_EQ(processor.getNumParameters(), 16);
    EXPECT_EQ(processor.getParameters().size(), 16);
    EXPECT_EQ(processor.getNumPrograms(), 1);
    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "quorvane");
    // Channel names count from one, so index 2 is "3".
    EXPECT_EQ(processor.getInputChannelName(2), "3");
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.silenceInProducesSilenceOut());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);

    QuorvaneAudioProcessor effect(QuorvaneVariant::effect);
    EXPECT_GT(effect.getTailLengthSeconds(), 0.0);
    // The effect's tail is above zero yet shorter than one sample, even at 384 kHz.
    EXPECT_LT(effect.getTailLengthSeconds() * 384000.0, 1.0);
}

// JUCE writes its reports to standard error while no logger is set; a processor's copy of JUCE
// sends them to the diagnostic log, and standard error, the host's, hears nothing.
TEST_F(QuorvaneAudioProcessorTest, JucesReportsGoToTheDiagnosticLog)
{
    const test::LogCapture log;
    ::testing::internal::CaptureStderr();
    juce::Logger::writeToLog("a report of JUCE's");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.text(), "a report of JUCE's\n");
}

TEST_F(QuorvaneAudioProcessorTest, StateIsTheRecordWithOrWithoutAnEngine)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    EXPECT_EQ(state.getSize(), 320u);
    // A rate the engine refuses leaves no engine, and the state stays.
    processor.prepareToPlay(0.0, 512);
    processor.getStateInformation(state);
    EXPECT_EQ(state.getSize(), 320u);

    processor.prepareToPlay(48000.0, 512);
    // Shorter than the 320-byte record: bytes 0 to 99 are supplied, and byte 100, the first beyond
    // them, must read 0.
    std::vector<std::uint8_t> bytes(100, 0x5a);
    processor.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    processor.getCurrentProgramStateInformation(state);
    ASSERT_EQ(state.getSize(), 320u);
    // Bytes 52 to 55 are never written: they come back as restored. (The parameter values
    // are read back from the control values they were restored into.)
    EXPECT_EQ(static_cast<std::uint8_t>(state[53]), 0x5a);
    EXPECT_EQ(static_cast<std::uint8_t>(state[100]), 0);
}

TEST_F(QuorvaneAudioProcessorTest, EditorBorrowsTheMainComponentAndGivesItBack)
{
    // The second round shows that the main component outlived the first editor and can be lent
    // again.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 750, 200));
        EXPECT_EQ(main().getParentComponent(), editor.get());
        EXPECT_TRUE(main().isVisible());
        EXPECT_EQ(main().getBounds(), juce::Rectangle<int>(0, 0, 750, 200));
        editor.reset();
        EXPECT_EQ(main().getParentComponent(), nullptr);
    }
}

// The librarian's window goes with the editor: off the screen when the host closes the editor,
// back with the next one when it was showing; one the user closed stays closed.
TEST_F(QuorvaneAudioProcessorTest, TheLibrarianWindowGoesAndComesBackWithTheEditor)
{
    // As JUCE's wrapper holds an editor: put on the desktop hidden, then shown.
    juce::Component wrapper;
    // Declared after the wrapper, so it is destroyed first, also when an ASSERT ends the test
    // early.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto openEditor = [&]
    {
        // The new editor is made before reset would delete an old one, and both would want the
        // same main component, so closeEditor has to come first.
        editor.reset(processor.createEditor());
        wrapper.setVisible(false);
        wrapper.setSize(editor->getWidth(), editor->getHeight());
        wrapper.addAndMakeVisible(*editor);
        if (!wrapper.isOnDesktop())
            wrapper.addToDesktop(0);
        wrapper.setVisible(true);
    };
    const auto closeEditor = [&] { editor.reset(); };

    openEditor();
    main().showLibrarian();
    // This pointer is used through all the rounds: closing the editor hides the window and does
    // not destroy it.
    VLBankMgrWindow* librarian = main().getLibrarianWindow();
    ASSERT_NE(librarian, nullptr);
    ASSERT_TRUE(librarian->isShowing());
    // In the second round the window was brought back by an editor and not by showLibrarian, and
    // must be remembered all the same.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        closeEditor();
        EXPECT_FALSE(librarian->isShowing()) << "stayed on screen without the editor";
        openEditor();
        EXPECT_TRUE(librarian->isShowing()) << "did not come back with the editor";
    }

    // Stands for the user's own closing. The window is already hidden when the editor goes, so the
    // next editor has nothing to bring back.
    librarian->hide();
    closeEditor();
    openEditor();
    EXPECT_FALSE(librarian->isShowing()) << "came back although the user had closed it";
    closeEditor();
    wrapper.removeFromDesktop();
}

} // namespace
} // namespace velmora
