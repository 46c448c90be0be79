// How a run is made: threads, deflate level, the ZIP64 limits and the destination's space rule.
#pragma once

#include "core/space/ArchiverConfig.h"
#include "core/zip/ZipRecords.h"

namespace archiver {

struct RunSettings {
    int threads = 0; // compression threads; 0 = one per processor (both capped)
    int level = 6;   // deflate level
    ZipLimits limits;
    ArchiverConfig config; // the administrator's rule for the destination's space
};

} // namespace archiver
