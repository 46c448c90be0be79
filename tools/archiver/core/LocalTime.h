// A wall-clock time as the user reads it: the archive's name, the dates the outcome gives.
#pragma once

namespace archiver {

struct LocalTime {
    int year = 1980;
    int month = 1; // 1..12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

} // namespace archiver
