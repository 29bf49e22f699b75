#include "foundation/VLLog.h"
#include "librarian/VLBankMgrWindow.h"
#include "plugin/QuorvaneMainComponent.h"
#include "plugin/files/QuorvaneStateRecord.h"
#include "tests/plugin/MainWindowTestSupport.h"
#include "widgets/VLAboutComponent.h"
#include "widgets/VLCommandIds.h"
#include "widgets/VLDataAnimator.h"
#include "widgets/VLImageButton.h"
#include "widgets/VLInterfaceLibGlobals.h"
#include "widgets/VLLookAndFeel.h"
#include "widgets/VLSpectrumDisplay.h"
#include "widgets/VLStrangeAttractor.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmora
{
namespace
{

using Main = QuorvaneMainComponent;

int displayCount(const Main& main)
{
    int count = 0;
    for (juce::Component* child : main.getChildren())
        count += dynamic_cast<VLDataAnimator*>(child) != nullptr ? 1 : 0;
    return count;
}

/** The interface's launcher records what it would start instead of starting it. */
void recordLaunches(std::vector<std::vector<std::string>>& started)
{
    VLInterfaceLibGlobals::getInstance().setLauncher(VLSafeLauncher(
        [&started](const std::vector<std::string>& argv)
        {
            started.push_back(argv);
            return true;
        }));
}

class QuorvaneMainCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.make();
        main().getInstance().prepare(test::hostConfig());
    }
    Main& main() { return *rig.main; }
    void click(Main::ButtonId id) { main().buttonClicked(&main().getButton(id)); }
    void toggle(Main::ButtonId id, bool on)
    {
        main().getButton(id).setToggleState(on, juce::dontSendNotification);
        click(id);
    }

    test::MainWindowRig rig;
};

// The View menu's items choose the view mode kept in the record and the display shown; a
// display is replaced, never stacked.
TEST_F(QuorvaneMainCommandsTest, ViewMenuChoosesTheDisplayAndTheRecordsViewMode)
{
    struct Choice
    {
        int item;
        int mode;
        bool spectrum;
        bool attractor;
    };
    for (const Choice& c :
         {Choice{3, 3, true, false}, Choice{3, 3, true, false}, Choice{6, 7, false, true},
          Choice{0, 0, false, false}, Choice{-1, 0, false, false}})
    {
        SCOPED_TRACE(c.item);
        rig.prompts.popupAnswers.push_back(c.item);
        click(Main::viewButton);
        EXPECT_EQ(main().getInstance().state().record().getViewMode(), c.mode);
        EXPECT_EQ(dynamic_cast<VLSpectrumDisplay*>(main().display().getDisplay()) != nullptr,
                  c.spectrum);
        EXPECT_EQ(dynamic_cast<VLStrangeAttractor*>(main().display().getDisplay()) != nullptr,
                  c.attractor);
        EXPECT_EQ(displayCount(main()), c.spectrum || c.attractor ? 1 : 0);
        if (main().display().getDisplay() != nullptr)
        {
            EXPECT_EQ(main().display().getDisplay()->getBounds(),
                      QuorvaneWindowLayout::displayArea());
        }
    }
    const auto menus = rig.prompts.of(test::ScriptedPromptService::Kind::popup);
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus[0].message, "Metadata Image\nScroll Waveform\nPhase Lock Waveform\nSpectrum\n"
                                "Spectrogram\n3d Spectrogram\nStrange Attractor\n");

    // A shown display receives the part's blocks through the tap.
    rig.prompts.popupAnswers.push_back(1);
    click(Main::viewButton);
    ASSERT_NE(main().display().getDisplay(), nullptr);
    EXPECT_TRUE(main().display().getDisplay()->isAnimating());
    EXPECT_TRUE(test::renderUntil(main(), [] { return true; }));
}

