// The librarian under a Win32 host, with nothing playing: left alone, the plug-in's windows
// cost the host process next to nothing (under 5 % of a core over 10 s) and change nothing of
// the windows the system shows (a window rewritten over and over takes the display server's
// window manager along); used, they answer every press of the + button (50, a second apart)
// and every double-click on a patch (20), each with what it opens or loads; and it stays
// where it is while the main window's boxes come and go.
//
// The host runs in a process of its own (this program again, for the scenario case), as a
// Win32 program runs one: asleep until a message comes, effEditIdle every 30 ms. The scenario
// gives the plug-in a settings root of its own with the fixture's bank in it, by pointing the
// user's application-data folder there, a setting every process of the user sees: the cases
// run alone (tests/CMakeLists.txt). The case here measures the host's processor time; under
// Wine, windows-under-x.py runs the same scenario to count the property changes of its X
// windows, to click as a person does, from the X server, and to measure what the host and the
// prefix's wineserver spend with no editor, with the editor at rest, and after it closed: with
// no audio at all, and with an audio thread that hands the plug-in blocks all the time, as
// every host does whether or not its transport runs (no patch loaded, and Drone playing).

#if defined(_WIN32) && defined(QV_VST_FIXTURE_PROGRAM)

#include "VstTestHost.h"

#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstPacedAudio.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/WindowsHostTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

/** Set in the host process of one case: "<plug-in>:<idle|clicks|rest|silence|drone|boxes>". */
const char* const scenarioVariable = "QV_WINDOWS_LIBRARIAN_SCENARIO";
/** Set when the clicks come from the X server (asked for on the output). */
const char* const clicksFromXVariable = "QV_WINDOWS_CLICKS_FROM_X";

// In the librarian window, whose own title bar (26) and border (4) surround its content (500 x
// 600): the + button, the first row of the bank table and the first row of the patch table
// (below their 24-pixel headers; rows are 20 pixels high or more).
constexpr POINT addButton{21, 46};
constexpr POINT firstBank{104, 97};
constexpr POINT firstPatch{104, 397};

constexpr double idleCoreShareLimit = 0.05;
/** How long each span of the rest scenario lasts. */
constexpr int restSeconds = 10;
constexpr int presses = 50;
constexpr int doubleClicks = 20;

// A plain function: the system calls it with its own calling convention, which a lambda
// cannot take on 32-bit Windows.
BOOL CALLBACK addXWindow(HWND window, LPARAM context)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window))
        return TRUE;
    const auto id = reinterpret_cast<UINT_PTR>(::GetPropW(window, L"__wine_x11_whole_window"));
    if (id != 0)
        *reinterpret_cast<std::string*>(context) += " " + std::to_string(id);
    return TRUE;
}

/** The X windows Wine shows this process's shown top-level windows in (none elsewhere). */
std::string xWindowsOfShownTopLevels()
{
    std::string ids;
    ::EnumWindows(addXWindow, reinterpret_cast<LPARAM>(&ids));
    return ids;
}

/** How many times the plug-in has asked the host to read its names and values again (it does
    at each patch it loads). */
long updateDisplayCalls(const VstTestHost& host)
{
    const std::vector<int> opcodes = host.hostOpcodes();
    return static_cast<long>(std::count(opcodes.begin(), opcodes.end(), 42));
}

