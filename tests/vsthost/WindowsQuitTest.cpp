// A Win32 host process ends when its window is closed, whatever box of the plug-in is up. The
// host is a program as Win32 programs are written: a main window whose WM_CLOSE closes the
// editor and destroys the window, PostQuitMessage, a GetMessage loop, effClose after the loop,
// and effEditIdle every 30 ms from a window timer. Each case runs that host in a process of its
// own (this program again, for the scenario case), puts a box up in it, sends WM_CLOSE to its
// window and waits at most 10 s for the process to end: a host whose WM_QUIT the plug-in took
// runs on for good, and is then a failed case, not a stalled run.
//
// Each case gives the plug-in a settings root of its own (for the question, with a damaged
// librarian state in it) by pointing the user's application-data folder there, a setting
// every process of the user sees: the cases run alone (tests/CMakeLists.txt).

#if defined(_WIN32)

#include "VstTestHost.h"

#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/WindowsHostTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

/** Set in the host process of one case: "<plug-in>:<box>:<order>". */
const char* const scenarioVariable = "QV_WINDOWS_QUIT_SCENARIO";

/** The boxes a user can have up when closing the host, and the titles they come up with.
    The text entry of the prompt service has no caller in the plug-in, so no user reaches it. */
struct Box
{
    const char* name;
    const char* title;
};

const Box boxes[] = {
    // + > Load Bank File... in the librarian: the system's own file dialog.
    {"chooser", "Choose a Skarnel bank file to load"},
    // The librarian's + menu.
    {"menu", "menu"},
    // A state record whose bank is not loaded, restored with the editor open.
    {"alert", "Missing patch"},
    // A damaged librarian state, found when the instance starts.
    {"question", "Load Banks Failure"},
    // SAVE PRESET AS.
    {"name", "Enter Preset Name"},
};

/** Where the host posts WM_QUIT: after effEditClose (as most hosts do), or before it (a host
    that closes its child windows while the quit is already on its way). */
enum class Order
{
    closeThenQuit,
    quitThenClose
};

const char* orderName(Order order)
{
    return order == Order::closeThenQuit ? "closeThenQuit" : "quitThenClose";
}

// ---- The host process of one case -------------------------------------------------------

struct ScenarioHost
{
    VstTestHost* plugin = nullptr;
    Order order = Order::closeThenQuit;
};
ScenarioHost scenario;

LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_TIMER:
        if (scenario.plugin != nullptr)
            scenario.plugin->dispatch(effEditIdle);
        return 0;
    case WM_CLOSE:
        ::KillTimer(window, 1);
        if (scenario.order == Order::quitThenClose)
            ::PostQuitMessage(0);
        if (scenario.plugin != nullptr)
            scenario.plugin->dispatch(effEditClose);
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (scenario.order == Order::closeThenQuit)
            ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND makeHostWindow()
{
    static const wchar_t className[] = L"QuorvaneQuittingHost";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = hostWindowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    ::RegisterClassW(&windowClass);
    HWND window =
        ::CreateWindowExW(0, className, L"Quorvane quitting host", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                          300, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr)
        ::ShowWindow(window, SW_SHOW);
    return window;
}

/** Runs the host's messages (its timer calls effEditIdle) until the condition holds; false
    after 30 s. */
bool runUntil(const std::function<bool()>& condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        vsthost::pumpMessages();
        std::this_thread::sleep_for(Milliseconds(5));
    }
    return true;
}

HWND waitForShown(const std::string& title)
{
    HWND found = nullptr;
    runUntil([&] { return (found = windows::shownTopLevel(title)) != nullptr; });
    return found;
}

/** Puts the box up in the host's running editor. */
void putUp(const std::string& box, VstTestHost& plugin, HWND editor)
{
    if (box == "alert")
    {
        plugin.setChunk(slotRecord(std::vector<std::uint8_t>(16, 0x5a).data()), false);
    }
    else if (box == "name")
    {
        windows::clickAt(editor, 539, 14); // SAVE PRESET AS
    }
    else if (box == "chooser" || box == "menu")
    {
        windows::clickAt(editor, 23, 22); // SHOW BANK LIBRARIAN
        HWND librarian = waitForShown("Bank Librarian");
        ASSERT_NE(librarian, nullptr)
            << "the librarian did not open; " << windows::describeShownTopLevels();
        // The + button, below the window's title bar (26) inside its border (4).
        windows::clickAt(librarian, 21, 46);
        if (box == "menu")
            return;
        HWND menu = waitForShown("menu");
        ASSERT_NE(menu, nullptr) << "the + menu did not open; "
                                 << windows::describeShownTopLevels();
        // A menu takes no release within its first quarter second (as a click that opened it).
        const auto opened = Clock::now();
        runUntil([&] { return Clock::now() - opened > Milliseconds(400); });
        RECT area{};
        ::GetClientRect(menu, &area);
        // "Load Bank File...", the first of its two items.
        windows::clickAt(menu, area.right / 2, 2 + (area.bottom - 4) / 4);
    }
}

