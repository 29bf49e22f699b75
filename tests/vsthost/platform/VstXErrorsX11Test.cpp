// The plug-in's own X errors never reach the host, in our VST host under openbox whose X error
// handler ends the process as GTK's does (a GTK host prints the error and is gone, with its
// unsaved session): the plug-in takes the errors made on its own connection and logs them,
// and the host's handler still gets the host's own, whatever order the handlers were
// installed in. Each scenario runs in a process of its own (VstDesktopX11.h), on an X server
// of its own, with every core busy.

#include "tests/support/BusyCores.h"
#include "tests/vsthost/VstFixtureRoot.h"
#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstStateRecord.h"
#include "tests/vsthost/VstTestHost.h"
#include "tests/vsthost/platform/VstDesktopX11.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
namespace
{

// The word typed into the plug-in's window that switches its diagnostic log on, and the file
// the log then writes in the working folder.
const char* const logWord = ".tapvex";
const char* const logFile = "quorvane_log.txt";

std::string fileText(const char* path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

/** The last "cycle N" a scenario printed, for a failure's message. */
std::string lastCycle(const std::string& output)
{
    const std::size_t at = output.rfind("cycle ");
    return at == std::string::npos ? std::string("none")
                                   : output.substr(at, output.find('\n', at) - at);
}

// The first process: each scenario judged by how its process ended ---------------------------

const char* const erroredOnTheHostsConnection = "on the host's own connection";
const char* const pluginErrorsTaken = "the plug-in's X errors were its own";

class VstDesktopXErrors : public ::testing::TestWithParam<const char*>
{
};

/** The scenario reached its end with none of the plug-in's X errors at the host's handler,
    which then ended the process for the host's own error. */
void expectOnlyTheHostsErrorReachedTheHost(const ScenarioEnding& ending)
{
    EXPECT_TRUE(ending.exited) << "the host ended by signal " << ending.signal << ":\n"
                               << ending.output;
    EXPECT_EQ(ending.status, hostHandlerExitStatus)
        << "the host's own error did not end it through its handler:\n"
        << ending.output;
    EXPECT_NE(ending.output.find(pluginErrorsTaken), std::string::npos) << ending.output;
    EXPECT_EQ(occurrences(ending.output, "the host's X error handler"), 1u) << ending.output;
    EXPECT_NE(ending.output.find(erroredOnTheHostsConnection), std::string::npos)
        << ending.output;
}

// An X request on a window that is gone, made on the plug-in's connection (the host
// destroys its own window, the editor's parent, and then closes the editor, so JUCE destroys a
// window that is no more), reaches the plug-in's log and not the host's handler; a request on
// a window that is gone made on the host's own connection then still reaches the host's
// handler, which ends the process.
TEST_P(VstDesktopXErrors, ThePluginsErrorsStayItsOwnAndTheHostsReachTheHost)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    expectOnlyTheHostsErrorReachedTheHost(
        runScenario(std::string("VstDesktopOrderScenario.") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    HandlerOrders, VstDesktopXErrors,
    ::testing::Values("HostHandlerBeforeThePlugin", "HostHandlerAfterThePlugin",
                      "HostHandlerBeforeThePluginThenThePluginUnloaded",
                      "APassingHandlerOverThePluginsThenThePluginUnloaded",
                      "BothVariantsInOneHost", "BothVariantsInOneHostThenUnloaded"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A headless host (an export tool) on an X server of its own with no window manager: the
// plug-in's librarian lists a bank file that has been damaged, so a box comes up with no editor
// open, and the host restores a record that names that bank. The box is moved about before and
// after the host closes the instance. No window manager means none of its atoms, which the box's
// window looked up and then named as None in its requests. The box outlived the instance until
// JUCE's interface shut down, and the plug-in's handler did not: an answer to a move then sent
// the failed request to the host's handler, which ended the host.
TEST(VstDesktopXErrorsWithoutAWindowManager, ABoxWithNoEditorEndsNoHost)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    expectOnlyTheHostsErrorReachedTheHost(
        runScenario("VstDesktopBareScenario.ABoxWithNoEditorThenTheInstanceClosed"));
}

// The host lives through 50 closings and openings of the editor with the librarian shown,
// while another client moves a window every few milliseconds and drags it a long way as each
// closing begins. Every move makes JUCE walk the parents of each of its windows, and openbox
// destroys the frame of the librarian when the librarian hides with the editor: a walk that
// met that frame ended a GTK host within a few cycles.
TEST(VstDesktopXErrorsUnderLoad, TheHostLivesThroughEditorCyclesWithTheLibrarianShown)
{
    if (underEmulator())
        GTEST_SKIP() << "the desktop scenarios do not run under an emulator";
    const ScenarioEnding ending =
        runScenario("VstDesktopScenario.EditorCyclesWithTheLibrarianWhileAWindowMoves");
    EXPECT_TRUE(ending.exited) << "the host ended by signal " << ending.signal << " at "
                               << lastCycle(ending.output) << ":\n"
                               << ending.output;
    EXPECT_EQ(ending.status, 0) << "the host ended at " << lastCycle(ending.output) << ":\n"
                                << ending.output;
    EXPECT_NE(ending.output.find("[  PASSED  ] 1 test"), std::string::npos) << ending.output;
}

// The scenarios, each in the process runScenario starts --------------------------------------

class VstDesktopScenario : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inScenarioProcess())
            GTEST_SKIP() << "runs in a process of its own (VstDesktopXErrors)";
        desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop->isReady()) << desktop->whyNot();
        busy = std::make_unique<BusyCores>();
        names = builtPluginNames();
        ASSERT_FALSE(names.empty());
    }