TEST_F(QuorvaneMainCommandsTest, ButtonsReachTheEngineAndMidiLearn)
{
    toggle(Main::muteOutputButton, true);
    EXPECT_TRUE(main().getInstance().engine().engine()->isOutputMuted());
    // A later build keeps the flag, and the button shows it.
    main().getInstance().prepare(test::hostConfig());
    EXPECT_TRUE(main().getInstance().engine().engine()->isOutputMuted());
    EXPECT_TRUE(main().getButton(Main::muteOutputButton).getToggleState());
    toggle(Main::muteOutputButton, false);
    EXPECT_FALSE(main().getInstance().engine().engine()->isOutputMuted());

    toggle(Main::mapMidiButton, true);
    EXPECT_EQ(main().getMappingMode(), 1);
    toggle(Main::mapMidiButton, false);
    EXPECT_EQ(main().getMappingMode(), VLMidiMappingComponent::modeOff);

    click(Main::resetButton);
    EXPECT_TRUE(test::renderUntil(main(), [] { return true; }));

    // Without an engine every engine button does nothing.
    main().getInstance().release();
    for (Main::ButtonId id :
         {Main::resetButton, Main::muteOutputButton, Main::savePresetButton, Main::clearMapButton})
        click(id);
    EXPECT_FALSE(main().getInstance().engine().hasEngine());
}

// "SHOW BANK LIBRARIAN" through the button's own click: the first click makes the librarian
// window and shows it, a later one brings the same window back.
TEST_F(QuorvaneMainCommandsTest, TheLibrarianButtonsClickShowsTheLibrarian)
{
    ASSERT_EQ(main().getLibrarianWindow(), nullptr);
    main().getButton(Main::showLibrarianButton).triggerClick();
    ASSERT_TRUE(test::renderUntil(main(), [&] { return main().getLibrarianWindow() != nullptr; }));
    VLBankMgrWindow* window = main().getLibrarianWindow();
    EXPECT_TRUE(window->isShowing());

    window->hide();
    ASSERT_FALSE(window->isShowing());
    main().getButton(Main::showLibrarianButton).triggerClick();
    EXPECT_TRUE(test::renderUntil(main(), [&] { return window->isShowing(); }));
    EXPECT_EQ(main().getLibrarianWindow(), window);
}

// The Help menu's web link is a setting, empty until the user sets it: it says so instead of
// opening anything; set, it opens that address. The user guide opens from beside the plug-in.
TEST_F(QuorvaneMainCommandsTest, HelpMenuOpensTheLinksOfTheSettingsTheGuideAndTheAboutPanel)
{
    std::vector<std::vector<std::string>> started;
    recordLaunches(started);
    rig.prompts.popupAnswers = {1};
    click(Main::helpButton);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(rig.prompts.alertTexts(),
              std::vector<std::string>{"No Web Address: No web address is set for \"maker_url\" "
                                       "in the settings."});

    VLInterfaceLibGlobals::getInstance().setUrl(Main::makerUrlSetting, "https://example.org/");
    rig.prompts.popupAnswers = {1};
    click(Main::helpButton);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].back(), "https://example.org/");

    EXPECT_TRUE(VLInterfaceLibGlobals::getInstance().getUserGuideRoot().endsWith(
        juce::String("/") + Main::userGuideFile));

    rig.prompts.popupAnswers = {2};
    click(Main::helpButton);
    auto* about = dynamic_cast<VLAboutComponent*>(main().helpMenu().getAboutPanel());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->getBounds(), main().getLocalBounds());
    // It names the product and the version the build gives every deliverable.
    EXPECT_TRUE(about->getTextView().getText().startsWith("Quorvane " QV_VERSION_STRING "\n"))
        << about->getTextView().getText();
    EXPECT_TRUE(about->isCurrentlyModal());
    about->exitModalState(1);
    EXPECT_TRUE(
        test::GuiSession::pumpUntil([&] { return main().helpMenu().getAboutPanel() == nullptr; }));
}

