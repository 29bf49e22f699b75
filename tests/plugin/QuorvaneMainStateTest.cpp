#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "banks/VLFileWriter.h"
#include "engine/VLMidiManager.h"
#include "engine/VLRendererManager.h"
#include "plugin/files/QuorvanePresetList.h"
#include "plugin/files/QuorvaneStateRecord.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "tests/support/ReferencePatches.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLOkCancelComponent.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>

namespace velmora
{
namespace
{

using Main = QuorvaneMainComponent;
using test::fileBytes;
using test::writeBytes;

/** What a store of x reads back as from a control value. */
double readBack(double x)
{
    return std::trunc(x * 2147483647.0) / 2147483647.0;
}

std::vector<std::uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    return {data, data + block.getSize()};
}

QuorvaneStateRecord recordOf(const juce::MemoryBlock& block)
{
    QuorvaneStateRecord record;
    record.copyFrom(block.getData(), block.getSize());
    return record;
}

juce::MemoryBlock blockOf(const QuorvaneStateRecord& record)
{
    return juce::MemoryBlock(record.getData(), QuorvaneStateRecord::size);
}

class QuorvaneMainStateTest : public ::testing::Test
{
protected:
    void SetUp() override { rig.make(); }

    std::unique_ptr<Main> makeSecond()
    {
        Main::Options options;
        options.prompts = &rig.prompts;
        options.bankScanFolder = rig.banks.get();
        auto second = std::make_unique<Main>(options);
        second->setBounds(0, 0, QuorvaneWindowLayout::defaultWidth,
                          QuorvaneWindowLayout::defaultHeight);
        return second;
    }

    static std::uint16_t parameterId(Main& main, int k)
    {
        VLRenderEngine& engine = *main.getInstance().engine().engine();
        VLScopedLock lock(engine.getAttributes().getEngineLock());
        return engine.getRendererManager()->getPartParameterValueId(
            main.getInstance().engine().partId(), k);
    }

    juce::File presetFile(const juce::String& name) const
    {
        return rig.settings.settingsFolder().getChildFile(name + ".quor_preset");
    }

    /** Answers the next dialog by typing the name into its text field and clicking the
        button of that text (none: the window is closed). Records the buttons left to right
        and how often the dialog shows "Preset Name". */
    void answerDialog(const juce::String& name, const juce::String& button = "Apply")
    {
        rig.prompts.dialogAnswers.push_back(
            [this, name, button](juce::Component& dialog)
            {
                dialogBounds = dialog.getBounds();
                juce::TextEditor* editor = nullptr;
                presetNameShown = 0;
                std::function<void(juce::Component&)> find = [&](juce::Component& c)
                {
                    for (juce::Component* child : c.getChildren())
                    {
                        if (auto* text = dynamic_cast<juce::TextEditor*>(child))
                            editor = text;
                        if (auto* label = dynamic_cast<juce::Label*>(child))
                            presetNameShown += label->getText() == "Preset Name" ? 1 : 0;
                        find(*child);
                    }
                };
                find(dialog);
                if (editor != nullptr)
                {
                    editorArea = dialog.getLocalArea(editor, editor->getLocalBounds());
                    editor->setText(name, false);
                }
                auto* row = dynamic_cast<VLOkCancelComponent*>(&dialog);
                dialogButtons.clear();
                int answer = -1;
                std::vector<std::pair<int, juce::String>> placed;
                for (int i = 0; row != nullptr && i < 3; ++i)
                    if (juce::TextButton* b = row->getButton(i))
                    {
                        placed.emplace_back(b->getX(), b->getButtonText());
                        if (b->getButtonText() == button)
                            answer = i;
                    }
                std::sort(placed.begin(), placed.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& [x, text] : placed)
                    dialogButtons.push_back(text.toStdString());
                return answer;
            });
    }

    void click(Main::ButtonId id) { rig.main->buttonClicked(&rig.main->getButton(id)); }

    std::vector<std::string> takeAlerts()
    {
        std::vector<std::string> alerts = rig.prompts.alertTexts();
        rig.prompts.prompts.clear();
        return alerts;
    }

