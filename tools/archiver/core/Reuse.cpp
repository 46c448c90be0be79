/*
 * Decides which files can be taken from an earlier archive and which reads of this run can be
 * relied on. PlanReuse looks up each listed file under its ZIP name and lets Unchanged compare the
 * listing with the stored record. ReadStable applies to a file after it was read.
 */
#include "core/Reuse.h"

namespace archiver {

bool Unchanged(const FileInfo& listed, const EarlierEntry& e) {
    const EntryRecord& r = e.record;
    // Zeros in the record are refused first, or two missing change times or file IDs would compare
    // equal.
    return !listed.IsDirectory() && !listed.IsLink() && listed.HasIdentity() &&
           (r.flags & EntryRecord::Present) && (r.flags & EntryRecord::Stable) &&
           r.changeTime != 0 && r.fileId != 0 && listed.size == e.data.uncompressedSize &&
           listed.modified == r.modified && listed.changeTime == r.changeTime &&
           listed.fileId == r.fileId && listed.volumeSerial == r.volumeSerial &&
           (e.data.method == MethodStored || e.data.method == MethodDeflated);
}

void PlanReuse(ReusePlan& plan, const std::vector<Source>& sources,
               const std::vector<Item>& items) {
    plan.from.clear();
    if (!plan.earlier)
        return;
    bool any = false;
    std::vector<StoredData> from(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].directory || !items[i].info.HasIdentity())
            continue;
        const EarlierEntry* e = plan.earlier->Find(ItemZipName(sources, items[i]));
        if (e && Unchanged(items[i].info, *e)) {
            from[i] = e->data;
            from[i].taken = true;
            any = true;
        }
    }
    if (any)
        plan.from = std::move(from);
    // Must follow the lookups: Find's entries are no longer used here, since `from` holds copies.
    plan.earlier->Release();
}

bool ReadStable(const FileInfo& listed, const FileInfo& opened, bool changedWhileRead,
                std::int64_t runStartTicks) {
    // A zero change time at opening is let through. With the 3 s margin, a file written 2 s before
    // the start is not stable.
    return !changedWhileRead && listed.HasIdentity() && opened.size == listed.size &&
           opened.modified == listed.modified &&
           (opened.changeTime == 0 || opened.changeTime == listed.changeTime) &&
           listed.modified <= runStartTicks - StableMarginTicks &&
           listed.changeTime <= runStartTicks - StableMarginTicks;
}

} // namespace archiver
