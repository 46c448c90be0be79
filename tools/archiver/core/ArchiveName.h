// Naming of the archive: the -ag date format and the final file name in the destination folder.
#pragma once

#include "core/LocalTime.h"

#include <cstdint>
#include <string>

namespace archiver {

// Expands the -ag tokens: YYYY year, MMM month as "Jan".."Dec", DD day, HH hour, and MM, which is
// the month, or the minutes once an HH token has appeared earlier in the format. Every other
// character is copied as it is.
std::wstring FormatDate(const std::wstring& format, const LocalTime& time);

// Where the archive goes: `folder` (empty for the current folder, otherwise ending in a separator)
// and `stem`, the file name without ".zip".
struct ArchiveTarget {
    std::wstring folder;
    std::wstring stem;
    std::wstring prefix; // the argument's file part, before the date text
};

// Splits the archive argument and appends the date text to its file part. An argument ending in
// "\" or "/" names the folder, and the archive is named by the date alone. Returns false with a
// message in `error` when no usable file name results.
bool ResolveArchiveTarget(const std::wstring& archiveArg, const std::wstring& dateText,
                          ArchiveTarget& target, std::wstring& error);

// The file name for attempt `n` (1, 2, ...): "stem.zip", then "stem (2).zip", "stem (3).zip"...
std::wstring NumberedArchiveName(const std::wstring& stem, int n);

// Whether `fileName` is a name this archiver gives its archives for the archive argument's file
// part `prefix` and the -ag `dateFormat` (empty without -ag) at any date: the prefix, the date in
// that format, an optional " (n)", and ".zip". Earlier backups in the archive's own folder are
// known by it.
bool IsArchiveNameFor(const std::wstring& fileName, const std::wstring& prefix,
                      const std::wstring& dateFormat);

// The archive's name while it is written: "~<stem>.<pid>-<attempt>.tmp", in its folder.
std::wstring TemporaryName(const std::wstring& stem, std::uint32_t processId, int attempt);

// Whether a file name is that of the archiver's own temporary file, and the process it names.
bool IsTemporaryName(const std::wstring& fileName);
std::uint32_t TemporaryNameProcess(const std::wstring& fileName);

} // namespace archiver
