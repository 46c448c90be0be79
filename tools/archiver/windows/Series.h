// The earlier archives of a series in the destination folder: found by name, proven ours by the
// mark inside each file, and deleted only through a handle on which the mark was read again.
#pragma once

#include "core/Retention.h"

#include <string>
#include <vector>

namespace archiver {

// The files of `folder` (\\?\ form, ending in '\') that the archive argument's file part
// `prefix` and the -ag `dateFormat` name and that carry this archiver's mark. Anything else,
// including a ZIP without the mark and a file that cannot be read, is left alone.
std::vector<SeriesArchive> ScanSeries(const std::wstring& folder, const std::wstring& prefix,
                                      const std::wstring& dateFormat);

// Deletes `archive` if the file of that name still carries the mark it was found with. Returns
// 0, or the system's error (then nothing was deleted).
unsigned long DeleteIfStillOurs(const std::wstring& folder, const SeriesArchive& archive);

} // namespace archiver
