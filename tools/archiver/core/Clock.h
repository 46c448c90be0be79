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
    // Milliseconds from an arbitrary start, never going back.
    virtual std::uint64_t Milliseconds() = 0;
    // Local time minus UTC, in FILETIME ticks (100 ns), at the UTC time `utcTicks` (FILETIME
    // ticks since 1601); false if the zone cannot say.
    virtual bool LocalOffset(std::int64_t utcTicks, std::int64_t& offset) = 0;
};

} // namespace archiver