    test::MainWindowRig rig;
    juce::Rectangle<int> dialogBounds;
    juce::Rectangle<int> editorArea;
    std::vector<std::string> dialogButtons;
    int presetNameShown = 0;
};

// Saved on one instance, restored on a second, read back byte for byte; the values are the
// ones last stored, though no block ran after they were set.
TEST_F(QuorvaneMainStateTest, StateSavedOnOneInstanceRestoresOnASecondByteForByte)
{
    Main& first = *rig.main;
    first.getInstance().prepare(test::hostConfig());
    for (int k = 0; k < Main::numParameterSliders; ++k)
        first.knobs().getParameterSlider(k).setValue(0.05 * (k + 1), juce::sendNotificationSync);
    first.knobs().getThresholdSlider().setValue(0.5, juce::sendNotificationSync);
    first.knobs().getRollOffSlider().setValue(2.0, juce::sendNotificationSync);
    first.knobs().getPreCompressionSlider().setValue(0.25, juce::sendNotificationSync);
    first.knobs().getOutputVolumeSlider().setValue(0.75, juce::sendNotificationSync);
    first.getInstance().engine().engine()->getMidiManager()->unmapControlValueId(
        parameterId(first, 3));
    first.setViewMode(3);

    const juce::MemoryBlock saved = first.getInstance().state().getState();
    ASSERT_EQ(saved.getSize(), QuorvaneStateRecord::size);
    const QuorvaneStateRecord record = recordOf(saved);
    for (int k = 0; k < Main::numParameterSliders; ++k)
        EXPECT_EQ(record.getParameterValue(k), readBack(0.05 * (k + 1))) << k;
    EXPECT_EQ(record.getThreshold(), 0.5);
    EXPECT_EQ(record.getRollOff(), 2.0);
    EXPECT_EQ(record.getPreCompressionVolume(), 0.25);
    EXPECT_EQ(record.getOutputVolume(), readBack(0.75));
    // Default mappings: controller k on every channel; the last channel is the one found.
    EXPECT_EQ(record.getMidiController(2), 2);
    EXPECT_EQ(record.getMidiChannel(2), 15);
    EXPECT_EQ(record.getMidiController(3), -1);
    EXPECT_EQ(record.getMidiChannel(3), -1);
    EXPECT_EQ(record.getViewMode(), 3);
    EXPECT_EQ(record.getPresetIndex(), -1);
    EXPECT_EQ(record.getSlotIndex(), -1);

    std::unique_ptr<Main> second = makeSecond();
    second->getInstance().prepare(test::hostConfig());
    second->getInstance().state().setState(saved);
    EXPECT_TRUE(test::GuiSession::pumpUntil(
        [&] { return second->knobs().getThresholdSlider().getValue() == 0.5; }));
    EXPECT_EQ(bytesOf(second->getInstance().state().getState()), bytesOf(saved));
    EXPECT_EQ(second->knobs().getThresholdSlider().getValue(), 0.5);
    EXPECT_EQ(second->knobs().getRollOffSlider().getValue(), 2.0);
    EXPECT_FALSE(second->getInstance().engine().engine()->getMidiManager()->isCCMapped(
        parameterId(*second, 3), 15, 3));
    second->getInstance().release();
}

// Many hosts restore before they prepare: the record is kept, read back unchanged, and applied
// once the engine stands; a restore from another thread reaches the widgets on the message
// thread.
TEST_F(QuorvaneMainStateTest, RestoreBeforeTheFirstPrepareIsKeptAndAppliedAfterTheBuild)
{
    Main& main = *rig.main;
    // No engine yet: the state is the new instance's record.
    EXPECT_EQ(bytesOf(main.getInstance().state().getState()),
              bytesOf(blockOf(QuorvaneStateRecord())));

    QuorvaneStateRecord record;
    for (int k = 0; k < Main::numParameterSliders; ++k)
    {
        record.setParameterValue(k, 0.05 * (k + 1));
        record.setMidiController(k, -1);
        record.setMidiChannel(k, -1);
    }
    record.setMidiController(1, 74);
    record.setMidiChannel(1, 2);
    record.setThreshold(0.5);
    record.setOutputVolume(0.5);
    record.setViewMode(3);
    main.getInstance().state().setState(blockOf(record));
    EXPECT_EQ(bytesOf(main.getInstance().state().getState()), bytesOf(blockOf(record)));

    ASSERT_TRUE(test::buildAndWait(main));
    EXPECT_TRUE(test::GuiSession::pumpUntil(
        [&] { return main.knobs().getThresholdSlider().getValue() == 0.5; }));
    const QuorvaneStateRecord applied = recordOf(main.getInstance().state().getState());
    for (int k = 0; k < Main::numParameterSliders; ++k)
        EXPECT_EQ(applied.getParameterValue(k), readBack(0.05 * (k + 1))) << k;
    EXPECT_TRUE(main.getInstance().engine().engine()->getMidiManager()->isCCMapped(
        parameterId(main, 1), 2, 74));
    EXPECT_EQ(main.knobs().getThresholdSlider().getValue(), 0.5);
    EXPECT_EQ(applied.getViewMode(), 3);

    // From a host thread: values at once, widgets once the message thread runs.
    record.setThreshold(0.75);
    record.setParameterValue(0, 0.9);
    std::thread host([&] { main.getInstance().state().setState(blockOf(record)); });
    host.join();
    EXPECT_EQ(main.knobs().getThresholdSlider().getValue(), 0.5);
    EXPECT_EQ(recordOf(main.getInstance().state().getState()).getParameterValue(0), 0.9);
    EXPECT_TRUE(test::GuiSession::pumpUntil(
        [&] { return main.knobs().getThresholdSlider().getValue() == 0.75; }));
    EXPECT_EQ(main.knobs().getThresholdSlider().getValue(), 0.75);
    EXPECT_EQ(recordOf(main.getInstance().state().getState()).getParameterValue(0), readBack(0.9));
}

// A host's chunk and a preset file are outside input: a NaN, an infinity or a value far out
// of range reaches no slider, no engine and no later save. (A NaN once reached the rotary
// sliders' painting and hung the host.)
TEST_F(QuorvaneMainStateTest, NonFiniteAndOutOfRangeRecordsReachNothingRaw)
{
    Main& main = *rig.main;
    juce::Component editor;
    editor.setSize(QuorvaneWindowLayout::defaultWidth, QuorvaneWindowLayout::defaultHeight);
    editor.addAndMakeVisible(main);
    main.getInstance().prepare(test::hostConfig());

    const std::uint8_t nanBytes[] = {0, 0, 0, 0, 0, 0, 0xF8, 0x7F};
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::size_t offset : {0u, 8u, 16u, 24u})
    {
        std::vector<std::uint8_t> chunk(offset + 8, 0);
        std::copy(std::begin(nanBytes), std::end(nanBytes), chunk.begin() + offset);
        chunks.push_back(chunk);
    }
    for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), -1e308})
    {
        QuorvaneStateRecord record;
        record.setThreshold(bad);
        record.setRollOff(bad);
        record.setPreCompressionVolume(bad);
        record.setOutputVolume(bad);
        for (int k = 0; k < Main::numParameterSliders; ++k)
            record.setParameterValue(k, bad);
        chunks.push_back(bytesOf(blockOf(record)));
    }

    const auto expectSane = [&](const char* what)
    {
        SCOPED_TRACE(what);
        for (VLSlider* slider :
             {&main.knobs().getThresholdSlider(), &main.knobs().getRollOffSlider(),
              &main.knobs().getPreCompressionSlider(), &main.knobs().getOutputVolumeSlider()})
            EXPECT_TRUE(std::isfinite(slider->getValue())) << slider->getTooltip();
        for (int k = 0; k < Main::numParameterSliders; ++k)
            EXPECT_TRUE(std::isfinite(main.knobs().getParameterSlider(k).getValue())) << k;
        const QuorvaneStateRecord saved = recordOf(main.getInstance().state().getState());
        for (double value : {saved.getThreshold(), saved.getRollOff(),
                             saved.getPreCompressionVolume(), saved.getOutputVolume()})
            EXPECT_TRUE(value >= 0.0 && value <= 4.0) << value;
        for (int k = 0; k < Main::numParameterSliders; ++k)
            EXPECT_TRUE(saved.getParameterValue(k) >= 0.0 && saved.getParameterValue(k) <= 1.0)
                << k << " " << saved.getParameterValue(k);
        // The window paints.
        EXPECT_TRUE(main.createComponentSnapshot(main.getLocalBounds()).isValid());
    };

    for (std::size_t i = 0; i < chunks.size(); ++i)
    {
        SCOPED_TRACE(i);
        main.getInstance().state().setState(juce::MemoryBlock(chunks[i].data(), chunks[i].size()));
        test::GuiSession::pump(20);
        expectSane("restore");
    }

    // A preset file alike.
    const juce::File damaged = presetFile("Damaged");
    writeBytes(damaged, chunks.back());
    QuorvanePresetList list(rig.settings.settingsFolder());
    list.append(damaged);
    main.getInstance().settings().setString(QuorvanePresetList::settingsKey, list.toSettingsText());
    main.getInstance().loadPresetList();
    ASSERT_EQ(main.presetControls().getBox().getNumItems(), 1);
    main.presetControls().getBox().setSelectedItemIndex(-1, juce::dontSendNotification);
    main.presetControls().getBox().setSelectedItemIndex(0, juce::sendNotificationSync);
    test::GuiSession::pump(20);
    expectSane("preset");
}

