// Files taken unchanged from the newest earlier archive of the series: the rule that says a file
// is the one an earlier entry holds, whether a file read was stable, and the run's plan (the
// earlier archive, what each file is taken from). The record each entry keeps is RecordOf.
#pragma once

#include "core/EarlierArchive.h"
#include "core/FileSystem.h"
#include "core/SourceList.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace archiver {

// A file counts as stable when its times are older than the run's start by at least this much:
// two writes within one tick of the file system's clock would otherwise look like one.
constexpr std::int64_t StableMarginTicks = 3 * 10000000ll;

// Whether the file listed as `listed` may be taken from `earlier`: a regular file whose size,
// last-write time (100 ns), change time, file ID and volume serial number all equal what the
// earlier run recorded, and which that run recorded as stable. Equality only. A file without a
// change time or a file ID (FAT, exFAT, some shares) is never taken.
bool Unchanged(const FileInfo& listed, const EarlierEntry& earlier);

// Whether a file read by this run was stable: the same size and times when listed, when opened
// and after it was read, and those times older than the run's start by the margin.
bool ReadStable(const FileInfo& listed, const FileInfo& opened, bool changedWhileRead,
                std::int64_t runStartTicks);

struct ReusePlan {
    EarlierArchive* earlier = nullptr; // none: every file is compressed
    std::int64_t runStartTicks = 0;    // the run's start, FILETIME ticks (UTC)
    // For each item, where its data is in the earlier archive when it is taken from there; empty
    // when nothing is.
    std::vector<StoredData> from;
};

// Fills plan.from: each file item that Unchanged() finds in the earlier archive. Then frees the
// earlier archive's central directory, which is not needed any more.
void PlanReuse(ReusePlan& plan, const std::vector<Source>& sources,
               const std::vector<Item>& items);

// Raised while copying when an entry of the earlier archive cannot be copied (its local header is
// damaged or cannot be read): the item's index.
struct EarlierDamaged {
    std::size_t item;
};

} // namespace archiver