    std::unique_ptr<VstTestHost> load(const std::string& name)
    {
        auto host = std::make_unique<VstTestHost>(builtPluginFile(name));
        if (host->effect() == nullptr)
        {
            ADD_FAILURE() << host->error();
            return nullptr;
        }
        host->resume();
        return host;
    }

    /** Opens the editor in the window and waits until it shows there. */
    static bool openEditor(VstTestHost& host, HostWindow& window)
    {
        return host.dispatch(effEditOpen, 0, 0, window.handle()) == 1 &&
               host.idleUntil([&] { return window.childSize() == Size{750, 200}; });
    }

    /** Types the word that switches the plug-in's log on into its window, as a person
        would: a click in the window, then the keys once the plug-in's window has the
        keyboard. The window manager gives the host's window the focus at a first click, and
        on a loaded machine it may do so after the plug-in took it: the click is repeated
        until the plug-in's window keeps the focus, and the word typed again (saying so) when
        the log did not open. */
    bool switchLogOn(VstTestHost& host, HostWindow& window)
    {
        const Window editor = desktop->firstChild(
            static_cast<Window>(reinterpret_cast<std::uintptr_t>(window.handle())));
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            bool focused = false;
            for (int click = 0; click < 5 && !focused; ++click)
            {
                desktop->click(editor, 150, 150);
                focused = host.idleUntil([&] { return desktop->hasFocusWithin(editor); });
            }
            if (!focused)
                return false;
            desktop->type(logWord);
            if (host.idleUntil([] { return std::filesystem::exists(logFile); }))
                return true;
            std::printf("typed the log word, and no log opened: clicking and typing again\n");
        }
        return false;
    }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<BusyCores> busy;
    std::vector<std::string> names;
};

/** The order the handlers come in, and what else happens in the host. */
struct Order
{
    /** The host's handler before the plug-in is loaded (else after it, before the editor
        opens). */
    bool hostHandlerFirst;
    /** Another library's handler, which passes on every error, installed after the editor
        opened. */
    bool passingHandler;
    /** The other variant's plug-in loaded too, with its editor open in a window of its own. */
    bool bothVariants;
    /** The plug-ins closed and unloaded before the host's own error. */
    bool unloaded;
};

