#pragma once

#include <memory>
#include <string>
#include <utility>

namespace velmora::test
{

/** What our VST host does differently on each system: loading a plug-in file (dlopen or
    LoadLibraryW), the window an editor is opened in (an X window or a Win32 one) and letting
    the system's messages run. One implementation is linked (platform/). The test's thread. */
namespace vsthost
{
/** Once, before any plug-in is loaded (X is told that threads will call it). */
void prepare();
/** The loaded file, or null with the reason in `error`. */
void* loadLibrary(const std::string& path, std::string& error);
/** An exported function of the loaded file, or null. */
void* findSymbol(void* library, const char* name);
void unloadLibrary(void* library);
/** Runs the messages waiting for the test's thread (Windows; nothing elsewhere). */
void pumpMessages();
} // namespace vsthost

using Size = std::pair<int, int>;

/** A top-level window of the host's, as a host gives an editor to open in. */
class HostWindow
{
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    /** False when no window could be made (no display). */
    bool isOpen() const;
    /** The native handle to pass with effEditOpen. */
    void* handle() const;
    /** The size of the first child window, or 0 by 0 without one. */
    Size childSize() const;
    /** Presses (or releases) the first mouse button at (x, y) of the plug-in's window, as the
        system reports a click to it. False without a plug-in window. */
    bool mouseButton(int x, int y, bool press) const;
    /** Moves the pointer to (x, y) of the plug-in's window with the first button held, as
        the system reports a drag to it (X11 only). False without a plug-in window. */
    bool mouseDrag(int x, int y) const;

    /** How many other top-level windows of this process are shown besides this one (and its
        frame): the boxes and dialogs a plug-in put up on its own. Windows of other processes
        on the same display (suites run side by side) do not count. */
    int otherWindowsShown() const;
    /** Whether a top-level window of this process with the title is on the screen (a window
        of the plug-in's own beside the editor). */
    bool topLevelShowing(const std::string& title) const;

    /** For a failure's message: this process's top-level windows, shown or not (on Windows
        also the active window, what lies under the last press and where the pointer is). */
    std::string describeTopLevels() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};

} // namespace velmora::test