// The engine refuses a configuration (no rate, a non-finite rate, a block too long): the
// instance has no engine, yet its state is still the record, kept and restorable, and it is
// applied once an engine stands again.
TEST_F(QuorvaneMainStateTest, ARefusedConfigurationKeepsTheState)
{
    Main& main = *rig.main;
    const VLAudioConfig refused[] = {
        test::hostConfig(0.0),
        test::hostConfig(-48000.0),
        test::hostConfig(std::numeric_limits<double>::quiet_NaN()),
        test::hostConfig(std::numeric_limits<double>::infinity()),
        test::hostConfig(48000.0, (1 << 20) + 1),
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
    {
        SCOPED_TRACE(i);
        main.getInstance().prepare(test::hostConfig());
        main.knobs().getParameterSlider(0).setValue(0.0, juce::dontSendNotification);
        main.knobs().getParameterSlider(0).setValue(0.3, juce::sendNotificationSync);
        main.getInstance().prepare(refused[i]);
        ASSERT_FALSE(main.getInstance().engine().hasEngine());
        const juce::MemoryBlock kept = main.getInstance().state().getState();
        ASSERT_EQ(kept.getSize(), QuorvaneStateRecord::size);
        EXPECT_EQ(recordOf(kept).getParameterValue(0), readBack(0.3));

        QuorvaneStateRecord record = recordOf(kept);
        record.setParameterValue(0, 0.7);
        main.getInstance().state().setState(blockOf(record));
        EXPECT_EQ(bytesOf(main.getInstance().state().getState()), bytesOf(blockOf(record)));

        main.getInstance().prepare(test::hostConfig());
        test::GuiSession::pump(20);
        EXPECT_EQ(recordOf(main.getInstance().state().getState()).getParameterValue(0),
                  readBack(0.7));
    }
}

TEST_F(QuorvaneMainStateTest, MappingsOutsideTheMidiRangeAreSkippedButValuesStillSet)
{
    Main& main = *rig.main;
    main.getInstance().prepare(test::hostConfig());
    struct Case
    {
        std::int32_t channel;
        std::int32_t controller;
        bool mapped;
    };
    const Case cases[] = {{16, 5, false}, {3, 256, false}, {15, 127, true}, {7, 20, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channel << "/" << c.controller);
        QuorvaneStateRecord record;
        record.setParameterValue(4, 0.4);
        record.setMidiChannel(4, c.channel);
        record.setMidiController(4, c.controller);
        main.getInstance().state().setState(blockOf(record));
        test::GuiSession::pump(20);
        const std::uint16_t id = parameterId(main, 4);
        EXPECT_EQ(main.getInstance().engine().engine()->getMidiManager()->isCCMapped(id, c.channel,
                                                                                     c.controller),
                  c.mapped);
        EXPECT_EQ(recordOf(main.getInstance().state().getState()).getParameterValue(4),
                  readBack(0.4));
    }
    // A short block: the rest is zero, so every parameter in turn takes channel 0, controller
    // 0, which ends with the last.
    std::vector<std::uint8_t> shortBlock(100, 0);
    main.getInstance().state().setState(juce::MemoryBlock(shortBlock.data(), shortBlock.size()));
    test::GuiSession::pump(20);
    EXPECT_TRUE(main.getInstance().engine().engine()->getMidiManager()->isCCMapped(
        parameterId(main, 15), 0, 0));
    EXPECT_FALSE(main.getInstance().engine().engine()->getMidiManager()->isCCMapped(
        parameterId(main, 9), 0, 0));
}

TEST_F(QuorvaneMainStateTest, PresetsAreSavedListedLoadedAndDeleted)
{
    Main& main = *rig.main;
    main.getInstance().prepare(test::hostConfig());
    EXPECT_FALSE(main.getButton(Main::savePresetButton).isEnabled());

    main.knobs().getParameterSlider(0).setValue(0.3, juce::sendNotificationSync);
    answerDialog("Warm Pad");
    click(Main::savePresetAsButton);
    EXPECT_EQ(dialogBounds.getWidth(), 350);
    EXPECT_EQ(dialogBounds.getHeight(), 95);
    // The name row shows inside the dialog, above its buttons.
    EXPECT_FALSE(editorArea.isEmpty());
    EXPECT_TRUE(juce::Rectangle<int>(0, 0, 350, 95).contains(editorArea)) << editorArea.toString();
    // [Cancel] [Apply], Apply answering 2, and the name said once (the row, no panel title).
    EXPECT_EQ(dialogButtons, (std::vector<std::string>{"Cancel", "Apply"}));
    EXPECT_EQ(presetNameShown, 1);
    const juce::File warm = presetFile("Warm Pad");
    ASSERT_TRUE(warm.existsAsFile());
    // The file holds the state as it was when saved: the selection reaches offset 316 only
    // with the next state query.
    std::vector<std::uint8_t> expected = bytesOf(main.getInstance().state().getState());
    ASSERT_EQ(recordOf(main.getInstance().state().getState()).getPresetIndex(), 0);
    std::fill(expected.begin() + 316, expected.end(), 0xFF);
    EXPECT_EQ(fileBytes(warm), expected);
    EXPECT_EQ(main.presetControls().getBox().getNumItems(), 1);
    EXPECT_EQ(main.presetControls().getBox().getItemText(0), "Warm Pad");
    EXPECT_EQ(main.presetControls().getBox().getSelectedItemIndex(), 0);
    EXPECT_TRUE(main.getButton(Main::savePresetButton).isEnabled());
    EXPECT_TRUE(main.getButton(Main::clearMapButton).isEnabled());
    EXPECT_TRUE(
        main.getInstance().settings().getString("presets_list").contains(warm.getFullPathName()));
    EXPECT_EQ(recordOf(main.getInstance().state().getState()).getPresetIndex(), 0);

    // Save Preset rewrites the selected file with the state as it is now.
    main.knobs().getParameterSlider(0).setValue(0.6, juce::sendNotificationSync);
    click(Main::savePresetButton);
    EXPECT_EQ(recordOf(juce::MemoryBlock(fileBytes(warm).data(), 320)).getParameterValue(0),
              readBack(0.6));

    // Choosing the preset restores it.
    main.knobs().getParameterSlider(0).setValue(0.1, juce::sendNotificationSync);
    main.presetControls().getBox().setSelectedItemIndex(-1, juce::dontSendNotification);
    main.presetControls().getBox().setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(recordOf(main.getInstance().state().getState()).getParameterValue(0), readBack(0.6));

    // CLEAR MAP deletes the file once asked; the setting keeps the path until the next build
    // drops it.
    answerDialog("Second");
    click(Main::savePresetAsButton);
    ASSERT_EQ(main.presetControls().getBox().getNumItems(), 2);
    const juce::String listed = main.getInstance().settings().getString("presets_list");
    main.presetControls().getBox().setSelectedItemIndex(0, juce::dontSendNotification);
    rig.prompts.yesNoAnswers.push_back(true);
    click(Main::clearMapButton);
    EXPECT_FALSE(warm.exists());
    EXPECT_EQ(main.presetControls().getBox().getNumItems(), 1);
    EXPECT_EQ(main.presetControls().getBox().getItemText(0), "Second");
    EXPECT_FALSE(main.getButton(Main::clearMapButton).isEnabled());
    EXPECT_EQ(main.getInstance().settings().getString("presets_list"), listed);
    main.getInstance().prepare(test::hostConfig());
    EXPECT_EQ(main.presetControls().getBox().getNumItems(), 1);
    EXPECT_TRUE(takeAlerts().empty());
}

TEST_F(QuorvaneMainStateTest, BadNamesFailedWritesAndDamagedPresetsAreReported)
{
    Main& main = *rig.main;
    main.getInstance().prepare(test::hostConfig());
    const juce::File folder = rig.settings.settingsFolder();
    const int filesBefore = folder.getNumberOfChildFiles(juce::File::findFiles);

    for (const char* name : {"", "../escape", "sub/name", "back\\slash", "a..b", "tab\there"})
    {
        SCOPED_TRACE(name);
        answerDialog(name);
        click(Main::savePresetAsButton);
        EXPECT_EQ(takeAlerts(),
                  std::vector<std::string>{"Invalid Name: No valid preset name given."});
    }
    EXPECT_FALSE(folder.getParentDirectory().getChildFile("escape.quor_preset").exists());

    // Cancelled or closed: nothing.
    answerDialog("Kept", "Cancel");
    click(Main::savePresetAsButton);
    answerDialog("Kept", {});
    click(Main::savePresetAsButton);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), filesBefore);

    // A name taken: the file stays as it was.
    writeBytes(presetFile("Taken"), {1, 2, 3});
    answerDialog("Taken");
    click(Main::savePresetAsButton);
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"Already Loaded: There is already a preset "
                                                     "with that name.  Please select a new name "
                                                     "and try again."});
    EXPECT_EQ(fileBytes(presetFile("Taken")), (std::vector<std::uint8_t>{1, 2, 3}));

    // A write that fails is told and not listed.
    VLFileWriter::setFaultHook([] { return false; });
    answerDialog("Full Disk");
    click(Main::savePresetAsButton);
    VLFileWriter::setFaultHook({});
    EXPECT_EQ(takeAlerts(),
              std::vector<std::string>{"Preset Not Saved: The preset file could not be written."});
    EXPECT_FALSE(presetFile("Full Disk").exists());
    EXPECT_EQ(main.presetControls().getBox().getNumItems(), 0);

    // An emptied preset is refused and changes nothing; a vanished one leaves the list.
    answerDialog("Emptied");
    click(Main::savePresetAsButton);
    answerDialog("Vanished");
    click(Main::savePresetAsButton);
    ASSERT_EQ(main.presetControls().getBox().getNumItems(), 2);
    const juce::MemoryBlock before = main.getInstance().state().getState();
    writeBytes(presetFile("Emptied"), {});
    main.presetControls().getBox().setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"Invalid Preset: The file for this preset "
                                                     "cannot be read.  Cannot load."});
    ASSERT_TRUE(presetFile("Vanished").deleteFile());
    main.presetControls().getBox().setSelectedItemIndex(1, juce::sendNotificationSync);
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"Missing Preset: The file for this preset "
                                                     "seems to be missing!  Cannot load."});
    EXPECT_EQ(main.presetControls().getBox().getNumItems(), 1);
    EXPECT_EQ(recordOf(main.getInstance().state().getState()).getParameterValue(0),
              recordOf(before).getParameterValue(0));
}

