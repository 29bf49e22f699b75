#include "banks/VLFileLock.h"

#if defined(_WIN32)

#include <windows.h>

#include <string>

namespace velmora
{
namespace
{

// The lock is a byte range far past any bank's end: Windows enforces range locks on every
// reader, so locking the bytes themselves would stop other instances from reading the bank
// while one of them rewrites it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::wstring widePath(const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

VLFileLock::Identity identityOfHandle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return {};
    VLFileLock::Identity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    // 100-nanosecond ticks since 1601.
    identity.modified = (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
    identity.valid = true;
    return identity;
}

HANDLE openForIdentity(const std::wstring& path)
{
    // No access rights asked: a file another process holds open can still be looked at.
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

/** The path still names the open file (same volume and file index). */
bool stillAtPath(HANDLE opened, const std::wstring& path)
{
    HANDLE named = openForIdentity(path);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const VLFileLock::Identity a = identityOfHandle(opened);
    const VLFileLock::Identity b = identityOfHandle(named);
    CloseHandle(named);
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

} // namespace

void VLFileLock::closeHandle(std::intptr_t lockedHandle)
{
    // Closing the handle ends its range lock.
    CloseHandle(reinterpret_cast<HANDLE>(lockedHandle));
}

VLFileLock::Attempt VLFileLock::tryLock(const juce::File& file, std::intptr_t& lockedHandle)
{
    const std::wstring path = widePath(file);
    // Every sharing mode, so that readers keep reading. Windows still refuses to rename a new
    // bank over this one while the handle is open: the holder lets it go first
    // (releaseBeforeReplacing).
    HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return Attempt::failed;
    if (GetFileType(opened) != FILE_TYPE_DISK ||
        (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        CloseHandle(opened);
        return Attempt::failed;
    }
    OVERLAPPED range{};
    range.OffsetHigh = kLockOffsetHigh;
    const bool locked = LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   1, 0, &range) != 0;
    const DWORD failure = locked ? 0 : GetLastError();
    if (locked && stillAtPath(opened, path))
    {
        lockedHandle = reinterpret_cast<std::intptr_t>(opened);
        return Attempt::locked;
    }
    CloseHandle(opened);
    if (locked)
        return Attempt::replaced;
    return failure == ERROR_LOCK_VIOLATION ? Attempt::busy : Attempt::failed;
}

void VLFileLock::releaseBeforeReplacing()
{
    unlock();
}

VLFileLock::Identity VLFileLock::identityOf(const juce::File& file)
{
    if (file == juce::File())
        return {};
    HANDLE named = openForIdentity(widePath(file));
    if (named == INVALID_HANDLE_VALUE)
        return {};
    const Identity identity = identityOfHandle(named);
    CloseHandle(named);
    return identity;
}

} // namespace velmora

#endif
