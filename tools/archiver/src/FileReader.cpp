// The sequential reader of one source file.
#include "FileReader.h"

#include <algorithm>

namespace archiver {

namespace {

// Size, last-write time and attributes, from the handle. Not GetFileInformationByHandle: under Wine
// its volume serial number costs a query of the mount manager on every call.
bool describe(HANDLE h, uint64_t& size, FILETIME& modified, DWORD& attributes) {
    FILE_BASIC_INFO basic{};
    LARGE_INTEGER length{};
    // The outputs are set only once both queries succeed, so a failure leaves the caller's values
    // as they were.
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileSizeEx(h, &length))
        return false;
    size = static_cast<uint64_t>(length.QuadPart);
    modified.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    modified.dwHighDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32);
    attributes = basic.FileAttributes;
    return true;
}

} // namespace

DWORD FileReader::open(const std::wstring& path) {
    close();
    handle_ = CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        return GetLastError();
    if (!describe(handle_, size_, modified_, attributes_)) {
        // Taken before close(), which could replace the thread's last error. A 0 must not be
        // passed on, since it would mean the file is open.
        DWORD error = GetLastError();
        close();
        return error ? error : ERROR_READ_FAULT;
    }
    return 0;
}

void FileReader::close() {
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

// Loops because one ReadFile may return less than asked. After an error, got still counts the
// bytes read before it.
DWORD FileReader::read(uint8_t* buffer, size_t length, size_t& got) {
    got = 0;
    while (got < length) {
        DWORD n = 0;
        // ReadFile takes a 32-bit length, so a request of 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        DWORD want = static_cast<DWORD>(std::min<size_t>(length - got, 1u << 30));
        if (!ReadFile(handle_, buffer + got, want, &n, nullptr))
            return GetLastError();
        if (n == 0)
            break;
        got += n;
    }
    return 0;
}

// Asks the open handle, not the path, so a file renamed or replaced meanwhile is still compared
// with itself. A failed query counts as a change; different attributes alone do not.
bool FileReader::changedSinceOpen() const {
    uint64_t size = 0;
    FILETIME modified{};
    DWORD attributes = 0;
    if (!describe(handle_, size, modified, attributes))
        return true;
    return size != size_ || CompareFileTime(&modified, &modified_) != 0;
}

} // namespace archiver