// CLEAR MAP deletes a preset file, which no undo brings back: it asks first, naming the
// preset, and deletes only on Yes the file it named, whatever happened while it asked.
TEST_F(QuorvaneMainStateTest, ClearMapAsksBeforeDeletingThePresetItNames)
{
    Main& main = *rig.main;
    main.getInstance().prepare(test::hostConfig());
    for (const char* name : {"First", "Second", "Third"})
    {
        answerDialog(name);
        click(Main::savePresetAsButton);
    }
    ASSERT_EQ(main.presetControls().getBox().getNumItems(), 3);
    using Kind = test::ScriptedPromptService::Kind;
    const auto items = [&]
    {
        std::vector<std::string> texts;
        for (int i = 0; i < main.presetControls().getBox().getNumItems(); ++i)
            texts.push_back(main.presetControls().getBox().getItemText(i).toStdString());
        return texts;
    };
    rig.prompts.prompts.clear();

    // No: the file, the list and the selection stay as they were.
    main.presetControls().getBox().setSelectedItemIndex(1, juce::dontSendNotification);
    rig.prompts.yesNoAnswers.push_back(false);
    click(Main::clearMapButton);
    const auto questions = rig.prompts.of(Kind::question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Delete Preset");
    EXPECT_EQ(questions[0].message, "Delete the preset \"Second\"? Its file is removed.");
    EXPECT_TRUE(presetFile("Second").existsAsFile());
    EXPECT_EQ(items(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(main.presetControls().getBox().getSelectedItemIndex(), 1);
    EXPECT_TRUE(main.getButton(Main::clearMapButton).isEnabled());

    // Yes after the selection moved: the preset asked about goes, the one selected stays.
    rig.prompts.holdAnswers = true;
    click(Main::clearMapButton);
    main.presetControls().getBox().setSelectedItemIndex(2, juce::dontSendNotification);
    rig.prompts.yesNoAnswers.push_back(true);
    rig.prompts.answerHeld();
    EXPECT_FALSE(presetFile("Second").exists());
    EXPECT_TRUE(presetFile("First").existsAsFile());
    EXPECT_TRUE(presetFile("Third").existsAsFile());
    EXPECT_EQ(items(), (std::vector<std::string>{"First", "Third"}));
    EXPECT_EQ(main.presetControls().getBox().getText(), "Third");

    // A preset already deleted elsewhere by the time of the Yes: nothing else is deleted.
    main.presetControls().getBox().setSelectedItemIndex(0, juce::dontSendNotification);
    click(Main::clearMapButton);
    ASSERT_TRUE(presetFile("First").deleteFile());
    rig.prompts.yesNoAnswers.push_back(true);
    rig.prompts.answerHeld();
    EXPECT_TRUE(presetFile("Third").existsAsFile());
    EXPECT_EQ(items(), std::vector<std::string>{"Third"});

    // The window closed before the answer: the question is taken down and the file stays.
    main.presetControls().getBox().setSelectedItemIndex(0, juce::dontSendNotification);
    click(Main::clearMapButton);
    ASSERT_EQ(rig.prompts.held.size(), 1u);
    rig.main->getInstance().release();
    rig.main.reset();
    rig.prompts.yesNoAnswers.push_back(true);
    rig.prompts.answerHeld();
    EXPECT_TRUE(presetFile("Third").existsAsFile());
    EXPECT_TRUE(takeAlerts().empty());
}

// A tampered preset list names files elsewhere: they are never listed, so CLEAR MAP cannot
// delete them and Save Preset cannot overwrite them.
TEST_F(QuorvaneMainStateTest, PresetListEntriesOutsideTheSettingsFolderAreIgnored)
{
    Main& main = *rig.main;
    const juce::File victim = rig.settings.root.child("victim.quor_preset");
    writeBytes(victim, std::vector<std::uint8_t>(320, 7));
    const juce::File other = rig.settings.root.child("notes.txt");
    writeBytes(other, {1});
    main.getInstance().settings().setString(
        "presets_list", "<saved_presets><preset_file path=\"" + victim.getFullPathName() +
                            "\"></preset_file><preset_file path=\"" + other.getFullPathName() +
                            "\"></preset_file></saved_presets>");
    main.getInstance().prepare(test::hostConfig());
    EXPECT_EQ(main.presetControls().getBox().getNumItems(), 0);
    click(Main::clearMapButton);
    click(Main::savePresetButton);
    EXPECT_EQ(fileBytes(victim), std::vector<std::uint8_t>(320, 7));
    EXPECT_TRUE(other.existsAsFile());
}

/** Clicks the box as a person would (a press and release that the box's window gets from
    the desktop) and, in the list that opens, chooses the entry of that text as the list's own
    click does (the entry's press action). False when no list or no such entry showed. */
bool chooseInBox(juce::ComboBox& box, const juce::String& text)
{
    juce::ComponentPeer* peer = box.getPeer();
    if (peer == nullptr)
        return false;
    const juce::Point<float> centre =
        peer->getComponent().getLocalPoint(&box, box.getLocalBounds().getCentre().toFloat());
    for (const juce::ModifierKeys mods : {test::leftButton, juce::ModifierKeys()})
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    juce::Component* entry = nullptr;
    test::GuiSession::pumpUntil(
        [&]
        {
            juce::Desktop& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents() && entry == nullptr; ++i)
                if (juce::Component* menu = desktop.getComponent(i); menu->getName() == "menu")
                    for (juce::Component* child : menu->getChildren())
                        if (auto* handler = child->getAccessibilityHandler();
                            handler != nullptr && handler->getTitle() == text)
                            entry = child;
            return entry != nullptr;
        },
        5000);
    if (entry == nullptr)
        return false;
    return entry->getAccessibilityHandler()->getActions().invoke(
        juce::AccessibilityActionType::press);
}

// Choosing a preset loads it, also the one the box already shows (after the user moved
// things); the box shows no preset once the patch is no longer one: another patch chosen in
// the librarian, a record restored that names no preset.
TEST_F(QuorvaneMainStateTest, ChoosingAnyPresetLoadsItAndTheBoxShowsOnlyAPresetThatPlays)
{
    Main& main = *rig.main;
    rig.show();
    main.getInstance().prepare(test::hostConfig());
    const juce::File bankFile = test::writeBank(
        rig.banks.child("lead.vl_skbank"), {test::slotBytes(test::inputToOutputPatch())}, {"Lead"});
    ASSERT_TRUE(main.getInstance().library().bankManager().addBank(0, bankFile));
    juce::ComboBox& box = main.presetControls().getBox();

    main.knobs().getParameterSlider(0).setValue(0.8, juce::sendNotificationSync);
    answerDialog("Bright");
    click(Main::savePresetAsButton);
    main.knobs().getParameterSlider(0).setValue(0.2, juce::sendNotificationSync);
    answerDialog("Dark");
    click(Main::savePresetAsButton);
    ASSERT_EQ(box.getNumItems(), 2);
    const auto parameter0 = [&]
    { return recordOf(main.getInstance().state().getState()).getParameterValue(0); };

    ASSERT_TRUE(chooseInBox(box, "Bright"));
    EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return parameter0() == readBack(0.8); }));
    EXPECT_EQ(box.getText(), "Bright");

    // The user moves a control and chooses the preset shown: it loads again.
    main.knobs().getParameterSlider(0).setValue(0.5, juce::sendNotificationSync);
    ASSERT_TRUE(chooseInBox(box, "Bright"));
    EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return parameter0() == readBack(0.8); }));
    EXPECT_EQ(box.getText(), "Bright");

    // Another patch from the librarian: no preset is shown or saved over.
    VLBankFileManager& manager = main.getInstance().library().bankManager();
    manager.setBankSelected(0, true);
    manager.deselectAllPatches();
    manager.setPatchSelected(0, true);
    Main::bankPatchLoadCallback(&main);
    EXPECT_EQ(box.getSelectedItemIndex(), -1);
    EXPECT_EQ(box.getText(), "");
    EXPECT_FALSE(main.getButton(Main::savePresetButton).isEnabled());
    EXPECT_EQ(recordOf(main.getInstance().state().getState()).getPresetIndex(), -1);

    // Chosen again, then a record that names no preset: none shown.
    ASSERT_TRUE(chooseInBox(box, "Dark"));
    EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return box.getText() == "Dark"; }));
    EXPECT_TRUE(main.getButton(Main::savePresetButton).isEnabled());
    QuorvaneStateRecord noPreset = recordOf(main.getInstance().state().getState());
    noPreset.setPresetIndex(-1);
    std::thread host([&] { main.getInstance().state().setState(blockOf(noPreset)); });
    host.join();
    EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return box.getSelectedItemIndex() == -1; }));
    EXPECT_FALSE(main.getButton(Main::savePresetButton).isEnabled());
    test::GuiSession::pump(50);
}

