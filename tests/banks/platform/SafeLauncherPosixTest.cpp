// The launcher's real spawn path on POSIX systems, where it starts xdg-open itself (on Windows
// the shell's open verb is the only thing it starts).

#include "banks/VLSafeLauncher.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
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

/** Puts a stand-in xdg-open first on PATH for its life. */
struct StandInOpener
{
    explicit StandInOpener(const TempFolder& folder) : file(folder.child("xdg-open"))
    {
        const char* oldPath = std::getenv("PATH");
        savedPath = oldPath != nullptr ? oldPath : "";
        ::setenv("PATH", (folder.get().getFullPathName().toStdString() + ":" + savedPath).c_str(),
                 1);
    }
    ~StandInOpener() { ::setenv("PATH", savedPath.c_str(), 1); }

    /** The opener waits until the gate file exists, then ends with the status. It gives up
        when the gate's folder is gone (the test is over) or after a minute, so that none
        outlives the test. */
    bool write(const juce::File& gate, int status) const
    {
        const juce::String folder = gate.getParentDirectory().getFullPathName();
        return file.replaceWithText("#!/bin/sh\ni=0\nwhile [ ! -e \"" + gate.getFullPathName() +
                                        "\" ] && [ -d \"" + folder +
                                        "\" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); "
                                        "done\nexit " +
                                        juce::String(status) + "\n",
                                    false, false, "\n") &&
               file.setExecutePermission(true);
    }

    juce::File file;
    std::string savedPath;
};

// An opener that soon ends with a failure (xdg-open with no program for the type) is told to
// the handler once; one that ends well, or is still running when its watch ends (a browser),
// is not. The call never waits for the opener: each one here waits for its gate, which opens
// only after the call has returned.
TEST(SafeLauncher, AnOpenerThatFailsSoonIsToldOnceWithoutWaitingForIt)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TempFolder temp;
    StandInOpener opener(temp);

    struct Case
    {
        int status;
        int watchMilliseconds;
        int failures;
    };
    const Case cases[] = {{3, 600000, 1}, {0, 600000, 0}, {3, 200, 0}};
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.watchMilliseconds);
        const juce::File gate = temp.child("gate" + juce::String(++number));
        ASSERT_TRUE(opener.write(gate, c.status));
        VLSafeLauncher launcher({}, {}, c.watchMilliseconds);
        std::atomic<int> failures{0};
        ASSERT_TRUE(launcher.openUrl("https://example.com/guide", [&] { ++failures; }));
        EXPECT_EQ(failures.load(), 0);
        if (c.watchMilliseconds > 1000)
            EXPECT_EQ(launcher.getWatchedCount(), 1);
        else // The watch ends while the opener still runs.
            EXPECT_TRUE(test::eventually([&] { return launcher.getWatchedCount() == 0; }));
        ASSERT_TRUE(gate.create());
        EXPECT_TRUE(test::eventually([&] { return launcher.getWatchedCount() == 0; }));
        EXPECT_EQ(failures.load(), c.failures);
    }

    // Without a handler nothing is watched.
    ASSERT_TRUE(opener.write(temp.child("gate1"), 3));
    const VLSafeLauncher launcher;
    EXPECT_TRUE(launcher.openUrl("https://example.com/guide"));
    EXPECT_EQ(launcher.getWatchedCount(), 0);
}

} // namespace
