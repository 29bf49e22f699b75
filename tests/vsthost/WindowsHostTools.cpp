// The Windows host cases' tools (WindowsHostTools.h). Built on Windows only.

#if defined(_WIN32)

#include "tests/vsthost/WindowsHostTools.h"

#include "tests/vsthost/VstHostPlatform.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace velmora::test::windows
{
namespace
{

std::wstring wide(const std::string& text)
{
    std::wstring converted(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.c_str(),
                                                       static_cast<int>(text.size()), nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), converted.data(),
                          static_cast<int>(converted.size()));
    return converted;
}

std::string narrow(const std::wstring& text)
{
    std::string converted(
        static_cast<std::size_t>(::WideCharToMultiByte(
            CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), converted.data(),
                          static_cast<int>(converted.size()), nullptr, nullptr);
    return converted;
}

std::vector<std::uint8_t> readFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void removeTree(const std::wstring& folder)
{
    // Double NUL-terminated, as the shell wants it.
    std::wstring from = folder;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

const wchar_t* const userFoldersKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t* const legacyFoldersKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

using SavedValue = ScopedAppDataRoot::SavedValue;

SavedValue saveAppData(const wchar_t* key)
{
    SavedValue value;
    value.key = key;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key, L"AppData", RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                       nullptr, &size) != ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    value.existed = ::RegGetValueW(HKEY_CURRENT_USER, key, L"AppData", RRF_RT_ANY | RRF_NOEXPAND,
                                   &value.type, value.data.data(), &size) == ERROR_SUCCESS;
    value.data.resize(size);
    return value;
}

void restoreAppData(const SavedValue& value)
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, value.key.c_str(), 0, KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS)
        return;
    if (value.existed)
        ::RegSetValueExW(opened, L"AppData", 0, value.type, value.data.data(),
                         static_cast<DWORD>(value.data.size()));
    else
        ::RegDeleteValueW(opened, L"AppData");
    ::RegCloseKey(opened);
}

