#include "banks/VLFileLock.h"

#if defined(_WIN32)

#include <windows.h>

#include <map>
#include <mutex>
#include <string>

namespace velmora
{
namespace
{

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

/** The identity of the plain file at the path; invalid for a folder, a device or no file.
    No access rights are asked and every sharing mode is given, and the handle is closed at
    once: a file another process holds open can still be looked at, and nothing of the lock
    keeps the bank open, so a writer can rename a new bank over it. */
VLFileLock::Identity identityAtPath(const std::wstring& path, bool plainFileOnly)
{
    HANDLE named = CreateFileW(path.c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return {};
    VLFileLock::Identity identity;
    if (!plainFileOnly || (GetFileType(named) == FILE_TYPE_DISK &&
                           (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0))
        identity = identityOfHandle(named);
    CloseHandle(named);
    return identity;
}

bool sameFile(const VLFileLock::Identity& a, const VLFileLock::Identity& b)
{
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

/** The lock of a file is a named mutex of the session, named after the file's volume and
    index: every instance and process that locks the same file opens the same mutex, and a
    file renamed over it has another index and so another lock. */
std::wstring mutexName(const VLFileLock::Identity& identity)
{
    return L"Local\\Velmora_Quorvane_bank_" + std::to_wstring(identity.device) + L"_" +
           std::to_wstring(identity.inode);
}

/** The mutexes this process holds, by name. A mutex lets the thread that owns it take it
    again at once; the lock is not recursive, so a second take on the same thread is refused
    as busy. No other thread of the process can own a mutex in this list. */
struct HeldMutexes
{
    std::mutex guard;
    std::map<HANDLE, std::wstring> names;

    static HeldMutexes& get()
    {
        static HeldMutexes held;
        return held;
    }

    /** Records a mutex just taken; false when the process held it already. An abandoned
        mutex's earlier owner was a thread that ended holding it: its entry is dropped. */
    bool add(HANDLE handle, const std::wstring& name, bool abandoned)
    {
        const std::lock_guard<std::mutex> lock(guard);
        for (auto entry = names.begin(); entry != names.end(); ++entry)
            if (entry->second == name)
            {
                if (!abandoned)
                    return false;
                names.erase(entry);
                break;
            }
        names.emplace(handle, name);
        return true;
    }

    void remove(HANDLE handle)
    {
        const std::lock_guard<std::mutex> lock(guard);
        names.erase(handle);
    }
};

} // namespace

void VLFileLock::closeHandle(std::intptr_t lockedHandle)
{
    const HANDLE mutex = reinterpret_cast<HANDLE>(lockedHandle);
    // Out of the list before it is let go, so that the next owner is not taken for this one.
    HeldMutexes::get().remove(mutex);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

VLFileLock::Attempt VLFileLock::tryLock(const juce::File& file, std::intptr_t& lockedHandle)
{
    const std::wstring path = widePath(file);
    const Identity identity = identityAtPath(path, true);
    if (!identity.valid)
        return Attempt::failed;
    const std::wstring name = mutexName(identity);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr)
        return Attempt::failed;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // An abandoned mutex was held by a writer that died: updates replace the bank by one
    // rename, so the bank is whole and the lock is ours.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
    {
        CloseHandle(mutex);
        return waited == WAIT_TIMEOUT ? Attempt::busy : Attempt::failed;
    }
    if (!HeldMutexes::get().add(mutex, name, waited == WAIT_ABANDONED))
    {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return Attempt::busy;
    }
    if (!sameFile(identityAtPath(path, true), identity))
    {
        closeHandle(reinterpret_cast<std::intptr_t>(mutex));
        return Attempt::replaced;
    }
    lockedHandle = reinterpret_cast<std::intptr_t>(mutex);
    return Attempt::locked;
}

VLFileLock::Identity VLFileLock::identityOf(const juce::File& file)
{
    if (file == juce::File())
        return {};
    return identityAtPath(widePath(file), false);
}

} // namespace velmora

#endif
