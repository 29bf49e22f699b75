#pragma once

// What the desktop cases of our VST host share (X11 systems): a scenario run in a process of
// its own, a desktop of its own under openbox, a host X error handler that ends the process as
// GTK's does, a second client that keeps moving a window, and the X server's count of what a
// client holds.
//
// A scenario may end the process on purpose (the host's handler) or by a fault. So each runs
// in this program started again for that one case, on an X server of its own, and the case in
// the first process judges how that process ended.

#include "tests/support/PrivateXServer.h"
#include "tests/support/ScenarioProcess.h"

// Xlib's window type without Xlib's header (see PrivateXServer.h).
typedef unsigned long Window;

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace velmora::test
{

/** Set, to the scenario's working folder, in the process a desktop case starts. */
inline constexpr const char* desktopScenarioVariable = "QV_VST_DESKTOP_SCENARIO";

/** Runs this program for the one desktop scenario `filter` names ("Suite.Case"). */
inline ScenarioEnding runScenario(const std::string& filter)
{
    return runScenario(filter, desktopScenarioVariable);
}

/** True in a process a desktop case started: the scenario suites run only there. */
inline bool inScenarioProcess()
{
    return inScenarioProcess(desktopScenarioVariable);
}

/** The shown top-level window of this process with the title (a window of the plug-in's own
    beside the editor), 0 when there is none. */
Window ownShownTopLevel(Display* display, const std::string& title);

/** Whether this tree's programs run under an emulator (too slow for the desktop cases). */
bool underEmulator();

/** The exit status of a process the host's X error handler ended. */
constexpr int hostHandlerExitStatus = 42;

/** Installs the host's X error handler: like GTK's, it names the error and ends the process
    (exit status hostHandlerExitStatus). It says whether the error came on `hostConnection`
    (one of the host's own) or on another connection. Call again to install it once more. */
void installEndingHostHandler(Display* hostConnection);

/** Installs a handler of another library's that passes every error on to the handler it
    displaced, after saying so, as a plug-in that logs X errors might. */
void installPassingHandler();

/** An X server of the scenario's own with openbox managing it; DISPLAY names it from the
    constructor on, so a plug-in loaded afterwards draws there. Its connection is one of the
    host's. Input goes through XTest, as a person's hands reach every client. */
class Desktop
{
public:
    /** Without a window manager the server stays bare, as a headless host's private one is:
        none of the atoms a window manager makes exists there. */
    explicit Desktop(bool withWindowManager = true);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isReady() const { return ready; }
    std::string whyNot() const { return server.whyNot(); }
    Display* display() const { return server.display(); }
    const std::string& name() const { return server.name(); }

    /** The first child of the window (the plug-in's window in the host's), 0 without one. */
    Window firstChild(Window window) const;
    /** Moves the pointer to (x, y) of the window and clicks the first button there. */
    void click(Window window, int x, int y) const;
    /** Moves the pointer to (x, y) of the window and turns the mouse wheel down by `notches`
        steps there. */
    void scrollDown(Window window, int x, int y, int notches) const;
    /** Whether the server's keyboard focus is the window or one inside it. */
    bool hasFocusWithin(Window window) const;
    /** Presses and releases the keys that type the text (letters and "."). */
    void type(const std::string& text) const;
    /** Makes an X error on this connection: a request on a window that is gone, read back. */
    void failARequest() const;
    /** Moves the window by a few pixels, as a hand or a window manager may, when it is still
        there: a window gone meanwhile is no error of the host's. */
    void nudge(Window window) const;

    /** How many colormaps the X server holds for the client that made the window (through
        the X-Resource extension); -1 when it cannot tell. */
    int colormapsOfOwner(Window window) const;

    /** Asks the server to report every ring of the keyboard bell, by any client (through the
        XKEYBOARD extension); false when it cannot. */
    bool watchBell();
    /** How often the bell rang since watchBell(). */
    int bellsRung();

private:
    PrivateXServer server;
    bool ready = false;
    int bellEventType = -1;
    int bells = 0;
};

/** A second client on the display with an ordinary window of its own (framed by the window
    manager), which it moves back and forth every few milliseconds until the object goes, as a
    busy desktop does: every move is work for the window manager, and each move of the frame
    reaches every client that watches the screen's top-level windows. The connection is safe to
    use from two threads (vsthost::prepare). */
class WindowMover
{
public:
    explicit WindowMover(const std::string& displayName);
    ~WindowMover();
    WindowMover(const WindowMover&) = delete;
    WindowMover& operator=(const WindowMover&) = delete;

    /** False when its connection or window could not be made. */
    bool isMoving() const { return moving.load(); }
    /** Drags the window a long way at once, as a hand drags a window: `steps` moves sent
        together, which the window manager then carries out one after the other. Any thread. */
    void drag(int steps);
    /** How many moves it has made so far. */
    long moves() const { return moveCount.load(); }

private:
    void run();

    Display* connection = nullptr;
    Window moved = 0;
    std::atomic<bool> moving{false};
    std::atomic<bool> stop{false};
    std::atomic<long> moveCount{0};
    std::thread thread;
};

class HostWindow;
class VstTestHost;

/** Presses SHOW BANK LIBRARIAN, at the editor's top left in `window`, until the librarian
    shows, three times at most: it hides whenever it stops being the active window, which an
    editor just opened may take, and then the user shows it again. Its window, 0 if it never
    showed. */
Window showLibrarianByHand(const Desktop& desktop, const HostWindow& window, VstTestHost& host);

} // namespace velmora::test
