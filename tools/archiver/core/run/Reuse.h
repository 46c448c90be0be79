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

// Fills the plan: the earlier archive (null: none), and each file item that Unchanged() finds in
// it. Then frees the earlier archive's central directory, which is not needed any more.
void PlanReuse(ReusePlan& plan, EarlierArchive* earlier, const std::vector<Source>& sources,
               const std::vector<Item>& items);

} // namespace archiver
