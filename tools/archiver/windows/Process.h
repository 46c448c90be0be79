// Small questions the archiver asks of its own process: a variable of its environment, and the
// CPU time of a thread or of the whole process. Used by main.cpp and by the test build's hooks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace archiver {

// The variable's value; empty when it is not set or longer than 255 characters.
inline std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[256];
    DWORD n = GetEnvironmentVariableW(name, buffer, 256);
    return n > 0 && n < 256 ? std::wstring(buffer, n) : std::wstring();
}

// The seconds of a FILETIME span (kernel or user time).
inline double Seconds(const FILETIME& t) {
    return ((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

// CPU seconds of the calling thread so far, the workers not included.
inline double ThreadCpu() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    return Seconds(kernel) + Seconds(user);
}

// CPU seconds of the whole process so far.
inline double ProcessCpu() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    return Seconds(kernel) + Seconds(user);
}

} // namespace archiver
