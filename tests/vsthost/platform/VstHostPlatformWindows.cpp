// Our VST host on Windows: LoadLibraryW and a Win32 window, whose messages the test's thread
// runs as a host's message loop would.

#include "tests/vsthost/VstHostPlatform.h"

#include <windows.h>

#include <string>

namespace velmora::test
{
namespace vsthost
{

void prepare()
{
}

void* loadLibrary(const std::string& path, std::string& error)
{
    std::wstring wide(static_cast<std::size_t>(
                          ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(),
                          static_cast<int>(wide.size()));
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    HMODULE library = ::LoadLibraryW(wide.c_str());
    if (library == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string(::GetLastError());
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void* library)
{
    ::FreeLibrary(static_cast<HMODULE>(library));
}

void pumpMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

} // namespace vsthost

struct HostWindow::Native
{
    HWND window = nullptr;
    /** Where the last press went, on the screen. */
    POINT lastPress{};
};

HostWindow::HostWindow() : native(std::make_unique<Native>())
{
    static const wchar_t className[] = L"QuorvaneTestHostWindow";
    static const bool registered = []
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    if (!registered)
        return;
    native->window = ::CreateWindowExW(0, className, L"Quorvane test host", WS_OVERLAPPEDWINDOW,
                                       0, 0, 800, 300, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
    if (native->window != nullptr)
        ::ShowWindow(native->window, SW_SHOW);
    vsthost::pumpMessages();
}

HostWindow::~HostWindow()
{
    if (native->window != nullptr)
        ::DestroyWindow(native->window);
    vsthost::pumpMessages();
}

bool HostWindow::isOpen() const
{
    return native->window != nullptr;
}

void* HostWindow::handle() const
{
    return native->window;
}

Size HostWindow::childSize() const
{
    vsthost::pumpMessages();
    HWND child = ::GetWindow(native->window, GW_CHILD);
    RECT bounds{};
    if (child == nullptr || !::GetWindowRect(child, &bounds))
        return {0, 0};
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

bool HostWindow::mouseButton(int x, int y, bool press) const
{
    vsthost::pumpMessages();
    HWND child = ::GetWindow(native->window, GW_CHILD);
    if (child == nullptr)
        return false;
    if (press)
    {
        // A person's click comes with the pointer on the spot: JUCE asks the system where the
        // pointer is (whether the mouse is still over a button, where a tooltip goes), and a
        // pointer left elsewhere turns the press into one that slid off the button.
        native->lastPress = {x, y};
        ::ClientToScreen(child, &native->lastPress);
        ::SetCursorPos(native->lastPress.x, native->lastPress.y);
        vsthost::pumpMessages();
    }
    const LPARAM at = MAKELPARAM(x, y);
    const BOOL posted = press ? ::PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, at)
                              : ::PostMessageW(child, WM_LBUTTONUP, 0, at);
    vsthost::pumpMessages();
    return posted != 0;
}

namespace
{
std::string titleOf(HWND window)
{
    char title[256] = {};
    if (window != nullptr)
        ::GetWindowTextA(window, title, static_cast<int>(sizeof title));
    return title;
}

bool ofThisProcess(HWND window)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return window != nullptr && process == ::GetCurrentProcessId();
}

struct WindowSearch
{
    HWND ours;
    const char* title; // null: any title
    int shown;
};

// A plain function: the system calls it with its own calling convention, which a lambda
// cannot take on 32-bit Windows.
BOOL CALLBACK countShownWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    if (window == search->ours || !ofThisProcess(window) || !::IsWindowVisible(window))
        return TRUE;
    if (search->title != nullptr && titleOf(window) != search->title)
        return TRUE;
    ++search->shown;
    return TRUE;
}

int countShown(HWND ours, const char* title)
{
    vsthost::pumpMessages();
    WindowSearch search{ours, title, 0};
    ::EnumWindows(countShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.shown;
}

// One line per window of this process, for a failure's message.
BOOL CALLBACK describeWindow(HWND window, LPARAM context)
{
    if (ofThisProcess(window))
        *reinterpret_cast<std::string*>(context) +=
            " \"" + titleOf(window) + (::IsWindowVisible(window) ? "\" shown;" : "\" hidden;");
    return TRUE;
}
} // namespace

std::string HostWindow::describeTopLevels() const
{
    vsthost::pumpMessages();
    std::string text = "this process's windows:";
    ::EnumWindows(describeWindow, reinterpret_cast<LPARAM>(&text));
    const auto whose = [this](HWND window)
    {
        return window != nullptr && window == ::GetWindow(native->window, GW_CHILD)
                   ? " (the editor)"
                   : ofThisProcess(window) ? " (ours)" : " (another process's)";
    };
    HWND active = ::GetForegroundWindow();
    text += " the active window: \"" + titleOf(active) + "\"" + whose(active);
    HWND pressed = ::WindowFromPoint(native->lastPress);
    text += "; at the last press (" + std::to_string(native->lastPress.x) + ", " +
            std::to_string(native->lastPress.y) + "): \"" + titleOf(pressed) + "\"" +
            whose(pressed);
    POINT pointer{};
    ::GetCursorPos(&pointer);
    text += "; the pointer at (" + std::to_string(pointer.x) + ", " + std::to_string(pointer.y) +
            ")";
    return text;
}

int HostWindow::otherWindowsShown() const
{
    return countShown(native->window, nullptr);
}

// Only this process's windows: the shards of a run share one Wine server, whose window search
// would otherwise find another shard's window of the same title (hidden, say) before ours.
bool HostWindow::topLevelShowing(const std::string& title) const
{
    return countShown(native->window, title.c_str()) > 0;
}

} // namespace velmora::test
