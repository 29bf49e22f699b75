// The Windows side of VLPlatform. Paths arrive as UTF-8 and are converted to wide strings at
// each call; either separator is taken.

#include "foundation/VLPlatform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <locale.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <random>

namespace velmora
{
namespace
{

std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                          static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string narrow(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

/** A path for the file calls: wide, with backslashes (the "\\?\" forms and the shell take no
    forward slash). Empty when the text is not valid UTF-8. */
std::wstring widePath(const std::string& path)
{
    std::wstring wide = widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

HANDLE handleOf(VLPlatform::FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

VLPlatform::FileHandle fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? VLPlatform::noFile
                                          : reinterpret_cast<VLPlatform::FileHandle>(handle);
}

/** True when the open handle is a plain file on a disk: no folder, no link or other
    reparse point (opened as itself, not followed), no pipe or device. */
bool isPlainDiskFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(handle) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(handle, &info) != 0 &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               0;
}

/** An existing file opened as itself (a link is not followed), or INVALID_HANDLE_VALUE when
    it is not a plain disk file. */
HANDLE openPlain(const std::string& path, DWORD access, DWORD disposition)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return INVALID_HANDLE_VALUE;
    HANDLE handle = ::CreateFileW(wide.c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE && !isPlainDiskFile(handle))
    {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

/** Extensions of what the shell runs rather than opens as a document. */
bool isProgramExtension(std::wstring extension)
{
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    static const wchar_t* const programs[] = {
        L".exe", L".com", L".bat", L".cmd", L".scr", L".pif", L".cpl", L".msi", L".msp",
        L".msc", L".lnk", L".url", L".js", L".jse", L".vbs", L".vbe", L".wsf", L".wsh",
        L".ws", L".ps1", L".psm1", L".hta", L".jar", L".reg", L".inf", L".scf", L".gadget",
        L".application", L".appref-ms", L".settingcontent-ms", L".library-ms", L".dll",
        L".sys", L".ocx", L".chm", L".vb", L".sct", L".shb", L".shs", L".website"};
    for (const wchar_t* program : programs)
        if (extension == program)
            return true;
    // Whatever this machine adds to the types it runs by name.
    if (const wchar_t* pathExt = ::_wgetenv(L"PATHEXT"); pathExt != nullptr)
    {
        std::wstring list(pathExt);
        for (wchar_t& c : list)
            c = static_cast<wchar_t>(std::towlower(c));
        std::size_t start = 0;
        while (start <= list.size())
        {
            std::size_t end = list.find(L';', start);
            if (end == std::wstring::npos)
                end = list.size();
            if (end > start && list.compare(start, end - start, extension) == 0)
                return true;
            start = end + 1;
        }
    }
    return false;
}

const char openVerb[] = "open";

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Windows' C library (msvcrt) reads neither hexadecimal numbers nor infinities and NaNs, which
// strtod reads everywhere else: those forms go through from_chars, which no locale touches.
// `body` follows the sign; nothing when the text is not one of those forms.
std::optional<double> parseHexOrNonFinite(const char* body)
{
    const char* const end = body + std::strlen(body);
    double value = 0.0;
    if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X'))
    {
        const char* digits = body + 2;
        // "0x" without a digit after it is the number 0 followed by other text.
        if (!isHexDigit(digits[0]) && !(digits[0] == '.' && isHexDigit(digits[1])))
            return std::nullopt;
        const std::from_chars_result read =
            std::from_chars(digits, end, value, std::chars_format::hex);
        if (read.ec == std::errc::result_out_of_range)
        {
            // Too large or too small for a double: as strtod, infinity or zero.
            const char* exponent = std::find_if(digits, read.ptr, [](char c)
                                                { return c == 'p' || c == 'P'; });
            const bool tiny = exponent + 1 < read.ptr && exponent[1] == '-';
            return tiny ? 0.0 : HUGE_VAL;
        }
        return read.ec == std::errc() ? value : 0.0;
    }
    const char first = static_cast<char>(body[0] | 0x20);
    if (first != 'i' && first != 'n')
        return std::nullopt;
    const std::from_chars_result read =
        std::from_chars(body, end, value, std::chars_format::general);
    return read.ec == std::errc() ? std::optional<double>(value) : std::nullopt;
}

} // namespace

VLPlatform::FileHandle VLPlatform::createNewFile(const std::string& path)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return noFile;
    return fileOf(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

VLPlatform::FileHandle VLPlatform::openPlainFileForReading(const std::string& path)
{
    return fileOf(openPlain(path, GENERIC_READ, OPEN_EXISTING));
}

bool VLPlatform::writeAt(FileHandle file, std::int64_t offset, const void* bytes,
                         std::size_t length)
{
    if (file == noFile || offset < 0)
        return false;
    const auto* next = static_cast<const char*>(bytes);
    while (length > 0)
    {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(file), next, chunk, &written, &at) || written == 0)
            return false;
        next += written;
        offset += written;
        length -= written;
    }
    return true;
}

std::int64_t VLPlatform::read(FileHandle file, void* bytes, std::size_t length)
{
    if (file == noFile)
        return -1;
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
    if (!::ReadFile(handleOf(file), bytes, chunk, &got, nullptr))
        return -1;
    return got;
}

bool VLPlatform::flushToDisk(FileHandle file)
{
    return file != noFile && ::FlushFileBuffers(handleOf(file)) != 0;
}

bool VLPlatform::closeFile(FileHandle file)
{
    return file == noFile || ::CloseHandle(handleOf(file)) != 0;
}

bool VLPlatform::replaceFile(const std::string& replacement, const std::string& target)
{
    const std::wstring from = widePath(replacement);
    const std::wstring to = widePath(target);
    if (from.empty() || to.empty())
        return false;
    // Windows refuses to rename over a file that another program (or instance) holds open
    // without sharing its deletion, as a plain reader does for the moment it reads. Such an
    // open is brief, so the rename is tried again for a while before the update fails.
    constexpr ULONGLONG patienceMilliseconds = 2000;
    const ULONGLONG start = ::GetTickCount64();
    DWORD pause = 1;
    for (;;)
    {
        if (::MoveFileExW(from.c_str(), to.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
            return true;
        const DWORD failure = ::GetLastError();
        if ((failure != ERROR_ACCESS_DENIED && failure != ERROR_SHARING_VIOLATION) ||
            ::GetTickCount64() - start > patienceMilliseconds)
            return false;
        ::Sleep(pause);
        pause = std::min<DWORD>(pause * 2, 32);
    }
}

std::FILE* VLPlatform::openLogFile(const std::string& path)
{
    HANDLE handle = openPlain(path, GENERIC_WRITE, OPEN_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!::SetEndOfFile(handle))
    {
        ::CloseHandle(handle);
        return nullptr;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY);
    if (descriptor < 0)
    {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(descriptor, "w");
    if (stream == nullptr)
        ::_close(descriptor);
    return stream;
}

bool VLPlatform::isPlainFileName(const std::string& name)
{
    if (name.find_first_of(":<>\"|?*") != std::string::npos)
        return false;
    // The device names count with any extension and with blanks before it ("NUL .txt").
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (base == device)
            return false;
    const bool numbered = base.size() == 4 && (base.compare(0, 3, "COM") == 0 ||
                                               base.compare(0, 3, "LPT") == 0);
    return !(numbered && base[3] >= '0' && base[3] <= '9');
}

std::string VLPlatform::makeUniqueFolder(const std::string& pathPrefix)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device entropy;
    std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                           ::GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string path = pathPrefix;
        for (int i = 0; i < 8; ++i)
            path += digits[random() % 36];
        const std::wstring wide = widePath(path);
        if (wide.empty())
            return {};
        // CreateDirectoryW fails for a name that any file or folder already holds.
        if (::CreateDirectoryW(wide.c_str(), nullptr))
            return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}

std::string VLPlatform::getConfigRoot()
{
    PWSTR folder = nullptr;
    std::string root;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)))
        root = narrow(folder);
    ::CoTaskMemFree(folder);
    return root;
}

bool VLPlatform::localTime(std::int64_t seconds, std::tm& result)
{
    const __time64_t time = seconds;
    return ::_localtime64_s(&result, &time) == 0;
}

double VLPlatform::parseDoubleClassic(const char* text)
{
    const char* start = text;
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    const bool negative = *start == '-';
    if (const std::optional<double> value =
            parseHexOrNonFinite(*start == '-' || *start == '+' ? start + 1 : start))
        return negative ? -*value : *value;
    static const _locale_t classic = ::_create_locale(LC_ALL, "C");
    if (classic == nullptr)
        return std::strtod(text, nullptr);
    return ::_strtod_l(text, nullptr, classic);
}

bool VLPlatform::isFolderOrDocument(const std::string& path)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return false;
    // Windows drops trailing dots and spaces ("run.exe." is run.exe), and a colon past the
    // drive names a stream: neither may hide a program's extension.
    if (wide.back() == L'.' || wide.back() == L' ' || wide.find(L':', 2) != std::wstring::npos)
        return false;
    const std::size_t name = wide.find_last_of(L'\\');
    const std::size_t dot = wide.find_last_of(L'.');
    // No extension: the shell asks what to open it with rather than running it.
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name))
        return true;
    return !isProgramExtension(wide.substr(dot));
}

