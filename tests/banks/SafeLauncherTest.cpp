/*
 * Checks which web addresses and files the launcher agrees to open, and what it would start for
 * them. The address table calls the static check directly. The other test replaces the process
 * start with a callback that records argument vectors, so no viewer or browser opens and the
 * record can be compared with the platform's own open command.
 */
#include "banks/VLSafeLauncher.h"
#include "foundation/VLPlatform.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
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
            // Reports a successful start, so a false result below is the launcher's own refusal.
            return true;
        });

    // The blank and the "$(...)" would change the recorded argument if the path were split or
    // expanded on the way.
    const juce::File document = temp.child("notes $(touch pwned).txt");
    ASSERT_TRUE(document.replaceWithText("hello"));
    // A program by both marks: the execute permission (POSIX) and the type (Windows, which has
    // no execute permission to set: JUCE reports false there).
    const juce::File program = temp.child("program.exe");
    ASSERT_TRUE(program.replaceWithText("#!/bin/sh\n"));
    program.setExecutePermission(true);

    EXPECT_TRUE(launcher.openUrl("https://example.com/?q=$(id)"));
    EXPECT_TRUE(launcher.openFile(document));
    // A folder is accepted like a document.
    EXPECT_TRUE(launcher.openFile(temp.get()));
    EXPECT_FALSE(launcher.openFile(program));
    EXPECT_FALSE(launcher.openFile(temp.child("missing.txt")));
    EXPECT_FALSE(launcher.openFile(juce::File()));
    EXPECT_FALSE(launcher.openUrl("ftp://example.com"));

    // Three opens succeed and four are refused. A refusal that still reached the callback would
    // lengthen the record and fail the comparison, which also fixes the order.
    const std::vector<std::vector<std::string>> expected = {
        VLPlatform::desktopOpenCommand("https://example.com/?q=$(id)"),
        VLPlatform::desktopOpenCommand(document.getFullPathName().toStdString()),
        VLPlatform::desktopOpenCommand(temp.get().getFullPathName().toStdString())};
    EXPECT_EQ(started, expected);
}

} // namespace
