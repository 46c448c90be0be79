// The mark that says an archive is one this archiver made, when, and from how many source bytes:
// the first line of the archive's comment (so that a comment cut to its 64 KiB field keeps it),
// read back through the file's own end records, never guessed from its name.
#pragma once

#include "core/zip/ZipDirectory.h"

#include <cstdint>
#include <string>

namespace archiver {

struct ArchiveMark {
    std::int64_t madeUtc = 0;      // Unix seconds (UTC)
    int utcOffsetMinutes = 0;      // local time minus UTC at that moment
    std::uint64_t sourceBytes = 0; // the bytes of the files it stores
};

// One line, UTF-8, ending in CRLF: "Backup do Compactador ZIP do Backup, feito em 2026-12-16
// 14:05:33 -03:00, com 104857600 bytes de origem".
std::string FormatArchiveMark(const ArchiveMark& mark);

// Reads the mark from the first line of a comment; false when there is none.
bool ParseArchiveMark(const std::string& comment, ArchiveMark& mark);

// Reads the comment of a ZIP file from its end records. False when the file does not end as a
// ZIP file does (see ReadZipEnd), or its central directory has no entries or does not begin with
// a central header.
bool ReadArchiveComment(ArchiveBytes& file, std::string& comment);

} // namespace archiver
