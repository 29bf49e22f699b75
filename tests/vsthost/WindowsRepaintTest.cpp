// The editor on a Windows screen follows what changes in it by itself, with nothing uncovering
// the window and no input: the patch a state record names shows within a second of playing,
// and the level meters move while it plays. The pixels are copied from the screen as the
// display shows them; the window is never asked to paint. The system may send the windows no
// vertical blanks at all (Wine sends none), and the plug-in must paint all the same.
//
// The same holds where DXGI gives the plug-in no factory at all: a stand-in dxgi.dll that refuses
// every factory takes the system's place in a host process of its own.
//
// The cases point the user's application-data folder at a root of their own, so they run alone
// (tests/CMakeLists.txt).

#if defined(_WIN32) && defined(QV_VST_FIXTURE_PROGRAM)

#include "VstTestHost.h"

#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/WindowsHostTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// In the editor (750 x 200): the parameter panel, which lists the loaded patch's parameters
// ("(No Parameters)" before), and the volume panel with the input and output meters.
constexpr RECT parameterPanel{305, 32, 747, 150};
constexpr RECT meterPanel{225, 32, 300, 197};
constexpr double pi = 3.14159265358979323846;

long long millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<Milliseconds>(to - from).count();
}

/** Plays host blocks at the pace of the clock, as a host's audio does, with a 1 kHz sine at
    inputs 1 and 2 whose level climbs from 0.1 to 0.9 and falls back every 2 s (a meter never
    shows the same level twice half a second apart); lets the message loop run in between and
    calls the editor's idle every 30 ms. */
class PacedPlayer
{
public:
    explicit PacedPlayer(VstTestHost& playing) : host(playing), start(Clock::now()) {}

    /** Plays until the condition holds or the time is up; whether it held. */
    bool playUntil(const std::function<bool()>& condition, Milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        for (;;)
        {
            if (condition && condition())
                return true;
            if (Clock::now() >= deadline)
                return false;
            step();
        }
    }

    void playFor(Milliseconds span) { playUntil({}, span); }

    /** The largest output sample of the blocks played so far since the last call. */
    float takePeak()
    {
        const float taken = peak;
        peak = 0.0f;
        return taken;
    }

private:
    void step()
    {
        constexpr int frames = VstTestHost::blockSize;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        while (static_cast<double>(played) < elapsed * VstTestHost::sampleRate)
        {
            std::vector<std::vector<float>> inputs(4, std::vector<float>(frames, 0.0f));
            std::vector<std::vector<float>> outputs(2, std::vector<float>(frames, 0.0f));
            for (int i = 0; i < frames; ++i)
            {
                const double t = static_cast<double>(played + i) / VstTestHost::sampleRate;
                const double level = 0.1 + 0.8 * std::fmod(t / 2.0, 1.0);
                inputs[0][i] = inputs[1][i] =
                    static_cast<float>(level * std::sin(2.0 * pi * 1000.0 * t));
            }
            host.process(inputs, outputs, frames);
            for (float x : outputs[0])
                peak = std::max(peak, std::abs(x));
            played += frames;
        }
        vsthost::pumpMessages();
        if (Clock::now() - lastIdle >= Milliseconds(30))
        {
            host.dispatch(effEditIdle);
            lastIdle = Clock::now();
        }
        std::this_thread::sleep_for(Milliseconds(2));
    }

    VstTestHost& host;
    Clock::time_point start;
    Clock::time_point lastIdle{};
    long long played = 0;
    float peak = 0.0f;
};

/** The editor opened in a host window, a patch restored through the state record: the screen
    shows it within a second of its first sound, and the meters move while it plays. */
void showsALoadedPatchAndMovingMeters(const std::string& pluginName)
{
    windows::OpenedEditor opened(pluginName, windows::OpenedEditor::Loop::plugin);
    ASSERT_TRUE(opened.failure().empty()) << opened.failure();
    VstTestHost& host = *opened.host;
    const HWND editor = opened.editor;
    PacedPlayer player(host);

    // The editor as the screen shows it without a patch, once it has settled: the parameter
    // panel stays the same over a third of a second.
    windows::ScreenImage before = windows::copyFromScreen(editor);
    bool settled = false;
    for (const auto deadline = Clock::now() + Milliseconds(20000);
         !settled && Clock::now() < deadline;)
    {
        player.playFor(Milliseconds(330));
        windows::ScreenImage now = windows::copyFromScreen(editor);
        settled = now.width == 750 && now.height == 200 &&
                  now.differingPixels(before, parameterPanel) == 0 &&
                  now.coloursIn(parameterPanel) > 1;
        before = std::move(now);
    }
    ASSERT_TRUE(settled) << "the editor never showed a settled parameter panel on the screen";

    // The patch plays from the first block that carries its sound; the screen must show it
    // (its parameters in the panel) within a second of that.
    host.setChunk(slotRecord(opened.bank.data()), false);
    const auto restored = Clock::now();
    player.takePeak();
    Clock::time_point playing{};
    Clock::time_point shown{};
    player.playUntil(
        [&]
        {
            const auto now = Clock::now();
            if (playing == Clock::time_point{} && player.takePeak() > 0.01f)
                playing = now;
            if (shown == Clock::time_point{} &&
                windows::copyFromScreen(editor).differingPixels(before, parameterPanel) > 0)
                shown = now;
            return shown != Clock::time_point{} ||
                   (playing != Clock::time_point{} && now - playing > Milliseconds(1000));
        },
        Milliseconds(20000));
    ASSERT_NE(playing, Clock::time_point{}) << "the patch the record names never played";
    const long long played = millisecondsBetween(restored, playing);
    if (shown == Clock::time_point{})
    {
        ADD_FAILURE() << "the screen still showed no patch 1 s after it played (it played "
                      << played << " ms after the restore)";
    }
    else
    {
        const long long delay = std::max(0ll, millisecondsBetween(playing, shown));
        std::printf("[ figures  ] played %lld ms after the restore, on the screen %lld ms later\n",
                    played, delay);
        EXPECT_LE(delay, 1000);
    }

    // While it plays, the meters as the screen shows them move.
    player.playFor(Milliseconds(300));
    const windows::ScreenImage first = windows::copyFromScreen(editor);
    player.playFor(Milliseconds(500));
    const windows::ScreenImage second = windows::copyFromScreen(editor);
    const int moved = second.differingPixels(first, meterPanel);
    std::printf("[ figures  ] %d pixels of the meter panel changed in 0.5 s\n", moved);
    EXPECT_GT(moved, 0) << "the meters stood still on the screen while the patch played";

    host.dispatch(effEditClose);
    host.idle(2);
}

