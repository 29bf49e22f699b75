// A plug-in lives in its host's process: it never writes to the host's standard streams, and a
// host without a display gets no X connection from it. Each scenario runs in a process of its
// own (VstDesktopX11.h): one on a desktop of its own, where a person clicks beside each of the
// plug-in's boxes, one with no display named at all.

#include "tests/vsthost/VstFixtureRoot.h"
#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/VstTestHost.h"
#include "tests/vsthost/platform/VstDesktopX11.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{

/** Printable text of what was written, control characters as \xNN. */
std::string shown(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes)
    {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            text += escaped;
        }
        else
        {
            text += c;
        }
    }
    return text;
}

/** A stream buffer that keeps whatever is written to it. Any thread. */
class RecordingBuffer : public std::streambuf
{
public:
    std::string text() const
    {
        const std::lock_guard<std::mutex> hold(lock);
        return written;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            const std::lock_guard<std::mutex> hold(lock);
            written.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        written.append(bytes, static_cast<std::size_t>(count));
        return count;
    }

private:
    mutable std::mutex lock;
    std::string written;
};

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/** Takes everything written to the process's standard streams while it is set: std::cout,
    std::cerr and std::clog write into buffers of its own, and file descriptors 1 and 2 (where
    C's stdout and stderr, and any write(2), end up) point to files of its own in the working
    folder. The test's thread. */
class StreamTrap
{
public:
    StreamTrap()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (std::size_t i = 0; i < streams.size(); ++i)
            previous[i] = streams[i]->rdbuf(&buffers[i]);
        for (std::size_t i = 0; i < descriptors.size(); ++i)
        {
            const int file = ::open(files[i], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            saved[i] = ::dup(descriptors[i]);
            ::dup2(file, descriptors[i]);
            ::close(file);
        }
    }

    ~StreamTrap()
    {
        // A case that ended early still shows what was written meanwhile (its own failure
        // messages among it).
        const std::string written = release();
        if (!written.empty())
            std::printf("written to the standard streams meanwhile:\n%s\n", written.c_str());
    }

    StreamTrap(const StreamTrap&) = delete;
    StreamTrap& operator=(const StreamTrap&) = delete;

    /** Whether anything was written so far (what C's streams still buffer aside). */
    bool isClean() const
    {
        for (const RecordingBuffer& buffer : buffers)
            if (!buffer.text().empty())
                return false;
        for (const char* file : files)
            if (!fileText(file).empty())
                return false;
        return true;
    }

    /** Puts the streams back and says what was written to which, once: empty when nothing. */
    std::string release()
    {
        if (released)
            return {};
        released = true;
        for (std::ostream* stream : streams)
            stream->flush();
        std::fflush(stdout);
        std::fflush(stderr);
        for (std::size_t i = 0; i < descriptors.size(); ++i)
        {
            ::dup2(saved[i], descriptors[i]);
            ::close(saved[i]);
        }
        for (std::size_t i = 0; i < streams.size(); ++i)
            streams[i]->rdbuf(previous[i]);
        const char* const streamNames[] = {"std::cout", "std::cerr", "std::clog"};
        std::string report;
        for (std::size_t i = 0; i < buffers.size(); ++i)
            if (!buffers[i].text().empty())
                report +=
                    std::string(streamNames[i]) + " got \"" + shown(buffers[i].text()) + "\"\n";
        for (std::size_t i = 0; i < descriptors.size(); ++i)
        {
            const std::string text = fileText(files[i]);
            if (!text.empty())
                report += "descriptor " + std::to_string(descriptors[i]) + " got \"" + shown(text) +
                          "\"\n";
        }
        return report;
    }

private:
    const std::array<std::ostream*, 3> streams{&std::cout, &std::cerr, &std::clog};
    std::array<RecordingBuffer, 3> buffers;
    std::array<std::streambuf*, 3> previous{};
    const std::array<int, 2> descriptors{1, 2};
    const std::array<const char*, 2> files{"descriptor-1.txt", "descriptor-2.txt"};
    std::array<int, 2> saved{};
    bool released = false;
};

