// Every window the plug-in puts on the X server gives back its colormap when it goes: the
// server's count of the plug-in's colormaps (X-Resource extension) stays where it was after
// the first opening, through many openings of the editor with the librarian shown and many
// pop-up menus. Each colormap held costs the X server tens of kB until the host quits. Runs in
// a process of its own on an X server of its own under openbox (VstDesktopX11.h).

#include "tests/support/BusyCores.h"
#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstTestHost.h"
#include "tests/vsthost/platform/VstDesktopX11.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test
{
namespace
{

constexpr int editorCycles = 100;
constexpr int menus = 50;
/** What may differ between the two counts: windows that happen to be up at one count and
    not at the other (a tooltip, a menu on its way off the screen). */
constexpr int slack = 3;

TEST(VstDesktopColormaps, EveryWindowGivesBackItsColormap)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    const ScenarioEnding ending =
        runScenario("VstDesktopColormapScenario.EditorCyclesAndMenusWithTheLibrarianShown");
    EXPECT_TRUE(ending.exited) << "ended by signal " << ending.signal << ":\n" << ending.output;
    EXPECT_EQ(ending.status, 0) << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
}

TEST(VstDesktopColormapScenario, EditorCyclesAndMenusWithTheLibrarianShown)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "runs in a process of its own (VstDesktopColormaps)";
    const Desktop desktop;
    ASSERT_TRUE(desktop.isReady()) << desktop.whyNot();
    const BusyCores busy;
    // A host that keeps X errors from ending it: this case counts colormaps only.
    HostWindow window;
    ASSERT_TRUE(window.isOpen());
    const std::vector<std::string> names = builtPluginNames();
    ASSERT_FALSE(names.empty());
    VstTestHost host(builtPluginFile(names[0]));
    ASSERT_NE(host.effect(), nullptr) << host.error();
    host.resume();

    const auto hostWindow = static_cast<Window>(reinterpret_cast<std::uintptr_t>(window.handle()));
    const auto librarianShowing = [&] { return window.topLevelShowing("Bank Librarian"); };
    const auto menuShowing = [&] { return window.topLevelShowing("menu"); };
    const auto openEditor = [&]
    {
        return host.dispatch(effEditOpen, 0, 0, window.handle()) == 1 &&
               host.idleUntil([&] { return window.childSize() == Size{750, 200}; });
    };
    // SHOW BANK LIBRARIAN, at the window's top left, when the librarian is not up: it hides
    // whenever it stops being the active window, which an editor just opened may take.
    const auto showLibrarian = [&]
    {
        if (librarianShowing())
            return true;
        window.mouseButton(23, 22, true);
        window.mouseButton(23, 22, false);
        return host.idleUntil(librarianShowing);
    };
    const auto colormaps = [&] { return desktop.colormapsOfOwner(desktop.firstChild(hostWindow)); };

    ASSERT_TRUE(openEditor());
    ASSERT_TRUE(showLibrarian()) << window.describeTopLevels();
    const int first = colormaps();
    ASSERT_GE(first, 1) << "the X server told no colormap of the plug-in's";

    int menusOpened = 0;
    for (int cycle = 1; cycle <= editorCycles; ++cycle)
    {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(showLibrarian()) << window.describeTopLevels();
        if (menusOpened < menus && cycle % 2 == 0)
        {
            // The preset list's menu, opened with a click on the box and closed with a click
            // beside it.
            window.mouseButton(635, 14, true);
            window.mouseButton(635, 14, false);
            ASSERT_TRUE(host.idleUntil(menuShowing))
                << "no menu came up; " << window.describeTopLevels();
            window.mouseButton(400, 120, true);
            window.mouseButton(400, 120, false);
            ASSERT_TRUE(host.idleUntil([&] { return !menuShowing(); }))
                << "the menu stayed; " << window.describeTopLevels();
            ++menusOpened;
        }
        host.dispatch(effEditClose);
        ASSERT_TRUE(host.idleUntil([&] { return !librarianShowing(); }));
        ASSERT_TRUE(openEditor());
    }
    ASSERT_TRUE(showLibrarian()) << window.describeTopLevels();
    const int last = colormaps();
    std::printf("the plug-in's colormaps: %d after the first opening, %d after %d openings and "
                "%d menus\n",
                first, last, editorCycles, menusOpened);
    EXPECT_EQ(menusOpened, menus);
    EXPECT_LE(last, first + slack);
    host.dispatch(effEditClose);
}

} // namespace
} // namespace velmora::test
