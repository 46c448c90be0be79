#include "core/run/Reuse.h"

namespace archiver {

bool Unchanged(const FileInfo& listed, const EarlierEntry& e) {
    const EntryRecord& r = e.record;
    return !listed.IsDirectory() && !listed.IsLink() && listed.HasIdentity() &&
           (r.flags & EntryRecord::Present) && (r.flags & EntryRecord::Stable) &&
           r.changeTime != 0 && r.fileId != 0 && listed.size == e.data.uncompressedSize &&
           listed.modified == r.modified && listed.changeTime == r.changeTime &&
           listed.fileId == r.fileId && listed.volumeSerial == r.volumeSerial &&
           (e.data.method == MethodStored || e.data.method == MethodDeflated);
}

void PlanReuse(ReusePlan& plan, EarlierArchive* earlier, const std::vector<Source>& sources,
               const std::vector<Item>& items) {
    plan.from.clear();
    plan.earlier = earlier;
    if (!earlier)
        return;
    bool any = false;
    std::vector<StoredData> from(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].directory || !items[i].info.HasIdentity())
            continue;
        const EarlierEntry* e = earlier->Find(ItemZipName(sources, items[i]));
        if (e && Unchanged(items[i].info, *e)) {
            from[i] = e->data;
            from[i].taken = true;
            any = true;
        }
    }
    if (any)
        plan.from = std::move(from);
    earlier->Release();
}

} // namespace archiver