// The first process: each scenario judged by how its process ended ---------------------------

bool skipped(const ScenarioEnding& ending)
{
    return ending.output.find("[  SKIPPED ] 1 test") != std::string::npos;
}

void expectPassed(const ScenarioEnding& ending)
{
    EXPECT_TRUE(ending.exited) << "the host ended by signal " << ending.signal << ":\n"
                               << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
}

// A person clicks the plug-in's window beside a box of ours, three times: each click is
// answered with the display's bell, and nothing reaches the host's standard streams (a BEL
// written to standard output ended Audacity).
class VstDesktopStreams : public ::testing::TestWithParam<const char*>
{
};

TEST_P(VstDesktopStreams, ClicksBesideTheBoxWriteNothingToTheHostsStreams)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    expectPassed(runScenario(std::string("VstDesktopStreamsScenario.") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Boxes, VstDesktopStreams,
                         ::testing::Values("NameDialog", "MissingPatchAlert"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

// HELP > User Guide on a desktop whose opener writes to both its standard streams and then finds
// no program for the guide: the "Open Failed" box comes up, and nothing the opener wrote
// reaches the host's standard streams.
TEST(VstDesktopHelp, TheOpenerWritesNothingToTheHostsStreams)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    expectPassed(runScenario("VstDesktopStreamsScenario.HelpUserGuide"));
}

// A host without a display (DISPLAY unset or empty) loads both plug-ins, restores a patch,
// plays it and saves and restores the state as usual; asked for an editor, they answer that
// there is none; and nothing connects to an X server.
class VstDesktopHeadless : public ::testing::TestWithParam<const char*>
{
};

TEST_P(VstDesktopHeadless, NoDisplayNamedMeansNoXConnectionAndNoEditor)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    const ScenarioEnding ending =
        runScenario(std::string("VstDesktopHeadlessScenario.") + GetParam());
    if (skipped(ending))
        GTEST_SKIP() << ending.output;
    expectPassed(ending);
}

INSTANTIATE_TEST_SUITE_P(Displays, VstDesktopHeadless,
                         ::testing::Values("DisplayUnset", "DisplayEmpty"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

// The scenarios, each in the process runScenario starts --------------------------------------

class VstDesktopStreamsScenario : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inScenarioProcess())
            GTEST_SKIP() << "runs in a process of its own (VstDesktopStreams)";
        desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop->isReady()) << desktop->whyNot();
        ASSERT_TRUE(desktop->watchBell()) << "the X server reports no bell";
    }

    /** Opens the first plug-in's editor in a host whose standard streams are trapped, lets
        `work` act on it, closes it, and expects that nothing reached the streams meanwhile. */
    void inTheEditor(const std::function<void(VstTestHost&, const HostWindow&, Window editor,
                                              const StreamTrap&)>& work)
    {
        const std::vector<std::string> names = builtPluginNames();
        ASSERT_FALSE(names.empty());
        HostWindow window;
        ASSERT_TRUE(window.isOpen());
        StreamTrap trap;
        {
            VstTestHost host(builtPluginFile(names[0]));
            ASSERT_NE(host.effect(), nullptr) << host.error();
            host.resume();
            ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window.handle()), 1);
            ASSERT_TRUE(host.idleUntil([&] { return window.childSize() == Size{750, 200}; }));
            work(host, window,
                 desktop->firstChild(
                     static_cast<Window>(reinterpret_cast<std::uintptr_t>(window.handle()))),
                 trap);
            host.dispatch(effEditClose);
        }
        const std::string written = trap.release();
        EXPECT_EQ(written, "") << "something wrote to the host's standard streams";
    }

    /** Acts until the window shows, three times at most: the window manager may take a first
        click on a window to activate it. True once it shows. */
    static bool untilShowing(VstTestHost& host, const std::function<bool()>& showing,
                             const std::function<void()>& act)
    {
        for (int attempt = 0; attempt < 3 && !showing(); ++attempt)
        {
            act();
            host.idleUntil(showing);
        }
        return showing();
    }

    /** Opens the first plug-in's editor, puts the box up and clicks beside it. */
    void clickBesideTheBox(const std::string& title,
                           const std::function<void(VstTestHost&, Window editor)>& putUp)
    {
        inTheEditor(
            [&](VstTestHost& host, const HostWindow& window, Window editor, const StreamTrap& trap)
            {
                const auto boxShowing = [&] { return window.topLevelShowing(title); };
                ASSERT_TRUE(untilShowing(host, boxShowing, [&] { putUp(host, editor); }))
                    << "the box did not come up; " << window.describeTopLevels();
                for (int click = 1; click <= 3; ++click)
                {
                    const int rung = desktop->bellsRung();
                    // The window's bottom left corner, far from the box in its middle.
                    desktop->click(editor, 10, 190);
                    ASSERT_TRUE(host.idleUntil(
                        [&] { return desktop->bellsRung() > rung || !trap.isClean(); }))
                        << "click " << click << " beside the box was not answered";
                    ASSERT_TRUE(boxShowing()) << "the box went at click " << click;
                }
            });
    }

    std::unique_ptr<Desktop> desktop;
};