bool setAppData(const wchar_t* key, DWORD type, const std::wstring& folder)
{
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result =
        ::RegSetValueExW(opened, L"AppData", 0, type, reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

std::string titleOf(HWND window)
{
    wchar_t title[256] = {};
    ::GetWindowTextW(window, title, 256);
    return narrow(title);
}

bool ofThisProcess(HWND window)
{
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process == ::GetCurrentProcessId();
}

struct TitleSearch
{
    const std::string* title;
    HWND found;
    std::string listed;
};

// Plain functions: the system calls them with its own calling convention, which a lambda
// cannot take on 32-bit Windows.
BOOL CALLBACK findShown(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<TitleSearch*>(context);
    if (!ofThisProcess(window) || !::IsWindowVisible(window))
        return TRUE;
    if (search->title == nullptr)
    {
        search->listed += " \"" + titleOf(window) + "\"";
        return TRUE;
    }
    if (titleOf(window) != *search->title)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

std::wstring windowsPath(const std::string& path)
{
    std::wstring converted = wide(path);
    std::replace(converted.begin(), converted.end(), L'/', L'\\');
    return converted;
}

ScopedAppDataRoot::ScopedAppDataRoot()
{
    wchar_t temp[MAX_PATH] = {};
    if (::GetTempPathW(MAX_PATH, temp) == 0)
        return;
    static int count = 0;
    root = std::wstring(temp) + L"qv-appdata-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++count);
    if (!::CreateDirectoryW(root.c_str(), nullptr))
        return;
    saved = {saveAppData(userFoldersKey), saveAppData(legacyFoldersKey)};
    made = setAppData(userFoldersKey, REG_EXPAND_SZ, root) &&
           setAppData(legacyFoldersKey, REG_SZ, root);
}

ScopedAppDataRoot::~ScopedAppDataRoot()
{
    for (const SavedValue& value : saved)
        restoreAppData(value);
    if (!root.empty())
        removeTree(root);
}

std::wstring ScopedAppDataRoot::settingsFolder() const
{
    return root + L"\\Velmora_Quorvane_1";
}

std::vector<std::uint8_t> layOutFixtureBank(const std::wstring& root)
{
#ifdef QV_VST_FIXTURE_PROGRAM
    const std::wstring program = windowsPath(QV_VST_FIXTURE_PROGRAM);
    std::wstring command = L"\"" + program + L"\" \"" + root + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info))
        return {};
    ::CloseHandle(info.hThread);
    const bool ended = ::WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0;
    DWORD code = 1;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    if (!ended || code != 0)
        return {};
    std::vector<std::uint8_t> uuid = readFile(root + L"\\bank.uuid");
    if (uuid.size() != 16)
        uuid.clear();
    return uuid;
#else
    (void)root;
    return {};
#endif
}

int ScreenImage::differingPixels(const ScreenImage& other, RECT area) const
{
    int differing = 0;
    for (int y = std::max(0, static_cast<int>(area.top));
         y < std::min({height, other.height, static_cast<int>(area.bottom)}); ++y)
        for (int x = std::max(0, static_cast<int>(area.left));
             x < std::min({width, other.width, static_cast<int>(area.right)}); ++x)
            if (pixels[static_cast<std::size_t>(y * width + x)] !=
                other.pixels[static_cast<std::size_t>(y * other.width + x)])
                ++differing;
    return differing;
}

int ScreenImage::coloursIn(RECT area, int enough) const
{
    std::set<std::uint32_t> colours;
    for (int y = std::max(0, static_cast<int>(area.top));
         y < std::min(height, static_cast<int>(area.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(area.left));
             x < std::min(width, static_cast<int>(area.right)); ++x)
        {
            colours.insert(pixels[static_cast<std::size_t>(y * width + x)]);
            if (static_cast<int>(colours.size()) >= enough)
                return enough;
        }
    return static_cast<int>(colours.size());
}

ScreenImage copyFromScreen(HWND window)
{
    ScreenImage image;
    RECT bounds{};
    if (window == nullptr || !::GetWindowRect(window, &bounds))
        return image;
    image.width = bounds.right - bounds.left;
    image.height = bounds.bottom - bounds.top;
    if (image.width <= 0 || image.height <= 0)
        return {};
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr)
    {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, image.width, image.height, screen, bounds.left, bounds.top, SRCCOPY);
        ::GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        image.pixels.assign(first, first + image.width * image.height);
        for (std::uint32_t& pixel : image.pixels)
            pixel &= 0x00ffffffu;
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
    }
    else
    {
        image = {};
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return image;
}

HWND shownTopLevel(const std::string& title)
{
    TitleSearch search{&title, nullptr, {}};
    ::EnumWindows(findShown, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string describeShownTopLevels()
{
    TitleSearch search{nullptr, nullptr, {}};
    ::EnumWindows(findShown, reinterpret_cast<LPARAM>(&search));
    return "shown windows of this process:" + search.listed;
}

void clickAt(HWND window, int x, int y)
{
    POINT onScreen{x, y};
    ::ClientToScreen(window, &onScreen);
    ::SetCursorPos(onScreen.x, onScreen.y);
    vsthost::pumpMessages();
    const LPARAM at = MAKELPARAM(x, y);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, at);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    vsthost::pumpMessages();
    ::PostMessageW(window, WM_LBUTTONUP, 0, at);
    vsthost::pumpMessages();
}

void pressKey(HWND window, WPARAM virtualKey)
{
    ::PostMessageW(window, WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xc0000001u));
    vsthost::pumpMessages();
}

std::chrono::nanoseconds processorTime()
{
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user))
        return {};
    const auto ticks = [](const FILETIME& time)
    { return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    // In units of 100 ns.
    return std::chrono::nanoseconds((ticks(kernel) + ticks(user)) * 100);
}

