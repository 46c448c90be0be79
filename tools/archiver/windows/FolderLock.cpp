// The lock file of a destination folder.
#include "windows/FolderLock.h"

namespace archiver {

// Share mode 0 makes a second open fail while the first handle lives, and closing that handle
// deletes the file.
bool IsFolderLockName(const std::wstring& fileName) {
    return CompareStringOrdinal(fileName.c_str(), -1, FolderLockName, -1, TRUE) == CSTR_EQUAL;
}

DWORD FolderLock::TryAcquire(const std::wstring& folder) {
    handle_ = CreateFileW((folder + FolderLockName).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                          0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

void FolderLock::Release() {
    // A repeated call, such as the destructor's after an explicit Release, does nothing.
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

} // namespace archiver
