// The moment a run starts, as UTC and the local time zone's offset then.
#pragma once

#include <cstdint>

namespace archiver {

struct Moment {
    std::int64_t utc = 0;  // Unix seconds
    int offsetMinutes = 0; // local time minus UTC
    std::int64_t Local() const { return utc + offsetMinutes * 60ll; }
};

Moment CurrentMoment();

} // namespace archiver