std::vector<std::string> VLPlatform::desktopOpenCommand(const std::string& target)
{
    return {openVerb, target};
}

bool VLPlatform::hasDesktopOpener()
{
    return true;
}

namespace
{

/** Asks the shell to open the target of an opener vector; the program's process handle (when
    `process` is given and the shell started one) is handed back. */
bool shellOpen(const std::vector<std::string>& argv, HANDLE* process)
{
    if (argv.size() != 2 || argv[0] != openVerb)
        return false;
    const bool isUrl = argv[1].compare(0, 7, "http://") == 0 ||
                       argv[1].compare(0, 8, "https://") == 0;
    const std::wstring target = isUrl ? widen(argv[1]) : widePath(argv[1]);
    if (target.empty())
        return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The shell starts programs without the caller's handles; a console program it starts gets
    // a console of its own, so nothing it writes reaches a console the host writes to.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NO_CONSOLE |
                 (process != nullptr ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info) == 0)
        return false;
    if (process != nullptr)
        *process = info.hProcess;
    return true;
}

} // namespace

bool VLPlatform::startDetached(const std::vector<std::string>& argv)
{
    return shellOpen(argv, nullptr);
}

bool VLPlatform::startWatched(const std::vector<std::string>& argv, int windowMilliseconds,
                              WatchedProgram& program)
{
    program = WatchedProgram();
    HANDLE process = nullptr;
    if (!shellOpen(argv, &process))
        return false;
    // No handle: the shell gave the target to a program already running, which took it.
    program.process = reinterpret_cast<std::intptr_t>(process);
    program.deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(std::max(0, windowMilliseconds));
    return true;
}