// SAVE PRESET AS, near the window's top right.
TEST_F(VstDesktopStreamsScenario, NameDialog)
{
    clickBesideTheBox("Enter Preset Name",
                      [this](VstTestHost&, Window editor) { desktop->click(editor, 539, 14); });
}

// HELP, near the window's top left, then the menu's first item.
TEST_F(VstDesktopStreamsScenario, HelpUserGuide)
{
    // The desktop's opener, first on PATH: it writes to both streams, leaves a mark and fails.
    ASSERT_EQ(::mkdir("bin", 0755), 0);
    {
        std::ofstream opener("bin/xdg-open");
        opener << "#!/bin/sh\necho opener-output\necho opener-error >&2\n: > opened\nexit 3\n";
    }
    ASSERT_EQ(::chmod("bin/xdg-open", 0755), 0);
    char folder[4096];
    ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(folder) + "/bin:" + (path != nullptr ? path : "")).c_str(), 1);

    inTheEditor(
        [&](VstTestHost& host, const HostWindow& window, Window editor, const StreamTrap&)
        {
            ASSERT_TRUE(untilShowing(
                host, [&] { return window.otherWindowsShown() > 0; },
                [&] { desktop->click(editor, 29, 56); }))
                << "the Help menu did not come up; " << window.describeTopLevels();
            // The menu opens below and right of the pointer, "User Guide" first.
            ASSERT_TRUE(untilShowing(
                host, [&] { return window.topLevelShowing("Open Failed"); },
                [&] { desktop->click(editor, 29 + 30, 56 + 10); }))
                << "no box came up; " << window.describeTopLevels();
            EXPECT_EQ(::access("opened", F_OK), 0) << "the opener did not run";
        });
}

// A state record whose bank is not loaded, restored with the editor open.
TEST_F(VstDesktopStreamsScenario, MissingPatchAlert)
{
    clickBesideTheBox(
        "Missing patch", [](VstTestHost& host, Window)
        { host.setChunk(slotRecord(std::vector<std::uint8_t>(16, 0x5a).data()), false); });
}

/** What an X client tries first for display :0 (the abstract Unix socket
    "/tmp/.X11-unix/X0"), listened at in a network namespace of the process's own: abstract
    sockets belong to the namespace, so the machine's own X servers stay out of it and nothing
    of theirs is disturbed. Every connection is counted and closed at once: a client that came
    learns at once that no server is there. */
class DisplayZeroTrap
{
public:
    /** False, with the reason, when no namespace of its own could be had or the socket not
        made. Before any thread of the process is started (a user namespace needs that). */
    bool open(std::string& whyNot)
    {
        if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        {
            whyNot = std::string("no network namespace of our own: ") + std::strerror(errno);
            return false;
        }
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const char name[] = "/tmp/.X11-unix/X0";
        std::memcpy(address.sun_path + 1, name, sizeof name - 1);
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + sizeof name - 1);
        if (listening < 0 ||
            ::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listening, 16) != 0)
        {
            whyNot = std::string("no socket for display :0: ") + std::strerror(errno);
            return false;
        }
        acceptor = std::thread(
            [this]
            {
                while (!stop.load())
                {
                    pollfd waiting{listening, POLLIN, 0};
                    if (::poll(&waiting, 1, 20) <= 0)
                        continue;
                    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                    if (connection >= 0)
                    {
                        ++count;
                        ::close(connection);
                    }
                }
            });
        return true;
    }

    ~DisplayZeroTrap()
    {
        stop = true;
        if (acceptor.joinable())
            acceptor.join();
        if (listening >= 0)
            ::close(listening);
    }

    int connections() const { return count.load(); }

