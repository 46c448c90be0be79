// Reading a file at an offset through a handle, without moving its file pointer.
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