// A host makes and drops instances of its own beside the one whose window the user sees
// (Audacity makes one for its preview and its settings): the Help menu of the window that
// stays says what it has to say in that window, whatever the others did meanwhile.
TEST_F(QuorvaneMainCommandsTest, HelpSpeaksInItsOwnWindowAfterAnotherInstanceCameAndWent)
{
    std::vector<std::vector<std::string>> started;
    recordLaunches(started);
    {
        test::ScriptedPromptService otherPrompts;
        Main::Options options;
        options.prompts = &otherPrompts;
        options.bankScanFolder = rig.banks.get();
        const Main other(options);
    }
    // The other window's settings name the same empty address and the same guide.
    VLInterfaceLibGlobals::getInstance().setUserGuideRoot("/nowhere/QuorvaneUserGuide.html");

    rig.prompts.popupAnswers = {1, 0};
    click(Main::helpButton);
    click(Main::helpButton);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(rig.prompts.alertTexts(),
              (std::vector<std::string>{
                  "No Web Address: No web address is set for \"maker_url\" in the settings.",
                  "Open Failed: The user guide was not found at "
                  "/nowhere/QuorvaneUserGuide.html."}));
}

// Commands wait for the window to be ready and do only what their id says.
TEST_F(QuorvaneMainCommandsTest, CommandsDispatchByIdAndOthersAreIgnored)
{
    main().setViewMode(3);
    const juce::Rectangle<int> before = main().display().getDisplay()->getBounds();
    main().display().getDisplay()->setBounds(0, 0, 10, 10);
    main().handleCommandMessage(commandRelayout);
    EXPECT_EQ(main().display().getDisplay()->getBounds(), before);

    main().handleCommandMessage(0x4000);
    main().handleCommandMessage(commandApplyWindowSettings);
    main().getLookAndFeelObject().setColour(VLLookAndFeel::panelColourId, juce::Colours::red);
    main().handleCommandMessage(commandColoursChanged);
    const juce::Image shot = main().createComponentSnapshot(main().getLocalBounds());
    // Below the preset box in the preset panel, and low in the parameter panel.
    EXPECT_EQ(shot.getPixelAt(600, 26), juce::Colours::red);
    EXPECT_EQ(shot.getPixelAt(700, 140), juce::Colours::red);
}

// The hidden word switches the log on in the working folder, without following a link there;
// the typed text is cleared past 10 characters and by a full stop.
TEST_F(QuorvaneMainCommandsTest, HiddenWordOpensTheLogWithoutFollowingALink)
{
    test::TempFolder work;
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(work.get().setAsCurrentWorkingDirectory());
    const juce::File victim = work.child("victim.txt");
    ASSERT_TRUE(victim.replaceWithText("keep me"));
    ASSERT_EQ(::symlink(victim.getFullPathName().toRawUTF8(), "quorvane_log.txt"), 0);

    const auto type = [this](const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
            EXPECT_TRUE(main().keyPressed(juce::KeyPress(static_cast<int>(*p), 0, *p)));
    };
    // The log is process-wide: what another case left it writing to is put back at the end.
    std::FILE* const logBefore = openLogFile(nullptr);
    useLogStream(nullptr);
    type("abcdetapvex");
    EXPECT_FALSE(isLogEnabled());
    // The link is not followed, and the log stays off: it has no file to write to.
    type(".tapvex");
    EXPECT_FALSE(isLogEnabled());
    logMessage("TEST", "hidden word", "%s", "written");
    EXPECT_EQ(victim.loadFileAsString(), "keep me");

    ASSERT_TRUE(work.child("quorvane_log.txt").deleteFile());
    type(".tapvex");
    logMessage("TEST", "hidden word", "%s", "written");
    EXPECT_FALSE(work.child("quorvane_log.txt").isSymbolicLink());
    EXPECT_TRUE(work.child("quorvane_log.txt").loadFileAsString().contains("written"));
    useLogStream(logBefore);
    previous.setAsCurrentWorkingDirectory();
}

} // namespace
} // namespace velmora