// A record sets the compressor of the patch it names alike on every road: restored before the
// first prepare, after it, onto that patch already playing (with other values the user set),
// or from a host thread. A record whose compressor fields are 0, as a new instance writes it,
// sets nothing: the patch plays with its own values (once, onto a playing patch, the part
// kept 0.1 / 0 / 0.001 and played 60 dB down).
class CompressorRoadsTest : public QuorvaneMainStateTest
{
protected:
    enum class Road
    {
        beforePrepare,
        afterPrepare,
        ontoPlayingPatch,
        hostThread
    };

    struct Compressor
    {
        double threshold;
        double rollOff;
        double preCompression;
    };

    void SetUp() override
    {
        QuorvaneMainStateTest::SetUp();
        bank = test::writeBank(bankFolder.child("through.vl_skbank"),
                               {test::slotBytes(test::inputToOutputPatch())}, {"Through"});
    }

    /** A window whose librarian lists the bank (no engine yet). */
    Main& freshWindow()
    {
        rig.main->getInstance().release();
        rig.make();
        VLBankFileManager& manager = rig.main->getInstance().library().bankManager();
        if (manager.getBankCount() == 0)
        {
            EXPECT_TRUE(manager.addBank(0, bank));
        }
        return *rig.main;
    }

    /** The record of the bank's patch with the compressor fields given. */
    QuorvaneStateRecord recordWith(const Compressor& c) const
    {
        QuorvaneStateRecord record;
        record.setBankUuid(rig.main->getInstance().library().bankManager().getBankUuid(0).bytes());
        record.setSlotIndex(0);
        record.setThreshold(c.threshold);
        record.setRollOff(c.rollOff);
        record.setPreCompressionVolume(c.preCompression);
        for (int k = 0; k < Main::numParameterSliders; ++k)
        {
            record.setMidiController(k, -1);
            record.setMidiChannel(k, -1);
        }
        return record;
    }