TEST(WindowsLibrarianScenario, HostsTheLibrarian)
{
    const char* setting = std::getenv(scenarioVariable);
    if (setting == nullptr)
        GTEST_SKIP() << "runs in a host process of its own (WindowsLibrarianTest)";
    const std::string text = setting;
    const std::size_t colon = text.find(':');
    ASSERT_NE(colon, std::string::npos) << text;
    const std::string pluginName = text.substr(0, colon);
    const std::string what = text.substr(colon + 1);

    windows::OpenedEditor opened(pluginName);
    ASSERT_TRUE(opened.failure().empty()) << opened.failure();
    VstTestHost& host = *opened.host;
    // The host's loop wakes every 30 ms whether or not an editor is open; it calls effEditIdle
    // only while one is.
    bool editorOpen = false;
    const auto idle = [&]
    {
        if (editorOpen)
            host.dispatch(effEditIdle);
    };
    const auto runUntil = [&](const std::function<bool()>& condition)
    { return windows::hostMessagesUntil(condition, Milliseconds(30000), idle); };
    // Under Wine the process and its server are measured from outside (windows-under-x.py
    // rest) over each span the scenario names: "rest <name>" at its start, "rested <name>"
    // at its end. Each span follows 2 s in which what came before settles.
    const auto rest = [&](const char* name)
    {
        windows::hostMessagesUntil({}, Milliseconds(2000), idle);
        std::printf("rest %s\n", name);
        std::fflush(stdout);
        windows::hostMessagesUntil({}, Milliseconds(restSeconds * 1000), idle);
        std::printf("rested %s\n", name);
        std::fflush(stdout);
    };
    // The spans measured from outside: "rest" with no audio at all; "silence" and "drone" with
    // blocks arriving all the time, no patch loaded (the output silent) or Drone playing from
    // before the first span to the end.
    const bool blocksArrive = what == "silence" || what == "drone";
    const bool measured = what == "rest" || blocksArrive;
    std::unique_ptr<VstPacedAudio> audio;
    if (blocksArrive)
        audio = std::make_unique<VstPacedAudio>(host);
    if (what == "drone")
    {
        host.setChunk(slotRecord(opened.bank.data(), fixtureDroneSlot), false);
        ASSERT_TRUE(runUntil([&] { return audio->outputLevel() > 0.01f; }))
            << "Drone does not sound";
    }
    if (measured)
        rest("none");

    const std::string opening = opened.openEditor(windows::OpenedEditor::Loop::win32Host);
    ASSERT_TRUE(opening.empty()) << opening;
    editorOpen = true;
    const HWND editor = opened.editor;
    if (!blocksArrive)
        host.setChunk(slotRecord(opened.bank.data()), false);

    windows::clickAt(editor, 23, 22); // SHOW BANK LIBRARIAN
    HWND librarian = nullptr;
    ASSERT_TRUE(runUntil([&]
                         { return (librarian = windows::shownTopLevel("Bank Librarian")) != nullptr; }))
        << "the librarian did not open; " << windows::describeShownTopLevels();
    // Settled: the librarian as the screen shows it stays the same over half a second.
    windows::ScreenImage before = windows::copyFromScreen(librarian);
    bool settled = false;
    for (const auto deadline = Clock::now() + Milliseconds(30000);
         !settled && Clock::now() < deadline;)
    {
        windows::hostMessagesUntil({}, Milliseconds(500), idle);
        windows::ScreenImage now = windows::copyFromScreen(librarian);
        const RECT whole{0, 0, now.width, now.height};
        settled = now.width > 0 && now.width == before.width && now.height == before.height &&
                  now.differingPixels(before, whole) == 0;
        before = std::move(now);
    }
    ASSERT_TRUE(settled) << "the librarian never settled on the screen";

    if (measured)
    {
        rest("shown");
        host.dispatch(effEditClose);
        editorOpen = false;
        rest("closed");
        if (what == "drone")
        {
            EXPECT_GT(audio->outputLevel(), 0.01f) << "Drone no longer sounds";
        }
        if (audio != nullptr)
            std::printf("[ figures  ] %s, %s: %lld blocks played\n", pluginName.c_str(),
                        what.c_str(), audio->blocks());
        return;
    }
    else if (what == "idle")
    {
        std::printf("ready%s\n", xWindowsOfShownTopLevels().c_str());
        std::fflush(stdout);
        const auto startTime = windows::processorTime();
        const auto start = Clock::now();
        windows::hostMessagesUntil({}, Milliseconds(10000), idle);
        const double used = std::chrono::duration<double>(windows::processorTime() - startTime) /
                            std::chrono::duration<double>(Clock::now() - start);
        std::printf("[ figures  ] %s, editor and librarian shown, nothing playing: %.1f %% of a "
                    "core over 10 s\n",
                    pluginName.c_str(), 100.0 * used);
        EXPECT_LT(used, idleCoreShareLimit);
        // Left alone a little longer: the watcher of the X windows began its 10 s after ours.
        windows::hostMessagesUntil({}, Milliseconds(2000), idle);
    }
    else if (what == "clicks")
    {
        // The clicks come as the system reports a person's, or, asked for on the output, from
        // the X server a Wine draws on (through its test extension, windows-under-x.py).
        const bool fromX = std::getenv(clicksFromXVariable) != nullptr;
        const auto click = [&](HWND window, POINT at, int times)
        {
            if (fromX)
            {
                POINT onScreen = at;
                ::ClientToScreen(window, &onScreen);
                std::printf("click %d %ld %ld\n", times, static_cast<long>(onScreen.x),
                            static_cast<long>(onScreen.y));
                std::fflush(stdout);
                return;
            }
            for (int i = 0; i < times; ++i)
                windows::clickAt(window, at.x, at.y);
        };
        // A patch loads through the engine, which the host's audio drives: silent blocks at the
        // pace of the clock, as a host plays while nothing sounds.
        const auto playing = Clock::now();
        long long played = 0;
        const auto idleAndPlay = [&]
        {
            idle();
            std::vector<std::vector<float>> inputs(4, std::vector<float>(VstTestHost::blockSize));
            std::vector<std::vector<float>> outputs(2, std::vector<float>(VstTestHost::blockSize));
            const double due = std::chrono::duration<double>(Clock::now() - playing).count() *
                               VstTestHost::sampleRate;
            for (; static_cast<double>(played) < due; played += VstTestHost::blockSize)
                host.process(inputs, outputs, VstTestHost::blockSize);
        };
        // Each press a second after the one before; the menu must come before the next, and
        // goes with the Escape key.
        int menus = 0;
        auto next = Clock::now();
        for (int i = 0; i < presses; ++i)
        {
            windows::hostMessagesUntil([&] { return Clock::now() >= next; },
                                       Milliseconds(2000), idleAndPlay);
            next += Milliseconds(1000);
            click(librarian, addButton, 1);
            HWND menu = nullptr;
            if (windows::hostMessagesUntil(
                    [&] { return (menu = windows::shownTopLevel("menu")) != nullptr; },
                    std::max(Milliseconds(1), std::chrono::duration_cast<Milliseconds>(
                                                  next - Clock::now())),
                    idleAndPlay))
                ++menus;
            if (menu == nullptr)
                continue;
            windows::pressKey(menu, VK_ESCAPE);
            ASSERT_TRUE(windows::hostMessagesUntil(
                [&] { return windows::shownTopLevel("menu") == nullptr; }, Milliseconds(30000),
                idleAndPlay))
                << "the menu stayed up after Escape";
        }
        std::printf("[ figures  ] %s: the + menu came at %d of %d presses, 1 s apart\n",
                    pluginName.c_str(), menus, presses);
        EXPECT_EQ(menus, presses);

        // The fixture's bank, then its patch, twice in quick succession each time.
        click(librarian, firstBank, 1);
        int loads = 0;
        next = Clock::now() + Milliseconds(1000);
        for (int i = 0; i < doubleClicks; ++i)
        {
            windows::hostMessagesUntil([&] { return Clock::now() >= next; },
                                       Milliseconds(2000), idleAndPlay);
            next += Milliseconds(1000);
            const long calls = updateDisplayCalls(host);
            click(librarian, firstPatch, 2);
            if (windows::hostMessagesUntil([&] { return updateDisplayCalls(host) > calls; },
                                           std::max(Milliseconds(1),
                                                    std::chrono::duration_cast<Milliseconds>(
                                                        next - Clock::now())),
                                           idleAndPlay))
                ++loads;
        }
        std::printf("[ figures  ] %s: %d of %d double-clicks on the patch loaded it\n",
                    pluginName.c_str(), loads, doubleClicks);
        EXPECT_EQ(loads, doubleClicks);
    }
    else if (what == "boxes")
    {
        // The main window's boxes: SAVE PRESET AS's name, and the alert of a restored record
        // whose bank is not loaded. The librarian must stay where it is while each is up, and
        // after it is closed (by the system's close, as its title bar's button does).
        struct Box
        {
            const char* title;
            std::function<void()> putUp;
        };
        const Box boxes[] = {
            {"Enter Preset Name", [&] { windows::clickAt(editor, 539, 14); }},
            {"Missing patch",
             [&] { host.setChunk(slotRecord(std::vector<std::uint8_t>(16, 0x5a).data()), false); }},
        };
        const auto librarianHides = [&]
        {
            return windows::hostMessagesUntil([&] { return !::IsWindowVisible(librarian); },
                                              Milliseconds(1000), idle);
        };
        for (const Box& box : boxes)
        {
            box.putUp();
            HWND shown = nullptr;
            ASSERT_TRUE(runUntil([&] { return (shown = windows::shownTopLevel(box.title)) != nullptr; }))
                << box.title << " did not come up; " << windows::describeShownTopLevels();
            EXPECT_FALSE(librarianHides())
                << "the librarian hid while " << box.title << " was up";
            ::PostMessageW(shown, WM_CLOSE, 0, 0);
            ASSERT_TRUE(runUntil([&] { return windows::shownTopLevel(box.title) == nullptr; }))
                << box.title << " stayed up after WM_CLOSE";
            EXPECT_FALSE(librarianHides())
                << "the librarian was hidden after " << box.title << " closed";
        }
    }
    else
    {
        FAIL() << "no scenario " << what;
    }

    host.dispatch(effEditClose);
    windows::hostMessagesUntil({}, Milliseconds(100), idle);
}

// ---- The cases ----------------------------------------------------------------------------

class WindowsLibrarianTest : public ::testing::TestWithParam<std::string>
{
protected:
    /** Runs the scenario for this case's plug-in in a host process of its own; it must pass. */
    static void hostScenario(const std::string& what)
    {
        windows::ChildProcess host("WindowsLibrarianScenario.HostsTheLibrarian",
                                   scenarioVariable, GetParam() + ":" + what);
        ASSERT_TRUE(host.started());
        const bool ended = host.waitForEnd(std::chrono::minutes(3));
        const std::string output = host.output();
        host.relayFigures();
        ASSERT_TRUE(ended) << "the host still ran after 3 minutes:\n" << output;
        EXPECT_EQ(host.exitCode(), 0u) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
};

TEST_P(WindowsLibrarianTest, LeftAloneItCostsTheHostUnderFivePercentOfACore)
{
    hostScenario("idle");
}

TEST_P(WindowsLibrarianTest, OurBoxesComeAndGoWithTheLibrarianShown)
{
    hostScenario("boxes");
}

INSTANTIATE_TEST_SUITE_P(Variants, WindowsLibrarianTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif // _WIN32 && QV_VST_FIXTURE_PROGRAM
