// The ZIP writer: each entry's header and data in order, then the central directory.
#pragma once

#include "Archiver.h"
#include "OutputFile.h"
#include "SourceList.h"

#include <vector>

namespace archiver {

// Writes every item's local header and data and returns the central directory's entries. Files
// that cannot be read are left out (added to result.leftOut); files that changed while read are
// stored as read and added to result.changed; result.files and bytesIn count what was stored.
std::vector<ZipEntry> writeEntries(OutputFile& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, const RunSettings& settings,
                                   Progress& progress, RunResult& result);

// Writes the central directory and the end records, with `comment` as the archive's comment.
void writeCentralDirectory(OutputFile& out, const std::vector<ZipEntry>& central,
                           const std::string& comment, const RunSettings& settings);

} // namespace archiver
