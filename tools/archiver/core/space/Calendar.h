// Calendar arithmetic on wall-clock seconds since 1970-01-01 00:00 (proleptic Gregorian), the
// form in which the archiver's portable rules see local times.
#pragma once

#include <cstdint>

namespace archiver {

struct CivilTime {
    int year = 1970, month = 1, day = 1; // month 1..12
    int hour = 0, minute = 0, second = 0;
};

// Rounds down where C++ division rounds towards zero: FloorDiv(-1, 86400) is -1, not 0. Times
// before 1970 need this.
inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a date, and back (H. Hinnant's algorithms).
inline std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts a leap day last; January and February belong to the
    // year before.
    y -= m <= 2;
    std::int64_t era = FloorDiv(y, 400);
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

inline CivilTime CivilFromSeconds(std::int64_t seconds) {
    // `rest` lies in 0..86399 even before 1970: -1 second is day -1 with rest 86399, which is
    // 23:59:59.
    std::int64_t days = FloorDiv(seconds, 86400), rest = seconds - days * 86400;
    std::int64_t z = days + 719468;
    std::int64_t era = FloorDiv(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

inline std::int64_t SecondsFromCivil(const CivilTime& t) {
    // A second of 60 simply carries into the next minute.
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

} // namespace archiver
