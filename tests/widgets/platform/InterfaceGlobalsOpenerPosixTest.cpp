// Help and the web links with the real launcher on POSIX systems: a stand-in xdg-open first on
// PATH ends as a desktop without a program for the type does, or well.

#include "widgets/VLInterfaceLibGlobals.h"

#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedPromptService.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace velmora
{
namespace
{

/** The user guide to open and a stand-in xdg-open first on PATH, for the object's life. */
struct StandInOpener
{
    StandInOpener()
    {
        const char* oldPath = std::getenv("PATH");
        savedPath = oldPath != nullptr ? oldPath : "";
        ready = guide.getParentDirectory().createDirectory() && guide.replaceWithText("<html/>") &&
                opener.getParentDirectory().createDirectory();
        ::setenv("PATH",
                 (opener.getParentDirectory().getFullPathName().toStdString() + ":" + savedPath)
                     .c_str(),
                 1);
    }
    ~StandInOpener()
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        VLInterfaceLibGlobals::release();
    }

    /** The opener becomes a shell script of these lines. */
    bool script(const juce::String& lines)
    {
        return opener.replaceWithText("#!/bin/sh\n" + lines, false, false, "\n") &&
               opener.setExecutePermission(true);
    }

    test::TempFolder folder;
    const juce::File guide = folder.child("Quorvane/QuorvaneUserGuide.html");
    const juce::File opener = folder.child("bin/xdg-open");
    std::string savedPath;
    bool ready = false;
};

// An opener that starts and then ends with a failure is told in the same "Open Failed" box as
// a missing opener, on the message thread, once; one that ends well is not told at all.
TEST(InterfaceGlobalsOpener, AnOpenerThatEndsWithAFailureIsToldOnce)
{
    test::GuiSession gui;
    test::ScriptedPromptService prompts;
    StandInOpener desktop;
    ASSERT_TRUE(desktop.ready);

    struct Case
    {
        const char* what;
        std::function<bool(VLInterfaceLibGlobals&)> open;
        int status;
        std::vector<std::string> alerts;
    };
    const auto help = [](VLInterfaceLibGlobals& g) { return g.openHelpPage("user_guide"); };
    const auto link = [](VLInterfaceLibGlobals& g) { return g.openUrlForKey("forum"); };
    const std::string helpFailed =
        "Open Failed: Could not open the user guide; open it by hand from " +
        desktop.guide.getFullPathName().toStdString();
    const Case cases[] = {
        {"user guide", help, 3, {helpFailed}},
        {"web link", link, 3, {"Open Failed: Could not open https://forum.example.org/."}},
        {"user guide", help, 0, {}},
        {"web link", link, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(desktop.script("exit " + juce::String(c.status) + "\n"));
        VLInterfaceLibGlobals::release();
        VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
        globals.setPromptService(&prompts);
        globals.setUserGuideRoot(desktop.guide.getFullPathName());
        globals.setUrl("forum", "https://forum.example.org/");
        prompts.prompts.clear();

        EXPECT_TRUE(c.open(globals));
        // The opener is started; its end is told later, never inside the call.
        EXPECT_TRUE(prompts.prompts.empty());
        EXPECT_TRUE(test::GuiSession::pumpUntil(
            [&] { return globals.getLauncher().getWatchedCount() == 0; }));
        // Whatever the watch posted runs before a message posted after it.
        bool flushed = false;
        juce::MessageManager::callAsync([&] { flushed = true; });
        EXPECT_TRUE(test::GuiSession::pumpUntil([&] { return flushed; }));
        EXPECT_EQ(prompts.alertTexts(), c.alerts);
    }
}

// xdg-open can take seconds to give up ("no method available"), longer on a busy machine: an
// opener that fails 8 s after it started is still told, once. Stopping never waits for an
// opener: releasing the globals while one is watched returns at once, and an opener that fails
// after that is told to nobody.
TEST(InterfaceGlobalsOpener, AnOpenerThatFailsLateIsToldAndStoppingDoesNotWaitForIt)
{
    test::GuiSession gui;
    test::ScriptedPromptService prompts;
    StandInOpener desktop;
    ASSERT_TRUE(desktop.ready);
    const juce::File gate = desktop.folder.child("gate");
    // Fails 8 s after it started, or as soon as the gate file exists.
    ASSERT_TRUE(desktop.script("i=0\nwhile [ $i -lt 80 ] && [ ! -e '" + gate.getFullPathName() +
                               "' ]; do sleep 0.1; i=$((i+1)); done\nexit 3\n"));

    const auto start = [&]
    {
        VLInterfaceLibGlobals::release();
        VLInterfaceLibGlobals& globals = VLInterfaceLibGlobals::getInstance();
        globals.setPromptService(&prompts);
        globals.setUserGuideRoot(desktop.guide.getFullPathName());
        prompts.prompts.clear();
        return globals.openHelpPage("user_guide");
    };
    const auto flush = []
    {
        bool flushed = false;
        juce::MessageManager::callAsync([&] { flushed = true; });
        return test::GuiSession::pumpUntil([&] { return flushed; });
    };

    {
        SCOPED_TRACE("fails after 8 s");
        const juce::uint32 opened = juce::Time::getMillisecondCounter();
        ASSERT_TRUE(start());
        EXPECT_TRUE(test::GuiSession::pumpUntil(
            [&]
            { return VLInterfaceLibGlobals::getInstance().getLauncher().getWatchedCount() == 0; },
            60000));
        EXPECT_GE(juce::Time::getMillisecondCounter() - opened, 7500u);
        EXPECT_TRUE(flush());
        EXPECT_EQ(prompts.alertTexts(),
                  std::vector<std::string>{"Open Failed: Could not open the user guide; open it "
                                           "by hand from " +
                                           desktop.guide.getFullPathName().toStdString()});
    }
    {
        SCOPED_TRACE("still running when the plug-in goes");
        ASSERT_TRUE(start());
        test::GuiSession::pump(300);
        EXPECT_EQ(VLInterfaceLibGlobals::getInstance().getLauncher().getWatchedCount(), 1);
        const juce::uint32 stopping = juce::Time::getMillisecondCounter();
        VLInterfaceLibGlobals::release();
        EXPECT_LT(juce::Time::getMillisecondCounter() - stopping, 1000u)
            << "stopping waited for the opener";
        ASSERT_TRUE(gate.create());
        // The opener fails now, with nobody watching: nothing is told within a second.
        test::GuiSession::pump(1000);
        EXPECT_TRUE(flush());
        EXPECT_TRUE(prompts.alertTexts().empty());
    }
}

} // namespace
} // namespace velmora
