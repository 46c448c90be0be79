// The ZIP writer: each entry's header and data in order, then the central directory.
#pragma once

#include "Archiver.h"
#include "OutputFile.h"
#include "SourceList.h"

#include <vector>

namespace archiver {

// Writes every item's local header and data and returns the central directory's entries.
void writeEntries(OutputFile& out, const std::vector<Source>& sources,
                  const std::vector<Item>& items, const RunSettings& settings, Progress& progress,
                  std::vector<ZipEntry>& central);

// Writes the central directory and the end records after the entries.
void writeCentralDirectory(OutputFile& out, const std::vector<ZipEntry>& central,
                           const ZipLimits& limits);

} // namespace archiver
