#include "windows/Stderr.h"

#include "core/Text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace archiver {

namespace {

// All of it, or as much as the handle takes: a pipe may take a long line in parts.
bool WriteAll(HANDLE h, const char* p, size_t length) {
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(std::min<size_t>(length, 1u << 20)), &written,
                       nullptr) ||
            written == 0)
            return false;
        p += written;
        length -= written;
    }
    return true;
}

HANDLE StderrHandle() {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

} // namespace

void WriteStderrLine(const std::wstring& line) {
    HANDLE h = StderrHandle();
    if (!h)
        return;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        std::wstring text = line + L"\r\n";
        DWORD written = 0;
        if (WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
            return;
        // A console that refuses wide text still takes the bytes.
    }
    std::string bytes = ToUtf8(line + L"\n");
    WriteAll(h, bytes.data(), bytes.size());
}

void WriteStderrAscii(const char* line) {
    HANDLE h = StderrHandle();
    if (!h)
        return;
    WriteAll(h, line, std::strlen(line));
    WriteAll(h, "\n", 1);
}

} // namespace archiver
