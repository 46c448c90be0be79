// Installed by bench/startup.sh as the archiver: the first thing it does is write the time it
// started (GetSystemTimePreciseAsFileTime, 100-ns units) as a decimal line to C:\bench\stamp.txt.
#include <windows.h>

#include <cstdio>

int wmain() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%llu\n", ticks);
    // Written under another name and then renamed, so a reader never sees half a line.
    HANDLE file = CreateFileW(L"C:\\bench\\stamp.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != static_cast<DWORD>(length))
        return 1;
    return MoveFileExW(L"C:\\bench\\stamp.tmp", L"C:\\bench\\stamp.txt", MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}