class VstDesktopOrderScenario : public VstDesktopScenario
{
protected:
    void run(const Order& order)
    {
        // The host's windows first: our host keeps X errors from ending it until the
        // scenario's own handler goes in.
        auto window = std::make_unique<HostWindow>();
        std::unique_ptr<HostWindow> secondWindow;
        if (order.bothVariants)
        {
            ASSERT_GE(names.size(), 2u);
            secondWindow = std::make_unique<HostWindow>();
        }
        ASSERT_TRUE(window->isOpen());
        if (order.hostHandlerFirst)
            installEndingHostHandler(desktop->display());
        std::unique_ptr<VstTestHost> host = load(names[0]);
        ASSERT_NE(host, nullptr);
        std::unique_ptr<VstTestHost> second;
        if (order.bothVariants)
        {
            second = load(names[1]);
            ASSERT_NE(second, nullptr);
        }
        if (!order.hostHandlerFirst)
            installEndingHostHandler(desktop->display());

        ASSERT_TRUE(openEditor(*host, *window));
        if (order.passingHandler)
            installPassingHandler();
        ASSERT_TRUE(switchLogOn(*host, *window)) << "the log word did not reach the plug-in";
        // The second plug-in's handler goes in last, over the first's, which went in over the
        // second's when the first editor opened.
        if (second != nullptr)
        {
            ASSERT_TRUE(openEditor(*second, *secondWindow));
        }

        // The host destroys the editor's parent, then closes the editor.
        window.reset();
        host->dispatch(effEditClose);
        if (second != nullptr)
        {
            secondWindow.reset();
            second->dispatch(effEditClose);
            second->idle(5);
        }
        EXPECT_TRUE(host->idleUntil(
            [] { return fileText(logFile).find("BadWindow") != std::string::npos; }))
            << "no X error in the plug-in's log:\n"
            << fileText(logFile);
        if (HasFailure())
            return;
        std::printf("%s\n", pluginErrorsTaken);
        std::fflush(stdout);

        if (order.unloaded)
        {
            host.reset();
            second.reset();
        }
        desktop->failARequest();
        ADD_FAILURE() << "the host's own X error did not reach its handler";
    }
};

TEST_F(VstDesktopOrderScenario, HostHandlerBeforeThePlugin)
{
    run({true, false, false, false});
}

TEST_F(VstDesktopOrderScenario, HostHandlerAfterThePlugin)
{
    run({false, false, false, false});
}

// The plug-in puts back the handler it displaced when it goes.
TEST_F(VstDesktopOrderScenario, HostHandlerBeforeThePluginThenThePluginUnloaded)
{
    run({true, false, false, true});
}

// The other library's handler keeps passing errors to the plug-in's, whose code must still be
// there after the host unloaded the plug-in.
TEST_F(VstDesktopOrderScenario, APassingHandlerOverThePluginsThenThePluginUnloaded)
{
    run({true, true, false, true});
}

// Each plug-in installs its handler over the other's in turn: an error neither takes is
// passed from one to the other and back, and must still reach the host's.
TEST_F(VstDesktopOrderScenario, BothVariantsInOneHost)
{
    run({true, false, true, false});
}

TEST_F(VstDesktopOrderScenario, BothVariantsInOneHostThenUnloaded)
{
    run({true, false, true, true});
}