    /** Restores the record on the road and waits until the patch it names has been handed
        to the window. */
    void restore(Road road, const QuorvaneStateRecord& record)
    {
        Main& main = *rig.main;
        const int before = main.getInstance().getPatchRefreshCount();
        switch (road)
        {
        case Road::beforePrepare:
            main.getInstance().state().setState(blockOf(record));
            main.getInstance().prepare(test::hostConfig());
            break;
        case Road::afterPrepare:
        case Road::ontoPlayingPatch:
            main.getInstance().state().setState(blockOf(record));
            break;
        case Road::hostThread:
        {
            std::thread host([&] { main.getInstance().state().setState(blockOf(record)); });
            host.join();
            break;
        }
        }
        ASSERT_TRUE(test::renderUntil(main,
                                      [&]
                                      {
                                          return main.getInstance().getPatchRefreshCount() >
                                                     before &&
                                                 !main.getInstance().state().getState().isEmpty();
                                      }));
    }

    /** The part's compressor as it plays. */
    Compressor playing()
    {
        Compressor c{};
        VLRenderEngine& engine = *rig.main->getInstance().engine().engine();
        engine.getPartCompressorThreshold(rig.main->getInstance().engine().partId(), &c.threshold);
        engine.getPartCompressorRollOff(rig.main->getInstance().engine().partId(), &c.rollOff);
        engine.getPartPreCompressionVolume(rig.main->getInstance().engine().partId(),
                                           &c.preCompression);
        return c;
    }