VLPlatform::WatchOutcome VLPlatform::pollWatched(WatchedProgram& program, int waitMilliseconds)
{
    if (program.process <= 0)
    {
        program = WatchedProgram();
        return WatchOutcome::succeeded;
    }
    const HANDLE process = reinterpret_cast<HANDLE>(program.process);
    const ULONGLONG now = ::GetTickCount64();
    const ULONGLONG left = program.deadline > now ? program.deadline - now : 0;
    const DWORD wait = static_cast<DWORD>(
        std::min<ULONGLONG>(left, static_cast<ULONGLONG>(std::max(0, waitMilliseconds))));
    WatchOutcome outcome = WatchOutcome::pending;
    if (::WaitForSingleObject(process, wait) == WAIT_OBJECT_0)
    {
        DWORD code = 0;
        outcome = ::GetExitCodeProcess(process, &code) && code != 0 ? WatchOutcome::failed
                                                                    : WatchOutcome::succeeded;
    }
    else if (::GetTickCount64() >= program.deadline)
    {
        outcome = WatchOutcome::succeeded;
    }
    if (outcome != WatchOutcome::pending)
        releaseWatched(program);
    return outcome;
}

void VLPlatform::releaseWatched(WatchedProgram& program)
{
    if (program.process > 0)
        ::CloseHandle(reinterpret_cast<HANDLE>(program.process));
    program = WatchedProgram();
}

} // namespace velmora
