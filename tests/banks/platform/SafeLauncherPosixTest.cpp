// The launcher's real spawn path on POSIX systems, where it starts xdg-open itself (on Windows
// the shell's open verb is the only thing it starts).

#include "banks/VLSafeLauncher.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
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

    /** The opener becomes a shell script of these lines. */
    bool script(const juce::String& lines) const
    {
        return file.replaceWithText("#!/bin/sh\n" + lines, false, false, "\n") &&
               file.setExecutePermission(true);
    }

    /** The opener waits until the gate file exists, then ends with the status. It gives up
        when the gate's folder is gone (the test is over) or after a minute, so that none
        outlives the test. */
    bool write(const juce::File& gate, int status) const
    {
        const juce::String folder = gate.getParentDirectory().getFullPathName();
        return script("i=0\nwhile [ ! -e \"" + gate.getFullPathName() + "\" ] && [ -d \"" + folder +
                      "\" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\nexit " +
                      juce::String(status) + "\n");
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

/** The test process in a host's place: its standard output and error go to files while the
    object lives, and it holds a file and a socket open without close-on-exec, as hosts hold
    audio devices, sockets and project files. */
struct HostDescriptors
{
    explicit HostDescriptors(const TempFolder& folder)
        : output(folder.child("host-output")), error(folder.child("host-error"))
    {
        std::fflush(nullptr);
        savedOutput = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        savedError = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        redirect(output, 1);
        redirect(error, 2);
        project =
            ::open(folder.child("project").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0644);
        ready = savedOutput >= 0 && savedError >= 0 && project >= 0 &&
                ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) == 0;
    }
    ~HostDescriptors()
    {
        restoreStreams();
        for (int descriptor : {project, sockets[0], sockets[1]})
            if (descriptor >= 0)
                ::close(descriptor);
    }

    void restoreStreams()
    {
        for (auto [saved, stream] : {std::pair<int&, int>{savedOutput, 1}, {savedError, 2}})
            if (saved >= 0)
            {
                ::dup2(saved, stream);
                ::close(saved);
                saved = -1;
            }
    }

    static void redirect(const juce::File& file, int stream)
    {
        const int descriptor = ::open(file.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor >= 0)
        {
            ::dup2(descriptor, stream);
            ::close(descriptor);
        }
    }

    juce::File output, error;
    int savedOutput = -1, savedError = -1, project = -1;
    int sockets[2] = {-1, -1};
    bool ready = false;
};

/** Each open descriptor of the process and what it points at. */
std::map<int, std::string> descriptorsOf(pid_t process)
{
    std::map<int, std::string> descriptors;
    const std::string folder = "/proc/" + std::to_string(process) + "/fd";
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return descriptors;
    while (const dirent* entry = ::readdir(listing))
    {
        if (entry->d_name[0] == '.')
            continue;
        char target[4096];
        const ssize_t length =
            ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target);
        descriptors[std::atoi(entry->d_name)] =
            length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
    }
    ::closedir(listing);
    return descriptors;
}

/** The first line of a text file (the files under /proc report no size, so JUCE reads none). */
std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Help in a host: the opener and anything it starts get /dev/null for their standard streams
// and none of the host's other descriptors, whether it is started on its own or watched for a
// failure; nothing they write reaches the host's output or error. The watching process, a copy
// of the host that lives as long as its watch, keeps nothing of the host either.
TEST(SafeLauncher, TheOpenerGetsNothingOfTheHost)
{
    TempFolder temp;
    StandInOpener opener(temp);
    const std::map<int, std::string> nullStreams = {
        {0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};

    for (const bool watched : {false, true})
    {
        SCOPED_TRACE(watched ? "watched" : "on its own");
        // The opener writes to both streams, says who it and its parent are, then becomes a
        // program that holds only what it inherited.
        const std::string ids =
            temp.child(watched ? "ids-watched" : "ids").getFullPathName().toStdString();
        ASSERT_TRUE(opener.script("echo opener-output\necho opener-error >&2\necho $$ $PPID > '" +
                                  ids + ".part' && mv '" + ids + ".part' '" + ids +
                                  "'\nexec sleep 120\n"));
        VLSafeLauncher launcher;
        struct Program
        {
            ~Program() { stop(); }
            void stop()
            {
                if (id > 0)
                    ::kill(id, SIGKILL);
                id = 0;
            }
            pid_t id = 0;
            pid_t parent = 0;
        } program;
        bool launched = false;
        bool running = false;
        {
            HostDescriptors host(temp);
            ASSERT_TRUE(host.ready);
            launched = watched ? launcher.openUrl("https://example.com/guide", [] {})
                               : launcher.openUrl("https://example.com/guide");
            // Once the program runs, the shell before it has written all it writes.
            running = launched && test::eventually(
                                      [&]
                                      {
                                          if (program.id == 0)
                                              std::sscanf(firstLine(ids).c_str(), "%d %d",
                                                          &program.id, &program.parent);
                                          return program.id > 0 &&
                                                 firstLine("/proc/" + std::to_string(program.id) +
                                                           "/comm") == "sleep";
                                      });
            host.restoreStreams();
            EXPECT_EQ(host.output.getSize(), 0) << host.output.loadFileAsString();
            EXPECT_EQ(host.error.getSize(), 0) << host.error.loadFileAsString();
        }
        ASSERT_TRUE(launched);
        ASSERT_TRUE(running);
        // Right after exec the loader still holds the libraries it maps; what the program
        // keeps is what it holds once that is done.
        std::map<int, std::string> kept;
        EXPECT_TRUE(test::eventually(
            [&]
            {
                kept = descriptorsOf(program.id);
                return kept == nullStreams;
            }))
            << ::testing::PrintToString(kept);
        if (watched)
        {
            // The watcher keeps its report pipe, and only that, besides the null streams.
            std::map<int, std::string> watcher = descriptorsOf(program.parent);
            ASSERT_EQ(watcher.size(), 4u) << ::testing::PrintToString(watcher);
            const std::string report = watcher.rbegin()->second;
            watcher.erase(std::prev(watcher.end()));
            EXPECT_EQ(watcher, nullStreams);
            EXPECT_EQ(report.rfind("pipe:", 0), 0u) << report;
        }
        program.stop();
        EXPECT_TRUE(test::eventually([&] { return launcher.getWatchedCount() == 0; }));
    }
}

} // namespace
