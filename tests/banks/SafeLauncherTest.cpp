#include "banks/VLSafeLauncher.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::test::TempFolder;

namespace
{

struct UrlCase
{
    const char* url;
    bool safe;
};

class SafeUrlTest : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(SafeUrlTest, OnlyHttpAndHttpsWithAHostAndNoBlanksAreAccepted)
{
    EXPECT_EQ(VLSafeLauncher::isSafeUrl(GetParam().url), GetParam().safe) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, SafeUrlTest,
    ::testing::Values(UrlCase{"https://example.com/guide/index.html", true},
                      UrlCase{"HTTP://example.com", true},
                      UrlCase{"https://example.com/$(touch%20x)", true}, UrlCase{"https://", false},
                      UrlCase{"http:///etc/passwd", false}, UrlCase{"file:///etc/passwd", false},
                      UrlCase{"javascript:alert(1)", false}, UrlCase{"-https://example.com", false},
                      UrlCase{"https://example.com/a b", false},
                      UrlCase{"https://example.com/\n$(reboot)", false}, UrlCase{"", false},
                      UrlCase{"example.com", false}));

TEST(SafeLauncher, HandsTheTextOverAsOneArgumentAndRefusesExecutablesAndMissingFiles)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
    std::vector<std::vector<std::string>> started;
    VLSafeLauncher launcher(
        [&](const std::vector<std::string>& argv)
        {
            started.push_back(argv);
            return true;
        });

    const juce::File document = temp.child("notes $(touch pwned).txt");
    ASSERT_TRUE(document.replaceWithText("hello"));
    const juce::File program = temp.child("program");
    ASSERT_TRUE(program.replaceWithText("#!/bin/sh\n"));
    ASSERT_TRUE(program.setExecutePermission(true));

    EXPECT_TRUE(launcher.openUrl("https://example.com/?q=$(id)"));
    EXPECT_TRUE(launcher.openFile(document));
    EXPECT_TRUE(launcher.openFile(temp.get()));
    EXPECT_FALSE(launcher.openFile(program));
    EXPECT_FALSE(launcher.openFile(temp.child("missing.txt")));
    EXPECT_FALSE(launcher.openFile(juce::File()));
    EXPECT_FALSE(launcher.openUrl("ftp://example.com"));

    const std::vector<std::vector<std::string>> expected = {
        {"xdg-open", "https://example.com/?q=$(id)"},
        {"xdg-open", document.getFullPathName().toStdString()},
        {"xdg-open", temp.get().getFullPathName().toStdString()}};
    EXPECT_EQ(started, expected);
}

// The real spawn path end to end: a stand-in xdg-open records the argument it got; the "$(...)"
// in the URL must arrive as text and never run.
TEST(SafeLauncher, StartsTheProgramWithoutAShell)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
    const juce::File marker = temp.child("ran");
    const juce::File record = temp.child("argument");
    const juce::File standIn = temp.child("xdg-open");
    ASSERT_TRUE(standIn.replaceWithText(
        "#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.getFullPathName() + ".part\" && mv \"" +
            record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
        false, false, "\n"));
    ASSERT_TRUE(standIn.setExecutePermission(true));

    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", (temp.get().getFullPathName().toStdString() + ":" + savedPath).c_str(), 1);
    // ${IFS} is how a shell injection spells a blank, which the URL check refuses.
    const juce::String url = "https://example.com/$(touch${IFS}" + marker.getFullPathName() +
                             ");touch${IFS}" + marker.getFullPathName();
    const bool launched = VLSafeLauncher().openUrl(url);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(launched);

    for (int wait = 0; wait < 500 && !record.existsAsFile(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(record.loadFileAsString(), url);
    EXPECT_FALSE(marker.exists());

    EXPECT_FALSE(VLSafeLauncher::spawnDetached({"quorvane-no-such-program"}));
    EXPECT_FALSE(VLSafeLauncher::spawnDetached({}));
    EXPECT_TRUE(VLSafeLauncher::spawnDetached({"true"}));
}

} // namespace
