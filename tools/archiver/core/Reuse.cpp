#include "core/Reuse.h"

namespace archiver {

bool Unchanged(const FileInfo& listed, const EarlierEntry& e) {
    const EntryRecord& r = e.record;
    return !listed.IsDirectory() && !listed.IsLink() && listed.HasIdentity() &&
           (r.flags & EntryRecord::Present) && (r.flags & EntryRecord::Stable) &&
           r.changeTime != 0 && r.fileId != 0 && listed.size == e.uncompressedSize &&
           listed.modified == r.modified && listed.changeTime == r.changeTime &&
           listed.fileId == r.fileId && listed.volumeSerial == r.volumeSerial &&
           (e.method == MethodStored || e.method == MethodDeflated);
}

bool ReadStable(const FileInfo& listed, const FileInfo& opened, bool changedWhileRead,
                std::int64_t runStartTicks) {
    return !changedWhileRead && listed.HasIdentity() && opened.size == listed.size &&
           opened.modified == listed.modified &&
           (opened.changeTime == 0 || opened.changeTime == listed.changeTime) &&
           listed.modified <= runStartTicks - StableMarginTicks &&
           listed.changeTime <= runStartTicks - StableMarginTicks;
}

EntryRecord RecordOf(const FileInfo& listed, bool stable) {
    EntryRecord r;
    if (!listed.HasIdentity())
        return r;
    r.flags = EntryRecord::Present | (stable ? EntryRecord::Stable : 0);
    r.modified = listed.modified;
    r.changeTime = listed.changeTime;
    r.fileId = listed.fileId;
    r.volumeSerial = listed.volumeSerial;
    return r;
}

} // namespace archiver
