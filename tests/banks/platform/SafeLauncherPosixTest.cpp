// The launcher's real spawn path on POSIX systems, where it starts xdg-open itself (on Windows
// the shell's open verb is the only thing it starts).

#include "banks/VLSafeLauncher.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::TempFolder;

namespace
{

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

    // The detached program writes its record in its own time.
    EXPECT_TRUE(test::eventually([&] { return record.existsAsFile(); }));
    EXPECT_EQ(record.loadFileAsString(), url);
    EXPECT_FALSE(marker.exists());

    EXPECT_FALSE(VLSafeLauncher::spawnDetached({"quorvane-no-such-program"}));
    EXPECT_FALSE(VLSafeLauncher::spawnDetached({}));
    EXPECT_TRUE(VLSafeLauncher::spawnDetached({"true"}));
}

} // namespace
