// Writing and reading the archiver's mark, and finding a ZIP file's comment.
#include "core/space/ArchiveMark.h"

#include "core/Outcome.h"
#include "core/space/Calendar.h"
#include "core/zip/ZipRecords.h"

#include <cstdio>
#include <utility>

namespace archiver {

namespace {

using written::MarkEnd;
using written::MarkStart;
using written::MarkWith;

// Accepts exactly n decimal digits, with no sign or space, so each field keeps its fixed width.
// Once the length check passes, a failure can leave a partial number in `value`.
bool Digits(const std::string& s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

std::string FormatArchiveMark(const ArchiveMark& mark) {
    // Shifts UTC to local time before splitting it: with an offset of -180, 17:05:33 UTC is
    // written as 14:05:33.
    CivilTime t = CivilFromSeconds(mark.madeUtc + mark.utcOffsetMinutes * 60ll);
    // The sign is printed apart from the digits, because -30 / 60 is 0 and would lose it; -210
    // becomes "-03:30".
    int offset = mark.utcOffsetMinutes < 0 ? -mark.utcOffsetMinutes : mark.utcOffsetMinutes;
    char text[160];
    std::snprintf(text, sizeof text, "%s%04d-%02d-%02d %02d:%02d:%02d %c%02d:%02d%s%llu%s\r\n",
                  MarkStart, t.year, t.month, t.day, t.hour, t.minute, t.second,
                  mark.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60, MarkWith,
                  static_cast<unsigned long long>(mark.sourceBytes), MarkEnd);
    return text;
}

bool ParseArchiveMark(const std::string& comment, ArchiveMark& mark) {
    std::size_t lineEnd = comment.find("\r\n");
    if (lineEnd == std::string::npos)
        return false;
    std::string line = comment.substr(0, lineEnd);
    std::size_t start = sizeof MarkStart - 1;
    if (line.compare(0, start, MarkStart) != 0)
        return false;
    // "YYYY-MM-DD HH:MM:SS +HH:MM, com N bytes de origem"
    CivilTime t;
    int oh = 0, om = 0;
    const std::string& s = line;
    std::size_t a = start;
    // 19 characters of date and time, a space and 6 of offset: every fixed index below, up to a +
    // 25, is then inside the line.
    if (s.size() < a + 26)
        return false;
    if (!Digits(s, a, 4, t.year) || s[a + 4] != '-' || !Digits(s, a + 5, 2, t.month) ||
        s[a + 7] != '-' || !Digits(s, a + 8, 2, t.day) || s[a + 10] != ' ' ||
        !Digits(s, a + 11, 2, t.hour) || s[a + 13] != ':' || !Digits(s, a + 14, 2, t.minute) ||
        s[a + 16] != ':' || !Digits(s, a + 17, 2, t.second) || s[a + 19] != ' ' ||
        (s[a + 20] != '+' && s[a + 20] != '-') || !Digits(s, a + 21, 2, oh) || s[a + 23] != ':' ||
        !Digits(s, a + 24, 2, om))
        return false;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 60 || om > 59)
        return false;
    std::size_t n = a + 26;
    if (s.compare(n, sizeof MarkWith - 1, MarkWith) != 0)
        return false;
    n += sizeof MarkWith - 1;
    std::size_t digitsEnd = n;
    while (digitsEnd < s.size() && s[digitsEnd] >= '0' && s[digitsEnd] <= '9')
        ++digitsEnd;
    // At least one digit and at most 19, which always fit in 64 bits, so the sum below cannot
    // overflow. MarkEnd must be the whole rest of the line.
    if (digitsEnd == n || digitsEnd - n > 19 || s.substr(digitsEnd) != MarkEnd)
        return false;
    // The sign is applied to hours and minutes together, so "-00:30" gives -30.
    int offset = (oh * 60 + om) * (s[a + 20] == '-' ? -1 : 1);
    mark.utcOffsetMinutes = offset;
    // Undoes the shift of FormatArchiveMark: 14:05:33 at -180 gives 17:05:33 UTC. `mark` is first
    // written here, after every check, so a failed parse leaves it untouched.
    mark.madeUtc = SecondsFromCivil(t) - offset * 60ll;
    mark.sourceBytes = 0;
    for (std::size_t i = n; i < digitsEnd; ++i)
        mark.sourceBytes = mark.sourceBytes * 10 + static_cast<std::uint64_t>(s[i] - '0');
    return true;
}

bool ReadArchiveComment(ArchiveBytes& file, std::string& comment) {
    ArchiveWindow window(file);
    ZipEnd end;
    // With no entries there is no central header to check below. `comment` is assigned only after
    // both checks pass.
    if (ReadZipEnd(window, end) != EndProblem::None || end.entries == 0)
        return false;
    // The first central header's signature, read alone: the directory may be far from the end.
    std::uint8_t signature[4];
    if (!file.ReadAt(end.directoryOffset, signature, sizeof signature) ||
        Le32(signature) != CentralHeaderSignature)
        return false;
    comment = std::move(end.comment);
    return true;
}

} // namespace archiver