private:
    int listening = -1;
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::thread acceptor;
};

class VstDesktopHeadlessScenario : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inScenarioProcess())
            GTEST_SKIP() << "runs in a process of its own (VstDesktopHeadless)";
    }

    /** Plays a 1 kHz sine at 0.5 into inputs 1 and 2 block after block, letting the message
        loop run between blocks, until output 1 is loud (the patch loads on the plug-in's own
        threads); false when it never is. */
    static bool playUntilSounding(VstTestHost& host)
    {
        const int frames = VstTestHost::blockSize;
        std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.0f));
        std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 0.0f));
        long phase = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (int i = 0; i < frames; ++i)
                inputs[0][i] = inputs[1][i] = static_cast<float>(
                    0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(phase++) /
                                   VstTestHost::sampleRate));
            host.process(inputs, outputs, frames);
            host.idle();
            for (const float sample : outputs[0])
                if (std::abs(sample) > 0.3f)
                    return true;
        }
        return false;
    }

    void run(bool emptyDisplay)
    {
        if (emptyDisplay)
            ::setenv("DISPLAY", "", 1);
        else
            ::unsetenv("DISPLAY");
        const VstFixtureRoot fixture;
        ASSERT_TRUE(fixture.isMade());
        DisplayZeroTrap trap;
        std::string whyNot;
        if (!trap.open(whyNot))
            GTEST_SKIP() << whyNot;
        const std::vector<std::string> names = builtPluginNames();
        ASSERT_FALSE(names.empty());
        const std::vector<std::uint8_t> record = slotRecord(fixture.bankUuid().data());
        // The bank's identity and the slot.
        const auto samePatch = [&](const std::vector<std::uint8_t>& chunk) {
            return chunk.size() == 320u &&
                   std::memcmp(chunk.data() + 32, record.data() + 32, 20) == 0;
        };

        for (const std::string& name : names)
        {
            SCOPED_TRACE(name);
            std::vector<std::uint8_t> saved;
            {
                VstTestHost host(builtPluginFile(name));
                ASSERT_NE(host.effect(), nullptr) << host.error();
                host.resume();
                host.setChunk(record, false);
                EXPECT_TRUE(playUntilSounding(host)) << "the restored patch did not play";

                // Asked anyway, the plug-in has no editor, and the other editor calls find
                // nothing to do.
                ERect* rect = nullptr;
                EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 0);
                EXPECT_EQ(rect, nullptr);
                EXPECT_EQ(host.dispatch(effEditOpen, 0, 0,
                                        reinterpret_cast<void*>(std::uintptr_t{0x1234})),
                          0);
                host.idle(20);
                host.dispatch(effEditClose);
                host.idle(5);

                saved = host.getChunk(false);
                EXPECT_TRUE(samePatch(saved));
            }
            // Another instance restores the state and plays it.
            VstTestHost second(builtPluginFile(name));
            ASSERT_NE(second.effect(), nullptr) << second.error();
            second.resume();
            second.setChunk(saved, false);
            EXPECT_TRUE(playUntilSounding(second)) << "the saved state did not play";
            EXPECT_TRUE(samePatch(second.getChunk(true)));
        }
        EXPECT_EQ(trap.connections(), 0) << "the plug-ins connected to display :0";
    }
};

TEST_F(VstDesktopHeadlessScenario, DisplayUnset)
{
    run(false);
}

TEST_F(VstDesktopHeadlessScenario, DisplayEmpty)
{
    run(true);
}

} // namespace
} // namespace velmora::test
