// Files taken unchanged from the newest earlier archive of the series: the rule that says a file
// is the one an earlier entry holds, and the run's plan of what each file is taken from
// (zip/Taken.h). The record each entry keeps is RecordOf.
#pragma once

#include "core/FileSystem.h"
#include "core/run/SourceList.h"
#include "core/space/EarlierArchive.h"
#include "core/zip/Taken.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace archiver {

// Whether the file listed as `listed` may be taken from `earlier`: a regular file whose size,
// last-write time (100 ns), change time, file ID and volume serial number all equal what the
// earlier run recorded, and which that run recorded as stable. Equality only. A file without a
// change time or a file ID (FAT, exFAT, some shares) is never taken.
bool Unchanged(const FileInfo& listed, const EarlierEntry& earlier);

// Whether the listing finds the source exactly as `earlier` holds it, so that a new archive would
// hold nothing else: an entry for every item and no other, folders included; every file
// Unchanged() and with the attributes stored; and the same files left out. `notes` is the earlier
// archive's comment, whose list of what was left out is compared with the listing's (`leftOut`);
// a file it names as not opened is opened again, and one that still cannot be is added to
// `leftOut` as this run's. Call before PlanReuse, which frees what this compares.
bool SameAsEarlier(const EarlierArchive& earlier, const std::string& notes,
                   const std::vector<Source>& sources, const std::vector<Item>& items,
                   FileSystem& files, const ErrorText& errorText, std::vector<LeftOut>& leftOut);

// Fills the plan: the earlier archive (null: none), and each file item that Unchanged() finds in
// it. Then frees the earlier archive's central directory, which is not needed any more.
void PlanReuse(ReusePlan& plan, EarlierArchive* earlier, const std::vector<Source>& sources,
               const std::vector<Item>& items);

} // namespace archiver
