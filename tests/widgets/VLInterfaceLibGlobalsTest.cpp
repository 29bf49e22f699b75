#include "widgets/VLInterfaceLibGlobals.h"

#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora
{
namespace
{

using Argv = std::vector<std::string>;

/** A fresh singleton whose launcher records what it would start and whose prompts are
    scripted. */
class GlobalsFixture : public ::testing::Test
{
protected:
    GlobalsFixture() { freshGlobals(); }
    ~GlobalsFixture() override { VLInterfaceLibGlobals::release(); }

    static VLInterfaceLibGlobals& globals() { return VLInterfaceLibGlobals::getInstance(); }

    /** Replaces the singleton with a fresh one wired to the scripted prompts and the recording
        launcher. */
    void freshGlobals()
    {
        VLInterfaceLibGlobals::release();
        globals().setPromptService(&prompts);
        globals().setLauncher(VLSafeLauncher(
            [this](const Argv& argv)
            {
                started.push_back(argv);
                return true;
            },
            [] { return true; }));
    }

    test::GuiSession gui;
    test::ScriptedPromptService prompts;
    std::vector<Argv> started;
};

struct ImageSize
{
    int index, width, height;
};

TEST_F(GlobalsFixture, EveryIndexHasItsPictureAtItsSize)
{
    const ImageSize sizes[] = {
        {0, 1500, 600}, {1, 100, 1},  {2, 270, 109}, {4, 20, 200}, {5, 140, 86}, {6, 140, 145},
        {7, 49, 49},    {8, 47, 47},  {9, 46, 46},   {10, 41, 25}, {11, 46, 46}, {12, 20, 20},
        {13, 51, 49},   {14, 34, 33}, {15, 33, 35},  {16, 36, 94}, {17, 29, 29}, {18, 29, 29},
        {19, 29, 29},   {20, 29, 29}, {21, 29, 29},  {22, 18, 18}, {23, 18, 18}, {24, 29, 29},
        {26, 29, 29},   {27, 29, 29}, {28, 18, 18},  {29, 29, 29}, {30, 18, 18}, {31, 29, 29},
        {32, 18, 18},   {33, 29, 29}, {34, 18, 18},  {35, 35, 27}, {36, 35, 27}, {37, 27, 13},
        {38, 27, 13},   {39, 25, 25}, {40, 25, 25},  {41, 66, 25}, {42, 25, 60}, {43, 9, 11},
        {44, 21, 21},   {45, 18, 18}, {46, 18, 18},  {47, 29, 29}, {48, 29, 29}, {49, 29, 29},
        {50, 60, 29},   {51, 25, 25}, {53, 29, 29},  {54, 47, 47},
    };
    for (const ImageSize& s : sizes)
    {
        const juce::Image image = globals().getImage(s.index);
        ASSERT_TRUE(image.isValid()) << "index " << s.index;
        EXPECT_EQ(image.getWidth(), s.width) << "index " << s.index;
        EXPECT_EQ(image.getHeight(), s.height) << "index " << s.index;
        // Cached: the same pixels come back.
        EXPECT_EQ(globals().getImage(s.index), image) << "index " << s.index;
    }
}

TEST_F(GlobalsFixture, GapsAndOutsideIndicesAreNullAndTheCacheGrowsToTheIndex)
{
    EXPECT_EQ(globals().getImageCacheSize(), 0);
    EXPECT_TRUE(globals().getImage(40).isValid());
    EXPECT_EQ(globals().getImageCacheSize(), 41);
    for (int gap : {3, 25, 52})
        EXPECT_FALSE(globals().getImage(gap).isValid()) << gap;
    EXPECT_EQ(globals().getImageCacheSize(), 53);

    for (int outside : {-1, 55, 1 << 30})
        EXPECT_FALSE(globals().getImage(outside).isValid()) << outside;
    EXPECT_EQ(globals().getImageCacheSize(), 53);

    globals().clearImageCache();
    EXPECT_EQ(globals().getImageCacheSize(), 0);
}

TEST_F(GlobalsFixture, ButtonArtworkFollowsTheTintConvention)
{
    // Every pixel of a button picture is grey or red-only, so a two-colour tint reaches all
    // of it.
    for (int index : {17, 22, 51})
    {
        const juce::Image image = globals().getImage(index);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const juce::Colour c = image.getPixelAt(x, y);
                if (c.getAlpha() == 0)
                    continue;
                ASSERT_EQ(c.getGreen(), c.getBlue()) << index << " at " << x << "," << y;
            }
    }
}

TEST_F(GlobalsFixture, HelpMapAndRoot)
{
    globals().setHelpPage("AppName", "Quorvane");
    globals().setHelpPage("AppName", "Other");
    EXPECT_EQ(globals().getHelpPage("AppName"), "Quorvane");
    EXPECT_EQ(globals().getHelpPage("user_guide"), "");
}

TEST_F(GlobalsFixture, WebLinksOpenOnlyThroughTheSafeLauncher)
{
    globals().setUrl("forum", "https://forum.example.org/quorvane");
    globals().setUrl("evil", "https://x.example.org/$(touch /tmp/owned) ; rm -rf ~");
    globals().setUrl("scheme", "file:///bin/sh");

    EXPECT_TRUE(globals().openUrlForKey("forum"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (Argv{"xdg-open", "https://forum.example.org/quorvane"}));
    EXPECT_TRUE(prompts.prompts.empty());

    EXPECT_FALSE(globals().openUrlForKey("evil"));
    EXPECT_FALSE(globals().openUrlForKey("scheme"));
    EXPECT_EQ(started.size(), 1u) << "nothing unsafe is started";
    EXPECT_EQ(
        prompts.alertTexts(),
        (std::vector<std::string>{
            "Open Failed: Could not open https://x.example.org/$(touch /tmp/owned) ; rm -rf ~.",
            "Open Failed: Could not open file:///bin/sh."}));
}

// Web addresses are settings, empty until the user sets them: a link without one says so in one
// line and opens nothing.
TEST_F(GlobalsFixture, ALinkWithoutAnAddressSaysSo)
{
    globals().setUrl("forum", "https://forum.example.org/");
    globals().setUrl("forum", ""); // the settings were emptied since
    for (const char* key : {"forum", "missing"})
    {
        prompts.prompts.clear();
        EXPECT_FALSE(globals().openUrlForKey(key));
        EXPECT_EQ(prompts.alertTexts(),
                  std::vector<std::string>{"No Web Address: No web address is set for \"" +
                                           std::string(key) + "\" in the settings."});
    }
    EXPECT_TRUE(started.empty());
}

// A desktop without an opener is told as such, never as a network problem.
TEST_F(GlobalsFixture, WithoutADesktopOpenerTheMessageSaysSo)
{
    globals().setLauncher(VLSafeLauncher([](const Argv&) { return false; }, [] { return false; }));
    globals().setUrl("forum", "https://forum.example.org/");
    EXPECT_FALSE(globals().openUrlForKey("forum"));
    globals().setUserGuideRoot("https://docs.example.org/guide.html");
    EXPECT_FALSE(globals().openHelpPage("user_guide"));
    ASSERT_EQ(prompts.alertTexts().size(), 2u);
    EXPECT_EQ(prompts.alertTexts()[0],
              "Open Failed: No program to open web pages was found (xdg-open is not installed).");
    EXPECT_EQ(prompts.alertTexts()[1], "Open Failed: No program to open the user guide was found "
                                       "(xdg-open is not installed); open it by hand from "
                                       "https://docs.example.org/guide.html");
}

TEST_F(GlobalsFixture, HelpPagesOpenAddressesAndExistingSafeFiles)
{
    test::TempFolder folder;
    const juce::File page = folder.child("guide.html");
    ASSERT_TRUE(page.replaceWithText("<html/>"));

    struct Case
    {
        juce::String root, page;
        Argv expected;
    };
    const Case cases[] = {
        {"https://docs.example.org/guide/", "", {"xdg-open", "https://docs.example.org/guide/"}},
        {"https://docs.example.org/",
         "intro.html",
         {"xdg-open", "https://docs.example.org/intro.html"}},
        {folder.get().getFullPathName() + "/",
         "guide.html",
         {"xdg-open", page.getFullPathName().toStdString()}},
        {folder.get().getFullPathName(),
         "",
         {"xdg-open", folder.get().getFullPathName().toStdString()}},
    };
    for (const Case& c : cases)
    {
        freshGlobals();
        started.clear();
        globals().setUserGuideRoot(c.root);
        globals().setHelpPage("user_guide", c.page);
        EXPECT_TRUE(globals().openHelpPage("user_guide")) << c.root;
        ASSERT_EQ(started.size(), 1u) << c.root;
        EXPECT_EQ(started[0], c.expected);
    }
    EXPECT_TRUE(prompts.prompts.empty());
}

// A guide that cannot be opened is told in one line, without asking for a folder: a root from
// the settings file that is a program, a command, a missing path or empty is never started.
TEST_F(GlobalsFixture, AHelpRootThatCannotOpenSaysWhyWithoutAsking)
{
    test::TempFolder folder;
    const juce::File program = folder.child("guide.sh");
    ASSERT_TRUE(program.replaceWithText("#!/bin/sh\n"));
    ASSERT_TRUE(program.setExecutePermission(true));

    struct Case
    {
        juce::String root;
        std::string alert;
    };
    const std::string openByHand =
        "Open Failed: Could not open the user guide; open it by hand from ";
    const Case cases[] = {
        // It is there, so the box names it to be opened by hand.
        {program.getFullPathName(), openByHand + program.getFullPathName().toStdString()},
        {"$(touch /tmp/owned)",
         "Open Failed: The user guide was not found at $(touch /tmp/owned)."},
        {"/no/such/folder/", "Open Failed: The user guide was not found at /no/such/folder/."},
        {"", "Open Failed: The user guide was not found."},
    };
    for (const Case& c : cases)
    {
        prompts.prompts.clear();
        globals().setUserGuideRoot(c.root);
        EXPECT_FALSE(globals().openHelpPage("user_guide")) << c.root;
        ASSERT_EQ(prompts.prompts.size(), 1u) << c.root;
        EXPECT_EQ(prompts.prompts[0].kind, test::ScriptedPromptService::Kind::alert) << c.root;
        EXPECT_EQ(prompts.prompts[0].icon, VLPromptIcon::warning);
        EXPECT_EQ(prompts.alertTexts(), std::vector<std::string>{c.alert});
        EXPECT_EQ(globals().getUserGuideRoot(), c.root);
    }
    EXPECT_TRUE(started.empty());
}

// The guide installed beside the plug-in opens as a file through the desktop's opener; on a
// desktop without one the user is told so at once, with the guide's full path to open it by
// hand, never shown a folder chooser first.
TEST_F(GlobalsFixture, TheInstalledGuideOpensOrTheMissingOpenerIsTold)
{
    test::TempFolder folder;
    const juce::File guide = folder.child("Quorvane/QuorvaneUserGuide.html");
    ASSERT_TRUE(guide.getParentDirectory().createDirectory());
    ASSERT_TRUE(guide.replaceWithText("<html/>"));

    globals().setUserGuideRoot(guide.getFullPathName());
    EXPECT_TRUE(globals().openHelpPage("user_guide"));
    EXPECT_EQ(started,
              std::vector<Argv>{(Argv{"xdg-open", guide.getFullPathName().toStdString()})});
    EXPECT_TRUE(prompts.prompts.empty());

    globals().setLauncher(VLSafeLauncher([](const Argv&) { return false; }, [] { return false; }));
    EXPECT_FALSE(globals().openHelpPage("user_guide"));
    ASSERT_EQ(prompts.prompts.size(), 1u);
    EXPECT_EQ(prompts.alertTexts(),
              std::vector<std::string>{"Open Failed: No program to open the user guide was found "
                                       "(xdg-open is not installed); open it by hand from " +
                                       guide.getFullPathName().toStdString()});
}

// Each window sets its own service; one that goes leaves the boxes to the window set before it
// that is still there, and an open call that names its asker is told by that asker.
TEST_F(GlobalsFixture, BoxesGoToAWindowThatIsStillThere)
{
    test::ScriptedPromptService second;
    test::ScriptedPromptService third;
    globals().setPromptService(&second);
    globals().setPromptService(&third);
    globals().clearPromptServiceIf(&third);
    EXPECT_FALSE(globals().openUrlForKey("missing"));
    EXPECT_EQ(second.alertTexts().size(), 1u);
    globals().clearPromptServiceIf(&second);
    EXPECT_FALSE(globals().openUrlForKey("missing"));
    EXPECT_EQ(prompts.alertTexts().size(), 1u);

    EXPECT_FALSE(globals().openUrlForKey("missing", &third));
    EXPECT_EQ(third.alertTexts().size(), 1u);
    EXPECT_EQ(prompts.alertTexts().size(), 1u);
}

TEST_F(GlobalsFixture, SettingsPointerIsClearedOnlyByTheStoreItPointsAt)
{
    auto* first = reinterpret_cast<VLAppPersistentProps*>(0x1000);
    auto* second = reinterpret_cast<VLAppPersistentProps*>(0x2000);
    globals().setAppProperties(first);
    globals().setAppProperties(second); // a second plug-in instance
    globals().clearAppPropertiesIf(first);
    EXPECT_EQ(globals().getAppProperties(), second);
    globals().clearAppPropertiesIf(second);
    EXPECT_EQ(globals().getAppProperties(), nullptr);

    globals().clearPromptServiceIf(nullptr);
    // Without a service the boxes go to the log; nothing waits.
    globals().clearPromptServiceIf(&prompts);
    globals().setUrl("bad", "ftp://x");
    EXPECT_FALSE(globals().openUrlForKey("bad"));
    EXPECT_TRUE(prompts.prompts.empty());
}

} // namespace
} // namespace velmora
