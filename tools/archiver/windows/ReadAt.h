// Reading a file at an offset through a handle. On a handle opened without FILE_FLAG_OVERLAPPED
// (all of ours) the read still moves the file pointer to where it ended, so a writer on the same
// handle names its offsets too (OutputFile does). Windows serves such a handle one call at a time,
// so the archive test's threads take turns at their reads there; under Wine the reads overlap.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace archiver {

// Reads exactly `length` bytes at `offset`; false if they cannot all be read.
inline bool ReadFileAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t length) {
    char* p = static_cast<char*>(buffer);
    while (length > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        if (!ReadFile(file, p, static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30)), &n,
                      &at) ||
            n == 0)
            return false;
        p += n;
        offset += n;
        length -= n;
    }
    return true;
}

} // namespace archiver