    /** The peak of output 1 over the last of `blocks` blocks with a 1 kHz sine at 0.2 at
        input 1. */
    float level(int blocks = 40)
    {
        constexpr int frames = 256;
        std::vector<float> left(frames), right(frames), silent(frames);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < frames; ++i)
                left[static_cast<size_t>(i)] = static_cast<float>(
                    0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 *
                                   static_cast<double>(b * frames + i) / 48000.0));
            std::fill(right.begin(), right.end(), 0.0f);
            const float* inputs[] = {left.data(), right.data(), silent.data(), silent.data()};
            float* outputs[] = {left.data(), right.data()};
            rig.main->getInstance().blocks().pushInput(inputs, 4, frames);
            rig.main->getInstance().blocks().renderOutput(outputs, 2, frames);
            peak = 0.0f;
            for (float x : left)
                peak = std::max(peak, std::abs(x));
        }
        return peak;
    }

    /** The patch's own values: those of a new Output operator. */
    static Compressor patchsOwn()
    {
        VLRenderEngineAttributes scratch;
        registerOperatorKinds(scratch);
        const VLOpOutput output(&scratch);
        return {output.getCompressorThreshold(), output.getCompressorRollOff(),
                output.getPreCompressionVolume()};
    }

    static void expectCompressor(const Compressor& actual, const Compressor& expected)
    {
        EXPECT_NEAR(actual.threshold, expected.threshold, 1e-6);
        EXPECT_NEAR(actual.rollOff, expected.rollOff, 1e-6);
        EXPECT_NEAR(actual.preCompression, expected.preCompression, 1e-6);
    }

    test::TempFolder bankFolder;
    juce::File bank;
};

