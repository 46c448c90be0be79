/*
 * Answers the archiver's questions about time from Win32, with UTC instants as FILETIME counts of
 * 100 ns in one 64-bit number, which two helpers split and join.
 */
#include "windows/WinClock.h"

#include <windows.h>

namespace archiver {

namespace {

FILETIME FileTimeOf(std::int64_t ticks) {
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
}

std::int64_t TicksOf(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
}

} // namespace

LocalTime WinClock::Now() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::int64_t WinClock::UtcNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return TicksOf(now);
}

// Counts from system start, so setting the clock does not disturb it.
std::uint64_t WinClock::Milliseconds() {
    return GetTickCount64();
}

// Uses the zone's rules for the given instant, not today's offset; positive means ahead of UTC. On
// failure `offset` is untouched.
bool WinClock::LocalOffset(std::int64_t utcTicks, std::int64_t& offset) {
    FILETIME utc = FileTimeOf(utcTicks), local;
    SYSTEMTIME utcTime, localTime;
    if (!FileTimeToSystemTime(&utc, &utcTime) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) ||
        !SystemTimeToFileTime(&localTime, &local))
        return false;
    offset = TicksOf(local) - utcTicks;
    return true;
}

} // namespace archiver