#ifdef QV_NO_DXGI_LIBRARY
/** Set in the host process of the case without DXGI: the plug-in's name. */
const char* const noDxgiVariable = "QV_WINDOWS_NO_DXGI_SCENARIO";

/** The folder of the stand-in dxgi.dll, as Windows takes it. */
std::wstring standInFolder()
{
    std::wstring path = windows::windowsPath(QV_NO_DXGI_LIBRARY);
    return path.substr(0, path.find_last_of(L'\\'));
}

TEST(WindowsRepaintScenario, PaintsWhereDxgiGivesNoFactory)
{
    const char* pluginName = std::getenv(noDxgiVariable);
    if (pluginName == nullptr)
        GTEST_SKIP() << "runs in a host process of its own (WindowsRepaintTest)";
    // The stand-in's folder is searched before the system's: the plug-in imports the stand-in,
    // which refuses every factory, as DXGI does where it has none (a 32-bit Wine, a remote
    // session).
    ASSERT_TRUE(::SetDllDirectoryW(standInFolder().c_str()));
    HMODULE standIn = ::LoadLibraryW(windows::windowsPath(QV_NO_DXGI_LIBRARY).c_str());
    ASSERT_NE(standIn, nullptr) << "error " << ::GetLastError();
    using Count = LONG(WINAPI*)();
    const auto refused = reinterpret_cast<Count>(
        reinterpret_cast<void*>(::GetProcAddress(standIn, "qvFactoriesRefused")));
    ASSERT_NE(refused, nullptr) << "the system's DXGI came in the stand-in's place";

    showsALoadedPatchAndMovingMeters(pluginName);
    EXPECT_GT(refused(), 0) << "the plug-in never asked the stand-in for a factory";
}

/** Wine takes a DXGI of its own unless told to take the one it finds first: while the object
    lives, this program's processes started from then on are told so (the setting is read when
    a process starts; the processes it starts in turn are other programs, and take Wine's). */
class ScopedWineTakesFoundDxgi
{
public:
    ScopedWineTakesFoundDxgi()
    {
        wchar_t self[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        const std::wstring program = self;
        key = L"Software\\Wine\\AppDefaults\\" + program.substr(program.find_last_of(L'\\') + 1) +
              L"\\DllOverrides";
        const wchar_t order[] = L"native,builtin";
        ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"dxgi", REG_SZ, order, sizeof order);
    }
    ~ScopedWineTakesFoundDxgi() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"dxgi"); }
    ScopedWineTakesFoundDxgi(const ScopedWineTakesFoundDxgi&) = delete;
    ScopedWineTakesFoundDxgi& operator=(const ScopedWineTakesFoundDxgi&) = delete;

private:
    std::wstring key;
};
#endif

class WindowsRepaintTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(WindowsRepaintTest, TheScreenShowsALoadedPatchAndMovingMetersWithNothingUncovered)
{
    showsALoadedPatchAndMovingMeters(GetParam());
}

#ifdef QV_NO_DXGI_LIBRARY
// In a host process of its own, where the plug-in's DXGI is the stand-in.
TEST_P(WindowsRepaintTest, WhereDxgiGivesNoFactoryTheEditorOpensAndShowsALoadedPatch)
{
    ScopedWineTakesFoundDxgi foundDxgi;
    windows::ChildProcess host("WindowsRepaintScenario.PaintsWhereDxgiGivesNoFactory",
                               noDxgiVariable, GetParam());
    ASSERT_TRUE(host.started());
    const bool ended = host.waitForEnd(std::chrono::seconds(120));
    const std::string output = host.output();
    host.relayFigures();
    ASSERT_TRUE(ended) << "the host still ran after 120 s:\n" << output;
    EXPECT_EQ(host.exitCode(), 0u) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
#endif

INSTANTIATE_TEST_SUITE_P(Variants, WindowsRepaintTest, ::testing::ValuesIn(builtPluginNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

} // namespace
} // namespace velmora::test

#endif // _WIN32 && QV_VST_FIXTURE_PROGRAM
