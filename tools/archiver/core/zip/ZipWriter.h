// The ZIP writer: each entry's header and data in order, then the central directory.
#pragma once

#include "core/Clock.h"
#include "core/FileSystem.h"
#include "core/Outcome.h"
#include "core/Output.h"
#include "core/Progress.h"
#include "core/zip/Packing.h"
#include "core/zip/Taken.h"

#include <vector>

namespace archiver {

// Writes every item's local header and data and returns the central directory's entries. Files
// that cannot be read are left out (added to result.leftOut); files that changed while read are
// stored as read and added to result.changed; result.files and bytesIn count what was stored.
// With a `reuse` plan (see PlanReuse), each file it takes is copied from the earlier archive, not
// read (counted in result.reusedFiles and reusedBytes); throws EarlierDamaged when one cannot be
// copied.
std::vector<ZipEntry> WriteEntries(ArchiveOutput& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, FileSystem& files, Clock& clock,
                                   const ErrorText& errorText, const ZipSettings& settings,
                                   Progress& progress, RunResult& result,
                                   ReusePlan* reuse = nullptr);

// Writes the central directory and the end records, with `comment` as the archive's comment.
void WriteCentralDirectory(ArchiveOutput& out, const std::vector<ZipEntry>& central,
                           const std::string& comment, const ZipSettings& settings);

} // namespace archiver