bool hostMessagesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                       const std::function<void()>& idle)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto idlePeriod = std::chrono::milliseconds(30);
    const auto deadline = Clock::now() + limit;
    auto nextIdle = Clock::now() + idlePeriod;
    for (;;)
    {
        vsthost::pumpMessages();
        if (condition && condition())
            return true;
        auto now = Clock::now();
        if (now >= nextIdle)
        {
            if (idle)
                idle();
            nextIdle = now + idlePeriod;
        }
        now = Clock::now();
        if (now >= deadline)
            return false;
        const auto wake = std::min(deadline, nextIdle);
        const auto sleep = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(sleep.count()) + 1,
                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

OpenedEditor::OpenedEditor(const std::string& pluginName, Loop loop) : failed(make(pluginName))
{
    if (failed.empty())
        failed = openEditor(loop);
}

OpenedEditor::OpenedEditor(const std::string& pluginName) : failed(make(pluginName)) {}

std::string OpenedEditor::make(const std::string& pluginName)
{
    if (!root.isMade())
        return "no settings root of its own";
    bank = layOutFixtureBank(root.path());
    if (bank.size() != 16u)
        return "the fixture program did not lay out its bank";
    host = std::make_unique<VstTestHost>(builtPluginFile(pluginName));
    if (host->effect() == nullptr)
        return host->error();
    host->resume();
    if (!window.isOpen())
        return "no host window";
    return {};
}

std::string OpenedEditor::openEditor(Loop loop)
{
    if (host->dispatch(effEditOpen, 0, 0, window.handle()) != 1)
        return "effEditOpen failed";
    const auto shown = [this] { return window.childSize() == Size{750, 200}; };
    const bool sized = loop == Loop::plugin
                           ? host->idleUntil(shown)
                           : hostMessagesUntil(shown, std::chrono::milliseconds(30000),
                                               [this] { host->dispatch(effEditIdle); });
    if (!sized)
        return "the editor did not come up at 750 by 200";
    editor = ::GetWindow(static_cast<HWND>(window.handle()), GW_CHILD);
    if (editor == nullptr)
        return "the host window has no editor window";
    return {};
}

ChildProcess::ChildProcess(const std::string& filter, const std::string& variable,
                           const std::string& value)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    static int count = 0;
    outputPath = std::wstring(temp) + L"qv-child-" + std::to_wstring(::GetCurrentProcessId()) +
                 L"-" + std::to_wstring(++count) + L".txt";
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output = ::CreateFileW(outputPath.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return;
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_color=no --gtest_filter=" + wide(filter);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION info{};
    // The child takes this process's environment, with the variable set for it alone.
    ::SetEnvironmentVariableW(wide(variable).c_str(), wide(value).c_str());
    const BOOL created = ::CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info);
    ::SetEnvironmentVariableW(wide(variable).c_str(), nullptr);
    ::CloseHandle(output);
    if (!created)
        return;
    ::CloseHandle(info.hThread);
    process = info.hProcess;
}

ChildProcess::~ChildProcess()
{
    if (process != nullptr)
    {
        if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        {
            ::TerminateProcess(process, 99);
            ::WaitForSingleObject(process, 10000);
        }
        ::CloseHandle(process);
    }
    if (!outputPath.empty())
        ::DeleteFileW(outputPath.c_str());
}

std::string ChildProcess::output() const
{
    const std::vector<std::uint8_t> bytes = readFile(outputPath);
    return std::string(bytes.begin(), bytes.end());
}

void ChildProcess::relayFigures() const
{
    const std::string text = output();
    const std::string mark = "[ figures  ]";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    {
        std::string line = text.substr(at, text.find('\n', at) - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

std::string ChildProcess::waitForLine(const std::string& prefix,
                                      std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        const bool ended = process == nullptr || ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        const std::string text = output();
        std::size_t at = 0;
        while ((at = text.find(prefix, at)) != std::string::npos)
        {
            if (at == 0 || text[at - 1] == '\n')
            {
                const std::size_t end = text.find('\n', at);
                if (end != std::string::npos)
                {
                    std::string rest = text.substr(at + prefix.size(), end - at - prefix.size());
                    if (!rest.empty() && rest.back() == '\r')
                        rest.pop_back();
                    return rest.empty() ? " " : rest;
                }
            }
            at += prefix.size();
        }
        if (ended || std::chrono::steady_clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ChildProcess::waitForEnd(std::chrono::milliseconds limit) const
{
    return process != nullptr &&
           ::WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

DWORD ChildProcess::exitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (process != nullptr)
        ::GetExitCodeProcess(process, &code);
    return code;
}

} // namespace velmora::test::windows

#endif // _WIN32