TEST(VstDesktopBareScenario, ABoxWithNoEditorThenTheInstanceClosed)
{
    if (!inScenarioProcess())
        GTEST_SKIP() << "runs in a process of its own (VstDesktopXErrorsWithoutAWindowManager)";
    Desktop desktop(false);
    ASSERT_TRUE(desktop.isReady()) << desktop.whyNot();
    const BusyCores busy;
    const VstFixtureRoot fixture;
    ASSERT_TRUE(fixture.isMade());
    const char* const root = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(std::system((std::string(QV_VST_FIXTURE_TOOL) + " --damage " + root +
                           "/banks/fixture.vl_skbank")
                              .c_str()),
              0);
    const std::vector<std::string> names = builtPluginNames();
    ASSERT_FALSE(names.empty());
    installEndingHostHandler(desktop.display());

    const char* const boxTitle = "Bank Librarian";
    auto host = std::make_unique<VstTestHost>(builtPluginFile(names[0]));
    ASSERT_NE(host->effect(), nullptr) << host->error();
    host->resume();
    host->setChunk(slotRecord(fixture.bankUuid().data()), false);
    Window box = 0;
    ASSERT_TRUE(
        host->idleUntil([&] { return (box = ownShownTopLevel(desktop.display(), boxTitle)) != 0; }))
        << "the box did not come up";
    for (int move = 0; move < 5; ++move)
    {
        desktop.nudge(box);
        host->idle(2);
    }

    // The host closes the instance from its own thread, the box still up, and goes on.
    std::printf("the host closes the instance\n");
    std::fflush(stdout);
    host.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ownShownTopLevel(desktop.display(), boxTitle) != 0 &&
           std::chrono::steady_clock::now() < deadline)
    {
        desktop.nudge(box);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(ownShownTopLevel(desktop.display(), boxTitle), 0u)
        << "the box stayed after its instance closed";
    std::printf("%s\n", pluginErrorsTaken);
    std::fflush(stdout);
    desktop.failARequest();
    ADD_FAILURE() << "the host's own X error did not reach its handler";
}

TEST_F(VstDesktopScenario, EditorCyclesWithTheLibrarianWhileAWindowMoves)
{
    HostWindow window;
    ASSERT_TRUE(window.isOpen());
    installEndingHostHandler(desktop->display());
    std::unique_ptr<VstTestHost> host = load(names[0]);
    ASSERT_NE(host, nullptr);
    WindowMover mover(desktop->name());
    ASSERT_TRUE(mover.isMoving());
    const auto librarianShowing = [&] { return window.topLevelShowing("Bank Librarian"); };
    // As a host's interface loop does: the editor's idle call every few milliseconds while the
    // editor is open, nothing of the plug-in's while it is closed (its own thread runs then).
    const auto untilAsAHost = [&](const std::function<bool()>& condition, bool editorOpen)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (editorOpen)
                host->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    const auto openEditorAsAHost = [&]
    {
        return host->dispatch(effEditOpen, 0, 0, window.handle()) == 1 &&
               untilAsAHost([&] { return window.childSize() == Size{750, 200}; }, true);
    };

    ASSERT_TRUE(openEditorAsAHost());
    for (int cycle = 1; cycle <= 50; ++cycle)
    {
        std::printf("cycle %d\n", cycle);
        std::fflush(stdout);
        // The librarian hides whenever it stops being the active window, and the editor that
        // has just opened may take the activation: then the user shows it again (SHOW BANK
        // LIBRARIAN, at the window's top left).
        if (!librarianShowing())
        {
            ASSERT_TRUE(window.mouseButton(23, 22, true));
            ASSERT_TRUE(window.mouseButton(23, 22, false));
            ASSERT_TRUE(untilAsAHost(librarianShowing, true))
                << "the librarian did not show; " << window.describeTopLevels();
        }
        // The editor closes while the window manager is busy: the other client has just
        // dragged its window a long way, and the window manager destroys the hidden
        // librarian's frame only after those moves, while the plug-in is reading the moves it
        // reports.
        mover.drag(400);
        host->dispatch(effEditClose);
        ASSERT_TRUE(untilAsAHost([&] { return !librarianShowing(); }, false))
            << "the librarian stayed without the editor";
        ASSERT_TRUE(openEditorAsAHost());
    }
    host->dispatch(effEditClose);
    std::printf("the other client moved its window %ld times\n", mover.moves());
}

} // namespace
} // namespace velmora::test
