// The ZIP writer: each entry's header and data in order, then the central directory.
#pragma once

#include "core/Clock.h"
#include "core/FileSystem.h"
#include "core/Outcome.h"
#include "core/Output.h"
#include "core/Progress.h"
#include "core/zip/Packing.h"
#include "core/zip/Taken.h"

#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

// What WriteEntries stored, took and left out.
struct WrittenFiles {
    std::uint64_t files = 0, bytesIn = 0; // stored, and the bytes read or taken for them
    // Of those, the files the earlier archive holds unchanged, copied from it or compressed again
    // to the same bytes; and of those, the ones copied.
    std::uint64_t takenFiles = 0, takenBytes = 0, copiedFiles = 0;
    std::vector<LeftOut> leftOut;      // could not be read
    std::vector<std::wstring> changed; // changed while read, stored as read
};

// Writes every item's local header and data and returns the central directory's entries, and in
// `written` what it stored. Files that cannot be read are left out; files that changed while read
// are stored as read. With a `reuse` plan (see PlanReuse), each file it takes is copied from the
// earlier archive or compressed again from the source, whichever costs the run less (see
// SharePlan); throws EarlierDamaged when one cannot be copied. The data goes out in the order
// it is ready, folders first; the entries come back in the listing's order.
std::vector<ZipEntry> WriteEntries(ArchiveOutput& out, const std::vector<Source>& sources,
                                   const std::vector<Item>& items, FileSystem& files, Clock& clock,
                                   const ErrorText& errorText, const ZipSettings& settings,
                                   Progress& progress, WrittenFiles& written,
                                   ReusePlan* reuse = nullptr);

// Writes the central directory and the end records, with `comment` as the archive's comment.
void WriteCentralDirectory(ArchiveOutput& out, const std::vector<ZipEntry>& central,
                           const std::string& comment, const ZipSettings& settings);

} // namespace archiver