TEST(WindowsQuitScenario, HostsTheBoxUntilItsWindowCloses)
{
    const char* setting = std::getenv(scenarioVariable);
    if (setting == nullptr)
        GTEST_SKIP() << "runs in a host process of its own (WindowsQuitTest)";
    std::string text = setting;
    const std::size_t first = text.find(':');
    const std::size_t second = text.find(':', first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    const std::string pluginName = text.substr(0, first);
    const std::string box = text.substr(first + 1, second - first - 1);
    scenario.order = text.substr(second + 1) == orderName(Order::quitThenClose)
                         ? Order::quitThenClose
                         : Order::closeThenQuit;
    const auto found = std::find_if(std::begin(boxes), std::end(boxes),
                                    [&](const Box& b) { return box == b.name; });
    ASSERT_NE(found, std::end(boxes)) << box;

    auto plugin = std::make_unique<VstTestHost>(builtPluginFile(pluginName));
    ASSERT_NE(plugin->effect(), nullptr) << plugin->error();
    plugin->resume();
    HWND window = makeHostWindow();
    ASSERT_NE(window, nullptr);
    scenario.plugin = plugin.get();
    ::SetTimer(window, 1, 30, nullptr);
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, window), 1);
    HWND editor = nullptr;
    ASSERT_TRUE(runUntil([&] { return (editor = ::GetWindow(window, GW_CHILD)) != nullptr; }));

    putUp(box, *plugin, editor);
    ASSERT_NE(waitForShown(found->title), nullptr)
        << "the box did not come up; " << windows::describeShownTopLevels();

    // The test's process sends WM_CLOSE now; the host runs as a Win32 program does.
    std::printf("ready %llu\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    std::fflush(stdout);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    scenario.plugin = nullptr;
    plugin.reset();
    std::printf("host loop ended\n");
    std::fflush(stdout);
}

// ---- The cases ----------------------------------------------------------------------------

struct QuitCase
{
    std::string plugin;
    const Box* box;
    Order order;
};

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << c.plugin << ", " << c.box->name << ", " << orderName(c.order);
}

class WindowsQuitTest : public ::testing::TestWithParam<QuitCase>
{
};

TEST_P(WindowsQuitTest, TheHostProcessEndsWithinTenSecondsOfWmClose)
{
    const QuitCase& c = GetParam();
    const std::string box = c.box->name;
    windows::ScopedAppDataRoot root;
    ASSERT_TRUE(root.isMade());
    if (box == "question")
    {
        ASSERT_TRUE(::CreateDirectoryW(root.settingsFolder().c_str(), nullptr));
        std::ofstream((root.settingsFolder() + L"\\Quorvane_Banks.vl_bankmgr").c_str(),
                      std::ios::binary)
            << "not a librarian state";
    }

    windows::ChildProcess host("WindowsQuitScenario.HostsTheBoxUntilItsWindowCloses",
                               scenarioVariable, c.plugin + ":" + box + ":" + orderName(c.order));
    ASSERT_TRUE(host.started());
    const std::string ready = host.waitForLine("ready ", std::chrono::seconds(120));
    ASSERT_FALSE(ready.empty()) << "the host never had the box up:\n" << host.output();
    HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(ready)));

    ASSERT_TRUE(::PostMessageW(window, WM_CLOSE, 0, 0));
    const auto closed = Clock::now();
    const bool ended = host.waitForEnd(std::chrono::seconds(10));
    const long long took = std::chrono::duration_cast<Milliseconds>(Clock::now() - closed).count();
    std::printf("[ figures  ] %s, %s: %s %lld ms after WM_CLOSE\n", box.c_str(), orderName(c.order),
                ended ? "ended" : "still running", took);
    ASSERT_TRUE(ended) << "the host process still ran 10 s after WM_CLOSE:\n" << host.output();
    EXPECT_EQ(host.exitCode(), 0u) << host.output();
    EXPECT_NE(host.output().find("host loop ended"), std::string::npos) << host.output();
}

/** Every box with the instrument; the file chooser, the box that once kept the host alive,
    with the effect as well, and with the quit posted before the editor closes. */
std::vector<QuitCase> quitCases()
{
    std::vector<QuitCase> cases;
    const std::vector<std::string> plugins = builtPluginNames();
    for (const std::string& plugin : plugins)
        for (const Box& box : boxes)
        {
            const bool chooser = std::string(box.name) == "chooser";
            if (!chooser && plugin != plugins.front())
                continue;
            cases.push_back({plugin, &box, Order::closeThenQuit});
            if (chooser)
                cases.push_back({plugin, &box, Order::quitThenClose});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Boxes, WindowsQuitTest, ::testing::ValuesIn(quitCases()),
                         [](const ::testing::TestParamInfo<QuitCase>& info) {
                             return info.param.plugin + "_" + info.param.box->name + "_" +
                                    orderName(info.param.order);
                         });

} // namespace
} // namespace velmora::test

#endif // _WIN32
