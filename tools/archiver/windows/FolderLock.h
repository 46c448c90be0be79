// The lock that keeps two archiver runs from writing into, or deleting from, the same folder at
// once: a file in that folder held open with no sharing, which the system deletes when the
// holder ends in any way.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace archiver {

constexpr const wchar_t* FolderLockName = L"~backup em andamento.lock";

// Whether a file name is that of the lock, which no archive holds.
bool IsFolderLockName(const std::wstring& fileName);

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Waits while another run holds `folder` (ending with '\'), calling `waiting` once when it
    // starts to wait. Returns 0 once held, ERROR_CANCELLED when `cancel` was set meanwhile, or
    // the system's error when the lock cannot be made at all (a folder that cannot be written).
    template <class Waiting>
    DWORD Acquire(const std::wstring& folder, const std::atomic<bool>& cancel, Waiting waiting) {
        bool told = false;
        for (int denied = 0;;) {
            DWORD error = TryAcquire(folder);
            if (error == 0)
                return 0;
            // Access denied also answers while the last holder's file is being deleted.
            if (error != ERROR_SHARING_VIOLATION && (error != ERROR_ACCESS_DENIED || ++denied > 20))
                return error;
            if (!told && error == ERROR_SHARING_VIOLATION) {
                waiting();
                told = true;
            }
            if (cancel)
                return ERROR_CANCELLED;
            Sleep(100);
        }
    }
    void Release();

private:
    DWORD TryAcquire(const std::wstring& folder);
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

} // namespace archiver
