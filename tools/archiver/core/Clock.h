// Time as the archiver needs it: the local time for the archive's name, a monotonic count of
// milliseconds for the phases' statistics, and the time zone for the entries' MS-DOS times.
#pragma once

#include "core/ArchiveName.h"

#include <cstdint>

namespace archiver {

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() = 0;
    // The time now in FILETIME ticks (100 ns since 1601-01-01 UTC).
    virtual std::int64_t UtcNow() = 0;
    // Milliseconds from an arbitrary start, never going back.
    virtual std::uint64_t Milliseconds() = 0;
    // Local time minus UTC, in FILETIME ticks (100 ns), at the UTC time `utcTicks` (FILETIME
    // ticks since 1601); false if the zone cannot say.
    virtual bool LocalOffset(std::int64_t utcTicks, std::int64_t& offset) = 0;
};

// A moment as the archive's mark and the history give it: UTC and the zone's offset then.
struct Moment {
    std::int64_t utc = 0;  // Unix seconds
    int offsetMinutes = 0; // local time minus UTC
    std::int64_t Local() const { return utc + offsetMinutes * 60ll; }
};

inline Moment MomentNow(Clock& clock) {
    constexpr std::int64_t TicksPerSecond = 10000000, UnixEpoch = 11644473600ll;
    std::int64_t ticks = clock.UtcNow(), offset = 0;
    Moment m;
    m.utc = ticks / TicksPerSecond - UnixEpoch;
    if (clock.LocalOffset(ticks, offset)) {
        std::int64_t seconds = offset / TicksPerSecond;
        m.offsetMinutes = static_cast<int>((seconds + (seconds < 0 ? -30 : 30)) / 60);
    }
    return m;
}

} // namespace archiver
