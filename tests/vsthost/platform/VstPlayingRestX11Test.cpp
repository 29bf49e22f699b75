// What an open window costs a host that plays: its audio thread hands the instrument blocks all
// the time, paced as a sound card paces them, with Drone playing, and its own loop idles the
// editor thirty times a second, as a host's interface does. Measured from /proc for the host's
// process (every thread, voluntary and involuntary switches): no editor, then the editor with
// the librarian up and left alone, then after effEditClose. The window shown may add at most 3
// points of a core over no editor. Runs in a process of its own on an X server of its own under
// openbox (VstDesktopX11.h); a burst of other work on the machine can fall into one span, so
// the three spans are made again, up to three times, and the first within the limit passes.

#include "tests/vsthost/VstFactoryBank.h"
#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstPacedAudio.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/VstTestHost.h"
#include "tests/vsthost/platform/VstDesktopX11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velmora::test
{
namespace
{

using Clock = std::chrono::steady_clock;

/** The process's processor time (clock ticks) and its threads' switches so far. A thread that
    ended takes its switches along; the spans here start and end no thread of the host's. */
struct ProcessCounts
{
    Clock::time_point at = Clock::now();
    long long ticks = 0;
    long long switches = 0;

    static ProcessCounts now()
    {
        ProcessCounts counts;
        std::ifstream stat("/proc/self/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15)
                counts.ticks += std::stoll(field);
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream status(task.path() / "status");
            for (std::string entry; std::getline(status, entry);)
                if (entry.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    entry.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    counts.switches += std::stoll(entry.substr(entry.find(':') + 1));
        }
        return counts;
    }
};

struct SpanFigures
{
    double points = 0.0;
    double wakeUps = 0.0;
};

/** Idles the editor thirty times a second for the span, as a host's interface loop does. */
SpanFigures measureSpan(VstTestHost& host, double seconds)
{
    const ProcessCounts start = ProcessCounts::now();
    const auto period = std::chrono::milliseconds(33);
    auto due = Clock::now();
    const auto end =
        due + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end)
    {
        host.idle();
        due += period;
        std::this_thread::sleep_until(due);
    }
    const ProcessCounts stop = ProcessCounts::now();
    const double elapsed = std::chrono::duration<double>(stop.at - start.at).count();
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {100.0 * static_cast<double>(stop.ticks - start.ticks) / tick / elapsed,
            static_cast<double>(stop.switches - start.switches) / elapsed};
}

std::string instrumentPluginName()
{
    const std::vector<std::string> names = builtPluginNames();
    if (std::find(names.begin(), names.end(), "iQuorvane64") != names.end())
        return "iQuorvane64";
    return names.empty() ? std::string() : names[0];
}

TEST(VstDesktopPlaying, AnEditorShownWhileDronePlaysCostsTheHostLittle)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
#ifdef QV_VST_UNDER_SANITIZER
    GTEST_SKIP() << "a sanitizer's checks cost the host more than the window does";
#endif
    const ScenarioEnding ending =
        runScenario("VstDesktopPlayingScenario.EditorAndLibrarianShownWhileDronePlays");
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal << ":\n" << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
    std::printf("%s", ending.output.c_str());
}

TEST(VstDesktopPlayingScenario, EditorAndLibrarianShownWhileDronePlays)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "runs in a process of its own (VstDesktopPlaying)";
    const Desktop desktop;
    ASSERT_TRUE(desktop.isReady()) << desktop.whyNot();
    const ScratchConfigRoot settings("qv-vsthost-playing");
    const std::string plugin = instrumentPluginName();
    ASSERT_FALSE(plugin.empty());
    HostWindow window;
    ASSERT_TRUE(window.isOpen());
    VstTestHost host(builtPluginFile(plugin));
    ASSERT_NE(host.effect(), nullptr) << host.error();
    host.resume();
    std::vector<std::uint8_t> bank;
    ASSERT_TRUE(
        host.idleUntil([&] { return !(bank = firstBankIdentity(settings.path())).empty(); }))
        << "the first run listed no bank";
    VstPacedAudio audio(host);
    host.setChunk(slotRecord(bank.data(), slotNamed("Drone")), false);
    ASSERT_TRUE(host.idleUntil([&] { return audio.outputLevel() > 0.01f; })) << "Drone is silent";
    // What loading Drone started settles first.
    measureSpan(host, 2.0);

    constexpr double spanSeconds = 10.0;
    constexpr double pointLimit = 3.0;
    bool within = false;
    for (int run = 1; run <= 3 && !within; ++run)
    {
        const SpanFigures none = measureSpan(host, spanSeconds);
        ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, window.handle()), 1);
        ASSERT_TRUE(host.idleUntil([&] { return window.childSize() == Size{750, 200}; }));
        const Window librarian = showLibrarianByHand(desktop, window, host);
        ASSERT_NE(librarian, 0u) << window.describeTopLevels();
        // What opening drew and loaded settles first.
        measureSpan(host, 2.0);
        const SpanFigures shown = measureSpan(host, spanSeconds);
        host.dispatch(effEditClose);
        measureSpan(host, 1.0);
        const SpanFigures closed = measureSpan(host, spanSeconds);
        std::printf("[ figures  ] %s, Drone playing, run %d: no editor %.1f %% and %.0f "
                    "wake-ups/s; shown %+.1f points and %+.0f/s; closed %+.1f points and %+.0f/s\n",
                    plugin.c_str(), run, none.points, none.wakeUps, shown.points - none.points,
                    shown.wakeUps - none.wakeUps, closed.points - none.points,
                    closed.wakeUps - none.wakeUps);
        std::fflush(stdout);
        within = shown.points - none.points <= pointLimit;
    }
    EXPECT_TRUE(within) << "the editor and the librarian shown cost more than " << pointLimit
                        << " points of a core over no editor in every run";
    EXPECT_GT(audio.outputLevel(), 0.01f) << "Drone no longer sounds";
}

} // namespace
} // namespace velmora::test
