// Construction and layout of the main window, the settings it starts with, the first-run bank
// scan and the start-up reset.

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileFinder.h"
#include "banks/VLBankFileManager.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLJucePromptService.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSignalMeterComponent.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test
{
namespace
{

using Rect = juce::Rectangle<int>;

TEST(MainWindowLayoutTest, ParameterSlidersFillOneOrTwoRows)
{
    const juce::Rectangle<float> panel(305.0f, 32.0f, 750.0f - 308.0f, 200.0f - 82.0f);
    const struct
    {
        int n, k;
        Rect bounds;
    } cases[] = {
        {16, 0, {319, 52, 42, 42}},
        {16, 1, {374, 52, 42, 42}},
        {16, 8, {319, 104, 42, 42}},
        {16, 15, {704, 104, 42, 42}},
        {5, 0, {355, 52, 42, 42}},
        {5, 2, {649, 52, 42, 42}},
        {5, 3, {428, 104, 42, 42}},
        {3, 0, {305 + 38, 72, 63, 63}},
        {1, 0, {305 + 186, 72, 63, 63}},
        {0, 0, {}},
        {3, 3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuorvaneWindowLayout::parameterSliderBounds(panel, c.n, c.k), c.bounds)
            << c.n << " sliders, slider " << c.k;
}

TEST(MainWindowLayoutTest, WidgetsTakeTheirPlacesAtEverySize)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    using B = QuorvaneMainComponent;
    const struct
    {
        int w, h;
    } sizes[] = {{750, 200}, {900, 300}};
    for (const auto& size : sizes)
    {
        main.setBounds(0, 0, size.w, size.h);
        const int w = size.w;
        const int h = size.h;
        EXPECT_EQ(main.getButton(B::showLibrarianButton).getBounds(), Rect(7, 6, 33, 33));
        EXPECT_EQ(main.getButton(B::helpButton).getBounds(), Rect(13, 40, 33, 33));
        EXPECT_EQ(main.pump().getMidiMeter().getBounds(), Rect(280, 7, 15, 15));
        EXPECT_EQ(main.getButton(B::mapMidiButton).getBounds(), Rect(300, 3, 22, 22));
        EXPECT_EQ(main.getButton(B::savePresetButton).getBounds(), Rect(w - 244, 3, 22, 22));
        EXPECT_EQ(main.getButton(B::clearMapButton).getBounds(), Rect(w - 27, 3, 22, 22));
        EXPECT_EQ(main.presetControls().getBox().getBounds(), Rect(w - 200, 3, 170, 22));
        EXPECT_EQ(main.getButton(B::resetButton).getBounds(), Rect(w - 330, 5, 22, 22));
        EXPECT_EQ(main.getButton(B::viewButton).getBounds(), Rect(186, 74, 22, 22));
        EXPECT_EQ(main.pump().getInputMeter(1).getBounds(), Rect(239, h - 103, 5, 73));
        EXPECT_EQ(main.pump().getOutputMeter(0).getBounds(), Rect(281, h - 103, 5, 73));
        EXPECT_EQ(main.keyboard().getKeyboard().getBounds(), Rect(305, h - 45, w - 310, 43));
        EXPECT_EQ(main.getButton(B::muteOutputButton).getBounds(), Rect(275, h - 28, 22, 22));
        EXPECT_EQ(main.getButton(B::bypassButton).getBounds(), Rect(251, h - 28, 22, 22));
        EXPECT_EQ(main.knobs().getPreCompressionSlider().getBounds(), Rect(227, 57, 24, 24));
        EXPECT_EQ(main.knobs().getThresholdSlider().getBounds(), Rect(250, 57, 24, 24));
        EXPECT_EQ(main.knobs().getOutputVolumeSlider().getBounds(), Rect(244, 112, 36, 36));
        EXPECT_EQ(main.getPanels().parameter,
                  juce::Rectangle<float>(305.0f, 32.0f, w - 308.0f, h - 82.0f));
    }
    EXPECT_EQ(main.keyboard().getKeyboard().getWhiteKeyCount(), 49);
}

TEST(MainWindowLayoutTest, ConstructionBuildsTheWidgetsButNoEngineAndNoWindow)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    EXPECT_EQ(main.getName(), "Renderer");
    EXPECT_TRUE(main.isReady());
    EXPECT_FALSE(main.getInstance().engine().hasEngine());
    EXPECT_EQ(main.getLibrarianWindow(), nullptr) << "made on first SHOW BANK LIBRARIAN";
    EXPECT_EQ(main.getButton(QuorvaneMainComponent::showLibrarianButton).getTooltip(),
              "Show Patch Librarian");
    EXPECT_FALSE(main.getButton(QuorvaneMainComponent::bypassButton).isEnabled());
    EXPECT_FALSE(main.getButton(QuorvaneMainComponent::muteInputButton).isEnabled());
    EXPECT_TRUE(main.getButton(QuorvaneMainComponent::muteOutputButton).getClickingTogglesState());
    EXPECT_EQ(main.knobs().getThresholdSlider().getMinimum(), 0.10000000149011612);
    EXPECT_EQ(main.knobs().getRollOffSlider().getMaximum(), 4.0);
    EXPECT_FALSE(main.getInstance().patchFacts().keyboardEnabled);
    for (int i = 0; i < QuorvaneHostParameters::numHostSlots; ++i)
        EXPECT_EQ(main.getInstance().parameters().hostMapEntry(i), -1);
    EXPECT_TRUE(main.getInstance().isFirstRun());
    EXPECT_FALSE(main.getInstance().settings().getBool("show_help_buttons"));
    EXPECT_TRUE(rig.settings.settingsFolder().isDirectory());

    // An engine build opens no window either.
    ASSERT_TRUE(buildAndWait(main));
    EXPECT_EQ(main.getLibrarianWindow(), nullptr);
    EXPECT_TRUE(rig.prompts.prompts.empty());
}

TEST(MainWindowSettingsTest, TheFirstRunScanListsEachBankOnce)
{
    MainWindowRig rig;
    writeBank(rig.banks.child("a.vl_skbank"), {});
    writeBank(rig.banks.get().getChildFile("deeper").getChildFile("b.vl_skbank"), {});
    rig.make();
    ASSERT_TRUE(rig.main->getInstance().isFirstRun());
    VLBankFileManager& banks = rig.main->getInstance().library().bankManager();
    EXPECT_EQ(banks.getBankCount(), 0) << "not before an engine exists";

    // Hosts prepare again at every rate or block-size change.
    for (int build = 0; build < 3; ++build)
    {
        ASSERT_TRUE(buildAndWait(*rig.main, hostConfig(build == 1 ? 44100.0 : 48000.0)));
        EXPECT_EQ(banks.getBankCount(), 2) << "build " << build;
    }

    // A second instance finds the folder: no scan, the list as the state file keeps it.
    QuorvaneMainComponent::Options options;
    options.prompts = &rig.prompts;
    options.bankScanFolder = rig.banks.get();
    QuorvaneMainComponent other(options);
    EXPECT_FALSE(other.getInstance().isFirstRun());
    EXPECT_EQ(other.getInstance().library().bankManager().getBankCount(), 2);
    writeBank(rig.banks.child("c.vl_skbank"), {});
    ASSERT_TRUE(buildAndWait(other));
    EXPECT_EQ(other.getInstance().library().bankManager().getBankCount(), 2);
    other.getInstance().release();
}

/** Makes `at` a symbolic link to `target`. */
void symlinkTo(const juce::File& at, const juce::String& target)
{
    ASSERT_EQ(::symlink(target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
}

// A host's plug-in scanner makes the settings folder without ever preparing; the first real
// instance still scans, once for the folder, and lists each bank file once by its real path:
// links to banks and loops of links add nothing, a named pipe of a bank's name is not opened.
TEST(MainWindowSettingsTest, TheFirstRunScanBelongsToTheSettingsFolderNotToWhoMadeIt)
{
    MainWindowRig rig;
    const juce::File a = writeBank(rig.banks.child("a.vl_skbank"), {});
    const juce::File deeper = rig.banks.get().getChildFile("deeper");
    const juce::File b = writeBank(deeper.getChildFile("b.vl_skbank"), {});
    symlinkTo(rig.banks.child("alias.vl_skbank"), "a.vl_skbank");
    symlinkTo(deeper.getChildFile("up"), "..");
    symlinkTo(deeper.getChildFile("again"), rig.banks.get().getFullPathName());
    ASSERT_EQ(::mkfifo(rig.banks.child("pipe.vl_skbank").getFullPathName().toRawUTF8(), 0600), 0);

    rig.make(); // the scanner's instance
    ASSERT_TRUE(rig.main->getInstance().isFirstRun());
    rig.main.reset();

    rig.make(); // the first real one, and a second one made before it prepares
    QuorvaneMainComponent::Options options;
    options.prompts = &rig.prompts;
    options.bankScanFolder = rig.banks.get();
    QuorvaneMainComponent second(options);
    EXPECT_FALSE(rig.main->getInstance().isFirstRun());
    const juce::File state = rig.main->getInstance().library().bankManager().getStateFilePath();
    ASSERT_EQ(fileBytes(state).size(), 0u);

    ASSERT_TRUE(buildAndWait(*rig.main));
    VLBankFileManager& banks = rig.main->getInstance().library().bankManager();
    ASSERT_EQ(banks.getBankCount(), 2);
    EXPECT_EQ(banks.getBankFilePath(0), VLBankFileFinder::realFile(a));
    EXPECT_EQ(banks.getBankFilePath(1), VLBankFileFinder::realFile(b));
    // The state was saved once, at the end: its backup is the state from before the scan.
    EXPECT_TRUE(state.getSiblingFile(state.getFileName() + "_bak").existsAsFile());
    EXPECT_EQ(fileBytes(state.getSiblingFile(state.getFileName() + "_bak")).size(), 0u);
    EXPECT_TRUE(rig.prompts.prompts.empty());

    // The second instance takes the list the scan made, with the same identities.
    ASSERT_TRUE(buildAndWait(second));
    ASSERT_EQ(second.getInstance().library().bankManager().getBankCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(second.getInstance().library().bankManager().getBankUuid(i).equals(
            banks.getBankUuid(i)))
            << i;
    second.getInstance().release();

    // Later instances (or a later start of the host) find the scan done.
    writeBank(rig.banks.child("c.vl_skbank"), {});
    rig.main->getInstance().release();
    rig.make();
    ASSERT_TRUE(buildAndWait(*rig.main));
    EXPECT_EQ(rig.main->getInstance().library().bankManager().getBankCount(), 2);
}

// A damaged bank below the plug-in's folder never stops the first run: the scan asks nothing
// and shows nothing, leaves the damaged bank out and lists and saves the good one, with a
// display or without.
TEST(MainWindowSettingsTest, TheFirstRunScanAsksNothingAndLeavesADamagedBankOut)
{
    for (const bool display : {true, false})
    {
        GuiSession session;
        ScratchSettings settings;
        TempFolder banks;
        writeBank(banks.child("good.vl_skbank"), {});
        const juce::File damaged = writeBank(banks.child("damaged.vl_skbank"), {});
        {
            VLBankFile bank;
            ASSERT_EQ(bank.openPackedFile(damaged, true), kResultSuccess);
            ASSERT_EQ(bank.insertRiffCompartment(kCompartmentBankMeta, 1, VLMetaData().toRiff()),
                      kResultSuccess);
        }
        VLJucePromptService prompts([display] { return display; });
        QuorvaneMainComponent::Options options;
        options.prompts = &prompts;
        options.bankScanFolder = banks.get();
        QuorvaneMainComponent main(options);

        ASSERT_TRUE(buildAndWait(main));
        EXPECT_EQ(prompts.getAlertCount(), 0);
        EXPECT_EQ(alertBoxesOnDesktop(), 0);
        VLBankFileManager& manager = main.getInstance().library().bankManager();
        ASSERT_EQ(manager.getBankCount(), 1);
        EXPECT_EQ(manager.getBankFilePath(0).getFileName(), "good.vl_skbank");
        EXPECT_GT(fileBytes(manager.getStateFilePath()).size(), 0u);
        main.getInstance().release();
    }
}

// Settings that cannot be saved (here no folder can be made: a file stands where the config
// root should be) cost one line in the window, never a box: not at the start, not when the
// first-run scan saves the librarian state, not at later saves.
TEST(MainWindowSettingsTest, UnsavableSettingsAreSaidOnceInTheWindowAndNeverInABox)
{
    MainWindowRig rig;
    writeBank(rig.banks.child("good.vl_skbank"), {});
    const juce::File blocked = rig.settings.root.child("not-a-folder");
    ASSERT_TRUE(blocked.replaceWithText("x"));
    VLSettingsLocation::setConfigRootOverride(blocked);
    rig.make();
    ASSERT_TRUE(buildAndWait(*rig.main));
    rig.main->getInstance().settings().setBool("show_help_buttons", true);
    rig.main->getInstance().library().bankManager().saveLibrarianState();
    EXPECT_TRUE(rig.prompts.alertTexts().empty());
    EXPECT_EQ(rig.main->getInstance().library().bankManager().getBankCount(), 1);

    const juce::Label& notice = rig.main->getSettingsNotice();
    EXPECT_TRUE(notice.isVisible());
    const juce::String folder =
        blocked.getChildFile(QuorvaneInstance::settingsFolderName()).getFullPathName();
    EXPECT_EQ(notice.getText(), "Settings cannot be saved in " + folder);
    EXPECT_TRUE(rig.main->getLocalBounds().contains(notice.getBounds()));

    // Settings that can be saved say nothing.
    VLSettingsLocation::setConfigRootOverride(rig.settings.root.get());
    rig.main->getInstance().release();
    rig.make();
    EXPECT_FALSE(rig.main->getSettingsNotice().isVisible());
}

// A host killed while it wrote leaves temporaries in the settings folder; the next start
// removes them, and nothing else.
TEST(MainWindowSettingsTest, TheNextStartRemovesTemporariesOfKilledWrites)
{
    MainWindowRig rig;
    const juce::File folder = rig.settings.settingsFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const juce::Time old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(1);
    for (const char* name : {"Quorvane_Banks.vl_bankmgr.tmp3e8a91c0d2", "Mine.quor_preset.tmp7",
                             "Velmora_Quorvane_1_temp5f00a1b2.props", "Mine.quor_preset"})
    {
        ASSERT_TRUE(folder.getChildFile(name).replaceWithText("x"));
        ASSERT_TRUE(folder.getChildFile(name).setLastModificationTime(old));
    }
    rig.make();
    juce::StringArray left;
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false))
        if (file.getFileName().contains("tmp") || file.getFileName().contains("_temp"))
            left.add(file.getFileName());
    EXPECT_TRUE(left.isEmpty()) << left.joinIntoString(" ");
    EXPECT_TRUE(folder.getChildFile("Mine.quor_preset").existsAsFile());
}

TEST(MainWindowSettingsTest, StartupResetAsksAndClearsOnlyOnYes)
{
    const struct
    {
        bool shift;
        bool answer;
        bool asked;
        bool cleared;
    } cases[] = {{false, true, false, false}, {true, false, true, false}, {true, true, true, true}};
    for (const auto& c : cases)
    {
        GuiSession session;
        ScratchSettings settings;
        const juce::File folder = settings.settingsFolder();
        ASSERT_TRUE(folder.createDirectory().wasOk());
        const juce::File preset = folder.getChildFile("Mine.quor_preset");
        ASSERT_TRUE(preset.replaceWithText("x"));

        ScriptedPromptService prompts;
        prompts.yesNoAnswers.push_back(c.answer);
        QuorvaneMainComponent::Options options;
        options.prompts = &prompts;
        options.shiftHeld = [&] { return c.shift; };
        options.bankScanFolder = settings.root.get();
        {
            QuorvaneMainComponent main(options);
            EXPECT_EQ(!prompts.prompts.empty(), c.asked);
            if (c.asked)
            {
                EXPECT_EQ(prompts.prompts[0].title, "Application Reset");
            }
            EXPECT_EQ(preset.existsAsFile(), !c.cleared);
            EXPECT_FALSE(main.getInstance().isFirstRun());
            // The instance goes on with its settings folder in place.
            EXPECT_TRUE(folder.isDirectory());
        }
    }
}

} // namespace
} // namespace velmora::test
