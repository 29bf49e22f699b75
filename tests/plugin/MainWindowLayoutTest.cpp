// Construction and layout of the main window, the settings it starts with, the first-run bank
// scan and the start-up reset.

#include "banks/VLAppPersistentProps.h"
#include "banks/VLBankFileManager.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLMidiKeyboard.h"
#include "widgets/VLSignalMeterComponent.h"
#include "widgets/VLSlider.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(QuorvaneMainComponent::parameterSliderBounds(panel, c.n, c.k), c.bounds)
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
        EXPECT_EQ(main.getMidiMeter().getBounds(), Rect(280, 7, 15, 15));
        EXPECT_EQ(main.getButton(B::mapMidiButton).getBounds(), Rect(300, 3, 22, 22));
        EXPECT_EQ(main.getButton(B::savePresetButton).getBounds(), Rect(w - 244, 3, 22, 22));
        EXPECT_EQ(main.getButton(B::clearMapButton).getBounds(), Rect(w - 27, 3, 22, 22));
        EXPECT_EQ(main.getPresetBox().getBounds(), Rect(w - 200, 3, 170, 22));
        EXPECT_EQ(main.getButton(B::resetButton).getBounds(), Rect(w - 330, 5, 22, 22));
        EXPECT_EQ(main.getButton(B::viewButton).getBounds(), Rect(186, 74, 22, 22));
        EXPECT_EQ(main.getInputMeter(1).getBounds(), Rect(239, h - 103, 5, 73));
        EXPECT_EQ(main.getOutputMeter(0).getBounds(), Rect(281, h - 103, 5, 73));
        EXPECT_EQ(main.getKeyboard().getBounds(), Rect(305, h - 45, w - 310, 43));
        EXPECT_EQ(main.getButton(B::muteOutputButton).getBounds(), Rect(275, h - 28, 22, 22));
        EXPECT_EQ(main.getButton(B::bypassButton).getBounds(), Rect(251, h - 28, 22, 22));
        EXPECT_EQ(main.getPreCompressionSlider().getBounds(), Rect(227, 57, 24, 24));
        EXPECT_EQ(main.getThresholdSlider().getBounds(), Rect(250, 57, 24, 24));
        EXPECT_EQ(main.getOutputVolumeSlider().getBounds(), Rect(244, 112, 36, 36));
        EXPECT_EQ(main.getParameterPanel(),
                  juce::Rectangle<float>(305.0f, 32.0f, w - 308.0f, h - 82.0f));
    }
    EXPECT_EQ(main.getKeyboard().getWhiteKeyCount(), 49);
}

TEST(MainWindowLayoutTest, ConstructionBuildsTheWidgetsButNoEngineAndNoWindow)
{
    MainWindowRig rig;
    rig.make();
    QuorvaneMainComponent& main = *rig.main;
    EXPECT_EQ(main.getName(), "Renderer");
    EXPECT_TRUE(main.isReady());
    EXPECT_FALSE(main.hasEngine());
    EXPECT_EQ(main.getLibrarianWindow(), nullptr) << "made on first SHOW BANK LIBRARIAN";
    EXPECT_EQ(main.getButton(QuorvaneMainComponent::showLibrarianButton).getTooltip(),
              "Show Patch Librarian");
    EXPECT_FALSE(main.getButton(QuorvaneMainComponent::bypassButton).isEnabled());
    EXPECT_FALSE(main.getButton(QuorvaneMainComponent::muteInputButton).isEnabled());
    EXPECT_TRUE(main.getButton(QuorvaneMainComponent::muteOutputButton).getClickingTogglesState());
    EXPECT_EQ(main.getThresholdSlider().getMinimum(), 0.10000000149011612);
    EXPECT_EQ(main.getRollOffSlider().getMaximum(), 4.0);
    EXPECT_FALSE(main.isKeyboardEnabled());
    for (int i = 0; i < QuorvaneMainComponent::numHostSlots; ++i)
        EXPECT_EQ(main.getHostMapEntry(i), -1);
    EXPECT_TRUE(main.isFirstRun());
    EXPECT_FALSE(main.getSettings().getBool("show_help_buttons"));
    EXPECT_TRUE(rig.settings.settingsFolder().isDirectory());

    // An engine build opens no window either.
    main.buildEngine(hostConfig());
    GuiSession::pump(100);
    EXPECT_EQ(main.getLibrarianWindow(), nullptr);
    EXPECT_TRUE(rig.prompts.prompts.empty());
}

TEST(MainWindowSettingsTest, TheFirstRunScanListsEachBankOnce)
{
    MainWindowRig rig;
    writeBank(rig.banks.child("a.vl_skbank"), {});
    writeBank(rig.banks.get().getChildFile("deeper").getChildFile("b.vl_skbank"), {});
    rig.make();
    ASSERT_TRUE(rig.main->isFirstRun());
    VLBankFileManager& banks = rig.main->getBankManager();
    EXPECT_EQ(banks.getBankCount(), 0) << "not before an engine exists";

    // Hosts prepare again at every rate or block-size change.
    for (int build = 0; build < 3; ++build)
    {
        rig.main->buildEngine(hostConfig(build == 1 ? 44100.0 : 48000.0));
        GuiSession::pump(100);
        EXPECT_EQ(banks.getBankCount(), 2) << "build " << build;
    }

    // A second instance finds the folder: no scan, the list as the state file keeps it.
    QuorvaneMainComponent::Options options;
    options.prompts = &rig.prompts;
    options.bankScanFolder = rig.banks.get();
    QuorvaneMainComponent other(options);
    EXPECT_FALSE(other.isFirstRun());
    EXPECT_EQ(other.getBankManager().getBankCount(), 2);
    writeBank(rig.banks.child("c.vl_skbank"), {});
    other.buildEngine(hostConfig());
    GuiSession::pump(100);
    EXPECT_EQ(other.getBankManager().getBankCount(), 2);
    other.releaseEngine();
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
            EXPECT_FALSE(main.isFirstRun());
            // The instance goes on with its settings folder in place.
            EXPECT_TRUE(folder.isDirectory());
        }
    }
}

} // namespace
} // namespace velmora::test