TEST_F(CompressorRoadsTest, ARecordSetsTheSameCompressorOnEveryRoad)
{
    const Compressor own = patchsOwn();
    ASSERT_GT(own.preCompression, 0.5);

    const struct
    {
        const char* name;
        Compressor stored;
        Compressor plays;
    } records[] = {
        {"no setting (a new instance's zeros)", {0.0, 0.0, 0.0}, own},
        {"a setting", {0.9, 1.5, 0.25}, {0.9, 1.5, 0.25}},
        {"a roll-off of 0 beside a setting", {0.9, 0.0, 0.25}, {0.9, 0.0, 0.25}},
        {"a threshold alone", {0.9, 0.0, 0.0}, {0.9, 0.0, own.preCompression}},
    };
    const Road roads[] = {Road::beforePrepare, Road::afterPrepare, Road::ontoPlayingPatch,
                          Road::hostThread};
    std::vector<float> levels;
    for (const auto& r : records)
    {
        SCOPED_TRACE(r.name);
        levels.clear();
        for (Road road : roads)
            for (int round = 0; round < 3; ++round)
            {
                SCOPED_TRACE(testing::Message()
                             << "road " << static_cast<int>(road) << " round " << round);
                Main& main = freshWindow();
                if (road != Road::beforePrepare)
                    main.getInstance().prepare(test::hostConfig());
                if (road == Road::ontoPlayingPatch || road == Road::hostThread)
                {
                    // The patch already plays, with other values the user set.
                    restore(Road::afterPrepare, recordWith({0.0, 0.0, 0.0}));
                    main.knobs().getThresholdSlider().setValue(0.3, juce::sendNotificationSync);
                    main.knobs().getRollOffSlider().setValue(3.0, juce::sendNotificationSync);
                    main.knobs().getPreCompressionSlider().setValue(0.7,
                                                                    juce::sendNotificationSync);
                }
                restore(road, recordWith(r.stored));
                expectCompressor(playing(), r.plays);
                levels.push_back(level());
                // The window keeps and saves what plays, and shows it.
                const QuorvaneStateRecord saved = recordOf(main.getInstance().state().getState());
                expectCompressor(
                    {saved.getThreshold(), saved.getRollOff(), saved.getPreCompressionVolume()},
                    r.plays);
                EXPECT_NEAR(main.knobs().getPreCompressionSlider().getValue(),
                            r.plays.preCompression, 1e-6);
            }
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_GT(*quietest, 0.2f * static_cast<float>(r.plays.preCompression) * 0.9f);
        EXPECT_LE(*loudest - *quietest, *loudest * 0.01f);
    }
}

// A patch chosen in the librarian plays with its own compressor, whatever the record restored
// before set.
TEST_F(CompressorRoadsTest, ALibrarianChoicePlaysThePatchsOwnCompressor)
{
    Main& main = freshWindow();
    main.getInstance().prepare(test::hostConfig());
    restore(Road::afterPrepare, recordWith({0.9, 1.5, 0.25}));
    VLBankFileManager& manager = main.getInstance().library().bankManager();
    manager.setBankSelected(0, true);
    manager.deselectAllPatches();
    manager.setPatchSelected(0, true);
    const int before = main.getInstance().getPatchRefreshCount();
    Main::bankPatchLoadCallback(&main);
    ASSERT_TRUE(test::renderUntil(main, [&]
                                  { return main.getInstance().getPatchRefreshCount() > before; }));
    expectCompressor(playing(), patchsOwn());
}

} // namespace
} // namespace velmora
