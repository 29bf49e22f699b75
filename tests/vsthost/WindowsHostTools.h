#pragma once
// What the Windows host cases need beyond our VST host: a settings root of their own, the
// screen's pixels, this program started again as a host process of its own, and the plug-in's
// windows found and clicked as the system reports a click. Windows only.

#if defined(_WIN32)

#include <windows.h>

#include "tests/vsthost/VstHostPlatform.h"
#include "tests/vsthost/VstTestHost.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test::windows
{

/** A build path (which may use '/') as Windows takes it. */
std::wstring windowsPath(const std::string& path);

/** Points the current user's application-data folder (where the plug-in keeps its settings)
    at a new empty folder while the object lives, and back afterwards. The setting belongs to the
    user, so every process of the user sees it meanwhile: only cases that run alone use it. */
class ScopedAppDataRoot
{
public:
    ScopedAppDataRoot();
    ~ScopedAppDataRoot();
    ScopedAppDataRoot(const ScopedAppDataRoot&) = delete;
    ScopedAppDataRoot& operator=(const ScopedAppDataRoot&) = delete;

    /** False when the folder or the setting could not be made. */
    bool isMade() const { return made; }
    /** The folder, as a Windows path. */
    const std::wstring& path() const { return root; }
    /** The plug-in's settings folder below it. */
    std::wstring settingsFolder() const;

    /** A value of the user's registry as it was before, to put back. */
    struct SavedValue
    {
        std::wstring key;
        bool existed = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };

private:
    std::wstring root;
    std::vector<SavedValue> saved;
    bool made = false;
};

/** Lays out the bank of our fixture program, with a patch in slot 0 that plays input 1, listed
    in the librarian state under `root`; the bank's identity, or an empty vector on failure. */
std::vector<std::uint8_t> layOutFixtureBank(const std::wstring& root);

/** Pixels copied from the screen (the screen's device context, as the display shows them; the
    window is not asked to paint), 0x00RRGGBB, row by row. */
struct ScreenImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    /** How many pixels of the rectangle (in this image's coordinates) differ from `other`. */
    int differingPixels(const ScreenImage& other, RECT area) const;
    /** How many different colours the rectangle holds (up to `enough`). */
    int coloursIn(RECT area, int enough = 16) const;
};

/** The screen's pixels where the window lies now. */
ScreenImage copyFromScreen(HWND window);

/** The first top-level window of this process shown with that title, or null. */
HWND shownTopLevel(const std::string& title);
/** The shown top-level windows of this process, for a failure's message. */
std::string describeShownTopLevels();

/** A press and release of the first mouse button at (x, y) of the window's client area, as
    the system reports a click: the pointer is put there first (JUCE asks where it is). */
void clickAt(HWND window, int x, int y);
/** A press and release of the key, as the system reports them to the window. */
void pressKey(HWND window, WPARAM virtualKey);

/** The time this process has spent on all its threads' cores so far. */
std::chrono::nanoseconds processorTime();

/** Runs this thread's messages as a Win32 host's loop does, asleep until a message comes, and
    calls `idle` every 30 ms (as a host's timer calls effEditIdle), until the condition holds
    (checked after each wake-up; none: until the limit); whether it held. */
bool hostMessagesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                       const std::function<void()>& idle);

/** A plug-in's editor open in a host window, resumed, with the fixture's bank laid out under a
    settings root of its own (ScopedAppDataRoot: only cases that run alone use it). */
class OpenedEditor
{
public:
    /** How the host waits for the editor: through the plug-in's loop (VstTestHost::idleUntil),
        or as a Win32 host's loop does (hostMessagesUntil with effEditIdle). */
    enum class Loop
    {
        plugin,
        win32Host
    };

    OpenedEditor(const std::string& pluginName, Loop loop);
    /** The plug-in made and resumed in the host, its editor not yet open (openEditor). */
    explicit OpenedEditor(const std::string& pluginName);
    OpenedEditor(const OpenedEditor&) = delete;
    OpenedEditor& operator=(const OpenedEditor&) = delete;

    /** What failed, or empty when the editor shows at 750 by 200 (or, not yet opened, when
        the plug-in was made). */
    const std::string& failure() const { return failed; }
    /** Opens the editor in the host window; what failed, or empty. */
    std::string openEditor(Loop loop);

    ScopedAppDataRoot root;
    /** The fixture bank's identity. */
    std::vector<std::uint8_t> bank;
    /** Made once the bank is laid out: the plug-in reads its settings as it is made. */
    std::unique_ptr<VstTestHost> host;
    HostWindow window;
    /** The editor's window, the host window's child. */
    HWND editor = nullptr;

private:
    /** Makes the plug-in in the host; what failed, or empty. */
    std::string make(const std::string& pluginName);

    std::string failed;
};

/** This program started again for one test in a process of its own, its output going to a
    file; ended (killed) with the object if it still runs. */
class ChildProcess
{
public:
    /** Starts it with `--gtest_filter=<filter>` and the variable set to the value. */
    ChildProcess(const std::string& filter, const std::string& variable, const std::string& value);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process != nullptr; }
    /** What it printed so far. */
    std::string output() const;
    /** Prints the lines of figures it printed so far ("[ figures  ] ..."), for this case's
        output. */
    void relayFigures() const;
    /** Waits until a line of its output starts with `prefix`; the rest of that line, or an empty
        string at the deadline or when the process ended first. */
    std::string waitForLine(const std::string& prefix, std::chrono::milliseconds limit) const;
    /** Waits for the process to end; true when it ended within the limit. */
    bool waitForEnd(std::chrono::milliseconds limit) const;
    /** Its exit code once ended. */
    DWORD exitCode() const;

private:
    HANDLE process = nullptr;
    std::wstring outputPath;
};

} // namespace velmora::test::windows

#endif // _WIN32
