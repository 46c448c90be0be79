// The system's clock and time zone, once per run.
#include "windows/Clock.h"

#include <windows.h>

namespace archiver {

namespace {

// Reads the clock once and derives both UTC and the offset from that reading; FILETIME's 100 ns
// units since 1601 become Unix seconds.
std::int64_t Seconds(const FILETIME& t) {
    return static_cast<std::int64_t>(
               ((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
               10000000ull) -
           11644473600ll;
}

} // namespace

Moment CurrentMoment() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    Moment m;
    m.utc = Seconds(now);
    SYSTEMTIME utc, local;
    FILETIME localTime;
    if (FileTimeToSystemTime(&now, &utc) &&
        SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) &&
        SystemTimeToFileTime(&local, &localTime)) {
        std::int64_t difference = Seconds(localTime) - m.utc;
        // Rounds to the nearest minute on either side of zero: -10800 s becomes -10830 / 60,
        // truncated to -180.
        m.offsetMinutes = static_cast<int>((difference + (difference < 0 ? -30 : 30)) / 60);
    }
    return m;
}

} // namespace archiver
