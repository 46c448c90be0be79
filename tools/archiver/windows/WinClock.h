// The system's clock and time zone.
#pragma once

#include "core/Clock.h"

namespace archiver {

class WinClock : public Clock {
public:
    LocalTime Now() override;
    std::int64_t UtcNow() override;
    std::uint64_t Milliseconds() override;
    bool LocalOffset(std::int64_t utcTicks, std::int64_t& offset) override;
};

} // namespace archiver
