// Free space and file system of the destination's volume.
#include "windows/WinVolume.h"

#include <windows.h>

#include <vector>

namespace archiver {

// The two questions fail independently: `known` speaks only for the sizes, and the file system's
// name may be there without them.
VolumeFacts WinVolume::Query(const std::wstring& folder) {
    VolumeFacts facts;
    ULARGE_INTEGER available, total, free;
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) {
        facts.known = true;
        facts.freeBytes = available.QuadPart;
        facts.totalBytes = total.QuadPart;
    }
    // Room for the path plus a backslash and the final null: "D:" gets 4 characters, which hold
    // "D:\".
    std::vector<wchar_t> root(folder.size() + 2);
    wchar_t name[MAX_PATH + 1] = L"";
    if (GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size())) &&
        GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, nullptr, name,
                              MAX_PATH + 1))
        facts.fileSystem = name;
    return facts;
}

// Failed queries are counted and timed too, and leave `freeBytes` untouched. The clock runs around
// the system call alone.
bool WinVolume::FreeBytes(const std::wstring& folder, std::uint64_t& freeBytes) {
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    ULARGE_INTEGER available, total, free;
    bool ok = GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free) != 0;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    ++queries_;
    seconds_ += static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    if (!ok)
        return false;
    freeBytes = available.QuadPart;
    return true;
}

} // namespace archiver
