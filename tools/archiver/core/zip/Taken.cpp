// Whether a file read by this run was stable, for the record the next run compares.
#include "core/zip/Taken.h"

namespace archiver {

bool ReadStable(const FileInfo& listed, const FileInfo& opened, bool changedWhileRead,
                std::int64_t runStartTicks) {
    return !changedWhileRead && listed.HasIdentity() && opened.size == listed.size &&
           opened.modified == listed.modified &&
           (opened.changeTime == 0 || opened.changeTime == listed.changeTime) &&
           listed.modified <= runStartTicks - StableMarginTicks &&
           listed.changeTime <= runStartTicks - StableMarginTicks;
}

} // namespace archiver
